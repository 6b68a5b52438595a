// The whole course of a run with 0 attempts, driven through the real
// executable: switches, answers, pelingar.cfg, the data file, allocation,
// the constants block, the results file and every refusal on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

const char *PROMPTS[] = {
    "Enter numbers of loci to use (or ALL for all of them):\n",
    "Enter numbers and positions of loci to be kept fixed:\n",
    "Enter numbers and positions of any free loci to start in particular\n positions:\n",
    "Enter input file name:\n",
    "Enter output file name:\n",
    "Enter number of attempts to perform:\n",
    "Enter number of results to keep:\n",
    "Enter number of dimensions to start with (or 0 for default of n-1):\n",
    "Enter random number seed:\n",
};

std::string prompts(int n = 9)
{
    std::string s;
    for (int i = 0; i < n; i++) s += PROMPTS[i];
    return s;
}

// The constants block, with `changes` ("LINE = old" -> "LINE = new") applied.
std::string block(const std::map<std::string, std::string> &changes = {})
{
    std::vector<std::pair<std::string, std::string>> lines = {
        {"REPELCONST", "0.5"}, {"REPELPOWER", "0.5"}, {"HOWFARTOGO", "1"}, {"LINTOLE", "1"},  {"TOLE", "0.1"},
        {"LASTFACT", "0.1"},   {"BRENTTOL", "0.1"},   {"DISPLACEMENT", "5"}, {"function", "0"},
    };
    std::string s;
    for (auto &[key, value] : lines) {
        auto c = changes.find(key);
        s += key + " = " + (c == changes.end() ? value : c->second) + "\n";
    }
    return s;
}

const std::string COUNT = "Total number of function evaluations: 0\n";
const std::string RESULTS_TAIL = "END\n\nSummary:\nEND\n" + COUNT;

const std::string DATA = "chromosome 1\nuse_haps = 1\n\nA B C\n\n"
                         "B A rec. fracs.= 0.20,   lods = 4.00\n"
                         "C A rec. fracs.= 0.30,   lods = 2.00\n"
                         "C B rec. fracs.= 0.10,   lods = 8.00\n";

std::string answers(const std::string &use = "ALL", const std::string &fixed = "", const std::string &data = "d.txt",
                    const std::string &out = "out.txt", const std::string &tries = "0",
                    const std::string &kept = "5", const std::string &dim = "0")
{
    return use + "\n" + fixed + "\n\n" + data + "\n" + out + "\n" + tries + "\n" + kept + "\n" + dim + "\n17\n";
}

std::string crlf(const std::string &s)
{
    std::string r;
    for (char c : s) r += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return r;
}

struct run_case {
    const char *what;
    std::vector<std::string> args;
    std::string input;                         // standard input
    std::map<std::string, std::string> files;  // written to the scratch directory
    int status;
    std::string message;                       // error report pieces, for status 1
    std::optional<std::string> out;            // expected standard output
    std::optional<std::string> results;        // expected results file
    std::string path_prefix = "";              // put in front of PATH
};

void check(const run_case &c)
{
    SCOPED_TRACE(c.what);
    std::string dir = testutil::make_temp_dir();
    for (auto &[name, content] : c.files) testutil::write_file(dir + "/" + name, content);
    testutil::run_result r = testutil::run_pelingar(dir, c.args, c.input, c.path_prefix);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 1) {
        EXPECT_EQ(testutil::error_message(r.err), c.message);
        EXPECT_EQ(r.err.rfind("Error on line ", 0), 0u) << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
    if (c.out) {
        EXPECT_EQ(r.out, *c.out);
    }
    if (c.results) {
        EXPECT_EQ(testutil::read_file(dir + "/out.txt"), *c.results);
    }
    std::filesystem::remove_all(dir);
}

const std::string FULL_OUT = prompts() + block() + COUNT;
const std::string FULL_RESULTS = block() + RESULTS_TAIL;

}  // namespace

