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

std::string next_answer(FILE *f)
{
    char line[LINE_LEN];
    return get_line(f, line, LINE_LEN);
}

std::set<int> selected(const run_t &r)
{
    std::set<int> s;
    for (int i = 0; i < MAXLOCI; i++)
        if (r.locus[i].use_me) s.insert(i);
    return s;
}

}  // namespace

TEST(GetLine, CutsLongLinesAndCarriesThePartBeyond1000)
{
    std::string longline = std::string(249, 'a') + std::string(751, 'b') + "tail";
    FILE *f = text_file("first\r\n" + longline + "\nnext\nlast-no-newline");
    EXPECT_EQ(next_answer(f), "first\r");  // only the LF goes; CR is a blank for the parsers
    EXPECT_EQ(next_answer(f), std::string(249, 'a'));
    EXPECT_EQ(next_answer(f), "tail");
    EXPECT_EQ(next_answer(f), "next");
    EXPECT_EQ(next_answer(f), "last-no-newline");
    EXPECT_EQ(next_answer(f), "");  // the end of the input gives empty answers
    EXPECT_EQ(next_answer(f), "");
    std::fclose(f);
}

TEST(GetLine, LineOf1000CharactersLeavesAnEmptyAnswer)
{
    FILE *f = text_file(std::string(1000, 'x') + "\nafter\n");
    EXPECT_EQ(next_answer(f), std::string(249, 'x'));
    EXPECT_EQ(next_answer(f), "");  // its line end was beyond the read buffer
    EXPECT_EQ(next_answer(f), "after");
    std::fclose(f);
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
        {"All", {}},             // not a number, and not one of the two "all" forms
        {"allx", {}},
        {"65536 +7", {0, 7}},    // kept to 16 bits
        {"99", {99}},
    };
    for (const auto &c : cases) {
        auto r = std::make_unique<run_t>();
        std::string s = c.answer;
        EXPECT_EQ(select_loci(*r, s.data()), 1) << c.answer;
        EXPECT_EQ(selected(*r), c.expected) << c.answer;
    }
}

TEST(SelectLoci, AllSelectsEveryEntryAndEarlierFlagsAreCleared)
{
    for (const char *answer : {"all", "ALL 3 junk"}) {
        auto r = std::make_unique<run_t>();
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
    struct {
        const char *answer, *msg;
    } cases[] = {
        {"", "No loci selected"},
        {" \t\r", "No loci selected"},
        {"1 100 2", "Locus number out of range: 100 2"},
        {"-1", "Locus number out of range: -1"},
        {"40000", "Locus number out of range: 40000"},
    };
    for (const auto &c : cases) {
        run_t r;
        std::string s = c.answer;
        EXPECT_FATAL_EXIT(select_loci(r, s.data()), testing::ExitedWithCode(1), report(c.msg)) << c.answer;
    }
}

TEST(SelectFixed, PairsOfNumberAndPositionFixLoci)
{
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
    struct {
        const char *answer, *msg;
    } cases[] = {
        {"5", "Locus number but no position: 5"},
        {"5 abc", "Locus number but no position: 5 abc"},
        {"1 2 3\r", "Locus number but no position: 3\r"},
        {"1 inf", "Locus number but no position: 1 inf"},  // decimal numbers only
        {"1 .e5", "Locus number but no position: 1 .e5"},
        {"150", "Locus number but no position: 150"},      // missing position is tested first
        {"150 2", "Locus number out of range: 150 2"},
        {"1 2 -3 4", "Locus number out of range: -3 4"},
        {"1 1e39", "Position too large: 1 1e39"},
    };
    for (const auto &c : cases) {
        for (auto fn : {select_fixed, select_starting}) {
            run_t r;
            std::string s = c.answer;
            EXPECT_FATAL_EXIT(fn(r, s.data()), testing::ExitedWithCode(1), report(c.msg)) << c.answer;
        }
    }
}
