// The polish of orders: the converged energy of an order, the moves of a
// pass, the search that takes them, and the console block.
#include <gtest/gtest.h>

#include "test_util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "data/data.h"
#include "driver/driver.h"
#include "energy/energy.h"
#include "polish/polish.h"
#include "polish/relax.h"
#include "quiet_work.h"
#include "search/search.h"

namespace {

// A run of loci L01, L02, ... at `map` (cM, by table index), with the pair
// data of an ideal cross of `meioses` meioses: each pair's best fraction is
// its Kosambi fraction at the map distance and its LOD what those meioses
// give there. The last `nfixed` loci are held at their map positions.
std::unique_ptr<run_t> ideal_run(const std::vector<double> &map, int nfixed = 0, double meioses = 200.0)
{
    auto run = std::make_unique<run_t>();
    const int n = (int)map.size();
    run->nloci = (short)n;
    run->nfree = (short)(n - nfixed);
    run->any_fixed = nfixed > 0;
    for (int i = 0; i < n; i++) {
        locus_t &l = run->locus[i];
        std::snprintf(l.name, sizeof l.name, "L%02d", i + 1);
        l.num = (short)i;
        l.use_me = 1;
        l.startpos = NO_STARTPOS;
        l.is_fixed = i >= n - nfixed;
        l.pos = l.is_fixed ? (float)map[i] : 0.0f;
    }
    run->Itable.n = n;
    run->Itable.cells.assign((size_t)n * n, pair_info_t{0, 0, 0});
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            if (i == j) continue;
            const double t = 0.5 * std::tanh(std::fabs(map[i] - map[j]) / 50.0);
            const double per = (t > 0.0 ? t * std::log10(t) : 0.0) + (1 - t) * std::log10(1 - t);
            run->Itable[i][j] = pair_info_t{(float)(meioses * per), (float)t, (float)meioses};
        }
    return run;
}

// The simulated backcross of tests/golden: ten loci, true order D1M01 ..
// D1M10, D1M10 unlinked to the rest.
std::unique_ptr<run_t> tenloci_run()
{
    auto run = std::make_unique<run_t>();
    std::string all = "ALL", none = "";
    select_loci(*run, all.data());
    select_fixed(*run, none.data());
    FILE *f = std::fopen(PELINGAR_SOURCE_DIR "/tests/golden/tenloci.txt", "r");
    EXPECT_NE(f, nullptr);
    if (f) {
        input_data(*run, f);
        std::fclose(f);
    }
    return run;
}

int index_of(const run_t &run, const std::string &name)
{
    for (int i = 0; i < run.nloci; i++)
        if (name == run.locus[i].name) return i;
    ADD_FAILURE() << "no locus " << name;
    return 0;
}

// The table indices of the named loci, in that order.
std::vector<int> by_names(const run_t &run, const std::vector<std::string> &names)
{
    std::vector<int> order;
    for (const auto &s : names) order.push_back(index_of(run, s));
    return order;
}

std::vector<int> tenloci_truth(const run_t &run)
{
    return by_names(run, {"D1M01", "D1M02", "D1M03", "D1M04", "D1M05", "D1M06", "D1M07", "D1M08", "D1M09", "D1M10"});
}

// The loci in the order of their map positions.
std::vector<int> true_order(const std::vector<double> &map)
{
    std::vector<int> order(map.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return map[a] < map[b]; });
    return order;
}

// `order` with the sorted `positions` laid on its places (positions by table index).
line_order_t laid_on(const std::vector<int> &order, std::vector<double> positions)
{
    std::sort(positions.begin(), positions.end());
    line_order_t line{order, std::vector<double>(order.size())};
    for (size_t k = 0; k < order.size(); k++) line.pos[order[k]] = positions[k];
    return line;
}

