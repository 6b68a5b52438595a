// The order search under the multipoint likelihood: bins, the polish's
// scores and moves, placement into a framework and the path for many
// markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "multipoint/order_bins.h"
#include "multipoint/order_large.h"
#include "multipoint/order_polish.h"
#include "multipoint_order_sim.h"

using namespace multipoint;

namespace {

// A backcross table from rows of codes: 'A', 'H', '-'.
geno_data_t bc_table(const std::vector<std::string> &rows)
{
    geno_data_t d;
    d.cross = twopoint::CROSS_BC;
    d.nind = (int)rows[0].size();
    for (const std::string &r : rows) {
        std::vector<signed char> g;
        for (char c : r) g.push_back(c == 'A' ? twopoint::G_A : c == 'H' ? twopoint::G_H : twopoint::G_MISSING);
        d.geno.push_back(g);
    }
    return d;
}

bool same_or_mirror(std::vector<int> a, const std::vector<int> &b)
{
    if (a == b) return true;
    std::reverse(a.begin(), a.end());
    return a == b;
}

}  // namespace

TEST(MultipointBins, DuplicatesUpToMissingJoinTheMostTypedMarker)
{
    const geno_data_t d = bc_table({
        "AHAHAH",  // 0: typed 6
        "AHAHAH",  // 1: the same as 0, typed as often: 0 comes first in the file
        "A-AH-H",  // 2: 0 up to missing values
        "AHAAAH",  // 3: differs from 0 in the fourth individual
        "-HAA-H",  // 4: 3 up to missing values, but not 0
        "A-----",  // 5: typed once, agrees with 0
        "HH-AAA",  // 6 and 7 agree where both are typed, but each is typed
        "-HAAAA",  // 7   where the other is not: they stay apart
        "------",  // 8: typed in nobody
    });
    const std::vector<bin_t> bins = find_bins(d);
    ASSERT_EQ(bins.size(), 4u);
    EXPECT_EQ(bins[0].rep, 0);
    EXPECT_EQ(bins[0].members, (std::vector<int>{1, 2, 5, 8}));
    EXPECT_EQ(bins[1].rep, 3);
    EXPECT_EQ(bins[1].members, (std::vector<int>{4}));
    EXPECT_EQ(bins[2].rep, 6);
    EXPECT_TRUE(bins[2].members.empty());
    EXPECT_EQ(bins[3].rep, 7);

    EXPECT_EQ(expand_bins({7, 3, 0, 6}, bins, 9), (std::vector<int>{7, 3, 4, 0, 1, 2, 5, 8, 6}));
    EXPECT_EQ(bin_of_marker(bins, 9), (std::vector<int>{0, 0, 0, 3, 3, 0, 6, 7, 0}));
    EXPECT_EQ(find_bins(bc_table({"A-", "-H"})).size(), 2u);
}

TEST(MultipointBins, TheRepresentativeIsTheMostTypedEvenWhenLaterInTheFile)
{
    const std::vector<bin_t> bins = find_bins(bc_table({"A-H-", "AHH-", "AHHA"}));
    ASSERT_EQ(bins.size(), 1u);
    EXPECT_EQ(bins[0].rep, 2);
    EXPECT_EQ(bins[0].members, (std::vector<int>{0, 1}));
}

