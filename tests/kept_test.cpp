// The kept-attempts table, the attempt block, and the reversal and
// comparison that group identical orders.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "results/results.h"

namespace {

// A run of `n` loci named L0, L1, ... with num = table index.
std::unique_ptr<run_t> make_run(int n, short numkept = 1)
{
    auto run = std::make_unique<run_t>();
    run->nloci = run->nfree = (short)n;
    run->numkept = numkept;
    for (int i = 0; i < n; i++) {
        std::snprintf(run->locus[i].name, sizeof run->locus[i].name, "L%d", i);
        run->locus[i].num = (short)i;
        run->locus[i].startpos = NO_STARTPOS;
        run->locus[i].use_me = 1;
    }
    return run;
}

// Final positions of an attempt: locus j ends at base + j.
vec_table_t positions(int n, float base)
{
    vec_table_t t;
    alloc_vec_table(t, n, 2);
    for (int j = 0; j < n; j++) t[j][0] = base + (float)j;
    return t;
}

std::string block_of(const run_t &run, attempt_t a)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    print_attempt(run, a, f);
    std::fclose(f);
    std::string s(buf, len);
    std::free(buf);
    return s;
}

// An attempt whose list holds the given locus numbers in that sequence.
struct order_t {
    std::vector<locus_t> list;
    attempt_t a;
    explicit order_t(std::vector<short> nums, float E = 1.0f)
    {
        for (short k : nums) {
            locus_t l{};
            l.num = k;
            l.pos = (float)list.size();
            list.push_back(l);
        }
        a = attempt_t{E, list.data()};
    }
    std::vector<short> nums() const
    {
        std::vector<short> v;
        for (const auto &l : list) v.push_back(l.num);
        return v;
    }
};

}  // namespace

