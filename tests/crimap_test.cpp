// Scoring an order with CRI-MAP, against the stand-in program in the tests'
// tools directory (see tools/crimap.cpp for how it scores an order).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "results/results.h"
#include "test_util.h"

namespace {

class Crimap : public testing::Test {
protected:
    // The working directory and the environment belong to the whole process, so both are saved
    // here and put back in TearDown; otherwise later tests would inherit them.
    void SetUp() override
    {
        const char *p = std::getenv("PATH");
        // Copied at once, because the pointer from getenv may no longer hold the old value after
        // reset_env calls setenv.
        old_path = p ? p : "";
        old_cwd = testutil::enter_temp_dir(dir);
        reset_env();
        use_order({4, 0, 2});
        set_chr("12");
    }
    void TearDown() override
    {
        setenv("PATH", old_path.c_str(), 1);
        unsetenv("CRIMAP_STANDIN_OUTPUT");
        unsetenv("CRIMAP_STANDIN_FAIL");
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
    }

    // Only the stand-in on PATH, told nothing special.
    static void reset_env()
    {
        // PATH is replaced, not extended, so a crimap installed on the machine cannot be run by
        // mistake.
        setenv("PATH", PELINGAR_TOOLS_DIR, 1);
        unsetenv("CRIMAP_STANDIN_OUTPUT");
        unsetenv("CRIMAP_STANDIN_FAIL");
    }
    // Sets the locus count, the loci and the attempt together, since run_crimap needs them to
    // agree.
    void use_order(const std::vector<short> &nums)
    {
        run->nloci = (short)nums.size();
        list.assign(nums.size(), locus_t{});
        for (size_t i = 0; i < nums.size(); i++) list[i].num = nums[i];
        // Taken after the list is filled: assign may move the storage, and the attempt only points
        // into it.
        a = attempt_t{0.0f, list.data()};
    }
    // Fills the fields directly instead of going through the /c switch, so names which that switch
    // refuses, such as "a b", can still be tried on run_crimap. Chromosome "12" gives the file
    // name "chr12.par".
    void set_chr(const std::string &chr)
    {
        std::snprintf(run->crimap_chr, sizeof run->crimap_chr, "%s", chr.c_str());
        std::snprintf(run->crimap_filename, sizeof run->crimap_filename, "chr%s.par", chr.c_str());
    }
    std::string par_name() const { return run->crimap_filename; }