// Every candidate of a pass, scored as the polish does, equals a full
// evaluation of its order at its fractions, and keeps the fractions of the
// intervals it leaves alone.
TEST(MultipointPolish, CandidateScoresEqualFullLikelihoods)
{
    for (twopoint::cross_t cross : {twopoint::CROSS_BC, twopoint::CROSS_F2}) {
        const mpsim::sim_t s = mpsim::simulate(cross, 9, 40, 60.0, 0.02, 0.1, 7);
        const double e = 0.01;
        std::vector<int> order = s.true_order;
        std::swap(order[2], order[5]);
        const map_fit_t fit = fit_map(s.data, order, e);
        chain_t c;
        compute_chain(s.data, order, fit.rf, e, c);
        const int n = (int)order.size();
        int scored = 0;
        for (int from = 0; from < n; from++) {
            for (int to = 0; to < n; to++) {
                std::vector<mp_move_t> moves;
                if (to - from >= 1 && to - from < 6) moves.push_back({true, from, to, 0.0});  // up to 6: long ones fit their ends only
                if (std::abs(to - from) >= 2) moves.push_back({false, from, to, 0.0});
                for (const mp_move_t &mv : moves) {
                    for (bool via_removal : {false, true}) {
                        if (mv.reversal && via_removal) continue;
                        const scored_move_t sc = score_move(s.data, order, fit.rf, c, mv, e, via_removal);
                        ASSERT_EQ(sc.rf.size(), (size_t)n - 1);
                        const double full = log10_likelihood(s.data, sc.order, sc.rf, e);
                        EXPECT_NEAR(sc.log10_like, full, 1e-9) << from << " " << to << " " << mv.reversal;
                        // Intervals outside the changed places keep their fractions.
                        const int lo = std::min(from, to), hi = std::max(from, to);
                        for (int k = 0; k < n - 1; k++) {
                            if (k < lo - 1 || k > hi) {
                                EXPECT_EQ(sc.rf[(size_t)k], fit.rf[(size_t)k]);
                            }
                        }
                        scored++;
                    }
                }
            }
        }
        EXPECT_GT(scored, 100);
    }
}

// The fit of a changed interval finds the maximum: no fraction on a grid
// beats it by more than the search's tolerance allows.
TEST(MultipointPolish, FittedFractionsMaximiseTheSplicedLikelihood)
{
    const mpsim::sim_t s = mpsim::simulate(twopoint::CROSS_BC, 6, 60, 50.0, 0.0, 0.05, 3, false);
    const double e = 1e-4;
    const std::vector<int> frame = {0, 1, 3, 4, 5};
    const map_fit_t fit = fit_map(s.data, frame, e);
    chain_t c;
    compute_chain(s.data, frame, fit.rf, e, c);
    std::vector<double> rf = {0.3, 0.3};
    const double best = fit_spliced(s.data, c, 1, {2}, rf, 2, e, {0, 1});
    for (double r1 = 0.005; r1 < 0.5; r1 += 0.01)
        for (double r2 = 0.005; r2 < 0.5; r2 += 0.01)
            EXPECT_LE(spliced_log10_likelihood(s.data, c, 1, {2}, {r1, r2}, 2, e), best + 1e-4);
}

TEST(MultipointPolish, RecoversTheTrueOrderFromAPerturbedOneForEveryThreadCount)
{
    const mpsim::sim_t s = mpsim::simulate(twopoint::CROSS_BC, 16, 150, 120.0, 0.005, 0.05, 11);
    std::vector<int> start = s.true_order;
    std::swap(start[3], start[4]);                                  // a swap
    std::reverse(start.begin() + 8, start.begin() + 11);            // a reversal of three
    const int m = start[1];
    start.erase(start.begin() + 1);
    start.insert(start.begin() + 13, m);                            // a marker 12 places away
    polish_options_t opt;
    opt.threads = 1;
    const polish_result_t one = polish_order(s.data, start, 0.005, opt);
    EXPECT_TRUE(same_or_mirror(one.order, s.true_order));
    EXPECT_GE(one.moves.size(), 3u);
    EXPECT_GT(one.fit.log10_like, one.start_log10_like + 1.0);
    EXPECT_NEAR(one.fit.log10_like, fit_map(s.data, one.order, 0.005).log10_like, 1e-6);

    opt.threads = 8;
    const polish_result_t many = polish_order(s.data, start, 0.005, opt);
    EXPECT_EQ(many.order, one.order);
    EXPECT_EQ(many.fit.rf, one.fit.rf);
    EXPECT_EQ(many.candidates, one.candidates);
    EXPECT_EQ(many.passes, one.passes);

    // With moves limited to 4 places the far marker cannot come home in
    // one move; what the polish finds is never less likely than the start.
    opt.move_limit = 4;
    const polish_result_t near = polish_order(s.data, start, 0.005, opt);
    EXPECT_GE(near.fit.log10_like, near.start_log10_like);
}

