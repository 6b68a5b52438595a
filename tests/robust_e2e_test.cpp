// Whole runs that once never ended, or ended with numbers that are not
// finite: each must now end within a time limit, either with a sound result
// or with a message that names the cause and the setting to change. Every
// run is ended by the harness after LIMIT seconds, which fails its test;
// each case is a test of its own, so the limits do not add up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace testutil;

constexpr int LIMIT = 20;  // each run here ends within a second when sound

const std::string source_dir = PELINGAR_SOURCE_DIR;

// Two loci held only by a weak pair; answer 2 is a word, so the run counts
// as having something fixed and starts in three dimensions.
const char *const TWO_LOCI = "header\nuse_haps = 0\n\nA B\n\nB A rec. fracs.=   0.3393,   lods =    2.56\n";
const char *const TWO_LOCI_ANSWERS = "ALL\nx\n\ndata.txt\nout.txt\n1\n1\n0\n29876\n";
const char *const CHR7_ANSWERS = "ALL\n\n\ndata.txt\nout.txt\n3\n3\n0\n4321\n";

struct robust_case {
    const char *what;
    std::string data;
    const char *answers;
    const char *cfg;  // pelingar.cfg, or nullptr
    std::vector<std::string> switches;
    int status;
    std::string message;  // for status 1
};

// Test names show the case, not its bytes.
void PrintTo(const robust_case &c, std::ostream *os) { *os << c.what; }

// "nan" or "inf" (any case) at the start of a word, as printf shows them.
bool has_non_finite(const std::string &text)
{
    for (size_t i = 0; i + 3 <= text.size(); i++) {
        if (i > 0 && (std::isalpha((unsigned char)text[i - 1]) || text[i - 1] == '_')) continue;
        std::string w;
        for (size_t k = i; k < i + 3; k++) w += (char)std::tolower((unsigned char)text[k]);
        if (w == "nan" || w == "inf") return true;
    }
    return false;
}

void check(const robust_case &c)
{
    SCOPED_TRACE(c.what);
    std::string dir = make_temp_dir();
    write_file(dir + "/data.txt", c.data);
    write_file(dir + "/answers", c.answers);
    if (c.cfg) write_file(dir + "/pelingar.cfg", c.cfg);
    std::vector<std::string> args = c.switches;
    args.push_back("answers");
    run_result r = run_pelingar(dir, args, "", "", LIMIT);
    ASSERT_NE(r.status, TIMED_OUT) << "the run did not end within " << LIMIT << " s";
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string results = read_file(dir + "/out.txt");
    if (c.status == 0) {
        EXPECT_EQ(r.err, "");
        EXPECT_NE(results.find("\nTotal number of function evaluations: "), std::string::npos) << results;
    } else {
        EXPECT_EQ(r.err.rfind("Error on line ", 0), 0u) << r.err;
        EXPECT_EQ(error_message(r.err), c.message);
    }
    EXPECT_FALSE(has_non_finite(r.out)) << r.out;
    EXPECT_FALSE(has_non_finite(results)) << results;
}

}  // namespace

std::vector<robust_case> robust_cases()
{
    const std::string chr7 = read_file(source_dir + "/examples/chr7.txt");
    return {
        // The pair is pushed beyond 1000 cM, where its energy is level; the
        // line search walked out until its step was infinite.
        {"level energy far out", TWO_LOCI, TWO_LOCI_ANSWERS, nullptr, {}, 0, ""},
        {"repulsion stronger than the data", chr7, CHR7_ANSWERS, "REPELCONST 100\n", {}, 1,
         "The energy falls without bound along the search direction; REPELCONST 100 is too strong for this data"},
        {"the same repulsion settles under steepest descent", chr7, CHR7_ANSWERS, "REPELCONST 100\n", {"/f2"}, 0, ""},
        // The coolings of /f1 to /f3 went on while the drop exceeded a negative tolerance.
        {"negative TOLE, /f1", chr7, CHR7_ANSWERS, "TOLE -0.1\n", {"/f1"}, 1,
         "TOLE must be greater than 0: TOLE = -0.1"},
        {"negative TOLE, /f2", chr7, CHR7_ANSWERS, "TOLE -0.1\n", {"/f2"}, 1,
         "TOLE must be greater than 0: TOLE = -0.1"},
        {"negative TOLE, /f3", chr7, CHR7_ANSWERS, "TOLE -0.1\n", {"/f3"}, 1,
         "TOLE must be greater than 0: TOLE = -0.1"},
        {"negative LASTFACT, /f3", chr7, CHR7_ANSWERS, "LASTFACT -0.1\n", {"/f3"}, 1,
         "LASTFACT must be greater than 0: LASTFACT = -0.1"},
        // Stretched steps beyond every scale gave energies and positions that were not numbers.
        {"huge HOWFARTOGO", chr7, CHR7_ANSWERS, "HOWFARTOGO 1e38\n", {"/f1"}, 1,
         "HOWFARTOGO must be greater than 0 and at most 1000: HOWFARTOGO = 1e+38"},
        {"LINTOLE 0 with genmin", chr7, CHR7_ANSWERS, "LINTOLE 0\n", {"/f3"}, 1,
         "LINTOLE must be greater than 0 for function 3: LINTOLE = 0"},
        // Values that valid runs use stay accepted.
        {"no repulsion", chr7, CHR7_ANSWERS, "REPELCONST 0\n", {}, 0, ""},
        {"negative DISPLACEMENT with starts", chr7, "ALL\n\n0 0 5 30\ndata.txt\nout.txt\n2\n2\n0\n7\n",
         "DISPLACEMENT -5\n", {}, 0, ""},
    };
}

class RobustRun : public testing::TestWithParam<robust_case> {};

TEST_P(RobustRun, EndsWithASoundResultOrNamesTheCause) { check(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, RobustRun, testing::ValuesIn(robust_cases()),
                         [](const testing::TestParamInfo<robust_case> &info) {
                             std::string name;
                             for (const char *p = info.param.what; *p; p++)
                                 name += std::isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

// A file that cannot take its bytes (here a link to a full device) ends the
// run with a message naming it.
TEST(RobustWrites, FailedWritesEndTheRun)
{
    const std::string chr7 = read_file(source_dir + "/examples/chr7.txt");
    struct write_case {
        const char *file;
        const char *sw;
        std::string message;
    } cases[] = {
        {"gmap.dat", "/m", "Could not write gmap.dat"},
        {"ord0001.grp", "/g", "Could not write trace file ord0001.grp"},
        {"xord0001.grp", "/x", "Could not write trace file xord0001.grp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        std::string dir = make_temp_dir();
        write_file(dir + "/data.txt", chr7);
        write_file(dir + "/answers", CHR7_ANSWERS);
        ASSERT_EQ(symlink("/dev/full", (dir + "/" + c.file).c_str()), 0);
        run_result r = run_pelingar(dir, {c.sw, "answers"}, "", "", LIMIT);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(error_message(r.err), c.message);
    }
}
