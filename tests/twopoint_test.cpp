// pelingar-twopoint: estimates known by hand, the written LOD tables against
// the closed-form likelihoods, the error messages, and the way from the
// simulator's genotypes through pelingar-twopoint to pelingar's order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "driver/driver.h"
#include "test_util.h"
#include "twopoint/twopoint.h"

using namespace twopoint;
using testutil::file_exists;
using testutil::make_temp_dir;
using testutil::read_file;
using testutil::write_file;

namespace {

// One group of individuals that share a pair of genotype codes: c1 at the first marker, c2 at the
// second, seen in count individuals.
struct cell_t {
    int c1, c2, count;
};

// Two markers whose individuals show the given code combinations.
pair_counts_t counts_of(const std::vector<cell_t> &cells)
{
    // Both markers get one code per individual in the same step, so their geno vectors stay
    // equally long and an index means the same individual in both. A count of 0 adds nobody, which
    // lets the backcross cases pass their k = 0 row unchanged.
    marker_t a, b;
    for (const cell_t &c : cells)
        for (int k = 0; k < c.count; k++) {
            a.geno.push_back((signed char)c.c1);
            b.geno.push_back((signed char)c.c2);
        }
    return count_pair(a, b);
}

// Returns everything written to a stream that is still open for update. The rewind goes back to
// the start and is also the repositioning that C requires between writing and reading the same
// stream. Appending by the byte count n keeps any zero bytes. The caller still owns the stream and
// closes it.
std::string read_stream(std::FILE *f)
{
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

// What one in-process run leaves: out is the text sent to the output stream, so it does not hold
// what -o puts in a file, and msg holds notes, warnings and errors.
struct tp_result_t {
    int status;
    std::string out, msg;
};

// Calls the tool's entry function inside the test process, with temporary files standing in for
// the two output streams. The arguments start at the first option, without a program name.
tp_result_t run_tp(const std::vector<std::string> &args)
{
    std::FILE *out = std::tmpfile(), *msg = std::tmpfile();
    tp_result_t r;
    r.status = twopoint::run(args, out, msg);
    // Both streams have to be read before they are closed, because a tmpfile is deleted on
    // closing.
    r.out = read_stream(out);
    r.msg = read_stream(msg);
    std::fclose(out);
    std::fclose(msg);
    return r;
}

// One pair as written: a is the name that comes first on the line, which is the later marker of
// the two, so a pair of M1 and M2 has a = "M2". The table holds the twelve LODs of the following
// line, in the order of LOD_GRID.
struct pair_line_t {
    std::string a, b;
    double theta, lod;
    double table[12];
};

// The pair lines of a written file with their LOD tables.
std::vector<pair_line_t> pairs_of(const std::string &text)
{
    std::vector<pair_line_t> pairs;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Only lines that state a pair pass; the head of the file and the list of marker names are
        // skipped here.
        if (line.find(" rec. fracs.= ") == std::string::npos) continue;
        pair_line_t p;
        std::istringstream w(line);
        std::string rec, fracs, lods, eq;
        char comma = 0;
        // Reading by white space splits "rec. fracs.=" into two words. The number in "0.2500,"
        // ends at the comma, which is then taken as a character of its own, so a changed separator
        // shows up in the check below.
        w >> p.a >> p.b >> rec >> fracs >> p.theta >> comma >> lods >> eq >> p.lod;
        EXPECT_TRUE(w && rec == "rec." && fracs == "fracs.=" && comma == ',' && lods == "lods" && eq == "=")
            << line;
        // The LOD table is the line right after its pair. Taking it here keeps the outer loop in
        // step; fewer than twelve numbers fail the check, while further ones would go unnoticed.
        std::getline(in, line);
        std::istringstream t(line);
        for (double &v : p.table) t >> v;
        EXPECT_TRUE(t) << line;
        pairs.push_back(p);
    }
    return pairs;
}

// A table of two markers M1, M2 on chromosome 1 from rows of code pairs.
std::string two_marker_csv(const std::vector<std::pair<std::string, std::string>> &rows)
{
    // The chromosome row is blank under the id column, as the tool demands for phenotypes, and
    // both markers sit on chromosome 1. Codes go in unquoted, so they must not contain a comma.
    std::string s = "id,M1,M2\n,1,1\n";
    int id = 1;
    for (const auto &r : rows) s += std::to_string(id++) + "," + r.first + "," + r.second + "\n";
    return s;
}

std::vector<std::pair<std::string, std::string>> repeat(const std::string &a, const std::string &b, int n)
{
    return std::vector<std::pair<std::string, std::string>>((size_t)n, {a, b});
}

// Appends the groups in the order given, and two_marker_csv numbers the individuals from 1 across
// all of them.
std::vector<std::pair<std::string, std::string>> join(
    std::initializer_list<std::vector<std::pair<std::string, std::string>>> parts)
{
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

// --- Estimates known by hand

TEST(TwopointEstimate, BackcrossIsTheShareOfRecombinants)
{
    struct {
        int k, n;
        double theta, lod;
    } cases[] = {
        // theta = k / n; LOD = k log10(2 theta) + (n - k) log10(2 (1 - theta)).
        {3, 20, 0.15, 3 * std::log10(0.3) + 17 * std::log10(1.7)},
        {0, 12, 0.0, 12 * std::log10(2.0)},
        {5, 10, 0.5, 0.0},
        {7, 10, 0.5, 0.0},  // above one half: written as unlinked
    };
    for (const auto &c : cases) {
        // The n - k non-recombinants are shared between A/A and H/H. The halving rounds down and
        // A/A takes the remainder, so the total stays exactly n: 3 of 20 gives 9 A/A, 8 H/H and 3
        // A/H.
        estimate_t e = estimate_pair(CROSS_BC, counts_of({{G_A, G_A, c.n - c.k - (c.n - c.k) / 2},
                                                          {G_H, G_H, (c.n - c.k) / 2},
                                                          {G_A, G_H, c.k}}));
        EXPECT_NEAR(e.theta, c.theta, 1e-12) << c.k << " of " << c.n;
        EXPECT_NEAR(e.lod, c.lod, 1e-9) << c.k << " of " << c.n;
        // The unrestricted estimate stays at k / n even above one half: 7 of 10 gives 0.7 here
        // while theta is held at 0.5.
        EXPECT_NEAR(e.unrestricted, (double)c.k / c.n, 1e-12);
    }
}

TEST(TwopointEstimate, F2WorkedByHand)
{
    // Recombinant gametes B, non-recombinant A (from individuals other than
    // double heterozygotes) and C double heterozygotes give the slope
    //   -A/(1-r) + B/r + C (4r - 2) / (1 - 2r + 2r^2).
    // 5 AA/AA and 4 BB/BB (A = 18), 4 AA/BB (B = 8), 5 AB/AB (C = 5): at
    // r = 1/4 the slope is -24 + 32 - 8 = 0, so theta = 0.25, and
    //   LOD = 9 log10(4 (3/4)^2) + 4 log10(4 (1/4)^2) + 5 log10(2 (5/8)).
    estimate_t e = estimate_pair(CROSS_F2, counts_of({{G_A, G_A, 5}, {G_B, G_B, 4}, {G_A, G_B, 4}, {G_H, G_H, 5}}));
    // The fraction gets a wider tolerance than the LOD. At a maximum inside the range the slope is
    // zero, so a small error in theta enters the LOD only through its square.
    EXPECT_NEAR(e.theta, 0.25, 1e-8);
    EXPECT_NEAR(e.lod, 9 * std::log10(2.25) + 4 * std::log10(0.25) + 5 * std::log10(1.25), 1e-9);

    // Without double heterozygotes the gametes are counted: 3 AA/AB and 1
    // AB/BB carry one recombinant gamete each, 6 AA/AA and 6 BB/BB none:
    // theta = 4 / 32.
    e = estimate_pair(CROSS_F2, counts_of({{G_A, G_A, 6}, {G_B, G_B, 6}, {G_A, G_H, 3}, {G_H, G_B, 1}}));
    EXPECT_NEAR(e.theta, 0.125, 1e-8);
    // Each gamete contributes a factor 2r or 2(1 - r) relative to no linkage. The 16 individuals
    // have 32 gametes, which gives the 32 log10(2), then 4 recombinant and 28 non-recombinant
    // factors at r = 1/8.
    EXPECT_NEAR(e.lod, 32 * std::log10(2.0) + 4 * std::log10(0.125) + 28 * std::log10(0.875), 1e-9);

    // Dominant codes: P(D, D) = 1/2 + (1-r)^2/4 and P(BB, BB) = (1-r)^2/4
    // both fall with r, so theta = 0 with LOD 7 log10(4/3) + 3 log10(4).
    e = estimate_pair(CROSS_F2, counts_of({{G_D, G_D, 7}, {G_B, G_B, 3}}));
    EXPECT_NEAR(e.theta, 0.0, 1e-8);
    // At r = 0 the D/D probability is 3/4 against 9/16 unlinked, a ratio of 4/3, and BB/BB is 1/4
    // against 1/16, a ratio of 4. The maximum lies on the edge, where the slope is not zero, so
    // this LOD also depends on theta being very close to 0.
    EXPECT_NEAR(e.lod, 7 * std::log10(4.0 / 3.0) + 3 * std::log10(4.0), 1e-9);

    // AA at one marker and BB at the other, or the reverse, in 16 of 18:
    // 32 recombinant gametes of 36 put the unrestricted estimate far above
    // one half; the pair is written as unlinked.
    e = estimate_pair(CROSS_F2, counts_of({{G_A, G_B, 8}, {G_B, G_A, 8}, {G_H, G_H, 2}}));
    EXPECT_GT(e.unrestricted, 0.5);
    // Compared exactly, without a tolerance: an unlinked pair must carry one half and zero
    // themselves, not values that merely come near them.
    EXPECT_EQ(e.theta, 0.5);
    EXPECT_EQ(e.lod, 0.0);
}

TEST(TwopointEstimate, F2HillBelowOneHalfUnderItsLikelihoodIsUnlinked)
{
    // 1 AA/AB, 2 D/C and 2 AB/AB: the likelihood has a hill near 0.24 whose
    // top lies under its value at one half. Written at that hill the pair
    // would carry a negative LOD, which pelingar refuses; one half is the
    // better fraction of [0, 0.5].
    const pair_counts_t c = counts_of({{G_A, G_H, 1}, {G_D, G_C, 2}, {G_H, G_H, 2}});
    estimate_t e = estimate_pair(CROSS_F2, c);
    // These two assertions secure the premise: a hill below one half with a negative LOD. At r =
    // 0.24 the likelihood ratios are about 0.730 for AA/AB, 0.914 for each D/C and 1.270 for each
    // AB/AB. Their product is about 0.985, a LOD near -0.007. Without them the test could pass on
    // data that never reach the case.
    ASSERT_LT(e.unrestricted, 0.5);
    ASSERT_LT(lod_at(CROSS_F2, c, e.unrestricted), 0.0);
    EXPECT_EQ(e.theta, 0.5);
    EXPECT_EQ(e.lod, 0.0);

    std::string dir = make_temp_dir();
    // The same five individuals, now through the whole tool. A LOD of -0.007 would round to -0.01
    // in the file, so the 0.00 expected below shows that the hill was given up.
    write_file(dir + "/g.csv", two_marker_csv({{"A", "H"}, {"D", "C"}, {"D", "C"}, {"H", "H"}, {"H", "H"}}));
    tp_result_t r = run_tp({"--cross", "f2", dir + "/g.csv"});
    ASSERT_EQ(r.status, 0) << r.msg;
    EXPECT_NE(r.out.find("M2   M1  rec. fracs.=  0.5000,   lods =    0.00\n"), std::string::npos) << r.out;
}

TEST(TwopointEstimate, RilBySelfingUndoesTheMapExpansion)
{
    // 5 recombinant lines of 20: R = 1/4 = 2 theta / (1 + 2 theta), theta = 1/6.
    estimate_t e = estimate_pair(CROSS_RISELF, counts_of({{G_A, G_A, 8}, {G_B, G_B, 7}, {G_A, G_B, 3}, {G_B, G_A, 2}}));
    EXPECT_NEAR(e.theta, 1.0 / 6.0, 1e-12);
    // The LOD counts lines, not gametes, and uses the observed share R = 1/4 rather than theta: 5
    // factors of 2R = 0.5 and 15 of 2(1 - R) = 1.5.
    EXPECT_NEAR(e.lod, 5 * std::log10(0.5) + 15 * std::log10(1.5), 1e-9);
}

TEST(TwopointEstimate, NoIndividualTypedAtBothIsUnlinked)
{
    estimate_t e = estimate_pair(CROSS_F2, counts_of({{G_A, G_MISSING, 4}, {G_MISSING, G_H, 3}}));
    // This flag is what tells the pair from one that has data but is estimated at one half, since
    // theta and LOD are the same for both.
    EXPECT_FALSE(e.informative);
    EXPECT_EQ(e.theta, 0.5);
    EXPECT_EQ(e.lod, 0.0);
}

// --- The written file: layout and the LOD tables

TEST(TwopointOutput, LodTablesFollowTheClosedFormLikelihood)
{
    std::string dir = make_temp_dir();
    // Per cross: the rows and the LOD of the two markers at fraction r.
    struct {
        const char *cross;
        std::vector<std::pair<std::string, std::string>> rows;
        // The expected LOD as a function of r, worked out by hand from the counts in rows.
        // Individuals with a missing code do not count: the backcross has 22 rows but only 3 + 17
        // typed at both markers.
        double (*lod)(double r);
    } cases[] = {
        {"bc", join({repeat("A", "A", 9), repeat("H", "H", 8), repeat("A", "H", 3), repeat("-", "H", 2)}),
         [](double r) { return 3 * std::log10(2 * r) + 17 * std::log10(2 * (1 - r)); }},
        {"dh", join({repeat("A", "A", 9), repeat("B", "B", 8), repeat("B", "A", 4)}),
         [](double r) { return 4 * std::log10(2 * r) + 17 * std::log10(2 * (1 - r)); }},
        {"riself", join({repeat("A", "A", 8), repeat("B", "B", 7), repeat("A", "B", 5), repeat("NA", "A", 1)}),
         [](double r) {
             // Selfing turns the fraction r of one meiosis into the larger share R among the
             // finished lines, and the likelihood is in R. The table is still laid out by r, so
             // the conversion is made at each grid point.
             double R = 2 * r / (1 + 2 * r);
             return 5 * std::log10(2 * R) + 15 * std::log10(2 * (1 - R));
         }},
        // Gametes: 9 AA/AA and 9 BB/BB, 4 AA/AB: 4 of 44 recombinant; 3 AB/AB.
        {"f2", join({repeat("A", "A", 9), repeat("B", "B", 9), repeat("A", "H", 4), repeat("H", "H", 3)}),
         [](double r) {
             // The 22 individuals other than double heterozygotes supply the 44 gametes. The phase
             // of the 3 double heterozygotes is unknown, so they enter with their summed
             // probability, relative to its value at one half.
             return 44 * std::log10(2.0) + 4 * std::log10(r) + 40 * std::log10(1 - r) +
                    3 * std::log10(2 * (1 - 2 * r + 2 * r * r));
         }},
    };
    for (const auto &c : cases) {
        write_file(dir + "/g.csv", two_marker_csv(c.rows));
        tp_result_t r = run_tp({"--cross", c.cross, dir + "/g.csv"});
        ASSERT_EQ(r.status, 0) << c.cross << ": " << r.msg;
        std::vector<pair_line_t> pairs = pairs_of(r.out);
        ASSERT_EQ(pairs.size(), 1u) << r.out;
        EXPECT_EQ(pairs[0].a, "M2");
        EXPECT_EQ(pairs[0].b, "M1");
        // The table is printed to two decimals, so rounding alone can move a value by 0.005; the
        // 1e-9 covers floating-point error at exactly that limit.
        for (int g = 0; g < 12; g++)
            EXPECT_NEAR(pairs[0].table[g], c.lod(LOD_GRID[g]), 0.005 + 1e-9) << c.cross << " at " << LOD_GRID[g];
        // The fraction read back is itself rounded to four decimals, so the LOD is evaluated at a
        // point slightly off the estimate. That is why the allowance is a little above the 0.005
        // of the printed LOD.
        EXPECT_NEAR(pairs[0].lod, c.lod(pairs[0].theta), 0.006) << c.cross;
    }
}

TEST(TwopointOutput, LayoutThatPelingarReads)
{
    std::string dir = make_temp_dir();
    // Seven markers: the name list wraps after five; pairs go later name first.
    std::string csv = "id,sex,a1,a2,a3,a4,a5,a6,a7\n,,3,3,3,3,3,3,3\n,,0,1,2,3,4,5,6\n";
    // a1 and a2 differ in the last row only: 1 of 4 recombinant, so theta = 0.25 and LOD =
    // log10(0.5) + 3 log10(1.5) = 0.23. a1 and a5 differ in three of the four rows, a fraction of
    // 0.75, which is written as unlinked.
    const char *rows[] = {"A,A,A,A,H,H,H", "H,H,H,H,A,A,A", "A,A,H,H,H,A,A", "H,A,A,A,H,H,-"};
    for (int k = 0; k < 4; k++) csv += std::to_string(k) + ",f," + rows[k] + "\n";
    write_file(dir + "/g.csv", csv);
    tp_result_t r = run_tp({"--cross", "bc", dir + "/g.csv", "-o", dir + "/out.txt"});
    ASSERT_EQ(r.status, 0) << r.msg;
    std::string text = read_file(dir + "/out.txt");
    EXPECT_NE(text.find("use_haps = 1\n\na1  a2  a3  a4  a5\na6  a7\n\na2   a1  rec. fracs.=  0.2500,   lods =    0.23\n"),
              std::string::npos)
        << text;
    std::vector<pair_line_t> pairs = pairs_of(text);
    // Seven markers make 7 * 6 / 2 = 21 pairs, and unlinked ones are written too.
    ASSERT_EQ(pairs.size(), 21u);
    EXPECT_EQ(pairs.back().a + " " + pairs.back().b, "a7 a6");
    // a1 and a5 are opposite in every individual: above one half, unlinked.
    EXPECT_NE(text.find("a5   a1  rec. fracs.=  0.5000,   lods =    0.00\n"
                        "   0.00   0.00   0.00   0.00   0.00   0.00   0.00   0.00   0.00   0.00   0.00   0.00\n"),
              std::string::npos);
}

TEST(TwopointOutput, TransposedAndOtherCodesGiveTheSameFile)
{
    std::string dir = make_temp_dir();
    write_file(dir + "/rows.csv",
               "id,m1,m2,m3\n,5,5,5\n1,A,H,B\n2,D,C,A\n3,H,H,-\n4,B,B,B\n5,A,A,H\n");
    write_file(dir + "/cols.csv",
               "id,,1,2,3,4,5\nm1,5,BB,not CC,CB,CC,BB\nm2,5,CB,not BB,CB,CC,BB\nm3,5,CC,BB,NA,CC,CB\n");
    tp_result_t a = run_tp({"--cross", "f2", dir + "/rows.csv"});
    // The list assigns codes by position, in the order A, H, B, D, C, so "not CC" stands for D and
    // "not BB" for C. Individual 2, with D, C, A in the row file, is the column "not CC", "not
    // BB", "BB" here.
    tp_result_t b = run_tp({"--cross", "f2", "--transposed", "--genotypes", "BB,CB,CC,not CC,not BB",
                            dir + "/cols.csv"});
    ASSERT_EQ(a.status, 0) << a.msg;
    ASSERT_EQ(b.status, 0) << b.msg;
    // Comparing the whole text also requires that neither the input's name nor its layout leaves a
    // trace in the output.
    EXPECT_EQ(a.out, b.out);
}

TEST(TwopointOutput, RenameWritesShortNamesAndTheMapping)
{
    std::string dir = make_temp_dir();
    write_file(dir + "/g.csv", "id,a_marker_name_of_27_chars,b\n,1,1\n1,A,A\n2,H,H\n3,A,H\n");
    // The first name has 27 characters, over pelingar's limit of 19. Renaming applies to all
    // markers of the table, so the short name "b" becomes M002 as well.
    tp_result_t r = run_tp({"--cross", "bc", "--rename", "-o", dir + "/x.txt", dir + "/g.csv"});
    ASSERT_EQ(r.status, 0) << r.msg;
    EXPECT_EQ(read_file(dir + "/x.txt.names.tsv"), "short\tname\nM001\ta_marker_name_of_27_chars\nM002\tb\n");
    EXPECT_NE(read_file(dir + "/x.txt").find("\nM001  M002\n\nM002   M001  rec. fracs.="), std::string::npos);
}

TEST(TwopointOutput, NotesAndWarnings)
{
    std::string dir = make_temp_dir();
    // m4 is m1..m3 with its alleles switched; m5 is typed twice only.
    std::string csv = "id,m1,m2,m3,m4,m5\n,1,1,1,1,1\n";
    for (int k = 0; k < 40; k++) {
        // The codes alternate between individuals. m4 gets the opposite code of m1 to m3 in all
        // 40, so it looks recombinant with them every time, while those three never differ. m5 is
        // filled for k = 0 and 1 only, one short of the --min-typed 3 below.
        const char *g = k % 2 ? "A" : "H", *s = k % 2 ? "H" : "A";
        csv += std::to_string(k) + "," + g + "," + g + "," + g + "," + s + "," + (k < 2 ? g : "-") + "\n";
    }
    write_file(dir + "/g.csv", csv);
    tp_result_t r = run_tp({"--cross", "bc", "--min-typed", "3", dir + "/g.csv"});
    // A dropped marker and a suspected allele switch are reported but do not fail the run, so the
    // status stays 0 and the file is still written.
    ASSERT_EQ(r.status, 0) << r.msg;
    EXPECT_NE(r.msg.find("note: marker m5 is typed in 2 individuals, fewer than --min-typed 3: dropped\n"),
              std::string::npos)
        << r.msg;
    EXPECT_NE(r.msg.find("warning: alleles potentially switched at markers m4 "), std::string::npos) << r.msg;
    // The dropped marker must be gone from the name list as well as from the pairs, so the search
    // covers the whole output.
    EXPECT_EQ(r.out.find("m5"), std::string::npos);
}

// --- Bad input

TEST(TwopointErrors, MessagesNameTheFileAndLine)
{
    std::string dir = make_temp_dir();
    std::string many = "id", many_chr = "", many_row = "1";
    // k runs from 0 to 100, which gives 101 markers, one more than pelingar orders.
    for (int k = 0; k < 101; k++) {
        many += ",m" + std::to_string(k);
        many_chr += ",1";
        many_row += ",A";
    }
    struct {
        const char *name;
        std::string content;
        std::vector<std::string> options;
        std::string message;  // after "pelingar-twopoint: FILE"
    } cases[] = {
        {"empty", "\n\n", {"--cross", "bc"}, ", line 1: empty file: no genotype table"},
        {"ragged", "id,a,b\n,1,1\n1,A,H\n2,A\n", {"--cross", "bc"},
         ", line 4: 2 cells where the first row (line 1) has 3"},
        {"unknown code", "id,a,b\n,1,1\n1,A,H\n2,A,Q\n", {"--cross", "bc"},
         ", line 4, column 3: unknown genotype code \"Q\": codes \"A\", \"H\", missing \"-\", \"NA\" or blank "
         "(marker \"b\")"},
        // The first marker with a refused cell is named, though a later
        // marker's comes first in the file.
        {"unknown codes in two markers", "id,a,b\n,1,1\n1,A,Q\n2,R,H\n", {"--cross", "bc"},
         ", line 4, column 2: unknown genotype code \"R\": codes \"A\", \"H\", missing \"-\", \"NA\" or blank "
         "(marker \"a\")"},
        {"duplicate name after a refused cell", "id,a,b,a\n,1,1,1\n1,A,H,A\n2,Q,H,A\n", {"--cross", "bc"},
         ", line 4, column 2: unknown genotype code \"Q\": codes \"A\", \"H\", missing \"-\", \"NA\" or blank "
         "(marker \"a\")"},
        {"code of another cross", "id,a,b\n,1,1\n1,A,B\n", {"--cross", "bc"},
         ", line 3, column 3: genotype \"B\" (code B) does not occur in a backcross (bc): codes \"A\", \"H\", "
         "missing \"-\", \"NA\" or blank (marker \"b\")"},
        {"untyped marker", "id,a,b\n,1,1\n1,A,-\n2,H,NA\n", {"--cross", "bc"},
         ", line 1, column 3: marker \"b\" is typed in no individual (--min-typed 1 drops such markers)"},
        {"duplicate name", "id,a,b,a\n,1,1,1\n1,A,H,A\n", {"--cross", "bc"},
         ", line 1, column 4: duplicate marker name \"a\" (also at line 1, column 2)"},
        {"duplicate name transposed", "id,,1,2\na,1,A,H\nb,1,H,H\na,1,A,A\n", {"--cross", "bc", "--transposed"},
         ", line 4, column 1: duplicate marker name \"a\" (also at line 2, column 1)"},
        {"several chromosomes", "id,a,b,c\n,1,2,X\n1,A,H,A\n", {"--cross", "bc"},
         ": the file holds several chromosomes (1, 2, X): choose one with --chr"},
        {"no such chromosome", "id,a,b,c\n,1,2,X\n1,A,H,A\n", {"--cross", "bc", "--chr", "3"},
         ": no chromosome \"3\" in the file (it holds 1, 2, X)"},
        {"X chromosome", "id,a,b\n,X,X\n1,A,H\n", {"--cross", "bc"},
         ": chromosome X is refused in this version: it needs the cross direction and the sexes"},
        {"long name", "id,a,marker_name_of_20_ch\n,1,1\n1,A,H\n", {"--cross", "bc"},
         ", line 1, column 3: marker name \"marker_name_of_20_ch\" is longer than 19 characters, pelingar's "
         "limit (--rename writes short names)"},
        {"too many markers", many + "\n" + many_chr + "\n" + many_row + "\n", {"--cross", "bc", "--rename"},
         ": chromosome 1 has 101 markers; pelingar orders at most 100 (--min-typed drops the least typed)"},
        {"no phenotype column", "a,b\n1,1\nA,H\n", {"--cross", "bc"},
         ", line 2, column 1: the chromosome row must be blank under the phenotypes, which come first (at "
         "least one, such as the individuals' ids)"},
        {"no individuals", "id,a,b\n,1,1\n", {"--cross", "bc"}, ", line 2, column 1: no individuals in the table"},
    };
    for (const auto &c : cases) {
        std::string file = dir + "/in.csv", out = dir + "/out.txt";
        write_file(file, c.content);
        // The output exists before the run, with known content. A refused input must leave it as
        // it was, so the tool may not open or empty it before the input has been accepted.
        write_file(out, "kept\n");
        std::vector<std::string> args = c.options;
        args.push_back(file);
        args.push_back("-o");
        args.push_back(out);
        tp_result_t r = run_tp(args);
        EXPECT_EQ(r.status, 1) << c.name;
        // The whole message is compared, so one error is reported and nothing follows it. Unlike
        // command-line errors, errors in the data carry no pointer to --help.
        EXPECT_EQ(r.msg, "pelingar-twopoint: " + file + c.message + "\n") << c.name;
        EXPECT_EQ(read_file(out), "kept\n") << c.name;
    }
    // Nothing else was left in the folder (no temporary files).
    int entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) entries += e.is_regular_file();
    // The two are in.csv and out.txt, which every case reuses. A names file from the --rename case
    // would be counted here too.
    EXPECT_EQ(entries, 2);
}

TEST(TwopointErrors, CommandLine)
{
    const std::string hint = "\n(pelingar-twopoint --help lists the options)\n";
    struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"g.csv"}, "--cross is required (bc, f2, dh or riself)"},
        {{"--cross", "f3", "g.csv"}, "--cross takes bc, f2, dh or riself, not \"f3\""},
        {{"--cross", "bc"}, "no genotype file given"},
        {{"--cross", "bc", "--rename", "g.csv"}, "--rename needs -o (the names go to OUTPUT.names.tsv)"},
        {{"--cross", "bc", "--min-typed", "two", "g.csv"},
         "--min-typed takes a whole number of individuals, not \"two\""},
        {{"--cross", "bc", "--genotypes", "a,b,c,d,e,f", "g.csv"},
         "--genotypes takes at most five codes (A,H,B,D,C): a,b,c,d,e,f"},
        {{"--cross", "bc", "--genotypes", "A,A", "g.csv"}, "--genotypes: code \"A\" stands for two genotypes"},
        {{"--cross", "bc", "--na", "H", "g.csv"}, "code \"H\" is both a genotype and a missing code (--na)"},
        {{"--cross", "bc", "--frobnicate", "g.csv"}, "unknown option --frobnicate"},
        {{"--cross", "bc", "-o"}, "-o needs a value"},
    };
    // The test creates no g.csv, so each of these errors has to be found from the arguments alone,
    // before the file would be opened.
    for (const auto &c : cases) {
        tp_result_t r = run_tp(c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.msg, "pelingar-twopoint: " + c.message + hint);
        EXPECT_EQ(r.out, "");
    }
    for (const char *help : {"--help", "-h"}) {
        // No genotype file is given, which would otherwise be an error: asking for help has to win
        // over the check for missing arguments.
        tp_result_t r = run_tp({"--cross", "bc", help});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Usage: pelingar-twopoint [options] FILE\n", 0), 0u);
    }
    // The version line is pelingar's.
    const std::string dir = make_temp_dir();
    tp_result_t r = run_tp({"--version"});
    EXPECT_EQ(r.status, 0);
    // Compared with the output of the real pelingar program rather than a fixed text, so the test
    // holds across version changes as long as both tools agree.
    EXPECT_EQ(r.out, testutil::run_pelingar(dir, {"--version"}).out);
    EXPECT_EQ(r.out.rfind("pelingar ", 0), 0u);
}

