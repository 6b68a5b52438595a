// The two-point data reader: the name list, the loci of the run in table
// order, the pair table and the refusals of malformed files.
#include <gtest/gtest.h>

#include "test_util.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "data/data.h"
#include "driver/driver.h"

namespace {

using testutil::report;
using testutil::text_file;

const std::string NAMES = "preamble line\nuse_haps = 1\n\n  A B C\nD\tE\r\n\n";

// The two numbers come in as text, so a test can put "nan" or "1e39" on the line unchanged and
// quote the same line again in the message it expects.
std::string pair(const std::string &n1, const std::string &n2, const char *theta, const char *lod)
{
    return n1 + "   " + n2 + "  rec. fracs.=    " + theta + ",   lods =    " + lod + "\n";
}

// A run whose selection answers were given and whose data file was read.
std::unique_ptr<run_t> read_data(const std::string &content, const char *use = "ALL", const char *fixed = "")
{
    // The run lives on the heap and is handed to the caller, so references that cell() takes from
    // it hold for as long as the caller keeps the pointer.
    auto r = std::make_unique<run_t>();
    // The string is a writable copy: the selectors get a pointer into it and not into the literal.
    // It is filled again for the second selector, after the first has returned.
    std::string s = use;
    select_loci(*r, s.data());
    s = fixed;
    select_fixed(*r, s.data());
    FILE *f = std::tmpfile();
    // The size is passed along instead of relying on a terminator, so content with a NUL byte
    // inside reaches the file whole.
    std::fwrite(content.data(), 1, content.size(), f);
    // After the write the stream stands at its end; without going back, input_data would find
    // nothing to read.
    std::rewind(f);
    // A function that returns a value cannot use the ASSERT macros of GoogleTest, so a wrong
    // result is recorded here and the run is still returned.
    EXPECT_EQ(input_data(*r, f), 1);
    std::fclose(f);
    return r;
}

std::vector<int> table_nums(const run_t &r)
{
    std::vector<int> v;
    for (int i = 0; i < r.nloci; i++) v.push_back(r.locus[i].num);
    return v;
}

// Gives -1 for a name outside the run. cell() uses the result as an index without a check, so it
// may be asked only for loci that were selected.
int position_of(const run_t &r, const char *name)
{
    for (int i = 0; i < r.nloci; i++)
        if (std::string(r.locus[i].name) == name) return i;
    return -1;
}

const pair_info_t &cell(const run_t &r, const char *n1, const char *n2)
{
    return r.Itable[position_of(r, n1)][position_of(r, n2)];
}

}  // namespace

TEST(ReaderLoci, SelectedLociInTableOrderFreeOnesFirst)
{
    // The last case, step by step: from 0 1 2 3 4, fixing locus 0 swaps it with the last entry,
    // giving 4 1 2 3 0. Fixing locus 1 then swaps it with the last entry still free, giving 4 3 2
    // 1 0 with three free loci in front.
    struct {
        const char *use, *fixed;
        std::vector<int> order;
        short nfree;
    } cases[] = {
        {"ALL", "", {0, 1, 2, 3, 4}, 5},
        {"0 1 2 3 4", "0 1 3 2", {4, 1, 2, 3, 0}, 3},  // each fixed locus takes the last free one behind it
        {"0 1 2", "2 1", {0, 1, 2}, 2},
        {"ALL", "0 1 1 2", {4, 3, 2, 1, 0}, 3},
    };
    for (const auto &c : cases) {
        auto r = read_data(NAMES, c.use, c.fixed);
        EXPECT_EQ(table_nums(*r), c.order) << c.use << " / " << c.fixed;
        EXPECT_EQ(r->nloci, (short)c.order.size());
        EXPECT_EQ(r->nfree, c.nfree);
        // Free loci fill the indexes below nfree and fixed ones the rest, so the flag must change
        // exactly at nfree.
        for (int i = 0; i < r->nloci; i++) EXPECT_EQ(r->locus[i].is_fixed, i >= c.nfree ? 1 : 0);
    }
    // Locus 3 changes places with locus 4, the last one. The negative position must come through
    // as given.
    auto r = read_data(NAMES, "ALL", "3 -12.5");
    EXPECT_STREQ(r->locus[4].name, "D");  // the fixed locus keeps its name, number and position
    EXPECT_EQ(r->locus[4].num, 3);
    EXPECT_EQ(r->locus[4].pos, -12.5f);
    EXPECT_STREQ(r->locus[3].name, "E");
}