// The attempts' energy of positions on the line: dist_get_E without
// repulsion over every pair, summed in double.
double attempt_energy(const run_t &run, const std::vector<double> &pos)
{
    double E = 0.0;
    for (int i = 0; i < run.nloci; i++)
        for (int j = i + 1; j < run.nloci; j++)
            E += (double)dist_get_E(run.Itable[i][j], std::fabs(pos[i] - pos[j]), 0.0f, run.REPELPOWER);
    return E;
}

void expect_order_held(const run_t &run, const line_order_t &line)
{
    for (size_t k = 0; k + 1 < line.order.size(); k++)
        EXPECT_LE(line.pos[line.order[k]], line.pos[line.order[k + 1]]) << "place " << k + 1;
    for (int i = 0; i < run.nloci; i++)
        if (run.locus[i].is_fixed) {
            EXPECT_EQ(line.pos[i], (double)run.locus[i].pos) << run.locus[i].name;
        }
}

// Ten loci 4 to 12 cM apart.
const std::vector<double> MAP10 = {0, 7, 11, 19, 25, 36, 40, 48, 57, 63};

}  // namespace

TEST(PolishEvaluate, ConvergedEnergyIsTheAttemptsEnergyAtTheConvergedPositions)
{
    auto run = tenloci_run();
    const std::vector<int> truth = tenloci_truth(*run);
    // Positions 10 cM apart along the true order: a rough start.
    std::vector<double> pos((size_t)run->nloci);
    for (int k = 0; k < run->nloci; k++) pos[truth[k]] = 10.0 * k;
    const order_energy_t r = evaluate_order(*run, truth, pos);

    expect_order_held(*run, line_order_t{truth, r.pos});
    EXPECT_LT(r.E, attempt_energy(*run, pos));
    // The attempts round each pair's fraction to float; nothing more differs.
    EXPECT_NEAR(r.E, attempt_energy(*run, r.pos), 1e-3);
    // Converged: starting again from where it ended changes nothing that counts.
    const order_energy_t again = evaluate_order(*run, truth, r.pos);
    EXPECT_NEAR(again.E, r.E, 1e-6);
}

TEST(PolishEvaluate, ConvergesBelowAnAttemptsFinalEnergyOnItsOrder)
{
    auto run = tenloci_run();
    run->startdim = 3;
    quiet_work qw(*run, 3);
    work_t &w = qw.w;
    w.attempt_no = 1;
    const float attemptE = do_attempt(w);

    std::vector<double> pos((size_t)run->nloci);
    for (int i = 0; i < run->nloci; i++) pos[i] = w.oldpos[i][0];
    std::vector<int> order(pos.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return pos[a] < pos[b]; });
    const order_energy_t r = evaluate_order(*run, order, pos);
    EXPECT_LE(r.E, (double)attemptE + 1e-3);
    EXPECT_GT(r.E, (double)attemptE - 1.0);
    expect_order_held(*run, line_order_t{order, r.pos});
}

TEST(PolishEvaluate, StartsFromAnyPositionsAndReachesTheIdealMap)
{
    // Every locus at one position: the linked pairs' energy is infinite until
    // the loci are spread. Loci 3 and 4 have no recombinants between them and
    // stay together. On ideal data the true map has energy 0.
    std::vector<double> map = MAP10;
    map[3] = map[2];
    auto run = ideal_run(map);
    const std::vector<int> truth = true_order(map);
    for (double at : {0.0, 5.0}) {
        const order_energy_t r = evaluate_order(*run, truth, std::vector<double>(map.size(), at));
        EXPECT_LT(r.E, 1e-3) << "all at " << at;
        expect_order_held(*run, line_order_t{truth, r.pos});
        EXPECT_EQ(r.pos[2], r.pos[3]);
        EXPECT_EQ(r.pos[truth[0]], at);  // nothing fixed: the first place stays
        for (int i = 1; i < (int)map.size(); i++)
            EXPECT_NEAR(r.pos[i] - r.pos[0], map[i] - map[0], 0.01) << run->locus[i].name;
    }
}