// --- A pair table instead of genotypes (--pairs)

// Three markers: A-B and B-C linked, A-C missing from the table. Every
// layout of the same pairs gives the same file.
TEST(TwopointPairs, AnyLayoutOfTheTableGivesTheSameFile)
{
    struct layout_t {
        const char *what, *table;
    } layouts[] = {
        {"comma-separated", "marker1,marker2,rf,lod\nA,B,0.1,5\nB,C,0.2,3\n"},
        {"tabs, other column order and case, an extra column, CRLF",
         "LOD\tchr\tRF\tm2\tm1\r\n5\t1\t0.1\tB\tA\r\n3\t1\t0.2\tC\tB\r\n"},
        {"R's write.table: row names the header lacks, quotes",
         "\"m1\"\t\"m2\"\t\"rf\"\t\"lod\"\n\"1\"\t\"A\"\t\"B\"\t0.1\t5\n\"2\"\t\"B\"\t\"C\"\t0.2\t3\n"},
        {"comments, blank lines, NA rows, a self pair, a repeat",
         "# from est.rf\nm1,m2,rf,lod\n\nA,A,NA,NA\nA,B,0.1,5\nA,C,NA,NA\nB,A,0.1,5\nB,C,0.2,3\n"},
    };
    const std::string dir = make_temp_dir();
    std::string first;
    for (const layout_t &l : layouts) {
        SCOPED_TRACE(l.what);
        write_file(dir + "/p.tsv", l.table);
        tp_result_t r = run_tp({"--pairs", dir + "/p.tsv"});
        ASSERT_EQ(r.status, 0) << r.msg;
        EXPECT_EQ(r.msg, "");
        // The first layout sets the reference and is compared with itself; its content is checked
        // after the loop. The later layouts must match it byte for byte.
        if (first.empty()) first = r.out;
        EXPECT_EQ(r.out, first);
    }
    EXPECT_NE(first.find("use_haps = 0\n\nA  B  C\n\nB   A  rec. fracs.=  0.1000,   lods =    5.00\n"), std::string::npos)
        << first;
    const std::vector<pair_line_t> pairs = pairs_of(first);
    ASSERT_EQ(pairs.size(), 3u);
    // The LOD tables are the backcross's whose meioses give the pair's
    // estimate: their value at the pair's own fraction (0.10, 0.20) is its
    // LOD, the highest of the table, and 0 at one half.
    EXPECT_EQ(pairs[0].table[3], 5.0);
    EXPECT_EQ(pairs[2].table[5], 3.0);
    // Pair 1 is C-A, which the table does not give; it is left out here and checked for the
    // unlinked values below.
    for (const pair_line_t &p : {pairs[0], pairs[2]}) {
        EXPECT_EQ(p.table[11], 0.0);
        for (double v : p.table) EXPECT_LE(v, p.lod);
    }
    EXPECT_EQ(pairs[1].a + pairs[1].b, "CA");
    EXPECT_EQ(pairs[1].theta, 0.5);
    EXPECT_EQ(pairs[1].lod, 0.0);

    // pelingar reads the pairs back at their estimates; A-C has no data.
    write_file(dir + "/p.txt", first);
    run_t run;
    // select_loci takes a writable character pointer, so the word needs a string of its own rather
    // than a literal. The selection is made before input_data reads the file.
    std::string all = "ALL";
    select_loci(run, &all[0]);
    FILE *f = std::fopen((dir + "/p.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    input_data(run, f);
    std::fclose(f);
    ASSERT_EQ(run.nloci, 3);
    EXPECT_FLOAT_EQ(run.Itable[0][1].thetamax, 0.1f);
    EXPECT_FLOAT_EQ(run.Itable[1][2].thetamax, 0.2f);
    EXPECT_EQ(run.Itable[0][2].nmeioses, 0.0f);
}

// Unlinked are pairs at or beyond one half and pairs of LOD 0 or below;
// a LOD that prints as 0.00 gets the reader's treatment of such pairs.
TEST(TwopointPairs, PairsWithoutEvidenceAreUnlinked)
{
    const std::string dir = make_temp_dir();
    // Each row is a different way to lack evidence: a fraction of one half, one beyond it, a
    // negative LOD, a LOD too small to print, and a zero LOD at a small fraction. C-D is not
    // listed at all.
    write_file(dir + "/p.csv", "m1,m2,rf,lod\nA,B,0.5,0\nA,C,0.62,1.5\nB,C,0.2,-0.3\nA,D,0.3,0.001\nB,D,0.05,0\n");
    tp_result_t r = run_tp({"--pairs", dir + "/p.csv"});
    ASSERT_EQ(r.status, 0) << r.msg;
    for (const pair_line_t &p : pairs_of(r.out)) {
        SCOPED_TRACE(p.a + " " + p.b);
        EXPECT_EQ(p.lod, 0.0);
        // D-A alone has a LOD above 0 and a fraction below one half. Its 0.001 prints as 0.00, so
        // the LOD check holds for it, but its fraction is not required to be 0.5.
        if (p.a + p.b != "DA") {
            EXPECT_EQ(p.theta, 0.5);
        }
    }
    run_t run;
    std::string all = "ALL";
    select_loci(run, &all[0]);
    FILE *f = testutil::text_file(r.out);
    input_data(run, f);
    std::fclose(f);
    // After reading, D-A too counts no meioses: to pelingar a printed LOD of 0.00 is no data,
    // whatever fraction stands beside it.
    for (int j = 0; j < run.nloci; j++)
        for (int i = 0; i < run.nloci; i++) EXPECT_EQ(run.Itable[j][i].nmeioses, 0.0f) << j << " " << i;
}

TEST(TwopointPairs, RefusalsNameTheFileAndLine)
{
    std::string many = "m1,m2,rf,lod\n";
    // Each of the 101 rows links m(k) to m(k + 1), so the names run from m0 to m101: 102 markers.
    for (int k = 0; k < 101; k++) many += "m" + std::to_string(k) + ",m" + std::to_string(k + 1) + ",0.1,3\n";
    struct {
        const char *name;
        std::string content;
        std::string message;  // after "pelingar-twopoint: FILE"
    } cases[] = {
        {"empty", "\n# nothing\n", ", line 1: empty file: no pair table"},
        {"no lod column", "marker1,marker2,rf\nA,B,0.1\n",
         ", line 1: the header names no column lod (a pair table needs marker1 (or m1), marker2 (or m2), rf and "
         "lod)"},
        {"a column twice", "m1,marker1,m2,rf,lod\n", ", line 1: two columns named marker1"},
        {"ragged", "m1,m2,rf,lod\nA,B,0.1,5\nA,C,0.1\n", ", line 3: 3 cells where the header has 4"},
        {"not a number", "m1,m2,rf,lod\nA,B,0.1,five\n", ", line 2: not a number: \"five\""},
        {"infinite", "m1,m2,rf,lod\nA,B,0.1,inf\n", ", line 2: not a number: \"inf\""},
        {"fraction beyond 1", "m1,m2,rf,lod\nA,B,1.5,3\n", ", line 2: recombination fraction outside 0 to 1"},
        {"a name missing", "m1,m2,rf,lod\nA,,0.1,3\n", ", line 2: a pair without both marker names"},
        {"a pair given twice", "m1,m2,rf,lod\nA,B,0.1,5\nB,A,0.2,5\n",
         ", line 3: pair B, A given twice with different values (also at line 2)"},
        {"too many meioses", "m1,m2,rf,lod\nA,B,0.1,3\nA,C,0.4999,2\n",
         ", line 3: the pair implies more than 1000000 meioses, which pelingar refuses (a fraction too close to 0.5 "
         "for its LOD, or a LOD too high)"},
        {"one marker", "m1,m2,rf,lod\nA,A,NA,NA\n", ": the table names 1 marker(s); pairs need at least two"},
        {"too many markers", many, ": the table names 102 markers; pelingar orders at most 100"},
        {"a long name", "m1,m2,rf,lod\nA,a_marker_name_of_27_chars,0.1,3\n",
         ", line 2: marker name \"a_marker_name_of_27_chars\" is longer than 19 characters, pelingar's limit "
         "(--rename writes short names)"},
    };
    const std::string dir = make_temp_dir();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir + "/p.csv", c.content);
        tp_result_t r = run_tp({"--pairs", dir + "/p.csv", "-o", dir + "/out.txt"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.msg, "pelingar-twopoint: " + dir + "/p.csv" + c.message + "\n");
        // Nothing in this test creates out.txt beforehand, so its absence shows that a refused
        // table does not even start an output.
        EXPECT_FALSE(file_exists(dir + "/out.txt"));
    }
    // The output may not be the input, by any path.
    write_file(dir + "/p.csv", "m1,m2,rf,lod\nA,B,0.1,3\n");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--pairs", dir + "/p.csv", "-o", dir + "/./p.csv"},
          std::vector<std::string>{"--pairs", dir + "/p.csv.names.tsv", "--rename", "-o", dir + "/p.csv"}}) {
        // Written afresh for each run because the second one reads it: with -o p.csv, --rename
        // would put its names into p.csv.names.tsv, the very input. The first run reaches its
        // input through "/./", so comparing the paths as text would not be enough.
        write_file(dir + "/p.csv.names.tsv", "m1,m2,rf,lod\nA,B,0.1,3\n");
        tp_result_t r = run_tp(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.msg.find(" would overwrite the input " + args[1] + "\n"), std::string::npos) << r.msg;
        EXPECT_EQ(read_file(args[1]), "m1,m2,rf,lod\nA,B,0.1,3\n");
    }
    tp_result_t r = run_tp({"--pairs", dir + "/p.csv", dir + "/g.csv"});
    EXPECT_EQ(r.msg, "pelingar-twopoint: --pairs reads a pair table instead of a genotype file: " + dir +
                         "/g.csv\n(pelingar-twopoint --help lists the options)\n");
}