TEST(ReaderLoci, NameListStartsAfterUseHapsAndEndsAtABlankLine)
{
    // The word use_haps counts anywhere in its line. Blank lines before the first name are passed
    // over, even one holding a blank and a CR; after L5 the line of three blanks ends the list, so
    // L6 and L7 are not loci.
    auto r = read_data("x\nsettings use_haps=0\n\n \r\nL0 L1\nL2\nL3 L4 L5\n   \nL6 L7\n");
    EXPECT_EQ(r->nloci, 6);
    EXPECT_STREQ(r->locus[5].name, "L5");
    // The end of the file closes the name list too, here in the middle of a line.
    auto at_eof = read_data("use_haps\nP Q");
    EXPECT_EQ(at_eof->nloci, 2);
    std::string hundred = "use_haps\n";
    // Ten names go on a line. The 99th ends with a blank, so the name of 19 letters joins the same
    // line as the 100th.
    for (int i = 0; i < 99; i++) hundred += "N" + std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
    auto full = read_data(hundred + std::string(19, 'z') + "\n\nN0 N1 rec. fracs.= 0.1, lods = 2\n");
    EXPECT_EQ(full->nloci, 100);  // 100 names of up to 19 characters fit
    EXPECT_STREQ(full->locus[99].name, std::string(19, 'z').c_str());
    // The pair line behind a full list is still read.
    EXPECT_EQ(full->Itable[0][1].thetamax, 0.1f);
}

TEST(ReaderPairs, PairLinesFillTheSymmetricTable)
{
    auto r = read_data(NAMES + pair("B", "A", "0.25", "9.02") + "  -76.38 -34.87  -7.71   2.04\n\n" +
                       pair("C", "A", "0.10", "1.00") + pair("C", "A", "0.30", "2.00") +  // the later one counts
                       pair("a", "B", "0.10", "5.00") +  // names are case-sensitive
                       pair("D", "Z", "0.10", "5.00") + pair("E", "D", "0.10", "5.00") +
                       "text rec. fracs. without = sign is no pair line\n",
                       "0 1 2 3");
    // This is the LOD score that one meiosis adds at the best theta: 0.25 gives about 0.0568, so a
    // score of 9.02 stands for about 158.77 meioses.
    const double per_meiosis = 0.25 * std::log10(0.25) + 0.75 * std::log10(0.75) - std::log10(0.5);
    // The expected value takes the score as a float, divides in double and rounds to float at the
    // end. The checks below compare exactly, so other roundings could fail them.
    const float n = (float)((double)9.02f / per_meiosis);
    const pair_info_t &ab = cell(*r, "A", "B");
    EXPECT_EQ(ab.thetamax, 0.25f);
    EXPECT_EQ(ab.nmeioses, n);
    // A LOD score is relative to theta 0.5; adding n times log10(0.5) turns it into the log
    // likelihood itself, here about 9.02 - 47.79 = -38.77.
    EXPECT_EQ(ab.loglikemax, (float)((double)9.02f + (double)n * std::log10(0.5)));
    EXPECT_NEAR(n, 158.77, 0.01);
    const pair_info_t &ba = cell(*r, "B", "A");
    EXPECT_EQ(ba.thetamax, ab.thetamax);
    EXPECT_EQ(ba.nmeioses, ab.nmeioses);
    EXPECT_EQ(ba.loglikemax, ab.loglikemax);
    // The 0.30 line was given as C then A and follows one with 0.10; it must have replaced both
    // cells of the pair.
    EXPECT_EQ(cell(*r, "A", "C").thetamax, 0.3f);
    EXPECT_EQ(cell(*r, "C", "A").thetamax, 0.3f);
    EXPECT_EQ(cell(*r, "B", "C").nmeioses, 0.0f);  // no line for the pair
    EXPECT_EQ(cell(*r, "A", "A").nmeioses, 0.0f);
    EXPECT_EQ(cell(*r, "D", "A").nmeioses, 0.0f);  // D's pairs name loci outside the run
    EXPECT_EQ(cell(*r, "D", "D").nmeioses, 0.0f);
}

