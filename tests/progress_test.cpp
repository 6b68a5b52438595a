// The progress line: its text, its drawing rule (first attempt at once, then
// at most every 100 ms, one newline at the end, nothing off a terminal), and
// a whole run with standard error on a pseudo-terminal, whose console and
// results stay those of a run without one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "driver/progress.h"
#include "test_util.h"

namespace {

using namespace testutil;

// Everything written to a scratch file.
std::string contents(FILE *f)
{
    std::fflush(f);
    std::string s;
    std::rewind(f);
    for (int c; (c = std::getc(f)) != EOF;) s += (char)c;
    return s;
}

// The pieces of a drawn line between carriage returns.
std::vector<std::string> draws(const std::string &s)
{
    std::vector<std::string> d;
    for (size_t at = s.find('\r'); at != std::string::npos;) {
        const size_t end = s.find('\r', at + 1);
        d.push_back(s.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        at = end;
    }
    return d;
}

}  // namespace

TEST(Progress, TextCountsTheAttemptsAndEstimatesTheTimeLeft)
{
    struct Case {
        long completed, total;
        double elapsed;
        const char *text;
    };
    const Case cases[] = {
        {1, 10, 2.0, "Attempts 1 of 10 completed, 0:02 elapsed, about 0:18 left"},
        {3, 4, 59.6, "Attempts 3 of 4 completed, 1:00 elapsed, about 0:20 left"},
        {100, 400, 1800.0, "Attempts 100 of 400 completed, 30:00 elapsed, about 1:30:00 left"},
        {10, 10, 3725.0, "Attempts 10 of 10 completed, 1:02:05 elapsed"},
        {0, 10, 0.2, "Attempts 0 of 10 completed, 0:00 elapsed"},
    };
    for (const Case &c : cases) EXPECT_EQ(progress_text(c.completed, c.total, c.elapsed), c.text);
}

TEST(Progress, DrawnAtTheFirstAttemptThenAtMostTenTimesASecond)
{
    using ms = std::chrono::milliseconds;
    FILE *f = std::tmpfile();
    {
        progress_line p(f, 5000, true, false);
        const auto t0 = progress_line::clock::now();
        p.attempt_completed(t0);
        EXPECT_EQ(draws(contents(f)).size(), 1u);
        for (int k = 0; k < 3000; k++) p.attempt_completed(t0 + ms(99));
        EXPECT_EQ(draws(contents(f)).size(), 1u);
        p.attempt_completed(t0 + ms(100));
        p.attempt_completed(t0 + ms(150));
        EXPECT_EQ(draws(contents(f)).size(), 2u);
        p.finish();
        p.finish();  // ends the line once
    }
    const std::string s = contents(f);
    const std::vector<std::string> d = draws(s);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].rfind("Attempts 1 of 5000 completed, 0:00 elapsed, about ", 0), 0u);
    EXPECT_EQ(d[1].rfind("Attempts 3002 of 5000 completed, 0:00 elapsed, about ", 0), 0u);
    // The final count, one newline.
    EXPECT_EQ(d[2].rfind("Attempts 3003 of 5000 completed, ", 0), 0u);
    EXPECT_EQ(s.back(), '\n');
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 1);
    std::fclose(f);

    // A shorter line blanks what the longer one left.
    f = std::tmpfile();
    {
        progress_line p(f, 2, true, false);
        p.attempt_completed();
        p.attempt_completed(progress_line::clock::now() + ms(200));
        p.finish();
    }
    const std::string first = progress_text(1, 2, 0.0), last = progress_text(2, 2, 0.0);
    EXPECT_EQ(contents(f), "\r" + first + "\r" + last + std::string(first.size() - last.size(), ' ') + "\r" +
                               last + "\n");
    std::fclose(f);

    // Cut to a narrow terminal's width less one column.
    f = std::tmpfile();
    {
        progress_line p(f, 2, true, false, 21);
        p.attempt_completed();
    }
    EXPECT_EQ(contents(f), "\r" + first.substr(0, 20) + "\r" + first.substr(0, 20) + "\n");
    std::fclose(f);

    // Taken away before console text on the same terminal; nothing at all off a terminal.
    f = std::tmpfile();
    {
        progress_line p(f, 2, true, true);
        p.attempt_completed();
        p.before_console();
        EXPECT_EQ(contents(f), "\r" + first + "\r" + std::string(first.size(), ' ') + "\r");
    }
    std::fclose(f);
    f = std::tmpfile();
    {
        progress_line p(f, 2, false, false);
        p.attempt_completed();
        p.finish();
    }
    EXPECT_EQ(contents(f), "");
    std::fclose(f);
}

// A run with standard error on a pseudo-terminal and its console in a file.
TEST(Progress, ARunOnATerminalShowsOneLineAndWritesTheSameFiles)
{
    const std::string dir = make_temp_dir();
    write_file(dir + "/chr7.txt", read_file(std::string(PELINGAR_SOURCE_DIR) + "/examples/chr7.txt"));
    write_file(dir + "/answers", "ALL\n\n\nchr7.txt\nout.txt\n150\n5\n0\n3\n");
    const run_result plain = run_pelingar(dir, {"/j2", "answers"});
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
    const std::string plain_results = read_file(dir + "/out.txt");

    struct termios raw;
    cfmakeraw(&raw);  // the line exactly as written, no newline translation
    int master = -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
        execl(PELINGAR_EXE, PELINGAR_EXE, "/j2", "answers", (char *)nullptr);
        _exit(127);
    }
    std::string err;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) err.append(buf, (size_t)n);  // EIO once it ends
    close(master);
    int status;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(read_file(dir + "/.stdout"), plain.out);
    EXPECT_EQ(read_file(dir + "/out.txt"), plain_results);
    const std::vector<std::string> d = draws(err);
    ASSERT_GE(d.size(), 2u) << err;
    EXPECT_EQ(err[0], '\r');
    EXPECT_LE((double)d.size(), 2 + 10 * seconds);
    EXPECT_EQ(d.front().rfind("Attempts ", 0), 0u);
    long before = 0;
    for (size_t k = 0; k + 1 < d.size(); k++) {
        long done = 0, total = 0;
        ASSERT_EQ(std::sscanf(d[k].c_str(), "Attempts %ld of %ld completed", &done, &total), 2) << d[k];
        EXPECT_EQ(total, 150);
        EXPECT_GT(done, before);
        EXPECT_EQ(d[k].find('\n'), std::string::npos);
        before = done;
    }
    EXPECT_EQ(d.back().rfind("Attempts 150 of 150 completed, ", 0), 0u);
    EXPECT_EQ(d.back().back(), '\n');
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}
