// pelingar-map from the command line: a genome mapped whole gives each
// chromosome the files it gets alone, --group recovers the chromosomes from
// the genotypes, a marker typed in nobody is left out with a note, the
// refusals name what is wrong, every --threads gives the same bytes, and
// --order scores an order as the multipoint engine does.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "multipoint/multipoint.h"
#include "test_util.h"
#include "twopoint/twopoint.h"

using testutil::dir_entries;
using testutil::make_temp_dir;
using testutil::read_file;
using testutil::write_file;

namespace {

const std::string GENOME3 = std::string(PELINGAR_SOURCE_DIR) + "/examples/genome3.csv";

testutil::run_result run_map(const std::string &dir, const std::vector<std::string> &args)
{
    return testutil::run_program(PELINGAR_MAP_EXE, dir, args);
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> folder(const std::string &dir)
{
    std::map<std::string, std::string> files;
    for (const std::string &name : dir_entries(dir)) files[name] = read_file(dir + "/" + name);
    return files;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::vector<std::string> cells_of(const std::string &line, char sep)
{
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string c; std::getline(in, c, sep);) cells.push_back(c);
    return cells;
}

// Small and quick settings for the three-chromosome example.
const std::vector<std::string> QUICK = {"--cross", "bc", "--attempts", "10", "--candidates", "3",
                                        "--error-prob", "0.01"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string> &more)
{
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

}  // namespace

TEST(MapE2E, ChromosomeAloneGivesTheFilesItGetsInTheWholeGenome)
{
    const std::string dir = make_temp_dir();
    ASSERT_EQ(run_map(dir, with(QUICK, {"-o", "all", GENOME3})).status, 0);
    testutil::run_result alone = run_map(dir, with(QUICK, {"--chr", "2", "-o", "two", GENOME3}));
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::set<std::string> whole = {"1.map.tsv", "1.orders.tsv", "1.svg", "2.map.tsv", "2.orders.tsv",
                                         "2.svg", "3.map.tsv", "3.orders.tsv", "3.svg", "diagnostics.tsv",
                                         "errors.tsv", "genome.svg", "map.csv", "map.tsv", "mapchart.txt",
                                         "summary.tsv"};
    EXPECT_EQ(dir_entries(dir + "/all"), whole);
    for (const char *f : {"2.map.tsv", "2.orders.tsv", "2.svg"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(read_file(dir + "/two/" + f), read_file(dir + "/all/" + f));
    }
    EXPECT_EQ(lines_of(read_file(dir + "/two/2.map.tsv"))[0], "marker\tposition_cM\tinterval_cM\tlod_swap\tbin");
    EXPECT_EQ(lines_of(read_file(dir + "/all/map.tsv"))[0], "chr\tmarker\tposition_cM\tinterval_cM\tlod_swap\tbin");
    EXPECT_EQ(lines_of(read_file(dir + "/all/1.orders.tsv"))[0],
              "rank\tlog10_likelihood\tlod\tlength_cM\tenergy\tattempts\tsource\torder");
    EXPECT_EQ(lines_of(read_file(dir + "/all/summary.tsv")).size(), 4u);
}

TEST(MapE2E, SameBytesForOneThreadAndMany)
{
    const std::string dir = make_temp_dir();
    ASSERT_EQ(run_map(dir, with(QUICK, {"--error-prob", "auto", "--threads", "1", "-o", "one", GENOME3})).status, 0);
    ASSERT_EQ(run_map(dir, with(QUICK, {"--error-prob", "auto", "--threads", "5", "-o", "five", GENOME3})).status, 0);
    const std::map<std::string, std::string> one = folder(dir + "/one"), five = folder(dir + "/five");
    EXPECT_EQ(one.size(), 16u);
    for (const auto &f : one) EXPECT_EQ(f.second, five.at(f.first)) << f.first;
}

// A backcross chromosome of `n` markers 1 cM apart in `nind` individuals,
// its markers in reverse order of position (simple generator, fixed seed).
std::string simulated_backcross(int n, int nind)
{
    uint32_t state = 12345;
    auto uniform = [&] {
        state = state * 1103515245u + 12345u;
        return (double)(state >> 8) / 16777216.0;
    };
    std::vector<std::string> rows((size_t)nind);
    std::string header = "id", chr = "";
    for (int m = n - 1; m >= 0; m--) {
        header += ",M" + std::to_string(1000 + m);
        chr += ",1";
    }
    std::vector<std::vector<char>> geno((size_t)nind, std::vector<char>((size_t)n));
    for (int i = 0; i < nind; i++) {
        char g = uniform() < 0.5 ? 'A' : 'H';
        for (int m = 0; m < n; m++) {
            if (m > 0 && uniform() < 0.01) g = g == 'A' ? 'H' : 'A';
            geno[(size_t)i][(size_t)m] = uniform() < 0.02 ? '-' : g;
        }
    }
    std::string text = header + "\n" + chr + "\n";
    for (int i = 0; i < nind; i++) {
        text += std::to_string(i + 1);
        for (int m = n - 1; m >= 0; m--) text += std::string(",") + geno[(size_t)i][(size_t)m];
        text += "\n";
    }
    return text;
}

TEST(MapE2E, FrameworkPathGivesTheSameBytesForOneThreadAndMany)
{
    const std::string dir = make_temp_dir();
    write_file(dir + "/long.csv", simulated_backcross(100, 50));
    const std::vector<std::string> args = {"--cross", "bc", "--attempts", "5", "--candidates", "2", "--framework",
                                           "12", "--error-prob", "0.01", "long.csv"};
    testutil::run_result one = run_map(dir, with({"--threads", "1", "-o", "one"}, args));
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(run_map(dir, with({"--threads", "6", "-o", "six"}, args)).status, 0);
    EXPECT_EQ(folder(dir + "/one"), folder(dir + "/six"));
    // Markers at one position share a bin, represented by one of them.
    const std::vector<std::string> rows = lines_of(read_file(dir + "/one/1.map.tsv"));
    ASSERT_EQ(rows.size(), 101u);
    std::set<std::string> bins;
    for (size_t k = 1; k < rows.size(); k++) bins.insert(cells_of(rows[k], '\t')[4]);
    EXPECT_LT(bins.size(), 90u);
}

TEST(MapE2E, GroupsRecoverTheChromosomesOfAShuffledRow)
{
    // The chromosome row says nothing true: labels dealt round-robin.
    std::vector<std::string> lines = lines_of(read_file(GENOME3));
    std::vector<std::string> chr = cells_of(lines[1], ',');
    std::map<std::string, std::string> true_chr;
    const std::vector<std::string> names = cells_of(lines[0], ',');
    for (size_t k = 1; k < names.size(); k++) true_chr[names[k]] = chr[k];
    for (size_t k = 1; k < chr.size(); k++) chr[k] = std::string(1, (char)('x' + k % 3));
    std::string row;
    for (size_t k = 0; k < chr.size(); k++) row += (k ? "," : "") + chr[k];
    lines[1] = row;
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    const std::string dir = make_temp_dir();
    write_file(dir + "/shuffled.csv", text);

    testutil::run_result r = run_map(dir, with(QUICK, {"--group", "-o", "out", "shuffled.csv"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // Each group holds the markers of one true chromosome, all twelve.
    std::map<std::string, std::set<std::string>> groups;
    std::vector<std::string> map_lines = lines_of(read_file(dir + "/out/map.tsv"));
    for (size_t k = 1; k < map_lines.size(); k++) {
        std::vector<std::string> c = cells_of(map_lines[k], '\t');
        groups[c[0]].insert(true_chr[c[1]]);
        groups[c[0] + " size"].insert(c[1]);
    }
    for (const char *lg : {"LG1", "LG2", "LG3"}) {
        SCOPED_TRACE(lg);
        EXPECT_EQ(groups[lg].size(), 1u);
        EXPECT_EQ(groups[std::string(lg) + " size"].size(), 12u);
    }
    EXPECT_EQ(groups.size(), 6u);
}

TEST(MapE2E, MarkerTypedInNobodyIsLeftOutWithItsNote)
{
    // chromosome 3 of the example with one more marker, typed in nobody.
    std::vector<std::string> lines = lines_of(read_file(GENOME3));
    std::string text;
    for (size_t k = 0; k < lines.size(); k++)
        text += lines[k] + (k == 0 ? ",EMPTY1" : k == 1 ? ",3" : ",-") + "\n";
    const std::string dir = make_temp_dir();
    write_file(dir + "/g.csv", text);
    testutil::run_result r = run_map(dir, with(QUICK, {"--chr", "3", "-o", "out", "g.csv"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("marker EMPTY1 (chromosome 3) is typed in 0 individuals: left out"), std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(dir + "/out/map.tsv").find("EMPTY1"), std::string::npos);
    std::string row;
    for (const std::string &l : lines_of(read_file(dir + "/out/diagnostics.tsv")))
        if (l.compare(0, 9, "3\tEMPTY1\t") == 0) row = l;
    EXPECT_EQ(row, "3\tEMPTY1\t0\tA:0,H:0\tNA\tNA\tdropped: typed in 0");

    // An order that names it (first, where the order's chromosome is read)
    // is scored without it.
    const std::vector<std::string> names = cells_of(lines[0], ','), chrs = cells_of(lines[1], ',');
    std::string order = "EMPTY1", chr3;
    for (size_t k = 0; k < names.size(); k++)
        if (chrs[k] == "3") order += " " + names[k], chr3 += (chr3.empty() ? "" : " ") + names[k];
    write_file(dir + "/order.txt", "# chromosome 3 as published\n" + order + "\n");
    r = run_map(dir, with(QUICK, {"--chr", "3", "--order", "order.txt", "-o", "given", "g.csv"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("note: order.txt, line 2: marker EMPTY1 is typed in 0 individuals: left out of the order"),
              std::string::npos)
        << r.out;
    const std::vector<std::string> rows = lines_of(read_file(dir + "/given/3.orders.tsv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(cells_of(rows[1], '\t').back(), chr3);

    // An order of nothing but left-out markers is refused.
    write_file(dir + "/empty.txt", "EMPTY1\n");
    r = run_map(dir, with(QUICK, {"--chr", "3", "--order", "empty.txt", "-o", "none", "g.csv"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("empty.txt, line 1: every marker of the order is left out"), std::string::npos) << r.err;
}

TEST(MapE2E, RefusalsSayWhatIsWrongAndWriteNothing)
{
    const std::string dir = make_temp_dir();
    write_file(dir + "/a_file", "x\n");
    // Orders of chromosome 1 of the example (its twelve markers).
    const std::string c1 = "ORZ345 PLG178 ORZ288 TDN617 ORZ432 TDN557 MSV211 KRB706 MSV109 TDN977 TDN957 ";
    write_file(dir + "/missing.txt", "# one marker short\n" + c1 + "\n");
    write_file(dir + "/twice.txt", c1 + "MSV131\n\n" + c1 + "MSV131 ORZ345\n");
    write_file(dir + "/unknown.txt", c1 + "MSV131 NOSUCH\n");
    write_file(dir + "/one.txt", c1 + "MSV131\n");
    write_file(dir + "/1.orders.tsv", c1 + "MSV131\n");
    write_file(dir + "/report.tsv", "rank\torder\n1\t" + c1 + "\n");
    struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"--cross", "bc", GENOME3}, "-o OUTDIR is required"},
        {{"--cross", "bc", "-o", "out", "--bogus", GENOME3}, "unknown option --bogus"},
        {{"-o", "out", GENOME3}, "--cross is required"},
        {{"--cross", "bc", "-o", "out", "--error-prob", "0.7", GENOME3}, "--error-prob takes auto or a probability"},
        {{"--cross", "bc", "-o", "out", "--map-function", "cm", GENOME3}, "--map-function takes kosambi, haldane or morgan"},
        {{"--cross", "bc", "-o", "out", "--threads", "0", GENOME3}, "--threads takes a number"},
        {{"--cross", "bc", "-o", "out", "--attempts", GENOME3}, "--attempts takes a number from 1 to 32767"},
        {{"--cross", "bc", "-o", "out", "--chr", "9", GENOME3}, "no chromosome \"9\" in the file (it holds 1, 2, 3)"},
        {{"--cross", "bc", "-o", "a_file", GENOME3}, "-o a_file: a file of that name exists"},
        {{"--cross", "bc", "--chr", "1", "--order", "1.orders.tsv", "-o", ".", GENOME3},
         "writing ./1.orders.tsv would overwrite the input 1.orders.tsv"},
        {{"--cross", "bc", "-o", "out", "no_such.csv"}, "cannot open no_such.csv"},
        {{"--cross", "bc", "-o", "out", "--chr", "1", "--order", "missing.txt", GENOME3},
         "missing.txt, line 2: the order of chromosome 1 lacks marker MSV131"},
        {{"--cross", "bc", "-o", "out", "--chr", "1", "--order", "twice.txt", GENOME3},
         "twice.txt, line 3: marker ORZ345 is given twice in the order"},
        {{"--cross", "bc", "-o", "out", "--chr", "1", "--order", "unknown.txt", GENOME3},
         "unknown.txt, line 1: marker NOSUCH is not one of the markers mapped on chromosome 1"},
        {{"--cross", "bc", "-o", "out", "--chr", "1", "--order", "report.tsv", GENOME3},
         "report.tsv, line 2: the order of chromosome 1 lacks marker MSV131"},
        {{"--cross", "bc", "-o", "out", "--order", "one.txt", GENOME3}, "one.txt: no order for chromosome 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        testutil::run_result r = run_map(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.compare(0, 14, "pelingar-map: "), 0) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(dir_entries(dir), (std::set<std::string>{"1.orders.tsv", "a_file", "missing.txt", "one.txt", "report.tsv", "twice.txt",
                                                        "unknown.txt"}));
}

TEST(MapE2E, HelpAndVersionAnswerWithStatusZero)
{
    const std::string dir = make_temp_dir();
    testutil::run_result help = run_map(dir, {"--bogus", "-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.compare(0, 20, "Usage: pelingar-map "), 0) << help.out;
    testutil::run_result version = run_map(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, testutil::run_pelingar(dir, {"--version"}).out);
}

TEST(MapE2E, GivenOrderScoresWhatTheEngineFits)
{
    // Chromosome 1 of the example in its true order (examples/genome3.map).
    const std::vector<std::string> order = {"MSV211", "MSV131", "PLG178", "TDN557", "TDN977", "KRB706",
                                            "TDN617", "ORZ345", "TDN957", "ORZ432", "MSV109", "ORZ288"};
    std::string line;
    for (const std::string &m : order) line += m + " ";
    const std::string dir = make_temp_dir();
    write_file(dir + "/true.txt", line + "\n");
    testutil::run_result r = run_map(dir, {"--cross", "bc", "--chr", "1", "--error-prob", "0.01", "--map-function",
                                           "haldane", "--order", "true.txt", "-o", "out", GENOME3});
    ASSERT_EQ(r.status, 0) << r.err;

    twopoint::options_t o;
    o.cross = twopoint::CROSS_BC;
    twopoint::table_t table;
    twopoint::failure_t err;
    ASSERT_TRUE(twopoint::read_table(read_file(GENOME3), "genome3.csv", o, table, err)) << err.message;
    multipoint::geno_data_t d;
    d.cross = twopoint::CROSS_BC;
    d.nind = (int)table.nind;
    std::map<std::string, int> place;
    for (const twopoint::marker_t &m : table.markers)
        if (m.chr == "1") {
            place[m.name] = (int)d.geno.size();
            d.geno.push_back(m.geno);
        }
    std::vector<int> places;
    for (const std::string &m : order) places.push_back(place.at(m));
    const multipoint::map_fit_t fit = multipoint::fit_map(d, places, 0.01);
    const std::vector<double> pos = multipoint::positions_cm(fit.rf, multipoint::map_function_t::haldane);

    char expect[64];
    std::snprintf(expect, sizeof expect, "1\t%.6f\t0.000000\t", fit.log10_like);
    const std::vector<std::string> rows = lines_of(read_file(dir + "/out/1.orders.tsv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].compare(0, std::strlen(expect), expect), 0) << rows[1];
    EXPECT_NE(rows[1].find("\tNA\t0\tgiven\t" + line.substr(0, line.size() - 1)), std::string::npos) << rows[1];
    const std::vector<std::string> map_rows = lines_of(read_file(dir + "/out/1.map.tsv"));
    ASSERT_EQ(map_rows.size(), order.size() + 1);
    for (size_t k = 0; k < order.size(); k++) {
        char p[32];
        std::snprintf(p, sizeof p, "%.6f", pos[k]);
        EXPECT_EQ(cells_of(map_rows[k + 1], '\t')[0], order[k]);
        EXPECT_EQ(cells_of(map_rows[k + 1], '\t')[1], p);
    }
}

// On a terminal the progress is one line on standard error redrawn in place
// and cleared before each chromosome's summary; elsewhere it is one line
// per chromosome mapped.
TEST(MapE2E, ProgressIsOneLineRedrawnOnATerminal)
{
    const std::string dir = make_temp_dir();
    std::vector<std::string> args = with(QUICK, {"-o", dir + "/out", GENOME3});
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::vector<char *> argv = {const_cast<char *>(PELINGAR_MAP_EXE)};
        for (std::string &a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(PELINGAR_MAP_EXE, argv.data());
        _exit(127);
    }
    std::string seen;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) seen.append(buf, (size_t)n);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    EXPECT_NE(seen.find("\r\033[K0 of 3 chromosomes done; chromosome 1: attempts; "), std::string::npos) << seen;
    EXPECT_NE(seen.find("\r\033[Kchromosome 3: 12 markers"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("mapped (1 of 3)"), std::string::npos) << seen;

    testutil::run_result piped = run_map(dir, with(QUICK, {"-o", "piped", GENOME3}));
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err.find('\r'), std::string::npos);
    EXPECT_NE(piped.err.find("chromosome 3 mapped (3 of 3)"), std::string::npos) << piped.err;
}

// A chromosome named X is a chain of one meiosis, as R/qtl reads a table
// without sexes: a backcross's hemizygous males typed A or B, and an F2's X
// typed A and H only, both map as the backcross of the same data would.
TEST(MapE2E, AnXChromosomeMapsAsABackcross)
{
    const std::string dir = make_temp_dir();
    const std::vector<std::string> rows = lines_of(read_file(GENOME3));
    const std::vector<std::string> chr_row = cells_of(rows[1], ',');
    // Chromosome 1 alone, named as given, its H cells written as `h`.
    auto table = [&](const std::string &name, const std::string &h) {
        std::string text;
        for (size_t r = 0; r < rows.size(); r++) {
            const std::vector<std::string> cells = cells_of(rows[r], ',');
            std::string line = cells[0];
            for (size_t c = 1; c < cells.size(); c++) {
                if (chr_row[c] != "1") continue;
                const std::string cell = r == 1 ? name : (r > 1 && cells[c] == "H" ? h : cells[c]);
                line += "," + cell;
            }
            text += line + "\n";
        }
        return text;
    };
    std::string order;
    const std::vector<std::string> names = cells_of(rows[0], ',');
    for (size_t c = 1; c < names.size(); c++)
        if (chr_row[c] == "1") order += names[c] + " ";
    write_file(dir + "/order.txt", order + "\n");
    write_file(dir + "/auto.csv", table("1", "H"));
    write_file(dir + "/males.csv", table("X", "B"));
    write_file(dir + "/f2x.csv", table("X", "H"));
    const std::vector<std::string> given = {"--order", "order.txt", "--error-prob", "0.01", "--threads", "2"};
    ASSERT_EQ(run_map(dir, with({"--cross", "bc", "-o", "a", "auto.csv"}, given)).status, 0);
    testutil::run_result males = run_map(dir, with({"--cross", "bc", "-o", "m", "males.csv"}, given));
    ASSERT_EQ(males.status, 0) << males.err;
    testutil::run_result f2 = run_map(dir, with({"--cross", "f2", "-o", "f", "f2x.csv"}, given));
    ASSERT_EQ(f2.status, 0) << f2.err;
    EXPECT_EQ(f2.err.find("mapped as an autosome"), std::string::npos) << f2.err;
    const std::string expected = read_file(dir + "/a/1.map.tsv");
    EXPECT_EQ(read_file(dir + "/m/X.map.tsv"), expected);
    EXPECT_EQ(read_file(dir + "/f/X.map.tsv"), expected);
    // The males' B cells go back to map.csv as they were.
    EXPECT_NE(read_file(dir + "/m/map.csv").find(",B"), std::string::npos);
}