TEST(ReaderPairs, ZeroLodLinesTakeTheScoresAt01And02)
{
    // Scores of 3 recombinants and 7 non-recombinants at 0.1 and 0.2, as the
    // fourth and sixth numbers after the line, spread over two lines.
    auto r = read_data(NAMES + pair("A", "B", "0.50", "0.00") + " 9 9 9\n -0.310002 9\n  0.235020 7.0 8.0\n" +
                       pair("A", "C", "0.00", "-0.00") + "1 1 1 0 1 0.00\n" +  // both 0: no data
                       pair("A", "D", "0.01", "0.00") + "0 0 0 -6.99 0 -3.98\n");  // unlinked: theta 1
    // With r recombinants and s others, the score at theta t is r*log10(t) + s*log10(1-t) -
    // (r+s)*log10(0.5). The scores at 0.1 and 0.2 give two equations, solved here by r = 3 and s =
    // 7, hence theta 0.3 and 10 meioses. The 0.50 on the pair line is not used.
    const pair_info_t &ab = cell(*r, "A", "B");
    EXPECT_NEAR(ab.thetamax, 0.3, 1e-4);
    EXPECT_NEAR(ab.nmeioses, 10.0, 1e-3);
    EXPECT_NEAR(ab.loglikemax, 3 * std::log10(0.3) + 7 * std::log10(0.7), 1e-4);
    // Exact values of the float counts with the double log terms, kept bit for bit.
    EXPECT_EQ(ab.nmeioses, 0x1.3ffff8p+3f);
    EXPECT_EQ(ab.loglikemax, -0x1.5393d4p+1f);
    // A LOD of "-0.00" is a zero and not a negative score, so this pair also goes by the numbers
    // after its line.
    EXPECT_EQ(cell(*r, "A", "C").nmeioses, 0.0f);
    const pair_info_t &ad = cell(*r, "A", "D");
    // Ten recombinants and no others give 10*log10(0.1/0.5) = -6.99 and 10*log10(0.2/0.5) = -3.98.
    // Theta is then 10/10, and the log likelihood at that theta is 0.
    EXPECT_EQ(ad.thetamax, 1.0f);
    EXPECT_NEAR(ad.nmeioses, 10.0, 0.01);
    EXPECT_NEAR(ad.loglikemax, 0.0, 1e-5);
}

TEST(ReaderPairs, ZeroLodLinesWithOneOfTheTwoScoresZeroStillCarryData)
{
    // Only both scores 0 mean "no data": a 0 at 0.1 or at 0.2 alone is a
    // score like any other.
    auto r = read_data(NAMES + pair("A", "B", "0.50", "0.00") + "9 9 9 0 9 1.0\n" +
                       pair("A", "C", "0.50", "0.00") + "9 9 9 -1.0 9 0\n");
    // For A and B, 0 at 0.1 and 1.0 at 0.2 solve to about 6.2 recombinants among 23.2 meioses,
    // theta 0.267. For A and C, -1.0 and 0 give about 5.0 among 14.7, theta 0.339.
    const pair_info_t &ab = cell(*r, "A", "B"), &ac = cell(*r, "A", "C");
    EXPECT_GT(ab.nmeioses, 20.0f);
    EXPECT_NEAR(ab.thetamax, 0.267, 0.005);
    EXPECT_GT(ac.nmeioses, 10.0f);
    EXPECT_NEAR(ac.thetamax, 0.339, 0.005);
}

TEST(ReaderPairs, ReadingGoesOnAfterTheSixthNumberAndSkipsNumbersOfIgnoredPairs)
{
    // The sixth number and the next pair line share a line, so the reader has to go on from where
    // that number ended. Were six numbers also wanted after the A and Z line, the C and D line in
    // their place would be refused.
    auto r = read_data(NAMES + pair("A", "B", "0.5", "0") + "1 2 3 4.0\n5 6.0 " + pair("B", "C", "0.2", "3.0") +
                       pair("A", "Z", "0.5", "0") + pair("C", "D", "0.2", "3.0") + "not numbers\n");
    EXPECT_EQ(cell(*r, "B", "C").thetamax, 0.2f);  // on the line of the sixth number
    EXPECT_EQ(cell(*r, "C", "D").thetamax, 0.2f);  // Z is not in the run: nothing read after its line
}

