// Linkage groups: the connected sets of linked pairs, their names and order,
// the chromosomes of a simulated table recovered from a shuffled column
// order, and the warning for a chromosome that splits.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "map/groups.h"
#include "test_util.h"

using namespace pmap;

namespace {

using edges_t = std::vector<std::pair<int, int>>;

// Builds groups through the form_groups overload that takes a link predicate, so the cases can
// state plain edges with no fractions or LODs. Markers are numbered from 0 to n - 1, and a marker
// named in no edge ends up unlinked.
linkage_groups_t groups_of_edges(size_t n, const edges_t &edges)
{
    return form_groups(n, [&](size_t j, size_t i) {
        // An edge matches in either orientation, so {4, 1} and {1, 4} state the same link and the
        // result does not depend on which index of a pair the predicate gets first.
        for (const auto &e : edges)
            if ((e.first == (int)i && e.second == (int)j) || (e.first == (int)j && e.second == (int)i)) return true;
        return false;
    });
}

// Names count from 1 while marker indices count from 0, so index 2 appears as M3 in the expected
// warnings.
std::vector<std::string> names_of(size_t n)
{
    std::vector<std::string> names;
    for (size_t k = 0; k < n; k++) names.push_back("M" + std::to_string(k + 1));
    return names;
}

}  // namespace

TEST(MapGroups, ConnectedSetsBySizeThenFirstMarker)
{
    struct case_t {
        const char *what;
        size_t n;
        edges_t edges;
        std::vector<std::vector<int>> groups;
        std::vector<int> unlinked;
    };
    // Members are listed in ascending order within a group. In the equal-size case all three
    // groups have two markers, so their first markers 0, 1 and 2 decide the order, although the
    // edge 4-1 is listed first. In the last case 1-5 and 3-4 tie three separate pairs into one
    // set.
    const case_t cases[] = {
        {"a chain joins through its middle", 5, {{0, 4}, {4, 2}}, {{0, 2, 4}}, {1, 3}},
        {"the larger group first", 6, {{0, 1}, {2, 3}, {3, 5}}, {{2, 3, 5}, {0, 1}}, {4}},
        {"equal sizes keep the order of first markers", 6, {{4, 1}, {0, 5}, {2, 3}}, {{0, 5}, {1, 4}, {2, 3}}, {}},
        {"no pair linked", 3, {}, {}, {0, 1, 2}},
        {"two sets joined late become one", 6, {{0, 1}, {2, 3}, {4, 5}, {1, 5}, {3, 4}}, {{0, 1, 2, 3, 4, 5}}, {}},
    };
    for (const case_t &c : cases) {
        linkage_groups_t g = groups_of_edges(c.n, c.edges);
        EXPECT_EQ(g.groups, c.groups) << c.what;
        EXPECT_EQ(g.unlinked, c.unlinked) << c.what;
        // This has to stop the test on failure, because the loops below index group_of by marker
        // number.
        ASSERT_EQ(g.group_of.size(), c.n) << c.what;
        // In each case the groups and the unlinked list together name all n markers, so the two
        // loops check the whole of group_of: the group's position for a member, -1 for an unlinked
        // marker.
        for (size_t k = 0; k < c.groups.size(); k++)
            for (int m : c.groups[k]) EXPECT_EQ(g.group_of[(size_t)m], (int)k) << c.what;
        for (int m : c.unlinked) EXPECT_EQ(g.group_of[(size_t)m], -1) << c.what;
    }
}

TEST(MapGroups, ThresholdsAreInclusiveAndNeedSharedTyping)
{
    // est[j][i] for i < j: pairs (1,0) at the thresholds exactly, (2,0)
    // just beyond the fraction, (2,1) just below the LOD, (3,2) typed
    // together in nobody.
    std::vector<std::vector<twopoint::estimate_t>> est(4);
    auto pair = [](double theta, double lod, bool informative = true) {
        twopoint::estimate_t e;
        e.theta = theta;
        e.lod = lod;
        e.informative = informative;
        return e;
    };
    est[1] = {pair(0.35, 3.0)};
    // Each pair misses just one threshold: the first has ample LOD but too large a fraction, the
    // second a small fraction but too little LOD. Marker 2 therefore stays out only if both
    // conditions are required.
    est[2] = {pair(0.3500001, 10.0), pair(0.1, 2.9999)};
    // Fraction 0 and LOD 5 would pass both thresholds, so only the informative flag keeps 2 and 3
    // from forming a second group.
    est[3] = {pair(0.5, 0.0), pair(0.5, 0.0), pair(0.0, 5.0, false)};
    linkage_groups_t g = form_groups(twopoint::CROSS_BC, est, 0.35, 3.0);
    EXPECT_EQ(g.groups, (std::vector<std::vector<int>>{{0, 1}}));
    EXPECT_EQ(g.unlinked, (std::vector<int>{2, 3}));
    EXPECT_EQ(lg_labels(g), (std::vector<std::string>{"LG1", "LG1", "NA", "NA"}));
    EXPECT_EQ(chr_group_labels("U", g), (std::vector<std::string>{"U.1", "U.1", "NA", "NA"}));
}

