// Reading answer lines and recording the three selection answers.
#include <gtest/gtest.h>

#include "test_util.h"

#include <memory>
#include <set>
#include <string>

#include "driver/driver.h"

namespace {

using testutil::report;
using testutil::text_file;

// The next answer, or "<end>" at the end of the input.
std::string next_answer(FILE *f)
{
    std::string line;
    // The return value alone marks the end of the input. An empty line gives true with an empty
    // string, so "" and "<end>" stay apart in the expectations below.
    return read_answer(f, line) ? line : "<end>";
}

// Scans the whole table of MAXLOCI entries and not just the run's count, so a flag set on a locus
// nobody asked for also shows up in the comparison.
std::set<int> selected(const run_t &r)
{
    std::set<int> s;
    for (int i = 0; i < MAXLOCI; i++)
        if (r.locus[i].use_me) s.insert(i);
    return s;
}

}  // namespace

TEST(ReadAnswer, ReadsLinesOfAnyLengthAndTellsTheEnd)
{
    // 33 fixed loci and their positions need far more than 249 characters.
    std::string fixed33;
    // Locus 32 gets position 96.125. The eighths are exact in a float, so the last check of this
    // test can compare with ==. The 33 pairs come to 316 characters.
    for (int i = 0; i < 33; i++) fixed33 += std::to_string(i) + " " + std::to_string(i * 3) + ".125 ";
    // The letter changes after 249 characters and the line ends in "tail", so a line cut at that
    // length, or split into two answers, cannot compare equal.
    const std::string longline = std::string(249, 'a') + std::string(751, 'b') + "tail";
    // The text covers the line endings in one go: CR LF, plain LF, an empty line and a last line
    // without a newline, which still counts as an answer.
    FILE *f = text_file("first\r\n" + longline + "\n" + fixed33 + "\n\nlast-no-newline");
    EXPECT_EQ(next_answer(f), "first\r");  // only the LF goes; CR is a blank for the parsers
    EXPECT_EQ(next_answer(f), longline);
    EXPECT_EQ(next_answer(f), fixed33);
    EXPECT_EQ(next_answer(f), "");           // an empty line is an answer
    EXPECT_EQ(next_answer(f), "last-no-newline");
    EXPECT_EQ(next_answer(f), "<end>");
    EXPECT_EQ(next_answer(f), "<end>");
    std::fclose(f);

    // The long line is now used as a real answer. Every locus has to be selected first, because
    // select_fixed refuses one that answer 1 left out. Locus 32 is the last pair of the line, so
    // finding it fixed shows that the line was read to its end.
    auto r = std::make_unique<run_t>();
    std::string s = "all";
    select_loci(*r, s.data());
    select_fixed(*r, &fixed33[0]);
    EXPECT_EQ(r->locus[32].is_fixed, 1);
    EXPECT_EQ(r->locus[32].pos, 96.125f);
}

TEST(SelectLoci, AnswersSelectTheseLoci)
{
    struct {
        const char *answer;
        std::set<int> expected;
    } cases[] = {
        {"1 2 3", {1, 2, 3}},
        {"  4\t4 0\r", {0, 4}},
        {"12abc 5", {12, 5}},    // the rest of a word after its number is skipped
        {"3 x 4", {3}},          // reading stops at the first word without a number
        {"0 1 2 x 3 4", {0, 1, 2}},
        {"+7 007", {7}},
        {"99", {99}},
    };
    for (const auto &c : cases) {
        auto r = std::make_unique<run_t>();
        // The parsers take a writable char *, so each answer is copied into a string of its own
        // before the call.
        std::string s = c.answer;
        EXPECT_EQ(select_loci(*r, s.data()), 1) << c.answer;
        EXPECT_EQ(selected(*r), c.expected) << c.answer;
    }
}

TEST(SelectLoci, AllSelectsEveryEntryAndEarlierFlagsAreCleared)
{
    for (const char *answer : {"all", "ALL 3 junk"}) {
        auto r = std::make_unique<run_t>();
        // These marks stand for an earlier answer. Selecting anew has to clear the fixed flag and
        // the start but keep pos, which counts only once the locus is fixed again.
        r->locus[7].is_fixed = 1;
        r->locus[7].startpos = 1.0f;
        r->locus[7].pos = 3.0f;
        std::string s = answer;
        select_loci(*r, s.data());
        EXPECT_EQ(selected(*r).size(), 100u) << answer;
        EXPECT_EQ(r->locus[7].is_fixed, 0);
        EXPECT_EQ(r->locus[7].startpos, NO_STARTPOS);
        EXPECT_EQ(r->locus[7].pos, 3.0f);  // positions are left alone
    }
}