TEST(ReaderPairs, UndefinedFormulasLeaveNoInfinityInTheTable)
{
    // These thetas break the plain formula: at 0.5 the score per meiosis is 0 and would be a
    // divisor, and at 0 and 1 a term becomes 0 times log10(0).
    auto r = read_data(NAMES + pair("A", "B", "0.50", "3.00") + pair("A", "C", "0.00", "3.00") +
                       pair("A", "D", "1.00", "3.00") + pair("A", "E", "0.4", "1e-30"));
    EXPECT_EQ(cell(*r, "A", "B").nmeioses, 0.0f);  // 0.5 carries no linkage evidence
    for (const char *other : {"C", "D"}) {
        const pair_info_t &p = cell(*r, "A", other);
        // With the term at 0 or 1 taken as its limit 0, a meiosis scores log10(2), so a LOD of 3
        // gives about 9.97 meioses.
        EXPECT_NEAR(p.nmeioses, 3.0 / std::log10(2.0), 1e-4) << other;
        EXPECT_NEAR(p.loglikemax, 0.0, 1e-5) << other;
    }
    EXPECT_TRUE(std::isfinite(cell(*r, "A", "E").loglikemax));
}

TEST(ReaderDeath, RefusesMalformedFiles)
{
    // One character above the limit of 19.
    const std::string long20(20, 'n');
    // Exactly the longest line allowed; the case that adds one more "#" goes over it.
    const std::string line249(249, '#');
    std::string names101 = "use_haps\n";
    // Names N0 to N100, ten on a line; N100 is the 101st and the one the message must name.
    for (int i = 0; i < 101; i++) names101 += "N" + std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
    // The CR stays in the expected message, as the refused line is quoted with its own line end.
    const std::string no_comma = "A B rec. fracs.= 0.25   lods = 9.02\r\n";
    // The content is a std::string so that a NUL byte can be added to it with + '\0'. An overlong
    // line is quoted up to 249 characters: 240 blanks and the ten characters of "6 7 8 9 10" make
    // 250, so the quote ends in "6 7 8 9 1".
    struct {
        std::string content, msg;
    } cases[] = {
        {"A B C\n", "No use_haps line in the data file"},
        {"use_haps\nA " + long20 + " C\n", "Locus name longer than 19 characters: " + long20},
        {names101 + "\n", "More than 100 locus names in the data file: N100"},
        {line249 + "#\nuse_haps\nA B\n", "Line longer than 249 characters in the data file: " + line249},
        {NAMES + pair("A", "B", "0.5", "0") + "1 2 3 4 5\n" + std::string(240, ' ') + "6 7 8 9 10\n",
         "Line longer than 249 characters in the data file: " + std::string(240, ' ') + "6 7 8 9 1"},
        {NAMES + no_comma, "Bad data format:\n" + no_comma},
        {NAMES + "A B rec. fracs.= 0.25, lods =\n", "Bad data format:\nA B rec. fracs.= 0.25, lods =\n"},
        {NAMES + "A rec. fracs.= 0.25, lods = 1", "Bad data format:\nA rec. fracs.= 0.25, lods = 1"},
        {NAMES + pair("A", "B", "nan", "2"), "Bad data format:\n" + pair("A", "B", "nan", "2")},
        {NAMES + pair("A", long20, "0.1", "2"), "Locus name longer than 19 characters: " + long20},
        {NAMES + pair("A", "B", "1.5", "2"), "Recombination fraction outside 0 to 1:\n" + pair("A", "B", "1.5", "2")},
        {NAMES + pair("A", "B", "-0.1", "2"), "Recombination fraction outside 0 to 1:\n" + pair("A", "B", "-0.1", "2")},
        {NAMES + pair("A", "B", "0.1", "1e39"), "Number too large for single precision:\n" + pair("A", "B", "0.1", "1e39")},
        {NAMES + pair("A", "B", "0.5", "0") + "1 2 3\n4 5\n",
         "Fewer than six LOD scores after a pair line with LOD 0:\n" + pair("A", "B", "0.5", "0")},
        {NAMES + pair("A", "B", "0.5", "0") + "1 2 3 4 5 x6\n",
         "Fewer than six LOD scores after a pair line with LOD 0:\n" + pair("A", "B", "0.5", "0")},
        {NAMES + pair("A", "B", "0.5", "0") + "0 0 0 5.0 0 -5.0\n",
         "LOD scores at 0.1 and 0.2 imply a negative number of recombinants:\n" + pair("A", "B", "0.5", "0")},
        {NAMES + pair("A", "B", "0.4999999", "3e38"), "Pair scores out of range:\n" + pair("A", "B", "0.4999999", "3e38")},
        // An exponent needs digits: "0.25e" is the number 0.25 and a stray "e".
        {NAMES + "A B rec. fracs.= 0.25e, lods = 3\n", "Bad data format:\nA B rec. fracs.= 0.25e, lods = 3\n"},
        {NAMES + "A B rec. fracs.= 0.25e+, lods = 3\n", "Bad data format:\nA B rec. fracs.= 0.25e+, lods = 3\n"},
        // Line numbers count from 1; NAMES holds lines 1 to 6.
        {NAMES + pair("A", "B", "0.1", "2") + pair("A", "C", "0.2", "-0.5"),
         "Negative LOD score in the data file at line 8"},
        {"use_haps\n\nA B\n\n" + pair("A", "B", "0.1", "-1e-3"), "Negative LOD score in the data file at line 5"},
        {NAMES + pair("A", "B", "0.4999999", "3"),
         "Pair implies more than 1000000 meioses (recombination fraction too close to 0.5 or LOD score too high for it) in the data file at line 7"},
        {std::string("pre\nuse_haps\n\nA B") + '\0' + " C\n\n", "NUL byte in the data file at line 4"},
        {NAMES + pair("A", "B", "0.1", "2") + std::string("x") + '\0' + "\n", "NUL byte in the data file at line 8"},
        {"use_haps\n\nA B C\nD B\n\n", "Locus name listed twice in the data file: B"},
        {"use_haps\n\nA B A\n\n", "Locus name listed twice in the data file: A"},
        {"use_haps\n\n\n", "At least two loci are needed"},
    };
    for (const auto &c : cases)
        EXPECT_FATAL_EXIT(read_data(c.content), testing::ExitedWithCode(1), report(c.msg)) << c.content;
}

