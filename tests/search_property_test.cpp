// The search finds the map: on pair data made from a known map with clear
// linkage, the lowest-energy attempt of a modest run puts the loci in the
// true order or in its mirror image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "quiet_work.h"
#include "ideal_cross.h"
#include "search/search.h"

TEST(SearchProperty, LowestEnergyOrderIsTheTrueMapOrItsMirror)
{
    // Twelve loci 4 to 11 cM apart, entered in a shuffled order.
    const std::vector<double> map = {0, 6, 10, 19, 25, 32, 36, 47, 53, 60, 66, 74};
    const int n = (int)map.size();
    std::vector<int> entry_to_locus = {7, 2, 10, 0, 5, 11, 3, 8, 1, 9, 4, 6};

    auto run = std::make_unique<run_t>();
    run->nloci = run->nfree = (short)n;
    run->startdim = (short)(n - 1);
    std::vector<double> map_of_entry;
    for (int e = 0; e < n; e++) {
        locus_t &l = run->locus[e];
        std::snprintf(l.name, sizeof l.name, "M%d", entry_to_locus[e]);
        l.num = (short)e;
        l.use_me = 1;
        l.startpos = NO_STARTPOS;
        map_of_entry.push_back(map[entry_to_locus[e]]);
    }
    fill_ideal_cross(run->Itable, map_of_entry, 150.0);

    quiet_work qw(*run, 11);
    work_t &w = qw.w;

    float bestE = UNFILLED_E;
    std::vector<int> best_order;
    for (int attempt = 1; attempt <= 8; attempt++) {
        w.attempt_no = attempt;
        float E = do_attempt(w);
        if (E >= bestE) continue;
        bestE = E;
        std::vector<int> entries(n);
        std::iota(entries.begin(), entries.end(), 0);
        std::stable_sort(entries.begin(), entries.end(),
                         [&](int a, int b) { return w.oldpos[a][0] < w.oldpos[b][0]; });
        best_order.clear();
        for (int e : entries) best_order.push_back(entry_to_locus[e]);
    }

    std::vector<int> truth(n);
    std::iota(truth.begin(), truth.end(), 0);
    std::vector<int> mirror(truth.rbegin(), truth.rend());
    EXPECT_TRUE(best_order == truth || best_order == mirror)
        << "best energy " << bestE << ", order " << testing::PrintToString(best_order);
}