// The file is written whole or not at all: under a file-size limit (the
// write stops short) and onto a folder (the rename fails) the run fails,
// names the file and leaves no temporary file.
TEST(TwopointErrors, AFileThatCannotBeWrittenLeavesNothingBehind)
{
    struct {
        const char *what, *limit, *output, *message;
    } cases[] = {
        {"a file-size limit", "ulimit -f 2; ", "chr7.txt", "cannot write chr7.txt: File too large"},
        {"a folder in the way", "", "sub", "cannot write sub: Is a directory"},
    };
    const std::string csv = std::string(PELINGAR_SOURCE_DIR) + "/examples/chr7.csv";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_temp_dir();
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0777), 0);
        // The messages go to a file beside the directory, not in it, so the listing at the end
        // shows only what the tool left. The limit is set in the child shell and does not touch
        // the test process.
        const std::string cmd = "cd " + testutil::sh_quote(dir) + " && " + c.limit +
                                testutil::sh_quote(PELINGAR_TWOPOINT_EXE) + " --cross bc " +
                                testutil::sh_quote(csv) + " -o " + c.output + " 2> " + testutil::sh_quote(dir + ".err");
        const int rc = std::system(("sh -c " + testutil::sh_quote(cmd)).c_str());
        // Passing a file-size limit raises a signal that by default ends the process. Requiring a
        // normal exit with status 1 shows that the tool got as far as reporting the failed write
        // itself.
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
        EXPECT_EQ(read_file(dir + ".err"), std::string("pelingar-twopoint: ") + c.message + "\n");
        std::remove((dir + ".err").c_str());
        EXPECT_EQ(testutil::dir_entries(dir), std::set<std::string>{"sub"});
    }
}

