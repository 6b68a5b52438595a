// Whole runs of the real program with the CRI-MAP check (/c, scored by the
// stand-in in the tests' tools directory, see tools/crimap.cpp) and with the
// map-drawing file (/m), on the ten-locus data file of the pinned runs.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace testutil;


// Six attempts over all ten loci; the summary has six distinct orders.
const char *const ALL_LOCI = "ALL\n\n\ntenloci.txt\nout.txt\n6\n6\n0\n5\n";
// Three fixed loci and nothing free: one attempt, one order (2 0 5).
const char *const THREE_FIXED = "0 2 5\n0 5 2 0 5 20\n\ntenloci.txt\nout.txt\n1\n1\n0\n1\n";

const char *const PAR_HEAD = "chromosome 12\n# the order below is rewritten\n";
const char *const PAR_TAIL = "nb_our_alloc 200000\n";

// Sets environment variables for the runs of one test and restores them.
class env_guard {
public:
    ~env_guard()
    {
        for (const auto &s : saved) {
            if (s.had) setenv(s.name.c_str(), s.value.c_str(), 1);
            else unsetenv(s.name.c_str());
        }
    }
    void set(const char *name, const std::string &value)
    {
        const char *old = std::getenv(name);
        saved.push_back({name, old != nullptr, old ? old : ""});
        setenv(name, value.c_str(), 1);
    }

private:
    struct saved_var {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<saved_var> saved;
};

// A scratch directory with the data file, the answers and a parameter file
// for chromosome `chr`.
std::string prepare(const std::string &answers, const std::string &chr = "12")
{
    std::string dir = make_temp_dir();
    write_file(dir + "/tenloci.txt", read_file(golden_dir() + "tenloci.txt"));
    write_file(dir + "/answers", answers);
    if (!chr.empty())
        write_file(dir + "/chr" + chr + ".par", std::string(PAR_HEAD) + "ordered_loci  1  2\n" + PAR_TAIL);
    return dir;
}

// What the stand-in prints for an order line, as the run writes it back:
// read as a float, printed with %g.
std::string standin_score(const std::string &order_line)
{
    std::istringstream nums(order_line.substr(order_line.find(' ')));
    long sum = 0, k = 1, num;
    while (nums >> num) sum += k++ * (num + 1) * (num + 1);
    char printed[32], back[32];
    std::snprintf(printed, sizeof printed, "%.1f", -(double)sum / 10.0);
    std::snprintf(back, sizeof back, "%g", (double)std::strtof(printed, nullptr));
    return back;
}

// Walks the summary's groups; checks that each group's printed order line
// is followed by the stand-in's score for that very order. Returns the order
// lines (with their line ends) in summary order.
std::vector<std::string> check_scored_groups(const std::string &results)
{
    std::vector<std::string> orders;
    const std::string group = "\nFollowing order found ";
    size_t at = results.find("\nSummary:\n");
    EXPECT_NE(at, std::string::npos) << results;
    if (at == std::string::npos) return orders;
    while ((at = results.find(group, at)) != std::string::npos) {
        size_t start = results.find("\nordered_loci  ", at);
        EXPECT_NE(start, std::string::npos) << results.substr(at);
        if (start == std::string::npos) break;
        start++;
        size_t end = results.find('\n', start) + 1;
        const std::string order = results.substr(start, end - start);
        const std::string score = "\nCRI_MAP log10_like = " + standin_score(order) + "\n";
        EXPECT_EQ(results.compare(end, score.size(), score), 0)
            << "after " << order << "expected" << score << "got" << results.substr(end, score.size());
        orders.push_back(order);
        at = end;
    }
    return orders;
}

std::string without_scores(std::string s)
{
    const std::string tag = "\nCRI_MAP log10_like = ";
    for (size_t at; (at = s.find(tag)) != std::string::npos;) s.erase(at, s.find('\n', at + 1) + 1 - at);
    return s;
}

}  // namespace

