// The whole course of a run with 0 attempts, driven through the real
// executable: switches, answers, pelingar.cfg, the data file, allocation,
// the constants block, the results file and every refusal on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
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
        {"blanks and a CR around the numbers; signs", {}, answers("ALL", "", "d.txt", "out.txt", " +0 ", "\t5\r", "-0"),
         data, 0, "", FULL_OUT, FULL_RESULTS},
        {"reading of answer 1 stops at the first word without a number", {}, answers("0 1 2 x 3 4"), data, 0, "",
         FULL_OUT, FULL_RESULTS},
        {"a start at 9999 is no start; positions up to 100000 cM", {},
         "0 1 2\n0 100000\n1 9999\nd.txt\nout.txt\n0\n5\n0\n17\n", data, 0, "", FULL_OUT, FULL_RESULTS},
        {"one locus with a dimension count given", {}, answers("1", "", "d.txt", "out.txt", "0", "5", "3"), data, 0,
         "", FULL_OUT, FULL_RESULTS},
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
        {"no result to keep", {}, answers("ALL", "", "d.txt", "out.txt", "0", "0"), data, 1,
         "Number of results to keep must be a whole number from 1 to 32767: 0", prompts(7), ""},
        {"empty answer for results to keep", {}, answers("ALL", "", "d.txt", "out.txt", "0", ""), data, 1,
         "Number of results to keep must be a whole number from 1 to 32767: ", prompts(7), std::nullopt},
        {"negative number of results to keep", {}, answers("ALL", "", "d.txt", "out.txt", "0", "-2"), data, 1,
         "Number of results to keep must be a whole number from 1 to 32767: -2", prompts(7), ""},
        {"no locus of the file selected, stopped by the reader", {"/m"}, answers("50"), data, 1,
         "Locus 50 is not in the data file (it has 3 loci, numbered 0 to 2)", prompts(4), std::nullopt},
        {"one free locus gets 0 dimensions", {}, answers("1"), data, 1, "At least two loci are needed", prompts(8),
         std::nullopt},
    };
    for (const run_case &c : cases) check(c);
}