// --- From the simulator's genotypes to pelingar's order

namespace {

// Takes the last "ordered_loci" line of the text and returns its names, each followed by one
// blank, or an empty string if there is none. The fixed form makes results from differently spaced
// files comparable.
std::string last_ordered_loci(const std::string &text)
{
    size_t at = text.rfind("ordered_loci");
    if (at == std::string::npos) return "";
    // 12 is the length of "ordered_loci". If the line has no newline at its end, the computed
    // length becomes huge and substr stops at the end of the text.
    std::istringstream in(text.substr(at + 12, text.find('\n', at) - at - 12));
    std::string s, w;
    while (in >> w) s += w + " ";
    return s;
}

// Reverses the order of the names, not their letters, and keeps the trailing blank that
// last_ordered_loci writes, so that the two results can be compared directly.
std::string reversed(const std::string &order)
{
    std::istringstream in(order);
    std::vector<std::string> w;
    std::string x, s;
    while (in >> x) w.push_back(x);
    for (auto it = w.rbegin(); it != w.rend(); ++it) s += *it + " ";
    return s;
}

}  // namespace

TEST(TwopointRoundTrip, SimulatedGenotypesGiveTheSimulatedOrder)
{
    std::string dir = make_temp_dir();
    const std::string src = PELINGAR_SOURCE_DIR;
    // The tool runs inside the scratch directory, so chr7.txt lands beside the answers file that
    // the pelingar run is then started with.
    std::string cmd = "cd " + testutil::sh_quote(dir) + " && " + testutil::sh_quote(PELINGAR_TWOPOINT_EXE) +
                      " --cross bc " + testutil::sh_quote(src + "/examples/chr7.csv") +
                      " -o chr7.txt 2> tp.err";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(dir + "/tp.err");
    write_file(dir + "/answers", read_file(src + "/examples/chr7_genotypes.answers"));
    testutil::run_result r = testutil::run_pelingar(dir, {"./answers"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string found = last_ordered_loci(read_file(dir + "/chr7-genotypes.out"));
    std::string truth = last_ordered_loci(read_file(src + "/examples/chr7.map"));
    // Without this check, two texts that both lack an order would give equal empty strings and the
    // comparison would pass.
    ASSERT_FALSE(truth.empty());
    // Distances between loci are the same read from either end, so the data cannot settle the
    // direction and both are accepted.
    EXPECT_TRUE(found == truth || found == reversed(truth)) << found << "\nvs\n" << truth;
}