TEST(DriverRun, CompleteRunsWithoutAttempts)
{
    const std::map<std::string, std::string> data = {{"d.txt", DATA}};
    auto with = [&](std::map<std::string, std::string> extra) {
        extra.insert(data.begin(), data.end());
        return extra;
    };
    const run_case cases[] = {
        {"answers on standard input", {}, answers(), data, 0, "", FULL_OUT, FULL_RESULTS},
        {"the last answers file counts", {"bad.txt", "ans.txt"}, "junk\n",
         with({{"bad.txt", answers("ALL", "", "none.txt")}, {"ans.txt", answers()}}), 0, "", FULL_OUT, FULL_RESULTS},
        {"Windows line ends everywhere", {"ans.txt"}, "",
         {{"ans.txt", crlf(answers("0 1 2", "", "d.txt extra words"))}, {"d.txt", crlf(DATA)},
          {"pelingar.cfg", crlf("REPELCONST 0.25\n\nMINX -5\n")}},
         0, "", prompts() + block({{"REPELCONST", "0.25"}}) + COUNT, block({{"REPELCONST", "0.25"}}) + RESULTS_TAIL},
        {"unknown and upper-case switches change nothing; /f reads leading digits",
         {"/F3", "/q", "/", "/dx", "/o", "/g", "/x", "/f2x"}, answers(), data, 0, "",
         prompts() + block({{"function", "2"}}) + COUNT, block({{"function", "2"}}) + RESULTS_TAIL},
        {"/f takes a sign", {"/f-1"}, answers(), data, 0, "", prompts() + block({{"function", "-1"}}) + COUNT,
         std::nullopt},
        {"/f without digits is 0; the last /f counts", {"/f3", "/f"}, answers(), data, 0, "", FULL_OUT, std::nullopt},
        {"/c with its parameter file present", {"/c12"}, answers(), with({{"chr12.par", "x\n"}}), 0, "", FULL_OUT,
         FULL_RESULTS, PELINGAR_TOOLS_DIR},
        {"BRENTTOL 0 suits function 1", {"/f1"}, answers(), with({{"pelingar.cfg", "BRENTTOL 0\n"}}), 0, "",
         prompts() + block({{"BRENTTOL", "0"}, {"function", "1"}}) + COUNT, std::nullopt},
        {"function 3 ignores BRENTTOL", {"/f3"}, answers(), with({{"pelingar.cfg", "BRENTTOL -1\n"}}), 0, "",
         prompts() + block({{"BRENTTOL", "-1"}, {"function", "3"}}) + COUNT, std::nullopt},
        {"only the last BRENTTOL is checked", {}, answers(), with({{"pelingar.cfg", "BRENTTOL 0\nBRENTTOL 0.2\n"}}), 0,
         "", prompts() + block({{"BRENTTOL", "0.2"}}) + COUNT, std::nullopt},
        {"one locus with something fixed starts in nfree + 1 dimensions", {}, answers("0", "x"), data, 0, "",
         FULL_OUT, FULL_RESULTS},
        {"a negative dimension count takes the default", {}, answers("ALL", "", "d.txt", "out.txt", "0", "5", "-3"),
         data, 0, "", FULL_OUT, FULL_RESULTS},
        {"an empty attempts answer performs none", {}, answers("ALL", "", "d.txt", "out.txt", ""), data, 0, "",
         FULL_OUT, FULL_RESULTS},
        {"40000 attempts wrap to a negative count", {}, answers("ALL", "", "d.txt", "out.txt", "40000"), data, 0, "",
         FULL_OUT, FULL_RESULTS},
    };
    for (const run_case &c : cases) check(c);
}

TEST(DriverRun, RefusalsStopTheRunWithTheirMessage)
{
    const std::map<std::string, std::string> data = {{"d.txt", DATA}};
    auto with = [&](std::map<std::string, std::string> extra) {
        extra.insert(data.begin(), data.end());
        return extra;
    };
    const std::string oom = "Out of memory (malloc failed)";
    const run_case cases[] = {
        {"missing answers file", {"nope.txt"}, answers(), data, 1, "Could not open file nope.txt", "", std::nullopt},
        {"missing CRI-MAP parameter file, before any prompt", {"/cXYZ"}, answers(), data, 1,
         "Could not open CRI-MAP file chrXYZ.par", "", std::nullopt},
        {"chromosome name too long", {"/c1234567890"}, answers(), data, 1,
         "Chromosome name too long (at most 9 characters): 1234567890", "", std::nullopt},
        {"bad configuration line, before any prompt", {}, answers(), with({{"pelingar.cfg", "TOLE 1\nTOLE\n"}}), 1,
         "Could not read TOLE: TOLE\n", "", std::nullopt},
        {"BRENTTOL 0 with function 0", {}, answers(), with({{"pelingar.cfg", "BRENTTOL 0\n"}}), 1,
         "BRENTTOL must be greater than 0 for function 0: BRENTTOL = 0", "", std::nullopt},
        {"negative BRENTTOL with function 1", {"/f1"}, answers(), with({{"pelingar.cfg", "BRENTTOL -0.5\n"}}), 1,
         "BRENTTOL must not be negative for function 1: BRENTTOL = -0.5", "", std::nullopt},
        {"no answers at all", {}, "", data, 1, "No loci selected", prompts(1), std::nullopt},
        {"missing data file", {}, answers("ALL", "", "missing.txt"), data, 1, "Could not open missing.txt",
         prompts(4), std::nullopt},
        {"blank data file answer", {}, answers("ALL", "", "  "), data, 1, "Could not open ", prompts(4),
         std::nullopt},
        {"data file without a name list", {}, answers(), {{"d.txt", "A B\n"}}, 1,
         "No use_haps line in the data file", prompts(4), std::nullopt},
        {"results file cannot be created", {}, answers("ALL", "", "d.txt", "nodir/out.txt"), data, 1,
         "Could not open nodir/out.txt", prompts(5), std::nullopt},
        {"no result to keep", {}, answers("ALL", "", "d.txt", "out.txt", "0", "0"), data, 1, oom, prompts(),
         ""},
        {"empty answer for results to keep", {}, answers("ALL", "", "d.txt", "out.txt", "0", ""), data, 1, oom,
         prompts(), std::nullopt},
        {"negative number of results to keep", {}, answers("ALL", "", "d.txt", "out.txt", "0", "-2"), data, 1,
         "Number of results to keep must not be negative: -2", prompts(7), ""},
        {"no locus of the file selected, stopped by the reader", {"/m"}, answers("50"), data, 1, oom, prompts(4),
         std::nullopt},
        {"one free locus gets 0 dimensions", {}, answers("1"), data, 1, oom, prompts(), std::nullopt},
    };
    for (const run_case &c : cases) check(c);
}