TEST(MultipointPolish, PolishesOfManyStartsStopWhereAnEarlierOneStood)
{
    const mpsim::sim_t s = mpsim::simulate(twopoint::CROSS_BC, 12, 150, 100.0, 0.005, 0.05, 7);
    std::vector<int> two_moves = s.true_order;
    std::swap(two_moves[2], two_moves[3]);
    std::reverse(two_moves.begin() + 6, two_moves.begin() + 9);
    polish_options_t opt;
    opt.threads = 3;
    const polish_result_t first = polish_order(s.data, two_moves, 0.005, opt);
    ASSERT_GE(first.moves.size(), 2u);
    // The order the first polish stood at after its first move.
    std::vector<int> one_move = two_moves;
    const mp_move_t &mv = first.moves[0];
    if (mv.reversal) {
        std::reverse(one_move.begin() + mv.from, one_move.begin() + mv.to + 1);
    } else {
        one_move.erase(one_move.begin() + mv.from);
        one_move.insert(one_move.begin() + mv.to, two_moves[(size_t)mv.from]);
    }
    std::vector<int> unrelated = s.true_order;
    std::swap(unrelated[0], unrelated[10]);
    const polish_result_t from_one = polish_order(s.data, one_move, 0.005, opt);
    const std::vector<int> mirror_end(from_one.order.rbegin(), from_one.order.rend());
    const std::vector<std::vector<int>> starts = {one_move, two_moves, mirror_end, unrelated};
    const std::vector<polish_result_t> all = polish_orders(s.data, starts, 0.005, opt);
    ASSERT_EQ(all.size(), starts.size());
    EXPECT_EQ(all[0].order, from_one.order);
    EXPECT_EQ(all[0].fit.rf, from_one.fit.rf);
    // The second meets the first's start after one move, the third starts at
    // its end's mirror image: both get the first one's result.
    for (size_t k : {1, 2}) {
        EXPECT_EQ(all[k].order, from_one.order) << k;
        EXPECT_EQ(all[k].fit.rf, from_one.fit.rf) << k;
    }
    EXPECT_EQ(all[1].passes, 1);
    EXPECT_EQ(all[1].moves.size(), 1u);
    EXPECT_EQ(all[2].passes, 0);
    // A polish that meets nothing known is the polish of its start alone.
    const polish_result_t alone = polish_order(s.data, unrelated, 0.005, opt);
    EXPECT_EQ(all[3].order, alone.order);
    EXPECT_EQ(all[3].fit.rf, alone.fit.rf);
    EXPECT_EQ(all[3].passes, alone.passes);
}

TEST(MultipointPlacement, AMarkerGoesIntoItsIntervalOfAKnownFramework)
{
    // Framework markers at 0, 10, .., 50 cM; the others at 25, -8 and 57 cM.
    geno_data_t d;
    {
        const mpsim::sim_t s = mpsim::simulate(twopoint::CROSS_BC, 200, 120, 80.0, 0.0, 0.03, 5, false);
        d = s.data;
        std::vector<int> pick;
        for (double want : {8.0, 18.0, 28.0, 38.0, 48.0, 58.0, 33.0, 0.0, 65.0}) {
            int best = 0;
            for (int k = 0; k < 200; k++)
                if (std::fabs(s.pos_cm[(size_t)k] - want) < std::fabs(s.pos_cm[(size_t)best] - want)) best = k;
            pick.push_back(best);
        }
        d.geno.clear();
        for (int k : pick) d.geno.push_back(s.data.geno[(size_t)k]);
    }
    const std::vector<int> frame = {0, 1, 2, 3, 4, 5};
    const double e = 1e-3;
    const map_fit_t fit = fit_map(d, frame, e);
    chain_t c;
    compute_chain(d, frame, fit.rf, e, c);
    const struct {
        int marker, interval;
    } cases[] = {{6, 3}, {7, 0}, {8, 6}};
    for (const auto &k : cases) {
        const placement_t p = place_marker(d, frame, fit.rf, c, k.marker, e);
        EXPECT_EQ(p.interval, k.interval) << "marker " << k.marker;
        // Its likelihood is that of the framework with the marker there.
        std::vector<int> order = frame;
        order.insert(order.begin() + p.interval, k.marker);
        EXPECT_GT(p.log10_like, fit_map(d, order, e).log10_like - 0.05);
    }
    const placement_t mid = place_marker(d, frame, fit.rf, c, 6, e);
    EXPECT_GT(mid.rel_pos, 0.2);
    EXPECT_LT(mid.rel_pos, 0.8);
}

