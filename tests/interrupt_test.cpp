// Interrupts and failing writes in whole runs: a signal during the attempts
// leaves the results file of the attempts completed so far plus a closing
// line; a results file or console that cannot be written ends the run with
// exit status 1 and a message, never a silent success.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

extern char **environ;

namespace {

using namespace testutil;

const std::string example = std::string(PELINGAR_SOURCE_DIR) + "/examples/chr7.txt";

std::string answers(int attempts) { return "ALL\n\n\nchr7.txt\nout.txt\n" + std::to_string(attempts) + "\n5\n0\n3\n"; }

int count_of(const std::string &s, const std::string &what)
{
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
    return n;
}

// Starts `argv` in `dir` with standard output to dir/.stdout, waits until
// that shows `marker`, sends `sig` and returns the exit status (128 + signal
// number when the program was ended by a signal).
int interrupt_run(const std::string &dir, std::vector<std::string> args, const std::string &marker, int sig)
{
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string out = dir + "/.stdout";
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&fa);
    for (int i = 0; i < 600 && read_file(out).find(marker) == std::string::npos; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, sig);
    int status;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct signalled_run_t {
    bool killed = false;  // ended by the signal rather than by exiting
    int status = -1;      // exit status, or 128 + the signal number
    std::string console, err;
};

// Runs pelingar /d /j2 on `dir`'s answers with its console in a pipe the
// test reads and standard error in dir/.stderr. Once the console shows
// "Completed 3 attempts" sends `sig`, and `gap` later the same signal again.
// With `stall`, the console is not read between the two signals, so the run
// (with /d's long listings) is held writing it and is still running at the
// second.
signalled_run_t signal_twice(const std::string &dir, int sig, std::chrono::milliseconds gap, bool stall)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::string exe = PELINGAR_EXE, d = "/d", j = "/j2", a = "answers";
    char *argv[] = {&exe[0], &d[0], &j[0], &a[0], nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    const std::string err = dir + "/.stderr";
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    signalled_run_t r;
    if (spawned != 0) {
        close(fds[0]);
        return r;
    }
    auto read_some = [&] {
        char buf[65536];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) r.console.append(buf, (size_t)n);
        return n > 0;
    };
    while (r.console.find("Completed 3 attempts") == std::string::npos && read_some()) {
    }
    kill(pid, sig);
    if (!stall) {
        // Read on while waiting, so the run is never held by its console.
        const auto second_at = std::chrono::steady_clock::now() + gap;
        pollfd p{fds[0], POLLIN, 0};
        while (std::chrono::steady_clock::now() < second_at)
            if (poll(&p, 1, 1) > 0 && !read_some()) break;
    } else {
        std::this_thread::sleep_for(gap);
    }
    kill(pid, sig);
    while (read_some()) {
    }
    close(fds[0]);
    int status;
    waitpid(pid, &status, 0);
    r.killed = WIFSIGNALED(status);
    r.status = r.killed ? 128 + WTERMSIG(status) : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = read_file(err);
    return r;
}

std::string prepare(int attempts)
{
    std::string dir = make_temp_dir();
    write_file(dir + "/chr7.txt", read_file(example));
    write_file(dir + "/answers", answers(attempts));
    return dir;
}

}  // namespace

TEST(Interrupt, ResultsFileHoldsTheCompletedAttemptsAndSaysSo)
{
    struct Case {
        int sig;
        int status;
        bool ignored_at_start;  // as for a background job of a script
    };
    for (const Case c : {Case{SIGINT, 130, false}, Case{SIGTERM, 143, false}, Case{SIGINT, 130, true}}) {
        SCOPED_TRACE(c.sig);
        const std::string dir = prepare(20000);
        std::vector<std::string> args;
        if (c.ignored_at_start) args = {"/bin/sh", "-c", "trap '' INT; exec \"$0\" /j2 answers", PELINGAR_EXE};
        else args = {PELINGAR_EXE, "/j2", "answers"};
        EXPECT_EQ(interrupt_run(dir, args, "Completed 3 attempts", c.sig), c.status);

        const std::string console = read_file(dir + "/.stdout");
        const int k = count_of(console, "\nCompleted ");
        ASSERT_GE(k, 3);
        ASSERT_LT(k, 20000);
        const std::string results = read_file(dir + "/out.txt");
        const std::string last = "Run interrupted after " + std::to_string(k) + " of 20000 attempts\n";
        ASSERT_GE(results.size(), last.size());
        EXPECT_EQ(results.substr(results.size() - last.size()), last);

        // The rest is what a run of exactly k attempts writes.
        const std::string whole = prepare(k);
        run_result r = run_pelingar(whole, {"/j1", "answers"});
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(results.substr(0, results.size() - last.size()), read_file(whole + "/out.txt"));
    }
}

// A second signal 1 ms after the first (as `timeout` sends them) is the same
// request: the run ends as after one. One 2 s later stops the run at once
// and says that the results file is incomplete.
TEST(Interrupt, ASecondSignalWithinASecondIsTheSameRequest)
{
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        const std::string dir = prepare(20000);
        const signalled_run_t r = signal_twice(dir, sig, std::chrono::milliseconds(1), false);
        EXPECT_FALSE(r.killed);
        EXPECT_EQ(r.status, 128 + sig);
        EXPECT_EQ(r.err, "");
        const int k = count_of(r.console, "\nCompleted ");
        const std::string last = "Run interrupted after " + std::to_string(k) + " of 20000 attempts\n";
        const std::string results = read_file(dir + "/out.txt");
        ASSERT_GE(results.size(), last.size());
        EXPECT_EQ(results.substr(results.size() - last.size()), last);
    }
    const std::string dir = prepare(20000);
    const signalled_run_t r = signal_twice(dir, SIGTERM, std::chrono::milliseconds(2000), true);
    EXPECT_TRUE(r.killed);
    EXPECT_EQ(r.status, 143);
    EXPECT_EQ(r.err, "Stopped at once by a second signal: the results file out.txt is incomplete\n");
    EXPECT_EQ(read_file(dir + "/out.txt").find("Run interrupted"), std::string::npos);
}

TEST(FailingWrites, EndTheRunWithStatus1AndAMessage)
{
    struct Case {
        const char *what;
        std::string results_name;
        std::string redirect;  // of the program's standard output
        std::string message;
    };
    const std::vector<Case> cases = {
        {"results file on a full device", "/dev/full", "> /dev/null", "Could not write /dev/full"},
        {"console on a full device", "out.txt", "> /dev/full", "Could not write standard output"},
    };
    for (const auto &c : cases) {
        const std::string dir = prepare(5);
        write_file(dir + "/answers", "ALL\n\n\nchr7.txt\n" + c.results_name + "\n5\n5\n0\n3\n");
        const std::string cmd = "cd " + sh_quote(dir) + " && " + sh_quote(PELINGAR_EXE) + " /j2 answers " + c.redirect +
                                " 2> .stderr";
        const int rc = std::system(cmd.c_str());
        EXPECT_EQ(WEXITSTATUS(rc), 1) << c.what;
        EXPECT_EQ(error_message(read_file(dir + "/.stderr")), c.message) << c.what;
    }
}

TEST(FailingWrites, AFileSizeLimitIsReportedNotFatalToTheProcess)
{
    const std::string dir = prepare(20);
    const std::string cmd = "cd " + sh_quote(dir) + " && ulimit -f 2 && " + sh_quote(PELINGAR_EXE) +
                            " /j2 answers > /dev/null 2> .stderr";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    EXPECT_EQ(error_message(read_file(dir + "/.stderr")), "Could not write out.txt");
}