// Every refusal of a wrong answer or data file, run from an answers file
// in a directory that already holds a results file: the run stops with its
// message, and every file that was there keeps its bytes.
TEST(DriverRun, RefusedRunsLeaveEveryFileUnchanged)
{
    struct refusal_case {
        const char *what;
        std::vector<std::string> args;  // "ans.txt" is appended
        std::string answers;
        std::string message;
        std::map<std::string, std::string> extra;  // more files; "<dir>" makes a directory
    };
    auto num = [](const std::string &tries, const std::string &kept, const std::string &dim, const std::string &seed) {
        return "ALL\n\n\nd.txt\nout.txt\n" + tries + "\n" + kept + "\n" + dim + "\n" + seed + "\n";
    };
    const std::string tries_msg = "Number of attempts must be a whole number from 0 to 32767: ";
    const std::string kept_msg = "Number of results to keep must be a whole number from 1 to 32767: ";
    const std::string dim_msg = "Number of dimensions must be a whole number from -32768 to 32767: ";
    const std::string seed_msg = "Random number seed must be a whole number from -32768 to 32767: ";
    const std::string names4 = "use_haps\n\nA B C D\n\n";
    const refusal_case cases[] = {
        {"attempts wrap", {}, num("40000", "5", "0", "1"), tries_msg + "40000", {}},
        {"attempts in words", {}, num("fifty", "5", "0", "1"), tries_msg + "fifty", {}},
        {"attempts with a point", {}, num("2.5", "5", "0", "1"), tries_msg + "2.5", {}},
        {"attempts with an exponent", {}, num("1e3", "5", "0", "1"), tries_msg + "1e3", {}},
        {"negative attempts", {}, num("-1", "5", "0", "1"), tries_msg + "-1", {}},
        {"attempts and a word", {}, num("10 attempts\r", "5", "0", "1"), tries_msg + "10 attempts\r", {}},
        {"results to keep beyond 16 bits", {}, num("0", "32768", "0", "1"), kept_msg + "32768", {}},
        {"dimensions beyond 16 bits", {}, num("0", "5", "-32769", "1"), dim_msg + "-32769", {}},
        {"dimensions in words", {}, num("0", "5", "two", "1"), dim_msg + "two", {}},
        {"seed beyond 16 bits", {}, num("0", "5", "0", "99999999999"), seed_msg + "99999999999", {}},
        {"seed with a sign alone", {}, num("0", "5", "0", "-"), seed_msg + "-", {}},
        {"locus beyond the name list", {}, answers("0 1 3"), "Locus 3 is not in the data file (it has 3 loci, numbered 0 to 2)", {}},
        {"locus number that wraps to 0", {}, answers("65536 1"), "Locus number out of range: 65536 1", {}},
        {"no locus selected", {}, answers("none"), "No loci selected: none", {}},
        {"fixed but not selected", {}, answers("0 1", "2 5"), "Locus 2 is fixed but not selected in answer 1", {}},
        {"start but not selected", {}, "0 1\n\n2 5\nd.txt\nout.txt\n0\n5\n0\n17\n",
         "Locus 2 is given a start but not selected in answer 1", {}},
        {"position that is a word", {}, answers("ALL", "0 nan"), "Position of locus 0 is not a number: nan", {}},
        {"position far off any map", {}, answers("ALL", "0 0 1 2e5"), "Position beyond 100000 cM: 0 0 1 2e5", {}},
        {"a single locus", {}, answers("2"), "At least two loci are needed", {}},
        {"answers file ends before question 5", {}, "ALL\n\n\nd.txt\n",
         "The answers file ends before question 5 (Enter output file name:)", {}},
        {"answers file ends before question 3", {}, "ALL\n\n",
         "The answers file ends before question 3 (Enter numbers and positions of any free loci to start in "
         "particular positions:)", {}},
        {"answers file ends before question 9", {}, "ALL\n\n\nd.txt\nout.txt\n0\n5\n0",
         "The answers file ends before question 9 (Enter random number seed:)", {}},
        {"no results file name", {}, answers("ALL", "", "d.txt", " \r"),
         "No file name given for the results file (question 5)", {}},
        {"data file is a directory", {}, answers("ALL", "", "sub"), "sub is a directory", {{"sub", "<dir>"}}},
        {"answers file is a directory", {"sub"}, answers(), "sub is a directory", {{"sub", "<dir>"}}},
        {"pelingar.cfg is a directory", {}, answers(), "pelingar.cfg is a directory", {{"pelingar.cfg", "<dir>"}}},
        {"results file is the data file", {}, answers("ALL", "", "d.txt", "./d.txt"),
         "The results file would overwrite the data file: ./d.txt", {}},
        {"results file is the answers file", {}, answers("ALL", "", "d.txt", "ans.txt"),
         "The results file would overwrite the answers file: ans.txt", {}},
        {"results file is pelingar.cfg", {}, answers("ALL", "", "d.txt", "pelingar.cfg"),
         "The results file would overwrite pelingar.cfg: pelingar.cfg", {{"pelingar.cfg", "TOLE 0.1\n"}}},
        {"/m with gmap.dat as the data file", {"/m"}, answers("ALL", "", "./gmap.dat"),
         "gmap.dat is the data file; /m would overwrite it", {{"gmap.dat", DATA}}},
        // gmap.dat is written only once every answer is accepted.
        {"/m with attempts refused", {"/m"}, num("fifty", "5", "0", "1"), tries_msg + "fifty",
         {{"gmap.dat", "an earlier map\n"}}},
        {"NUL byte in the data file", {}, answers("ALL", "", "e.txt"), "NUL byte in the data file at line 3",
         {{"e.txt", std::string("use_haps\n\nA B") + '\0' + "C\n\n"}}},
        {"negative LOD", {}, answers("ALL", "", "e.txt"), "Negative LOD score in the data file at line 5",
         {{"e.txt", names4 + "A B rec. fracs.= 0.20,   lods = -4.00\n"}}},
        {"name listed twice", {}, answers("ALL", "", "e.txt"), "Locus name listed twice in the data file: C",
         {{"e.txt", "use_haps\n\nA B C\nC\n\n"}}},
        {"recombination fraction just off 0.5", {}, answers("ALL", "", "e.txt"),
         "Pair implies more than 1000000 meioses (recombination fraction too close to 0.5 or LOD score too high for it) in the data file at line 5",
         {{"e.txt", names4 + "A B rec. fracs.= 0.4999999,   lods = 3.00\n"}}},
    };
    for (const refusal_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = testutil::make_temp_dir();
        std::map<std::string, std::string> files = {{"d.txt", DATA}, {"out.txt", "results of an earlier run\n"},
                                                    {"ans.txt", c.answers}};
        for (auto &[name, content] : c.extra) files[name] = content;
        for (auto &[name, content] : files) {
            if (content == "<dir>") ASSERT_EQ(mkdir((dir + "/" + name).c_str(), 0777), 0);
            else testutil::write_file(dir + "/" + name, content);
        }
        std::vector<std::string> args = c.args;
        if (args.empty() || args.back() != "sub") args.push_back("ans.txt");
        testutil::run_result r = testutil::run_pelingar(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(testutil::error_message(r.err), c.message);
        EXPECT_EQ(r.err.rfind("Error on line ", 0), 0u) << r.err;
        for (auto &[name, content] : files) {
            if (content == "<dir>") continue;
            EXPECT_EQ(testutil::read_file(dir + "/" + name), content) << name;
        }
        std::set<std::string> left;
        for (auto &e : std::filesystem::directory_iterator(dir)) left.insert(e.path().filename().string());
        for (auto &name : left) EXPECT_TRUE(files.count(name)) << name << " was written";
        std::filesystem::remove_all(dir);
    }
}