TEST(MultipointFramework, SpreadAlongTheChromosome)
{
    const mpsim::sim_t s = mpsim::simulate(twopoint::CROSS_BC, 400, 150, 100.0, 0.01, 0.05, 9);
    std::vector<int> all(400);
    for (int k = 0; k < 400; k++) all[(size_t)k] = k;
    const std::vector<int> f = choose_framework(s.data, all, 20, 4);
    ASSERT_EQ(f.size(), 20u);
    EXPECT_TRUE(std::is_sorted(f.begin(), f.end()));
    std::vector<double> pos;
    for (int m : f) pos.push_back(s.pos_cm[(size_t)m]);
    std::sort(pos.begin(), pos.end());
    // Twenty markers over 100 cM: none of the gaps is more than a fifth of it
    // and the ends are near the chromosome's.
    for (size_t k = 1; k < pos.size(); k++) EXPECT_LT(pos[k] - pos[k - 1], 20.0);
    EXPECT_LT(pos.front(), 10.0);
    EXPECT_GT(pos.back(), 90.0);
    EXPECT_EQ(choose_framework(s.data, all, 20, 1), f);
}

// A chromosome of 200 markers through bins, a framework of 20, a second
// framework of 100, placement and refinement. Over seeds 21 to 30 of this
// simulation the |Kendall tau| to the true order measured 0.955 to 0.984
// (0.982 at seed 22), the map 78 to 121 cM for a true 100 (100.1 at 22).
TEST(MultipointLarge, OrdersAFewHundredMarkersCloseToTheTruth)
{
    const mpsim::sim_t s = mpsim::simulate(twopoint::CROSS_BC, 200, 100, 100.0, 0.01, 0.05, 22);
    large_options_t opt;
    opt.framework = 20;
    int framework_calls = 0;
    auto order_framework = [&](const std::vector<int> &frame, double e) {
        framework_calls++;
        EXPECT_EQ(frame.size(), 20u);
        return order_by_polish(s.data, frame, e, opt.polish);
    };
    opt.polish.threads = 1;
    const large_result_t one = order_chromosome(s.data, opt, order_framework);
    EXPECT_EQ(framework_calls, 1);
    ASSERT_EQ(one.order.size(), 200u);
    std::vector<int> sorted = one.order;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < 200; k++) ASSERT_EQ(sorted[(size_t)k], k);
    EXPECT_GT(mpsim::abs_kendall_tau(one.order, s.pos_cm), 0.965);
    EXPECT_GT(one.error_prob, 0.005);
    EXPECT_LT(one.error_prob, 0.02);
    EXPECT_NEAR(positions_cm(one.fit.rf, map_function_t::haldane).back(), 100.0, 15.0);
    EXPECT_NEAR(one.fit.log10_like, log10_likelihood(s.data, one.order, one.fit.rf, one.error_prob), 1e-6);

    opt.polish.threads = 8;
    const large_result_t many = order_chromosome(s.data, opt, order_framework);
    EXPECT_EQ(many.order, one.order);
    EXPECT_EQ(many.fit.rf, one.fit.rf);
    EXPECT_EQ(many.error_prob, one.error_prob);
}