TEST(CrimapRun, ScoresEveryDistinctOrderOfTheSummary)
{
    env_guard env;
    env.set("PATH", PELINGAR_TOOLS_DIR);
    std::string dir = prepare(ALL_LOCI);
    run_result r = run_pelingar(dir, {"/c12", "answers"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string results = read_file(dir + "/out.txt");

    std::vector<std::string> orders = check_scored_groups(results);
    ASSERT_GE(orders.size(), 3u) << results;
    EXPECT_EQ(std::set<std::string>(orders.begin(), orders.end()).size(), orders.size());

    // The parameter file keeps its other lines and holds the last order scored.
    EXPECT_EQ(read_file(dir + "/chr12.par"), PAR_HEAD + orders.back() + PAR_TAIL);
    EXPECT_FALSE(file_exists(dir + "/pelingar.tmp"));

    // Scoring adds the score lines and changes nothing else.
    std::string plain = prepare(ALL_LOCI, "");
    run_result p = run_pelingar(plain, {"answers"});
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(without_scores(results), read_file(plain + "/out.txt"));
    EXPECT_EQ(r.out, p.out);
}

TEST(CrimapRun, FailuresEndTheRunAfterTheFirstGroupIsWritten)
{
    const std::string scored_par = std::string(PAR_HEAD) + "ordered_loci  2  0  5  \n" + PAR_TAIL;
    const std::string untouched_par = std::string(PAR_HEAD) + "ordered_loci  1  2\n" + PAR_TAIL;
    struct failure_case {
        const char *name;
        std::string path;
        const char *var, *value;  // a stand-in switch, or nullptr
        bool scratch_is_dir;      // "pelingar.tmp" is taken by a directory
        const char *message;
        const std::string &par;  // the parameter file afterwards
    } cases[] = {
        {"no likelihood line", PELINGAR_TOOLS_DIR, "CRIMAP_STANDIN_OUTPUT", "log10 like = -3\n", false,
         "Could not read log10_like from CRI-MAP output", scored_par},
        {"crimap fails", PELINGAR_TOOLS_DIR, "CRIMAP_STANDIN_FAIL", "exit", false,
         "Could not read log10_like from CRI-MAP output", scored_par},
        {"crimap deletes its output", PELINGAR_TOOLS_DIR, "CRIMAP_STANDIN_FAIL", "remove-output", false,
         "Problem running CRI-MAP", scored_par},
        {"scratch file cannot be created", PELINGAR_TOOLS_DIR, nullptr, nullptr, true,
         "Problem opening CRI-MAP files", untouched_par},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        env_guard env;
        env.set("PATH", c.path);
        if (c.var) env.set(c.var, c.value);
        std::string dir = prepare(THREE_FIXED);
        if (c.scratch_is_dir) {
            ASSERT_EQ(mkdir((dir + "/pelingar.tmp").c_str(), 0777), 0);
        }

        run_result r = run_pelingar(dir, {"/c12", "answers"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(error_message(r.err), c.message);
        const std::string results = read_file(dir + "/out.txt");
        EXPECT_NE(results.find("\nFollowing order found 1 time:\n"), std::string::npos) << results;
        EXPECT_EQ(results.find("CRI_MAP"), std::string::npos) << results;
        EXPECT_EQ(read_file(dir + "/chr12.par"), c.par);
        if (!c.scratch_is_dir) {
            EXPECT_FALSE(file_exists(dir + "/pelingar.tmp"));
        }
    }
}

TEST(CrimapRun, MissingParameterFileStopsBeforeTheFirstPrompt)
{
    env_guard env;
    env.set("PATH", PELINGAR_TOOLS_DIR);
    std::string dir = prepare(THREE_FIXED, "");
    run_result r = run_pelingar(dir, {"/c12", "answers"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(error_message(r.err), "Could not open CRI-MAP file chr12.par");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir_entries(dir), (std::set<std::string>{"answers", "tenloci.txt"}));
}

// Everything wrong with the CRI-MAP set-up is found before the first
// question, and nothing in the working directory or outside it changes.
TEST(CrimapRun, SetUpFaultsStopBeforeTheFirstPrompt)
{
    const std::string no_crimap = make_temp_dir();
    struct setup_case {
        const char *name;
        std::string chr;
        std::string path;
        const char *par_kind;  // "file", "none", "dir" or "device"
        std::string message;
    };
    std::vector<setup_case> cases = {
        {"missing parameter file comes first", "12", no_crimap, "none", "Could not open CRI-MAP file chr12.par"},
        {"crimap not on PATH", "12", no_crimap, "file", "CRI-MAP program crimap not found on PATH"},
        {"parameter file cannot be rewritten", "12", PELINGAR_TOOLS_DIR, "dir", "Problem opening CRI-MAP files"},
        {"parameter file is a device", "12", PELINGAR_TOOLS_DIR, "device", "Problem opening CRI-MAP files"},
    };
    // Names that are not plain: a path up and out, a path down, a leading
    // dash or point, nothing, shell text, a blank, a command separator.
    for (const char *bad : {"/../../x", "a/b", "-x", ".x", "", "$(id)", "a b", "a;touch x"})
        cases.push_back({bad, bad, PELINGAR_TOOLS_DIR, "none", std::string("Chromosome name must be a plain name: ") + bad});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        env_guard env;
        env.set("PATH", c.path);
        // The run works in top/work; "chr/../../x.par" from there is top/x.par.
        const std::string top = make_temp_dir();
        const std::string dir = top + "/work";
        ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
        ASSERT_EQ(mkdir((dir + "/chr").c_str(), 0777), 0);
        write_file(top + "/x.par", "outside\n");
        write_file(dir + "/tenloci.txt", read_file(golden_dir() + "tenloci.txt"));
        write_file(dir + "/answers", THREE_FIXED);
        const std::string par = dir + "/chr" + c.chr + ".par";
        const std::string kind = c.par_kind;
        if (kind == "file") write_file(par, "ordered_loci  1  2\n");
        if (kind == "dir") {
            ASSERT_EQ(mkdir(par.c_str(), 0777), 0);
        }
        if (kind == "device") {
            ASSERT_EQ(symlink("/dev/full", par.c_str()), 0);
        }
        const std::set<std::string> before = dir_entries(dir);

        // Before these checks a device was read for ever: a time limit.
        run_result r = run_pelingar(dir, {"/c" + c.chr, "answers"}, "", "", 20);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(error_message(r.err), c.message);
        EXPECT_EQ(r.err.rfind("Error on line ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir_entries(dir), before);
        EXPECT_EQ(read_file(top + "/x.par"), "outside\n");
        if (kind == "file") {
            EXPECT_EQ(read_file(par), "ordered_loci  1  2\n");
        }
    }
}

TEST(CrimapRun, PlainChromosomeNamesReachCrimap)
{
    // Letters, digits, "_", "-" and "." (not first); the name reaches
    // CRI-MAP as one argument and names its parameter file.
    for (const char *chr : {"X", "12", "a-b_c.1", "9876543.x"}) {
        SCOPED_TRACE(chr);
        env_guard env;
        env.set("PATH", PELINGAR_TOOLS_DIR);
        std::string dir = prepare(THREE_FIXED, chr);
        const std::string par = std::string("chr") + chr + ".par";
        run_result r = run_pelingar(dir, {std::string("/c") + chr, "answers"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> orders = check_scored_groups(read_file(dir + "/out.txt"));
        EXPECT_EQ(orders, std::vector<std::string>{"ordered_loci  2  0  5  \n"});
        EXPECT_EQ(read_file(dir + "/" + par), std::string(PAR_HEAD) + "ordered_loci  2  0  5  \n" + PAR_TAIL);
        EXPECT_EQ(dir_entries(dir), (std::set<std::string>{"answers", "tenloci.txt", "out.txt", par}));
    }
}

// A scratch name taken by a symbolic link before the run: the link is
// removed, never followed, and its target keeps its bytes.
TEST(CrimapRun, ScratchLinkIsNotFollowed)
{
    env_guard env;
    env.set("PATH", PELINGAR_TOOLS_DIR);
    std::string dir = prepare(THREE_FIXED);
    const std::string outside = make_temp_dir() + "/victim";
    write_file(outside, "keep me");
    ASSERT_EQ(symlink(outside.c_str(), (dir + "/pelingar.tmp").c_str()), 0);
    run_result r = run_pelingar(dir, {"/c12", "answers"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(outside), "keep me");
    EXPECT_EQ(dir_entries(dir), (std::set<std::string>{"answers", "tenloci.txt", "out.txt", "chr12.par"}));
}

// gmap.dat of whole runs, pinned in tests/golden/gmap_*.dat (rewritten with
// PELINGAR_UPDATE_GOLDEN=1, like the other pinned runs).
TEST(GenmapRun, FileMatchesThePinnedOne)
{
    struct gmap_case {
        const char *name;
        const char *answers;
    } cases[] = {
        {"gmap_all.dat", "ALL\n\n\ntenloci.txt\nout.txt\n1\n1\n0\n5\n"},
        // Loci 2 and 7 fixed: the table, and so the file, holds the free
        // loci first (0 9 5, the last free locus taking the first fixed
        // locus's place) and then the fixed ones (7 2).
        {"gmap_selected.dat", "0 2 5 7 9\n7 0 2 20\n\ntenloci.txt\nout.txt\n1\n1\n0\n5\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = prepare(c.answers, "");
        run_result r = run_pelingar(dir, {"/m", "answers"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string got = read_file(dir + "/gmap.dat");
        check_golden(c.name, got, "gmap.dat");
    }
}

TEST(GenmapRun, UncreatableFileStopsBeforeTheOutputFileIsAskedFor)
{
    std::string dir = prepare(THREE_FIXED, "");
    ASSERT_EQ(mkdir((dir + "/gmap.dat").c_str(), 0777), 0);
    run_result r = run_pelingar(dir, {"/m", "answers"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(error_message(r.err), "Could not open gmap.dat");
    EXPECT_EQ(r.out.find("Enter output file name:"), std::string::npos) << r.out;
    EXPECT_FALSE(file_exists(dir + "/out.txt"));
}