TEST(PolishEvaluate, PairSlopesAreTheDerivativesOfThePairEnergy)
{
    // Central differences with h = 1e-4 d: their truncation error (h^2
    // times the third derivative) and rounding error (1e-16 E / h) are both
    // far below 1e-6 of the derivative, while leaving out a term of either
    // derivative is not.
    auto pair = [](double N, double theta) {
        const double best = theta > 0.0 ? theta * std::log10(theta) : 0.0;
        return pair_term_t{0, 1, N, theta, N * ((1.0 - theta) * std::log10(1.0 - theta) + best)};
    };
    const pair_term_t pairs[] = {pair(100, 0.0), pair(100, 0.05), pair(250, 0.3), pair(40, 0.45)};
    for (const pair_term_t &p : pairs)
        for (double d : {0.5, 3.0, 12.0, 40.0, 120.0, 400.0}) {
            SCOPED_TRACE(testing::Message() << "theta " << p.theta << ", " << d << " cM");
            const double h = 1e-4 * d;
            double e1, e2, lo1, lo2, hi1, hi2;
            pair_slopes(p, d, e1, e2);
            pair_slopes(p, d - h, lo1, lo2);
            pair_slopes(p, d + h, hi1, hi2);
            const double fd1 = (pair_energy(p, d + h) - pair_energy(p, d - h)) / (2 * h);
            const double fd2 = (hi1 - lo1) / (2 * h);
            EXPECT_NEAR(e1, fd1, 1e-6 * std::fabs(e1) + 1e-12);
            EXPECT_NEAR(e2, fd2, 1e-6 * std::fabs(e2) + 1e-12);
        }
    // Flat past the cut-off.
    double e1 = 1, e2 = 1;
    pair_slopes(pairs[1], 1000.5, e1, e2);
    EXPECT_EQ(e1, 0.0);
    EXPECT_EQ(e2, 0.0);
}

TEST(PolishMoves, EnumerationOrderAndTexts)
{
    // Five loci, the middle one fixed, window 2: reversals of two free
    // neighbours, then moves; moves by one place only past the fixed locus.
    auto run = ideal_run({0, 10, 30, 20, 40}, 0);
    run->locus[2].is_fixed = 1;
    const std::vector<int> order = {0, 1, 2, 3, 4};
    const std::vector<polish_move_t> moves = polish_moves(*run, order, 2);
    std::vector<std::string> texts;
    for (const auto &m : moves) texts.push_back(describe_move(*run, order, m));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "reverse loci 1..2 (L01 L02)",
                         "reverse loci 4..5 (L04 L05)",
                         "move L01 from place 1 to place 3",
                         "move L02 from place 2 to place 3",
                         "move L02 from place 2 to place 4",
                         "move L04 from place 4 to place 2",
                         "move L04 from place 4 to place 3",
                         "move L05 from place 5 to place 3",
                     }));
    EXPECT_EQ(apply_move(order, moves[0]), (std::vector<int>{1, 0, 2, 3, 4}));
    EXPECT_EQ(apply_move(order, moves[4]), (std::vector<int>{0, 2, 3, 1, 4}));
    EXPECT_EQ(apply_move(order, moves[5]), (std::vector<int>{0, 3, 1, 2, 4}));

    // Window 1: neighbours swap as moves.
    run->locus[2].is_fixed = 0;
    std::vector<std::string> w1;
    for (const auto &m : polish_moves(*run, {0, 1, 2}, 1)) w1.push_back(describe_move(*run, {0, 1, 2}, m));
    EXPECT_EQ(w1, (std::vector<std::string>{"move L01 from place 1 to place 2", "move L02 from place 2 to place 1",
                                            "move L02 from place 2 to place 3", "move L03 from place 3 to place 2"}));
}