TEST(SelectLociDeath, RefusesEmptyAnswersAndNumbersOutsideTheTable)
{
    // The expected message quotes the answer from the offending word to its end, CR included: for
    // "1 100 2" that is "100 2". In 16 bits 65536 would wrap to 0 and -65536 likewise, so both
    // rows would select locus 0 if the range were tested after narrowing.
    struct {
        const char *answer, *msg;
    } cases[] = {
        {"", "No loci selected"},
        {" \t\r", "No loci selected"},
        {"1 100 2", "Locus number out of range: 100 2"},
        {"-1", "Locus number out of range: -1"},
        {"40000", "Locus number out of range: 40000"},
        {"65536 +7", "Locus number out of range: 65536 +7"},  // no number wraps into the table
        {"2 -65536", "Locus number out of range: -65536"},
        {"99999999999999999999", "Locus number out of range: 99999999999999999999"},
        {"All", "No loci selected: All"},  // not a number, and not one of the two "all" forms
        {"allx 1", "No loci selected: allx 1"},
        {"x 1 2\r", "No loci selected: x 1 2\r"},
    };
    for (const auto &c : cases) {
        run_t r;
        std::string s = c.answer;
        EXPECT_FATAL_EXIT(select_loci(r, s.data()), testing::ExitedWithCode(1), report(c.msg)) << c.answer;
    }
}

TEST(SelectFixed, PairsOfNumberAndPositionFixLoci)
{
    // The result and any_fixed tell whether the answer held any word, not whether a locus was
    // fixed: "x" gives 1 and 1 with an empty list, while blanks and a lone CR give 0 and 0.
    struct {
        const char *answer;
        short result;
        char any_fixed;
        std::vector<std::pair<int, float>> fixed;
    } cases[] = {
        {"", 0, 0, {}},
        {"  \r", 0, 0, {}},
        {"x", 1, 1, {}},                  // any word sets the flag, even one that fixes nothing
        {"1.5 10", 1, 1, {{1, 10.0f}}},   // "1.5" is locus 1; the rest of the word is skipped
        {"2 -3.5e1 4 .25", 1, 1, {{2, -35.0f}, {4, 0.25f}}},
        {"3 7 junk 5", 1, 1, {{3, 7.0f}}},
        {"6 2.5cM", 1, 1, {{6, 2.5f}}},
        {"0 0.1 8 5e", 1, 1, {{0, 0.1f}, {8, 5.0f}}},  // correctly rounded; an exponent needs digits
        {"9 0x1p3", 1, 1, {{9, 0.0f}}},                // no hexadecimal: the number is the "0"
    };
    for (const auto &c : cases) {
        auto r = std::make_unique<run_t>();
        std::string s = "all";
        select_loci(*r, s.data());
        s = c.answer;
        EXPECT_EQ(select_fixed(*r, s.data()), c.result) << c.answer;
        EXPECT_EQ(r->any_fixed, c.any_fixed) << c.answer;
        int nfixed = 0;
        // Counting over the whole table catches loci fixed by mistake, which the loop over the
        // expected pairs would miss. "3 7 junk 5" has to give 1, as nothing after "junk" is read.
        for (int i = 0; i < MAXLOCI; i++) nfixed += r->locus[i].is_fixed;
        EXPECT_EQ(nfixed, (int)c.fixed.size()) << c.answer;
        for (auto [n, pos] : c.fixed) {
            EXPECT_EQ(r->locus[n].is_fixed, 1) << c.answer;
            EXPECT_EQ(r->locus[n].pos, pos) << c.answer;
        }
    }
}

