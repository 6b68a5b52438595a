// Whole runs of the real program, pinned byte for byte: the console output
// and the results file of a few short runs. Any change in the arithmetic,
// the order of evaluations or the layout shows up here.
//
// The expected files live in tests/golden/<case>.stdout and
// <case>.results. After a deliberate change of output, rerun with
// PELINGAR_UPDATE_GOLDEN=1 to rewrite them, and read the difference before
// committing it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace testutil;

struct e2e_case {
    const char *name;
    std::vector<std::string> switches;
    const char *answers;  // the nine answer lines
    const char *cfg;      // contents of pelingar.cfg, or nullptr for none
};

// The data file, tenloci.txt, is a simulated backcross of 120 individuals
// on ten loci (D1M01 .. D1M10 in map order, the last one unlinked), listed
// in the shuffled order D1M04 D1M09 D1M01 D1M06 D1M10 D1M02 D1M07 D1M03
// D1M08 D1M05; it has three zero-LOD pairs with their six fallback scores.
const std::vector<e2e_case> cases = {
    {"default_minimiser", {}, "ALL\n\n\ntenloci.txt\nout.txt\n4\n3\n0\n7\n", nullptr},
    {"minimiser_1", {"/f1"}, "ALL\n\n\ntenloci.txt\nout.txt\n2\n2\n4\n3\n", nullptr},
    {"minimiser_2", {"/f2"}, "ALL\n\n\ntenloci.txt\nout.txt\n2\n2\n4\n3\n", nullptr},
    {"minimiser_3", {"/f3"}, "ALL\n\n\ntenloci.txt\nout.txt\n2\n2\n4\n3\n", nullptr},
    // Two loci fixed, one free locus started at a given position; fewer
    // attempts than results kept.
    {"fixed_and_start", {}, "0 1 2 3 5 6 7 8 9\n2 10.5 5 30\n3 20\ntenloci.txt\nout.txt\n3\n5\n0\n21\n",
     nullptr},
    // Longer steepest-descent steps, no repulsion, a tighter tolerance.
    {"config_file", {"/f2"}, "ALL\n\n\ntenloci.txt\nout.txt\n3\n2\n3\n5\n",
     "HOWFARTOGO 2\nREPELCONST 0\nTOLE 0.05\n"},
    // A line from the start: no dimension is squashed.
    {"one_dimension", {}, "1 3 5 6 8\n\n\ntenloci.txt\nout.txt\n2\n2\n1\n40\n", nullptr},
    // Nothing free: each attempt only reports the energy of the fixed map.
    {"all_fixed", {}, "0 2 5\n0 5 2 0 5 20\n\ntenloci.txt\nout.txt\n2\n2\n0\n1\n", nullptr},
};

// A scratch directory holding the data file, the answers file and, when
// given, the configuration file.
std::string prepare(const e2e_case &c)
{
    std::string dir = make_temp_dir();
    write_file(dir + "/tenloci.txt", read_file(golden_dir() + "tenloci.txt"));
    write_file(dir + "/answers", c.answers);
    if (c.cfg) write_file(dir + "/pelingar.cfg", c.cfg);
    return dir;
}

}  // namespace

// The same pinned output whatever the number of worker threads (no /j:
// every hardware thread; /j1: one after another; /j9: more than attempts).
TEST(EndToEnd, ConsoleOutputAndResultsFileAreUnchanged)
{
    for (const auto &c : cases)
        for (const char *threads : {"", "/j1", "/j9"}) {
            SCOPED_TRACE(std::string(c.name) + " " + threads);
            std::string dir = prepare(c);
            std::vector<std::string> args = c.switches;
            if (*threads) args.push_back(threads);
            args.push_back("answers");
            run_result r = run_pelingar(dir, args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            check_golden(std::string(c.name) + ".stdout", r.out, "console output");
            check_golden(std::string(c.name) + ".results", read_file(dir + "/out.txt"), "results file");
        }
}

TEST(EndToEnd, BadMinimiserStopsAtTheFirstCooling)
{
    std::string dir = prepare(cases[0]);
    run_result r = run_pelingar(dir, {"/f4", "answers"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(error_message(r.err), "Bad value for minimising function");
    // The attempt got as far as its first cooling; the constants block is
    // already in the results file.
    EXPECT_NE(r.out.find("Original energy: "), std::string::npos);
    EXPECT_EQ(r.out.find("Energy after first cooling"), std::string::npos);
    EXPECT_NE(read_file(dir + "/out.txt").find("function = 4\n"), std::string::npos);
}

TEST(EndToEnd, TheLargestAttemptCountEnds)
{
    // 32767 attempts on a map of fixed loci: one evaluation each.
    std::string dir = prepare(cases[0]);
    write_file(dir + "/answers", "0 2\n0 0 2 10\n\ntenloci.txt\nout.txt\n32767\n1\n0\n1\n");
    run_result r = run_pelingar(dir, {"answers"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nCompleted 32767 attempts\n\nTotal number of function evaluations: 32767\n"),
              std::string::npos);
}

// Only PELINGAR_UPDATE_GOLDEN=1 rewrites a golden file, and a rewrite shows
// as a skipped test naming the file; any other value compares as usual.
TEST(GoldenFiles, OnlyTheValueOneRewritesAndTheRewriteIsReportedAsSkipped)
{
    const std::string name = "golden_helper_probe.txt";
    const std::string dir = make_temp_dir() + "/";
    const std::string path = dir + name;
    using fake_reporter = ::testing::ScopedFakeTestPartResultReporter;
    struct restore_t {
        ~restore_t() { unsetenv("PELINGAR_UPDATE_GOLDEN"); }
    } restore;
    write_file(path, "pinned\n");

    // Checks "changed" against the pinned file with the variable set to `value`.
    auto check_with = [&](const char *value, ::testing::TestPartResultArray &results) {
        setenv("PELINGAR_UPDATE_GOLDEN", value, 1);
        fake_reporter fake(fake_reporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        check_golden_in(dir, name, "changed\n", "probe");
    };
    ::testing::TestPartResultArray compared, rewritten;
    check_with("yes", compared);
    ASSERT_EQ(compared.size(), 1);
    EXPECT_TRUE(compared.GetTestPartResult(0).failed());
    EXPECT_EQ(read_file(path), "pinned\n");

    check_with("1", rewritten);
    ASSERT_EQ(rewritten.size(), 1);
    EXPECT_TRUE(rewritten.GetTestPartResult(0).skipped());
    EXPECT_NE(std::string(rewritten.GetTestPartResult(0).message()).find(path), std::string::npos);
    EXPECT_EQ(read_file(path), "changed\n");
}