    std::string old_cwd, old_path, dir;
    std::unique_ptr<run_t> run = std::make_unique<run_t>();
    std::vector<locus_t> list;
    attempt_t a{};
};

// What run_crimap writes for the order SetUp chooses. A parameter file holding just this line
// keeps the same bytes when rewritten, so many tests use it as both input and expected result.
const char *const ORDER_402 = "ordered_loci  4  0  2  \n";

// "ordered_loci  " and "%d  " for each number, as CRI-MAP is given an order.
std::string order_line(int first, int count)
{
    std::string s = "ordered_loci  ";
    for (int i = first; i < first + count; i++) s += std::to_string(i) + "  ";
    return s + "\n";
}

TEST_F(Crimap, RewritesEveryOrderLineAndCopiesTheRest)
{
    // At 302 characters this is longer than 249, so it shows that an ordinary long line is copied
    // without being cut or split.
    const std::string long_other = "# " + std::string(300, 'y') + "\n";
    const std::string before = "chromosome 12\r\n"
                               "ordered_loci  1  2  3  \n"
                               " ordered_loci  7  \n"           // leading blank: not an order line
                               "Ordered_loci  7  \n"            // case differs: not an order line
                               "orderedness\n"                  // any continuation: an order line
                               + long_other
                               + order_line(0, 90)              // longer than 249 characters
                               + "last line without end";
    testutil::write_file(par_name(), before);

    EXPECT_FLOAT_EQ(run_crimap(*run, &a), -5.4f);
    EXPECT_EQ(testutil::read_file(par_name()), std::string("chromosome 12\r\n") + ORDER_402
                                                   + " ordered_loci  7  \nOrdered_loci  7  \n"
                                                   + ORDER_402 + long_other + ORDER_402
                                                   + "last line without end");
    EXPECT_FALSE(testutil::file_exists("pelingar.tmp"));
}

TEST_F(Crimap, EachCallScoresItsOwnOrder)
{
    testutil::write_file(par_name(), "x\nordered_loci  9  \n");
    EXPECT_FLOAT_EQ(run_crimap(*run, &a), -5.4f);
    use_order({2, 0, 4});  // the mirror image scores differently
    // With the same loci reversed the sum is 1*9 + 2*1 + 3*25 = 86, so a score left over from the
    // first call would be noticed.
    EXPECT_FLOAT_EQ(run_crimap(*run, &a), -8.6f);
    EXPECT_EQ(testutil::read_file(par_name()), "x\nordered_loci  2  0  4  \n");

    // An order line of 70 loci is written whole: the stand-in sees all of it.
    std::vector<short> nums;
    // Locus k-1 stands at position k, so each term is k * k^2. The sum is 2485^2 = 6175225, and a
    // tenth of it is exact in a float, which allows EXPECT_EQ. The order line is 284 characters
    // before its line end, so it also passes 249.
    for (short i = 0; i < 70; i++) nums.push_back(i);
    use_order(nums);
    EXPECT_EQ(run_crimap(*run, &a), -617522.5f);  // -(sum of k^3 for k = 1..70) / 10
    EXPECT_EQ(testutil::read_file(par_name()), "x\n" + order_line(0, 70));
    EXPECT_FALSE(testutil::file_exists("pelingar.tmp"));
}

// The keyword must start the line, and a line whose value does not qualify is passed over in
// favour of a later one. 1e39 falls out because it exceeds the largest float.
TEST_F(Crimap, ReadsTheFirstLineThatScansAsLog10Like)
{
    struct Case {
        const char *what;
        std::string output;
        float expected;
    };
    const Case cases[] = {
        {"first of several", "preamble\nlog10_like = -12.5\nlog10_like = -3.0\n", -12.5f},
        {"no blanks around =", "log10_like=-7.25\n", -7.25f},
        {"many blanks around =", "log10_like   =  \t -7.25\n", -7.25f},
        {"blank before the keyword", "  log10_like = -1.0\nlog10_like = -2.0\n", -2.0f},
        {"keyword without a number", "log10_like = none\nlog10_like = -2.5\n", -2.5f},
        {"rounded to float", "log10_like = -123.456789012345\n", -123.456789012345f},
        {"keyword past a long line's 249th character",
         std::string(249, 'x') + "log10_like = -1.0\nlog10_like = -4.5\n", -4.5f},
        {"last line without end", "log10_like = -6.5", -6.5f},
        {"exponent", "log10_like = -1.5e2\n", -150.0f},
        {"a number that is not finite decimal is passed over",
         "log10_like = nan\nlog10_like = 0x1p3\nlog10_like = 1e39\nlog10_like = -2.5\n", -2.5f},
    };
    // Written once for all rows, because rewriting it with the same order leaves it unchanged.
    testutil::write_file(par_name(), ORDER_402);
    for (const Case &c : cases) {
        setenv("CRIMAP_STANDIN_OUTPUT", c.output.c_str(), 1);
        EXPECT_EQ(run_crimap(*run, &a), c.expected) << c.what;
        EXPECT_FALSE(testutil::file_exists("pelingar.tmp")) << c.what;
    }
}

// The chromosome name reaches CRI-MAP as one argument, never read by a shell.
TEST_F(Crimap, ChromosomeNameIsPlainText)
{
    // A shell given "1;rm -r x" would run the second command and delete this file.
    testutil::write_file("x", "keep me");
    for (const char *chr : {"$(id)", "1;rm -r x", "a b", "it's", "`id`", "*"}) {
        set_chr(chr);
        testutil::write_file(par_name(), ORDER_402);
        EXPECT_FLOAT_EQ(run_crimap(*run, &a), -5.4f) << chr;
        EXPECT_EQ(testutil::read_file(par_name()), ORDER_402) << chr;
    }
    EXPECT_EQ(testutil::read_file("x"), "keep me");
}

// The report is matched as a regular expression. The line number is left open so that edits to
// crimap.cpp do not break the tests; the message goes in unescaped, so it must not contain
// characters special to the pattern.
void expect_fatal(const attempt_t &a, const run_t &run, const char *message)
{
    EXPECT_FATAL_EXIT(run_crimap(run, &a), testing::ExitedWithCode(1),
                std::string("Error on line [0-9]+ of source file crimap.cpp:\n ") + message + "\n\n$");
}

TEST_F(Crimap, MissingParameterFileCreatesNoScratchFile)
{
    // SetUp writes no parameter file, so this call finds none.
    expect_fatal(a, *run, "Problem opening CRI-MAP files");
    EXPECT_FALSE(testutil::file_exists("pelingar.tmp"));
}

TEST_F(Crimap, UncreatableScratchFile)
{
    testutil::write_file(par_name(), ORDER_402);
    // A directory under the scratch name cannot be opened for writing, which makes the call fail
    // before the parameter file is touched.
    ASSERT_EQ(mkdir("pelingar.tmp", 0755), 0);
    expect_fatal(a, *run, "Problem opening CRI-MAP files");
    EXPECT_EQ(testutil::read_file(par_name()), ORDER_402);
}

// A scratch name taken by a symbolic link: the link goes, the file it
// points to is never written.
TEST_F(Crimap, ScratchLinkIsRemovedNotFollowed)
{
    const std::string outside = testutil::make_temp_dir() + "/victim";
    testutil::write_file(outside, "keep me");
    testutil::write_file(par_name(), ORDER_402);
    ASSERT_EQ(symlink(outside.c_str(), "pelingar.tmp"), 0);
    EXPECT_FLOAT_EQ(run_crimap(*run, &a), -5.4f);
    EXPECT_EQ(testutil::read_file(outside), "keep me");
    EXPECT_EQ(testutil::read_file(par_name()), ORDER_402);
    struct stat st;
    // lstat examines the name itself, so a link left behind would be found even if its target were
    // gone.
    EXPECT_NE(lstat("pelingar.tmp", &st), 0);
}

// A missing output file has its own report, distinct from the one for output that holds no
// likelihood.
TEST_F(Crimap, OutputFileGoneAfterTheRun)
{
    testutil::write_file(par_name(), ORDER_402);
    setenv("CRIMAP_STANDIN_FAIL", "remove-output", 1);
    expect_fatal(a, *run, "Problem running CRI-MAP");
}

// Everything that leaves no likelihood line gives the same report, and the
// scratch file is gone afterwards.
TEST_F(Crimap, NoLikelihoodInTheOutput)
{
    const std::string no_order = "chromosome 12\nno order here\n";
    struct Case {
        const char *what;
        const char *env, *value;
        std::string par;
    };
    const Case cases[] = {
        {"output without the line", "CRIMAP_STANDIN_OUTPUT", "likelihood: -5.4\n", ORDER_402},
        {"empty output", "CRIMAP_STANDIN_OUTPUT", "", ORDER_402},
        {"program fails", "CRIMAP_STANDIN_FAIL", "exit", ORDER_402},
        {"program not on PATH", "PATH", "/nonexistent", ORDER_402},
        // Read like a missing number: none of them is a finite decimal.
        {"not a number", "CRIMAP_STANDIN_OUTPUT", "log10_like = nan\n", ORDER_402},
        {"infinite", "CRIMAP_STANDIN_OUTPUT", "log10_like = -inf\n", ORDER_402},
        {"beyond a float", "CRIMAP_STANDIN_OUTPUT", "log10_like = -1e39\n", ORDER_402},
        {"hexadecimal", "CRIMAP_STANDIN_OUTPUT", "log10_like = -0x1.8p3\n", ORDER_402},
        {"file without an order line is left as it was", nullptr, nullptr, no_order},
    };
    // The environment is changed just before the call and reset right after it, because rows use
    // different variables and a leftover PATH or CRIMAP_STANDIN_FAIL would decide the next row's
    // result.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testutil::write_file(par_name(), c.par);
        if (c.env) setenv(c.env, c.value, 1);
        expect_fatal(a, *run, "Could not read log10_like from CRI-MAP output");
        reset_env();
        EXPECT_FALSE(testutil::file_exists("pelingar.tmp"));
        // Only the last row has this text. With no order line to replace, the rewrite must give
        // back the same bytes.
        if (c.par == no_order) {
            EXPECT_EQ(testutil::read_file(par_name()), no_order);
        }
    }
}

// A name too long for the chromosome field is refused before anything runs.
TEST(CrimapSwitch, OverlongShellLikeNameIsRefused)
{
    // The directory holds x alone, with no answers, data or parameter file, as the refusal has to
    // come from the switch itself.
    std::string dir = testutil::make_temp_dir();
    testutil::write_file(dir + "/x", "keep me");
    auto r = testutil::run_pelingar(dir, {"/c1;rm -rf x"}, "", PELINGAR_TOOLS_DIR);
    EXPECT_EQ(r.status, 1);
    // Only the refused name is looked for, so the rest of the report's wording is left open.
    EXPECT_NE(r.err.find("1;rm -rf x"), std::string::npos) << r.err;
    EXPECT_EQ(testutil::read_file(dir + "/x"), "keep me");
}

}  // namespace