TEST(SelectStarting, SetsStartingPositionsOnlyAndKeepsFixedFlags)
{
    auto r = std::make_unique<run_t>();
    std::string s = "all";
    select_loci(*r, s.data());
    s = "3 20";
    select_fixed(*r, s.data());
    // Locus 3 is already fixed at 20, so its start of -4 must land in startpos and leave pos
    // alone. 9999 is the value of NO_STARTPOS: giving it to locus 5 is accepted and leaves that
    // locus without a start.
    s = "3 -4 5 9999 7 1e-3";
    EXPECT_EQ(select_starting(*r, s.data()), 1);
    EXPECT_EQ(r->locus[3].is_fixed, 1);
    EXPECT_EQ(r->locus[3].pos, 20.0f);
    EXPECT_EQ(r->locus[3].startpos, -4.0f);
    EXPECT_EQ(r->locus[5].startpos, NO_STARTPOS);
    EXPECT_EQ(r->locus[7].startpos, 0.001f);
    EXPECT_EQ(r->locus[7].is_fixed, 0);
    EXPECT_EQ(r->locus[8].startpos, NO_STARTPOS);
}

TEST(SelectPositionsDeath, RefusesMissingPositionsBeforeRanges)
{
    // The rows pin the order of the tests. "150" alone lacks a position and is refused for that,
    // while "150 2" gets as far as the range test. 1e39 does not fit a float and has a message of
    // its own, apart from the limit of 100000 cM.
    struct {
        const char *answer, *msg;
    } cases[] = {
        {"5", "Locus number but no position: 5"},
        {"5 abc", "Position of locus 5 is not a number: abc"},
        {"1 2 3\r", "Locus number but no position: 3\r"},
        {"1 inf", "Position of locus 1 is not a number: inf"},  // decimal numbers only
        {"0 nan 1 2", "Position of locus 0 is not a number: nan"},
        {"1 .e5", "Position of locus 1 is not a number: .e5"},
        {"150", "Locus number but no position: 150"},      // missing position is tested first
        {"150 2", "Locus number out of range: 150 2"},
        {"1 2 -3 4", "Locus number out of range: -3 4"},
        {"65536 2", "Locus number out of range: 65536 2"},
        {"1 1e39", "Position too large: 1 1e39"},
        {"1 2 3 100000.01", "Position beyond 100000 cM: 1 2 3 100000.01"},
        {"4 -1e6\r", "Position beyond 100000 cM: 4 -1e6\r"},
    };
    for (const auto &c : cases) {
        // Fixed and starting positions share one syntax and the same messages, so every row goes
        // through both functions.
        for (auto fn : {select_fixed, select_starting}) {
            run_t r;
            std::string s = "all";
            select_loci(r, s.data());
            s = c.answer;
            EXPECT_FATAL_EXIT(fn(r, s.data()), testing::ExitedWithCode(1), report(c.msg)) << c.answer;
        }
    }
}

TEST(SelectPositions, PositionsUpTo100000cMAndTheNoStartMarkAreAccepted)
{
    auto r = std::make_unique<run_t>();
    std::string s = "all";
    select_loci(*r, s.data());
    // The limit is inclusive on both sides: 100000 and -100000 pass here, while 100000.01 is
    // refused in the test above.
    s = "1 100000 2 -100000";
    select_fixed(*r, s.data());
    s = "3 9999 4 -99999.5";
    select_starting(*r, s.data());
    EXPECT_EQ(r->locus[1].pos, 100000.0f);
    EXPECT_EQ(r->locus[2].pos, -100000.0f);
    EXPECT_EQ(r->locus[3].startpos, NO_STARTPOS);
    EXPECT_EQ(r->locus[4].startpos, -99999.5f);
}

TEST(SelectPositionsDeath, RefusesLociThatAnswer1DidNotSelect)
{
    // In both rows the first locus is selected and only the second, 5, is not, so every pair has
    // to be checked. The wording differs between the two functions, hence a function pointer per
    // row.
    struct {
        short (*fn)(run_t &, char *);
        const char *answer, *msg;
    } cases[] = {
        {select_fixed, "0 0 5 10", "Locus 5 is fixed but not selected in answer 1"},
        {select_starting, "2 1 5 10", "Locus 5 is given a start but not selected in answer 1"},
    };
    for (const auto &c : cases) {
        run_t r;
        std::string s = "0 1 2 3";
        select_loci(r, s.data());
        s = c.answer;
        EXPECT_FATAL_EXIT(c.fn(r, s.data()), testing::ExitedWithCode(1), report(c.msg)) << c.answer;
    }
}