// RILs by selfing: the threshold applies to the lines' fraction 2r/(1+2r),
// as R/qtl's est.rf reports it: r = 0.21 gives 0.2958, r = 0.22 gives 0.3056.
TEST(MapGroups, RilsCompareTheLinesFraction)
{
    std::vector<std::vector<twopoint::estimate_t>> est(3);
    // The LOD is held at 10, well above the threshold of 3, so the fraction alone decides each
    // link.
    auto pair = [](double theta) {
        twopoint::estimate_t e;
        e.theta = theta;
        e.lod = 10.0;
        e.informative = true;
        return e;
    };
    est[1] = {pair(0.21)};
    // The pair (2,0) is unlinked at 0.5, so marker 2 can join the group only through marker 1.
    est[2] = {pair(0.5), pair(0.22)};
    EXPECT_EQ(form_groups(twopoint::CROSS_RISELF, est, 0.3, 3.0).groups, (std::vector<std::vector<int>>{{0, 1}}));
    // With the same estimates, doubled haploids are judged on r itself: 0.21 and 0.22 are both
    // below 0.3, and the chain 0-1-2 holds.
    EXPECT_EQ(form_groups(twopoint::CROSS_DH, est, 0.3, 3.0).groups, (std::vector<std::vector<int>>{{0, 1, 2}}));
}

// The shipped three-chromosome table with its columns shuffled: the groups
// are its chromosomes, whatever the chromosome row says.
TEST(MapGroups, ShuffledTableRecoversTheChromosomes)
{
    const std::string path = std::string(PELINGAR_SOURCE_DIR) + "/examples/genome3.csv";
    twopoint::options_t o;
    twopoint::table_t t;
    twopoint::failure_t err;
    ASSERT_TRUE(twopoint::read_table(testutil::read_file(path), path, o, t, err)) << err.message;
    // The scramble below relies on this count: with another number of markers, the modulus 36
    // could repeat columns or index past the end.
    ASSERT_EQ(t.markers.size(), 36u);
    // A fixed scramble of the columns (7 is prime to 36).
    std::vector<twopoint::marker_t> shuffled;
    for (size_t k = 0; k < t.markers.size(); k++) shuffled.push_back(t.markers[k * 7 % 36]);

    std::vector<std::vector<twopoint::pair_counts_t>> counts;
    std::vector<std::vector<twopoint::estimate_t>> est;
    twopoint::estimate_all(twopoint::CROSS_BC, shuffled, counts, est);
    linkage_groups_t g = form_groups(twopoint::CROSS_BC, est, 0.35, 3.0);
    ASSERT_EQ(g.groups.size(), 3u);
    EXPECT_TRUE(g.unlinked.empty());
    std::set<std::string> chrs_seen;
    for (const auto &group : g.groups) {
        EXPECT_EQ(group.size(), 12u);
        std::set<std::string> chrs;
        // Group members are indices into the shuffled columns, since est was computed from them,
        // so the chromosome must be looked up there and not in t.markers.
        for (int m : group) chrs.insert(shuffled[(size_t)m].chr);
        EXPECT_EQ(chrs.size(), 1u) << "a group mixes chromosomes";
        chrs_seen.insert(*chrs.begin());
    }
    // Three groups, each within one chromosome, could still share a chromosome; three distinct
    // names rule that out.
    EXPECT_EQ(chrs_seen.size(), 3u);
    // Equal sizes: LG1 holds the first column of the shuffled table.
    EXPECT_EQ(lg_labels(g)[0], "LG1");
}

TEST(MapGroups, SplitWarning)
{
    // Two halves of 13 markers, each a chain.
    edges_t halves;
    // Leaving out the link 12-13 cuts the chain into markers 0 to 12 and 13 to 25.
    for (int k = 0; k + 1 < 26; k++)
        if (k != 12) halves.push_back({k, k + 1});
    EXPECT_EQ(split_warning("U", groups_of_edges(26, halves), names_of(26), "0.35", "3"),
              "warning: chromosome U: its markers fall into 2 linkage groups at --max-rf 0.35 and --min-lod 3 "
              "(sizes 13, 13); 0 markers have no partner");

    const std::vector<std::string> names = names_of(5);
    struct case_t {
        edges_t edges;
        std::string max_rf, min_lod, expected;
    };
    // A warning is due unless one group holds all the markers: a single group with a leftover
    // marker still warns. The cases also fix the wording: singular and plural forms, no sizes when
    // there are no groups, and the partnerless markers listed by name.
    const case_t cases[] = {
        {{{0, 1}, {1, 2}, {2, 3}, {3, 4}}, "0.35", "3", ""},
        {{{0, 1}, {1, 3}}, "0.25", "5.5",
         "warning: chromosome 7: its markers fall into 1 linkage group at --max-rf 0.25 and --min-lod 5.5 "
         "(size 3); 2 markers have no partner: M3, M5"},
        {{{0, 1}, {1, 2}, {2, 3}}, threshold_text(0.3), threshold_text(4.0),
         "warning: chromosome 7: its markers fall into 1 linkage group at --max-rf 0.3 and --min-lod 4 "
         "(size 4); 1 marker has no partner: M5"},
        {{}, "0.35", "3",
         "warning: chromosome 7: its markers fall into 0 linkage groups at --max-rf 0.35 and --min-lod 3; "
         "5 markers have no partner: M1, M2, M3, M4, M5"},
    };
    for (const case_t &c : cases)
        EXPECT_EQ(split_warning("7", groups_of_edges(5, c.edges), names, c.max_rf, c.min_lod), c.expected);
}