TEST(KeepAttempt, ReplacesTheFirstSlotOfGreatestEnergyWhenNotAbove)
{
    struct Case {
        const char *what;
        short slots;
        std::vector<double> offers;
        std::vector<float> expected;
    };
    const float U = UNFILLED_E;
    const std::vector<Case> cases = {
        {"fill in order, then 4 replaces the 7", 3, {5, 7, 6, 4}, {5, 4, 6}},
        {"equal to the greatest replaces it", 2, {6, 3, 6}, {6, 3}},
        {"above the greatest is dropped", 2, {6, 3, 6.5}, {6, 3}},
        {"ties: the lower-numbered slot goes first", 3, {9, 9, 1, 2, 3}, {2, 3, 1}},
        {"fewer attempts than slots leave a suffix unfilled", 4, {2, 1}, {2, 1, U, U}},
        {"an energy equal to the unfilled value takes a slot as if unfilled", 2, {(double)U, 3},
         {3, U}},
    };
    for (const auto &c : cases) {
        auto run = make_run(3, c.slots);
        kept_t kept;
        alloc_kept(kept, *run);
        for (size_t k = 0; k < c.offers.size(); k++)
            keep_attempt(kept, *run, c.offers[k], positions(3, 10.0f * (float)k));
        std::vector<float> got;
        for (const auto &a : kept.attempt) got.push_back(a.lowE);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(KeepAttempt, StoresCoordinateZeroAndLeavesTheRestOfTheCopy)
{
    auto run = make_run(3, 2);
    run->locus[2].is_fixed = 1;
    run->locus[2].pos = 42.0f;
    kept_t kept;
    alloc_kept(kept, *run);
    vec_table_t p = positions(3, 7.0f);
    p[1][1] = 99.0f;  // other coordinates play no part
    keep_attempt(kept, *run, 1.5, p);

    EXPECT_EQ(kept.attempt[0].lowE, 1.5f);
    for (int j = 0; j < 3; j++) {
        const locus_t &l = kept.attempt[0].locus[j];
        EXPECT_EQ(l.pos, 7.0f + (float)j);
        EXPECT_STREQ(l.name, run->locus[j].name);
        EXPECT_EQ(l.num, j);
        EXPECT_EQ(l.is_fixed, run->locus[j].is_fixed);
    }
    // The untouched slot is still the plain copy of the locus table.
    EXPECT_EQ(kept.attempt[1].lowE, UNFILLED_E);
    EXPECT_EQ(kept.attempt[1].locus[2].pos, 42.0f);
}

TEST(KeepAttempt, EnergyIsStoredInSinglePrecision)
{
    auto run = make_run(2, 1);
    kept_t kept;
    alloc_kept(kept, *run);
    keep_attempt(kept, *run, 0.1, positions(2, 0.0f));
    EXPECT_EQ(kept.attempt[0].lowE, 0.1f);
}

TEST(LocusCompare, ComparesPositions)
{
    struct Case {
        float s, t;
        short expected;
    };
    for (const Case c : {Case{1, 1, 0}, Case{2, 1, 1}, Case{1, 2, -1}, Case{-0.0f, 0.0f, 0}, Case{-3, -4, 1}}) {
        locus_t s{}, t{};
        s.pos = c.s;
        t.pos = c.t;
        EXPECT_EQ(locus_compare(&s, &t), c.expected) << c.s << " vs " << c.t;
    }
}

TEST(PrintAttempt, WritesTheBlockSortedWithPositionsFromTheFirstLocus)
{
    auto run = make_run(3);
    std::vector<locus_t> list(run->locus, run->locus + 3);
    list[0].pos = 12.0f;
    list[1].pos = 3.0f;
    list[2].pos = 7.5f;
    attempt_t a{2.25f, list.data()};
    EXPECT_EQ(block_of(*run, a),
              "\n\"Energy\" = 2.25\n\n"
              "        L1: 0\n"
              "        L2: 4.5\n"
              "        L0: 9\n"
              "\nordered_loci  1  2  0  \n");
    // The list itself is left sorted by position.
    EXPECT_EQ(list[0].num, 1);
    EXPECT_EQ(list[1].num, 2);
    EXPECT_EQ(list[2].num, 0);
}

TEST(PrintAttempt, WithFixedLociPrintsAbsolutePositionsAndCutsLongNames)
{
    auto run = make_run(3);
    run->any_fixed = 1;
    std::vector<locus_t> list(run->locus, run->locus + 3);
    std::strcpy(list[0].name, "ABCDEFGHIJKL");  // 12 characters: only 10 show
    std::strcpy(list[1].name, "ABCD");          // 4 characters: 6 blanks in front
    list[0].pos = -2.5f;
    list[1].pos = 30.0f;
    list[2].pos = 1e-5f;
    attempt_t a{-0.5f, list.data()};
    EXPECT_EQ(block_of(*run, a),
              "\n\"Energy\" = -0.5\n\n"
              "ABCDEFGHIJ: -2.5\n"
              "        L2: 1e-05\n"
              "      ABCD: 30\n"
              "\nordered_loci  0  2  1  \n");
}

TEST(PrintAttempt, LociWithEqualPositionsKeepTheirOrder)
{
    auto run = make_run(4);
    std::vector<locus_t> list(run->locus, run->locus + 4);
    const float pos[4] = {5, 1, 5, 1};
    for (int j = 0; j < 4; j++) list[j].pos = pos[j];
    block_of(*run, attempt_t{0.0f, list.data()});
    EXPECT_EQ((std::vector<short>{list[0].num, list[1].num, list[2].num, list[3].num}),
              (std::vector<short>{1, 3, 0, 2}));
}

TEST(TurnAttempt, OrientsSoThatTheFirstLocusStandsBeforeTheSecond)
{
    struct Case {
        std::vector<short> before, after;
    };
    const std::vector<Case> cases = {
        {{2, 0, 1}, {2, 0, 1}},              // already oriented
        {{1, 0, 2}, {2, 0, 1}},              // mirror image
        {{1, 3, 0, 2}, {2, 0, 3, 1}},        // even count: every entry moves
        {{1, 4, 3, 0, 2}, {2, 0, 3, 4, 1}},  // odd count: the middle stays
    };
    for (const auto &c : cases) {
        auto run = make_run((int)c.before.size());
        order_t o(c.before);
        o.list[0].pos = 17.0f;  // whole records move, positions with them
        turn_attempt(*run, o.a);
        EXPECT_EQ(o.nums(), c.after);
        if (o.nums() != c.before) {
            EXPECT_EQ(o.list.back().pos, 17.0f);
        }
        // Anything fixed: positions are absolute, and no list is turned.
        run->any_fixed = 1;
        order_t kept(c.before);
        turn_attempt(*run, kept.a);
        EXPECT_EQ(kept.nums(), c.before);
    }
}

TEST(AttemptCompare, ComparesLocusSequencesOnly)
{
    order_t a({2, 0, 1}, 5.0f), b({1, 0, 2}, 1.0f);
    turn_attempt(*make_run(3), b.a);
    b.list[1].pos = 100.0f;
    EXPECT_EQ(attempt_compare(3, &a.a, &b.a), 0) << "mirror images compare equal once oriented";

    order_t c({2, 3, 0, 1}), d({2, 0, 3, 1});
    EXPECT_EQ(attempt_compare(4, &c.a, &d.a), 3);   // first difference: 3 - 0
    EXPECT_EQ(attempt_compare(4, &d.a, &c.a), -3);
}

// The summary's groups from kept slots with the given orders and energies:
// each group as its count, the energy of its representative and the slot
// the representative came from (marked in the first locus's name).
TEST(SummaryGroups, RepresentativeIsTheStrictlyLowestOfItsGroup)
{
    struct slot {
        std::vector<short> order;
        float E;
    };
    struct group {
        int count;
        float E;
        int from_slot;
        bool operator==(const group &g) const { return count == g.count && E == g.E && from_slot == g.from_slot; }
    };
    struct Case {
        const char *what;
        bool any_fixed;
        std::vector<slot> slots;
        std::vector<group> expected;
    };
    const std::vector<Case> cases = {
        {"groups in ascending order of their sequences", false,
         {{{0, 2, 1}, 3}, {{0, 1, 2}, 5}, {{0, 1, 2}, 4}},
         {{2, 4, 2}, {1, 3, 0}}},
        {"the running best starts afresh in every group", false,
         {{{0, 1, 2}, 1}, {{0, 2, 1}, 7}, {{0, 2, 1}, 6}, {{0, 2, 1}, 8}},
         {{1, 1, 0}, {3, 6, 2}}},
        {"of equal energies the first slot stays", false,
         {{{0, 1, 2}, 2}, {{0, 1, 2}, 2}, {{0, 1, 2}, 3}},
         {{3, 2, 0}}},
        {"a mirror image joins its order when nothing is fixed", false,
         {{{2, 1, 0}, 2}, {{0, 1, 2}, 3}},
         {{2, 2, 0}}},
        {"with fixed loci a mirror image is another order", true,
         {{{2, 1, 0}, 2}, {{0, 1, 2}, 3}},
         {{1, 3, 1}, {1, 2, 0}}},
    };
    for (const auto &c : cases) {
        auto run = make_run(3, (short)c.slots.size());
        run->any_fixed = c.any_fixed;
        kept_t kept;
        alloc_kept(kept, *run);
        for (size_t s = 0; s < c.slots.size(); s++) {
            // The slot lists hold the loci in table order; positions give the order.
            for (size_t k = 0; k < 3; k++) kept.attempt[s].locus[c.slots[s].order[k]].pos = (float)k;
            std::snprintf(kept.attempt[s].locus[0].name, sizeof kept.attempt[s].locus[0].name, "slot%d", (int)s);
            kept.attempt[s].lowE = c.slots[s].E;
            std::stable_sort(kept.lists[s].begin(), kept.lists[s].end(),
                             [](const locus_t &a, const locus_t &b) { return a.pos < b.pos; });
        }
        std::vector<group> got;
        for (const summary_group_t &g : summary_groups(*run, kept)) {
            const attempt_t &a = kept.attempt[g.rep];
            int from = -1;
            for (int j = 0; j < 3; j++)
                if (a.locus[j].num == 0) from = std::atoi(a.locus[j].name + 4);
            got.push_back(group{g.count, a.lowE, from});
        }
        EXPECT_TRUE(got == c.expected) << c.what;
    }
}

// The kept table of `run` after the offers (energy, final positions) in turn.
struct offered_t {
    kept_t kept;
    offered_t(const run_t &run, const std::vector<std::pair<double, vec_table_t>> &offers)
    {
        alloc_kept(kept, run);
        for (const auto &[E, pos] : offers) keep_attempt(kept, run, E, pos);
    }
};

TEST(KeepAttempt, AnAttemptEqualToTheWorstTakesItsSlotWithItsPositions)
{
    auto run = make_run(3, 2);
    // The later of two equal energies is kept.
    offered_t t(*run, {{6.0, positions(3, 0.0f)}, {3.0, positions(3, 10.0f)}, {6.0, positions(3, 20.0f)}});
    EXPECT_EQ(t.kept.attempt[0].lowE, 6.0f);
    EXPECT_EQ(t.kept.attempt[0].locus[0].pos, 20.0f);
    EXPECT_EQ(t.kept.attempt[1].locus[0].pos, 10.0f);
}

TEST(SummaryGroups, AmongEqualEnergiesTheFirstAttemptShowsTheGroup)
{
    // Three attempts of one order, two of them at the lowest energy: the
    // first of those two represents the group; the summary shows its map.
    auto run = make_run(3, 3);
    vec_table_t stretched = positions(3, 20.0f);
    stretched[2][0] = 40.0f;  // same order, other distances
    offered_t t(*run, {{5.0, positions(3, 0.0f)}, {2.0, positions(3, 10.0f)}, {2.0, stretched}});
    kept_t &kept = t.kept;
    FILE *results = std::tmpfile();
    write_kept(*run, kept, results);
    std::fclose(results);
    const std::vector<summary_group_t> groups = summary_groups(*run, kept);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].count, 3);
    EXPECT_EQ(kept.attempt[(size_t)groups[0].rep].locus[0].pos, 10.0f);
    EXPECT_EQ(block_of(*run, kept.attempt[(size_t)groups[0].rep]),
              "\n\"Energy\" = 2\n\n        L0: 0\n        L1: 1\n        L2: 2\n\nordered_loci  0  1  2  \n");
}
