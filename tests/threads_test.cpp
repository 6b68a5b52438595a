// Whole runs on different numbers of worker threads: every byte a run
// leaves (standard output, standard error, exit status, every file in its
// working directory) is the same as on one thread, for runs that succeed
// and for runs that fail inside an attempt.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace testutil;

const std::string example_dir = std::string(PELINGAR_SOURCE_DIR) + "/examples/";

struct threads_case {
    const char *name;
    std::vector<std::string> switches;
    const char *answers;
    const char *cfg;      // pelingar.cfg, or nullptr
    const char *blocker;  // a directory made before the run (to make a trace file fail), or nullptr
};

const std::vector<threads_case> cases = {
    {"default", {}, "ALL\n\n\ntenloci.txt\nout.txt\n9\n3\n0\n7\n", nullptr, nullptr},
    {"one attempt", {}, "ALL\n\n\ntenloci.txt\nout.txt\n1\n3\n0\n7\n", nullptr, nullptr},
    {"no attempt", {}, "ALL\n\n\ntenloci.txt\nout.txt\n0\n3\n0\n7\n", nullptr, nullptr},
    {"steepest descent", {"/f1"}, "ALL\n\n\ntenloci.txt\nout.txt\n6\n2\n4\n3\n", nullptr, nullptr},
    {"fixed and start", {"/f2"}, "0 1 2 3 5 6 7 8 9\n2 10.5 5 30\n3 20\ntenloci.txt\nout.txt\n5\n5\n0\n21\n",
     "TOLE 0.05\n", nullptr},
    {"all fixed", {"/d"}, "0 2 5\n0 5 2 0 5 20\n\ntenloci.txt\nout.txt\n3\n2\n0\n1\n", nullptr, nullptr},
    // Every listing and trace together; the first listing of each attempt
    // shows the forces the previous attempt left behind.
    {"all traces", {"/d", "/o", "/g", "/x", "/m", "/c12"}, "ALL\n\n\ntenloci.txt\nout.txt\n5\n4\n0\n11\n", nullptr,
     nullptr},
    {"example", {"/g"}, "ALL\n\n\nchr7.txt\nout.txt\n24\n6\n0\n4321\n", nullptr, nullptr},
    // The polish evaluates its candidates on the worker threads too.
    {"polish", {"/p3"}, "ALL\n\n\nchr7.txt\nout.txt\n12\n6\n0\n99\n", nullptr, nullptr},
    {"polish with fixed loci", {"/p"}, "ALL\n3 0 12 80\n\nchr7.txt\nout.txt\n6\n6\n0\n5\n", nullptr, nullptr},
    // The trace file of attempt 3 cannot be created: attempts 1 and 2 and
    // attempt 3's text are shown, then the error; no later trace file exists.
    {"fails in attempt 3", {"/x", "/g"}, "ALL\n\n\nchr7.txt\nout.txt\n12\n6\n0\n4321\n", nullptr, "xord0003.grp"},
};

std::map<std::string, std::string> files_of(const std::string &dir)
{
    std::map<std::string, std::string> files;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        struct stat st;
        if (n == "." || n == ".." || stat((dir + "/" + n).c_str(), &st) != 0) continue;
        files[n] = S_ISDIR(st.st_mode) ? "<directory>" : read_file(dir + "/" + n);
    }
    closedir(d);
    return files;
}

struct outcome {
    run_result run;
    std::map<std::string, std::string> files;
};

outcome run_with(const threads_case &c, const std::string &threads)
{
    std::string dir = make_temp_dir();
    write_file(dir + "/tenloci.txt", read_file(golden_dir() + "tenloci.txt"));
    write_file(dir + "/chr7.txt", read_file(example_dir + "chr7.txt"));
    write_file(dir + "/chr12.par", "chromosome 12\nordered_loci  1  2\n");
    write_file(dir + "/answers", c.answers);
    if (c.cfg) write_file(dir + "/pelingar.cfg", c.cfg);
    if (c.blocker) mkdir((dir + "/" + c.blocker).c_str(), 0755);
    std::vector<std::string> args = c.switches;
    if (!threads.empty()) args.push_back(threads);
    args.push_back("answers");
    outcome o{run_pelingar(dir, args, "", PELINGAR_TOOLS_DIR), {}};
    o.files = files_of(dir);
    return o;
}

}  // namespace

TEST(Threads, EveryOutputIsTheSameOnAnyNumberOfThreads)
{
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const outcome serial = run_with(c, "/j1");
        ASSERT_FALSE(serial.run.out.empty());
        for (const std::string threads : {"/j2", "/j5", "/j64", "/j", "/j0", ""}) {
            SCOPED_TRACE(threads);
            const outcome parallel = run_with(c, threads);
            EXPECT_EQ(parallel.run.status, serial.run.status);
            EXPECT_EQ(parallel.run.out, serial.run.out);
            EXPECT_EQ(parallel.run.err, serial.run.err);
            EXPECT_EQ(parallel.files, serial.files);
        }
    }
}

TEST(Threads, AFailingAttemptEndsTheRunAfterTheAttemptsBeforeIt)
{
    const outcome o = run_with(cases.back(), "/j8");
    EXPECT_EQ(o.run.status, 1);
    EXPECT_EQ(error_message(o.run.err), "Could not create trace file xord0003.grp");
    EXPECT_NE(o.run.out.find("Completed 2 attempts"), std::string::npos);
    EXPECT_EQ(o.run.out.find("Completed 3 attempts"), std::string::npos);
    EXPECT_TRUE(o.files.count("ord0003.grp"));
    EXPECT_FALSE(o.files.count("ord0004.grp"));
    // The results file keeps the settings written before the first attempt.
    EXPECT_EQ(o.files.at("out.txt").find("END"), std::string::npos);
    EXPECT_NE(o.files.at("out.txt").find("REPELCONST"), std::string::npos);
}

TEST(Threads, BadThreadAndPolishSwitchesAreRefused)
{
    const std::string threads = "Number of threads must be a whole number of 0 or more: ";
    const std::string window = "Polish window must be a whole number of 1 or more: ";
    for (const char *sw : {"/j-1", "/jx", "/j2x", "/j+3"}) {
        run_result r = run_pelingar(make_temp_dir(), {sw}, "");
        EXPECT_EQ(r.status, 1) << sw;
        EXPECT_EQ(error_message(r.err), threads + sw);
    }
    for (const char *sw : {"/p0", "/p-2", "/px", "/p3x"}) {
        run_result r = run_pelingar(make_temp_dir(), {sw}, "");
        EXPECT_EQ(r.status, 1) << sw;
        EXPECT_EQ(error_message(r.err), window + sw);
    }
}