TEST(Polish, ReturnsTheTrueOrderFromNearIt)
{
    struct Case {
        const char *what;
        std::vector<int> start;  // places of MAP10's true order
        int nfixed;
    };
    const Case cases[] = {
        {"two neighbours swapped", {0, 1, 2, 4, 3, 5, 6, 7, 8, 9}, 0},
        {"first two swapped", {1, 0, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
        {"stretch of four reversed", {0, 1, 5, 4, 3, 2, 6, 7, 8, 9}, 0},
        {"locus moved three places", {0, 1, 6, 2, 3, 4, 5, 7, 8, 9}, 0},
        {"two neighbours swapped, two loci fixed", {0, 1, 2, 3, 4, 5, 7, 6, 8, 9}, 2},
        {"free locus on the wrong side of a fixed one", {0, 1, 2, 3, 4, 5, 6, 7, 9, 8}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The last entries are fixed: make them sit inside the map.
        std::vector<double> map = MAP10;
        if (c.nfixed == 1) std::swap(map[8], map[9]);  // L10 fixed at 57, L09 at 63
        if (c.nfixed == 2) map = {0, 7, 11, 19, 36, 40, 48, 63, 25, 57};  // L09 at 25, L10 at 57
        const std::vector<int> truth = true_order(map);
        auto run = ideal_run(map, c.nfixed);
        std::vector<int> start;
        for (int k : c.start) start.push_back(truth[k]);
        const line_order_t line = laid_on(start, map);
        const polish_result_t r = polish_order(*run, line, 4, 2);

        EXPECT_EQ(r.start.order, start);
        EXPECT_EQ(r.final.order, truth);
        EXPECT_FALSE(r.moves.empty());
        EXPECT_LT(r.final_E, r.start_E - 1e-4);
        EXPECT_LT(r.final_E, 1e-3);
        EXPECT_EQ(r.passes, (int)r.moves.size() + 1);
        expect_order_held(*run, r.final);
        expect_order_held(*run, r.start);
    }
}

TEST(Polish, LeavesALocalOptimumAsItIs)
{
    auto run = ideal_run(MAP10, 2);
    const std::vector<int> truth = true_order(MAP10);
    const polish_result_t r = polish_order(*run, laid_on(truth, MAP10), 3, 1);
    EXPECT_EQ(r.final.order, truth);
    EXPECT_TRUE(r.moves.empty());
    EXPECT_EQ(r.passes, 1);
    EXPECT_EQ(r.final_E, r.start_E);
    EXPECT_EQ(r.final.pos, r.start.pos);
    EXPECT_EQ(r.evaluations, (long long)polish_moves(*run, truth, 3).size());
}

TEST(Polish, SameResultOnAnyNumberOfThreads)
{
    // Real (simulated) data from a scrambled order: several moves are taken.
    auto run = tenloci_run();
    const std::vector<int> start = by_names(
        *run, {"D1M02", "D1M01", "D1M05", "D1M04", "D1M03", "D1M06", "D1M10", "D1M08", "D1M07", "D1M09"});
    std::vector<double> pos((size_t)run->nloci);
    for (int k = 0; k < run->nloci; k++) pos[start[k]] = 8.0 * k;
    const polish_result_t one = polish_order(*run, line_order_t{start, pos}, 4, 1);
    EXPECT_GE(one.moves.size(), 2u);
    for (int threads : {2, 3, 8, 64}) {
        SCOPED_TRACE(threads);
        const polish_result_t r = polish_order(*run, line_order_t{start, pos}, 4, threads);
        EXPECT_EQ(r.final.order, one.final.order);
        EXPECT_EQ(r.final.pos, one.final.pos);
        EXPECT_EQ(r.final_E, one.final_E);
        EXPECT_EQ(r.start_E, one.start_E);
        EXPECT_EQ(r.passes, one.passes);
        EXPECT_EQ(r.evaluations, one.evaluations);
        ASSERT_EQ(r.moves.size(), one.moves.size());
        for (size_t i = 0; i < r.moves.size(); i++) {
            EXPECT_EQ(r.moves[i].text, one.moves[i].text);
            EXPECT_EQ(r.moves[i].E, one.moves[i].E);
        }
    }
}

TEST(Polish, TenLociFromNearTheTrueOrder)
{
    // Simulated data: the true order is a local optimum of the energy.
    auto run = tenloci_run();
    const std::vector<int> truth = tenloci_truth(*run);
    std::vector<int> start = truth;
    std::swap(start[4], start[5]);
    std::vector<double> pos((size_t)run->nloci);
    for (int k = 0; k < run->nloci; k++) pos[start[k]] = 10.0 * k;
    const polish_result_t r = polish_order(*run, line_order_t{start, pos}, 4, 4);
    EXPECT_EQ(r.final.order, truth);
    ASSERT_EQ(r.moves.size(), 1u);
    EXPECT_EQ(r.moves[0].text, "reverse loci 5..6 (D1M06 D1M05)");
    EXPECT_EQ(r.moves[0].E, r.final_E);
    EXPECT_NEAR(r.final_E, evaluate_order(*run, truth, pos).E, 1e-6);
}

TEST(PolishPass, TakesTheFirstOfEqualMovesAndOnlyGainsAboveTheThreshold)
{
    // Window 1: moving L05 one place down and L04 one place up give the same
    // order, so exactly the same energy; the first in the enumeration is taken.
    auto run = ideal_run(MAP10);
    const std::vector<int> start = {0, 1, 2, 4, 3, 5, 6, 7, 8, 9};
    const order_energy_t first = evaluate_order(*run, start, MAP10);
    line_order_t current{start, first.pos};
    double E = first.E;
    polish_move_t m;
    ASSERT_TRUE(polish_pass(*run, current, E, 1, 2, &m, nullptr));
    EXPECT_EQ(m.text, "move L05 from place 4 to place 5");
    EXPECT_EQ(current.order, true_order(MAP10));

    // The best move from `start` saves best.E against the energy given: it
    // is taken when that saving is above 1e-4, and only then.
    struct gain_case {
        double gain;
        bool taken;
    };
    for (const gain_case c : {gain_case{5e-4, true}, gain_case{1.2e-4, true}, gain_case{0.8e-4, false},
                              gain_case{5e-5, false}, gain_case{0.0, false}}) {
        SCOPED_TRACE(c.gain);
        line_order_t from{start, first.pos};
        double given = m.E + c.gain;
        long long evaluations = 0;
        EXPECT_EQ(polish_pass(*run, from, given, 1, 1, nullptr, &evaluations), c.taken);
        EXPECT_EQ(from.order, c.taken ? true_order(MAP10) : start);
        EXPECT_EQ(given, c.taken ? m.E : m.E + c.gain);
        EXPECT_EQ(evaluations, (long long)polish_moves(*run, start, 1).size());
    }
}

TEST(PolishEvaluate, FixedLociAtOnePositionStandInEitherOrder)
{
    // L03 and L04 both fixed at 20 cM.
    auto run = ideal_run({0, 10, 20, 20}, 2);
    const std::vector<double> pos = {0, 10, 20, 20};
    const order_energy_t a = evaluate_order(*run, {0, 1, 2, 3}, pos);
    const order_energy_t b = evaluate_order(*run, {0, 1, 3, 2}, pos);
    EXPECT_LT(a.E, 1e-3);
    EXPECT_EQ(a.E, b.E);
    EXPECT_EQ(a.pos[2], 20.0);
    EXPECT_EQ(b.pos[3], 20.0);
}

TEST(Polish, SameOrderKnowsMirrorImagesWhenNothingIsFixed)
{
    auto run = ideal_run({0, 10, 20});
    EXPECT_TRUE(same_order(*run, {0, 1, 2}, {0, 1, 2}));
    EXPECT_TRUE(same_order(*run, {0, 1, 2}, {2, 1, 0}));
    EXPECT_FALSE(same_order(*run, {0, 1, 2}, {1, 0, 2}));
    run->locus[2].is_fixed = 1;
    run->any_fixed = 1;
    EXPECT_FALSE(same_order(*run, {0, 1, 2}, {2, 1, 0}));
}

TEST(PolishPrint, BlockOfThePolishedOrders)
{
    std::vector<double> map(20);
    for (int i = 0; i < 20; i++) map[i] = 5.0 * i;
    auto run = ideal_run(map);
    std::vector<int> all(20), mirror(20);
    std::iota(all.begin(), all.end(), 0);
    std::iota(mirror.rbegin(), mirror.rend(), 0);
    polish_move_t m1{move_kind_t::reverse, 0, 1, 9.25, "reverse loci 1..2 (L02 L01)"};
    polish_move_t m2{move_kind_t::move, 5, 3, 3.0, "move L06 from place 6 to place 4"};
    std::vector<polish_result_t> results(3);
    results[0].start_E = 7.0;
    results[0].final_E = 7.0;
    results[0].final.order = {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    results[1].start_E = 12.5;
    results[1].final_E = 3.0;
    results[1].moves = {m1, m2};
    results[1].final.order = all;
    results[2].start_E = 4.0;
    results[2].final_E = 3.0;
    results[2].moves = {m2};
    results[2].final.order = mirror;
    results.push_back(results[1]);  // as good as the best, another order: the first of equals stays the best
    std::swap(results[3].final.order[18], results[3].final.order[19]);
    results[3].moves = {};
    results[3].start_E = 3.0;
    for (auto &r : results) r.window = 4;

    std::string dir;
    const std::string old = testutil::enter_temp_dir(dir);
    FILE *f = std::fopen("block.txt", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(print_polish(f, *run, results));
    std::fclose(f);
    EXPECT_EQ(testutil::read_file("block.txt"),
              "\nPolishing the best orders (window 4):\n\n"
              "Order 1: energy 7.0000, no move improves\n"
              "  order: L02 L01 L03 L04 L05 L06 L07 L08 L09 L10 L11 L12 L13 L14 L15 L16 L17\n"
              "         L18 L19 L20\n"
              "Order 2: energy 12.5000 -> 3.0000 after 2 moves (now the best)\n"
              "  reverse loci 1..2 (L02 L01): 9.2500\n"
              "  move L06 from place 6 to place 4: 3.0000\n"
              "  order: L01 L02 L03 L04 L05 L06 L07 L08 L09 L10 L11 L12 L13 L14 L15 L16 L17\n"
              "         L18 L19 L20\n"
              "Order 3: energy 4.0000 -> 3.0000 after 1 move (the same order as order 2)\n"
              "  move L06 from place 6 to place 4: 3.0000\n"
              "  order: L20 L19 L18 L17 L16 L15 L14 L13 L12 L11 L10 L09 L08 L07 L06 L05 L04\n"
              "         L03 L02 L01\n"
              "Order 4: energy 3.0000, no move improves\n"
              "  order: L01 L02 L03 L04 L05 L06 L07 L08 L09 L10 L11 L12 L13 L14 L15 L16 L17\n"
              "         L18 L20 L19\n");

    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(print_polish(full, *run, results));
    std::fclose(full);
    ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST(PolishRefuses, OrdersThatAreNotOrdersOfTheRun)
{
    auto run = ideal_run({0, 10, 20, 30}, 2);
    const std::vector<double> pos = {0, 10, 20, 30};
    struct Case {
        std::vector<int> order;
        const char *msg;
    } cases[] = {
        {{0, 1, 2}, "Order to polish does not hold every locus of the run once"},
        {{0, 1, 2, 2}, "Order to polish does not hold every locus of the run once"},
        {{0, 1, 2, 4}, "Order to polish does not hold every locus of the run once"},
        {{0, 1, 3, 2}, "Fixed loci out of the order of their positions in the order to polish: L03"},
    };
    for (const Case &c : cases)
        EXPECT_FATAL_EXIT(evaluate_order(*run, c.order, pos), testing::ExitedWithCode(1), testutil::report(c.msg))
            << testing::PrintToString(c.order);
    EXPECT_FATAL_EXIT(polish_order(*run, line_order_t{{0, 1, 2, 3}, pos}, 0, 1), testing::ExitedWithCode(1),
                testutil::report("Polish window must be at least 1"));
}