TEST(ReaderDeath, RefusesLociBeyondTheNameList)
{
    // The number at fault may come last, first, or among the fixed loci while the selection is
    // ALL; the message has to name that one. With five loci, 5 is the first number out of range.
    struct {
        const char *use, *fixed, *msg;
    } cases[] = {
        {"1 3 5", "", "Locus 5 is not in the data file (it has 5 loci, numbered 0 to 4)"},
        {"ALL", "0 1 7 2", "Locus 7 is not in the data file (it has 5 loci, numbered 0 to 4)"},
        {"99 0", "", "Locus 99 is not in the data file (it has 5 loci, numbered 0 to 4)"},
    };
    for (const auto &c : cases)
        EXPECT_FATAL_EXIT(read_data(NAMES, c.use, c.fixed), testing::ExitedWithCode(1), report(c.msg)) << c.use;
}

TEST(ReaderLines, ACrlfLineIsMeasuredWithoutItsCrAndLargeCrossesStayAccepted)
{
    // With its CR the line is 250 characters before the line feed, one more than allowed, and it
    // has to be accepted.
    const std::string preamble(249, '#');
    // 0.4995 with LOD 0.01 implies about 46000 meioses: a large cross, but a real one.
    auto r = read_data(preamble + "\r\nuse_haps\r\n\r\nA B C\r\n\r\n" + pair("A", "B", "0.1", "2") +
                       pair("A", "C", "0.4995", "0.01"));
    EXPECT_EQ(r->nloci, 3);
    EXPECT_EQ(cell(*r, "A", "B").thetamax, 0.1f);
    // The pair must be kept in the table, since it lies well under the limit of 1000000 meioses.
    EXPECT_GT(cell(*r, "A", "C").nmeioses, 40000.0f);
}
