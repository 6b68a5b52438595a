// The multipoint engine: the model of each cross, the likelihood, EM, the
// spliced scoring, error LODs and the fitted error probability.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "multipoint/multipoint.h"
#include "multipoint/simulate.h"

using namespace multipoint;
using twopoint::cross_t;

namespace {

// Genotype strings, one per marker, a character per individual: A H B D C,
// '-' missing.
geno_data_t data_of(cross_t cross, const std::vector<std::string> &markers)
{
    geno_data_t d;
    d.cross = cross;
    d.nind = markers.empty() ? 0 : static_cast<int>(markers[0].size());
    for (const std::string &m : markers) {
        std::vector<signed char> g;
        for (char c : m) {
            const std::string letters = "-AHBDC";
            g.push_back(static_cast<signed char>(letters.find(c)));
        }
        d.geno.push_back(g);
    }
    return d;
}

std::vector<int> identity(size_t n)
{
    std::vector<int> o(n);
    for (size_t i = 0; i < n; i++) o[i] = static_cast<int>(i);
    return o;
}

// The likelihood by summing over every path of true states.
double brute_force_log10(const geno_data_t &d, const std::vector<int> &order, const std::vector<double> &rf,
                         double e)
{
    int ns = n_states(d.cross);
    size_t n = order.size();
    double total = 0.0;
    for (int i = 0; i < d.nind; i++) {
        double like = 0.0;
        std::vector<int> path(n, 0);
        for (;;) {
            double p = init_prob(d.cross, path[0]) * emit_prob(d.cross, d.geno[order[0]][i], path[0], e);
            for (size_t k = 1; k < n; k++)
                p *= step_prob(d.cross, path[k - 1], path[k], rf[k - 1]) *
                     emit_prob(d.cross, d.geno[order[k]][i], path[k], e);
            like += p;
            size_t k = 0;
            while (k < n && ++path[k] == ns) path[k++] = 0;
            if (k == n) break;
        }
        total += std::log10(like);
    }
    return total;
}

}  // namespace

// Two markers at fraction 0.1, one individual each; values worked by hand
// (sum over the true states of init x emission x step x emission).
TEST(MultipointLikelihood, TwoMarkersWorkedByHand)
{
    struct case_t {
        cross_t cross;
        const char *m1, *m2;
        double e, expected;
    };
    const double r = 0.1, q = 0.9, R = 0.2 / 1.2;  // R: the RILs' fraction at r = 0.1
    const case_t cases[] = {
        {twopoint::CROSS_BC, "A", "A", 0.0, 0.5 * q},
        {twopoint::CROSS_BC, "A", "H", 0.0, 0.5 * r},
        {twopoint::CROSS_BC, "H", "-", 0.0, 0.5},
        {twopoint::CROSS_BC, "-", "-", 0.0, 1.0},
        // Both right, both wrong, or one wrong and a recombination: 0.5 x
        // (0.99^2 0.9 + 2 x 0.99 x 0.01 x 0.1 + 0.01^2 0.9).
        {twopoint::CROSS_BC, "A", "A", 0.01, 0.5 * (0.99 * 0.99 * q + 2 * 0.99 * 0.01 * r + 0.01 * 0.01 * q)},
        {twopoint::CROSS_BC, "A", "H", 1e-4, 0.5 * (0.9999 * 0.9999 * r + 2 * 0.9999 * 1e-4 * q + 1e-8 * r)},
        {twopoint::CROSS_DH, "A", "B", 0.0, 0.5 * r},
        {twopoint::CROSS_DH, "B", "B", 0.0, 0.5 * q},
        {twopoint::CROSS_RISELF, "A", "A", 0.0, 0.5 * (1 - R)},
        {twopoint::CROSS_RISELF, "A", "B", 0.0, 0.5 * R},
        {twopoint::CROSS_F2, "A", "A", 0.0, 0.25 * q * q},
        {twopoint::CROSS_F2, "A", "H", 0.0, 0.25 * 2 * r * q},
        {twopoint::CROSS_F2, "A", "B", 0.0, 0.25 * r * r},
        {twopoint::CROSS_F2, "H", "H", 0.0, 0.5 * (q * q + r * r)},
        // D: AA or AB; C: AB or BB.
        {twopoint::CROSS_F2, "D", "A", 0.0, 0.25 * q * q + 0.5 * r * q},
        {twopoint::CROSS_F2, "D", "C", 0.0, 0.25 * (2 * r * q + r * r) + 0.5 * (q * q + r * r + r * q)},
        {twopoint::CROSS_F2, "C", "-", 0.0, 0.75},
        {twopoint::CROSS_F2, "-", "B", 0.0, 0.25},
        // A read from AA with 1 - e, from AB or BB with e/2 each; D read
        // from AA or AB with 1 - e/2, from BB with e (as R/qtl).
        {twopoint::CROSS_F2, "A", "-", 0.01, 0.25 * 0.99 + 0.75 * 0.005},
        {twopoint::CROSS_F2, "D", "-", 0.01, 0.75 * 0.995 + 0.25 * 0.01},
        {twopoint::CROSS_F2, "C", "-", 1e-4, 0.75 * (1 - 5e-5) + 0.25 * 1e-4},
    };
    for (const case_t &c : cases) {
        geno_data_t d = data_of(c.cross, {c.m1, c.m2});
        EXPECT_NEAR(log10_likelihood(d, {0, 1}, {r}, c.e), std::log10(c.expected), 1e-12)
            << "cross " << c.cross << " " << c.m1 << c.m2 << " e " << c.e;
    }
}

// Every individual counts: one typed at a single marker contributes the
// chance of its code, one typed nowhere contributes 1; the sum over
// individuals is the sum of their parts.
TEST(MultipointLikelihood, SumsIndividualsTypedAtOneOrNone)
{
    geno_data_t d = data_of(twopoint::CROSS_F2, {"AH--", "A-B-", "--C-"});
    double e = 0.01;
    double like = log10_likelihood(d, {0, 1, 2}, {0.1, 0.2}, e);
    double parts = 0.0;
    for (int i = 0; i < 4; i++) {
        geno_data_t one = d;
        one.nind = 1;
        for (auto &g : one.geno) g = {g[i]};
        parts += log10_likelihood(one, {0, 1, 2}, {0.1, 0.2}, e);
    }
    EXPECT_NEAR(like, parts, 1e-12);
    geno_data_t nobody = data_of(twopoint::CROSS_F2, {"-", "-", "-"});
    EXPECT_NEAR(log10_likelihood(nobody, {0, 1, 2}, {0.1, 0.2}, e), 0.0, 1e-12);
    // A fraction of 0 reads as RF_MIN: a recombinant without errors has a
    // tiny chance, not none.
    geno_data_t recombinant = data_of(twopoint::CROSS_BC, {"A", "H"});
    EXPECT_NEAR(log10_likelihood(recombinant, {0, 1}, {0.0}, 0.0), std::log10(0.5 * RF_MIN), 1e-9);
    geno_data_t single = data_of(twopoint::CROSS_F2, {"-", "H", "-"});
    EXPECT_NEAR(log10_likelihood(single, {0, 1, 2}, {0.1, 0.2}, e), std::log10(0.5 * 0.99 + 0.5 * 0.005), 1e-12);
}

// The scaled forward pass against the sum over every path, for each cross,
// on simulated data with errors and missing values; a long order of tight
// markers does not underflow.
TEST(MultipointLikelihood, ForwardPassEqualsSumOverPaths)
{
    const cross_t crosses[] = {twopoint::CROSS_BC, twopoint::CROSS_DH, twopoint::CROSS_RISELF, twopoint::CROSS_F2};
    std::vector<double> rf = {0.05, 0.3, 1e-14, 0.45, 0.12};
    for (cross_t cross : crosses) {
        geno_data_t d = simulate_genotypes(cross, rf, 12, 0.05, 0.2, 11 + cross);
        std::vector<int> order = {3, 0, 5, 1, 4, 2};
        for (double e : {0.0, 1e-4, 0.05})
            EXPECT_NEAR(log10_likelihood(d, order, rf, e), brute_force_log10(d, order, rf, e), 1e-9)
                << "cross " << cross << " e " << e;
    }
    std::vector<double> tight(2999, 0.001);
    geno_data_t d = simulate_genotypes(twopoint::CROSS_BC, tight, 50, 0.01, 0.0, 5);
    double like = log10_likelihood(d, identity(3000), tight, 0.01);
    EXPECT_TRUE(std::isfinite(like));
    EXPECT_LT(like, -3000.0);  // far below what a double holds unscaled
}

// The EM's fixed point on two markers with known counts is the share of
// recombinant meioses; individuals typed at one marker or none leave it
// where it is. Without recombinants a fraction ends at 1e-9, with nothing
// but recombinants at 0.5 - 1e-9.
TEST(MultipointEm, FixedPointOfKnownCounts)
{
    struct case_t {
        cross_t cross;
        const char *m1, *m2;
        double expected;
    };
    const case_t cases[] = {
        // 2 recombinants of 10, plus one individual typed at m1 and one at none.
        {twopoint::CROSS_BC, "AAAAAHHHHHA-", "AAAAHHHHHA--", 0.2},
        {twopoint::CROSS_DH, "AAAABBBBBB", "AAABBBBBBA", 0.2},
        // 2 of 10 lines differ: the lines' fraction 0.2 is 2r / (1 + 2r).
        {twopoint::CROSS_RISELF, "AAAABBBBBB", "AAABBBBBBA", 0.2 / 1.6},
        // 4 AA-AA, 2 AA-AB (one recombinant meiosis each), 4 BB-BB: 2 of 20.
        {twopoint::CROSS_F2, "AAAAAABBBB", "AAAAHHBBBB", 0.1},
        {twopoint::CROSS_BC, "AAAHHH", "AAAHHH", 1e-9},
        {twopoint::CROSS_BC, "AAAHHH", "HHHAAA", 0.5 - 1e-9},
    };
    for (const case_t &c : cases)
        for (bool accelerate : {false, true}) {
            geno_data_t d = data_of(c.cross, {c.m1, c.m2});
            em_options_t opt;
            opt.accelerate = accelerate;
            map_fit_t fit = fit_map(d, {0, 1}, 0.0, nullptr, opt);
            EXPECT_TRUE(fit.converged);
            ASSERT_EQ(fit.rf.size(), 1u);
            EXPECT_NEAR(fit.rf[0], c.expected, 1e-5 * c.expected) << c.m1 << " " << c.m2;
            EXPECT_NEAR(fit.log10_like, log10_likelihood(d, {0, 1}, fit.rf, 0.0), 1e-12);
        }
}

// The extrapolating EM reaches the likelihood of plain EM steps taken to a
// tolerance 10^4 times finer, on orders with slow intervals (tight, loose,
// a marker out of place) for every cross.
TEST(MultipointEm, ExtrapolationReachesThePlainFixedPoint)
{
    for (int seed = 0; seed < 24; seed++) {
        cross_t cross = static_cast<cross_t>(seed % 4);
        std::vector<double> rf = {0.001, 0.3, 0.05, 1e-9, 0.45, 0.02, 0.1, 0.002, 0.2};
        geno_data_t d = simulate_genotypes(cross, rf, 30 + 10 * seed, 0.01 * (seed % 3), 0.1 * (seed % 4), seed);
        std::vector<int> order = identity(d.geno.size());
        std::swap(order[1], order[7]);
        for (double e : {1e-4, 0.02}) {
            em_options_t fine;
            fine.accelerate = false;
            fine.tol = 1e-10;
            fine.max_iter = 1000000;
            map_fit_t plain = fit_map(d, order, e, nullptr, fine);
            map_fit_t fast = fit_map(d, order, e);
            EXPECT_TRUE(fast.converged);
            EXPECT_NEAR(fast.log10_like, plain.log10_like, 1e-6) << "seed " << seed << " e " << e;
        }
    }
}

// EM on simulated data: the likelihood never falls from the start, the fit
// is a maximum (no fraction moved a little does better), and no value is
// NaN even with error probability 0.
TEST(MultipointEm, ReachesAMaximum)
{
    std::vector<double> rf = {0.08, 0.15, 0.02, 0.3, 0.1};
    for (cross_t cross : {twopoint::CROSS_BC, twopoint::CROSS_F2, twopoint::CROSS_RISELF}) {
        geno_data_t d = simulate_genotypes(cross, rf, 80, 0.02, 0.1, 3);
        for (double e : {0.0, 1e-4, 0.02}) {
            std::vector<int> order = identity(d.geno.size());
            std::vector<double> start(rf.size(), 0.25);
            map_fit_t fit = fit_map(d, order, e, &start);
            EXPECT_TRUE(fit.converged);
            EXPECT_GE(fit.log10_like, log10_likelihood(d, order, start, e));
            for (size_t k = 0; k < fit.rf.size(); k++) {
                ASSERT_FALSE(std::isnan(fit.rf[k]));
                for (double f : {0.98, 1.02}) {
                    std::vector<double> moved = fit.rf;
                    moved[k] *= f;
                    EXPECT_LE(log10_likelihood(d, order, moved, e), fit.log10_like + 1e-7);
                }
            }
        }
    }
}

// Values from R/qtl 1.x: est.map(x, error.prob = 0.01, map.function =
// "haldane" / "kosambi", omit.noninformative = FALSE) on these tables read
// with read.cross("csv") without positions (so est.map starts from markers
// 5 cM apart); log10 likelihood = attr(loglik) / log(10).
TEST(MultipointEm, AgreesWithEstMapOnSmallTables)
{
    geno_data_t bc = data_of(twopoint::CROSS_BC, {"AAHHA-", "HAHA--", "H-HH--"});
    em_options_t haldane;
    haldane.start_map = map_function_t::haldane;
    map_fit_t fit = fit_map(bc, {0, 1, 2}, 0.01, nullptr, haldane);
    EXPECT_NEAR(fit.log10_like, -3.53855065, 1e-6);
    std::vector<double> pos = positions_cm(fit.rf, map_function_t::haldane);
    EXPECT_NEAR(pos[1], 261.350726, 1e-3);  // long intervals: a flat likelihood
    EXPECT_NEAR(pos[2], 314.239688, 1e-3);

    geno_data_t f2 = data_of(twopoint::CROSS_F2, {"AHBDACHB--", "AHCAHBDB-H", "DHBA-BC---"});
    fit = fit_map(f2, {0, 1, 2}, 0.01);
    EXPECT_NEAR(fit.log10_like, -5.75091074, 1e-6);
    pos = positions_cm(fit.rf, map_function_t::kosambi);
    EXPECT_NEAR(pos[1], 7.840421, 1e-4);
    EXPECT_NEAR(pos[2], 7.840421, 1e-4);

    // The same F2 table: calc.errorlod(replace.map(x, map), error.prob = 0.01).
    auto lods = error_lods(f2, {0, 1, 2}, fit.rf, 0.01);
    EXPECT_NEAR(lods[0][4], 0.811009, 1e-5);   // A next to an H
    EXPECT_NEAR(lods[1][4], 0.475057, 1e-5);   // H
    EXPECT_NEAR(lods[0][3], -1.914735, 1e-5);  // D
    EXPECT_NEAR(lods[1][6], -0.776087, 1e-5);  // D
    EXPECT_NEAR(lods[2][6], -0.776087, 1e-5);  // C
    EXPECT_NEAR(lods[1][9], -0.301030, 1e-5);  // typed at one marker
    EXPECT_EQ(lods[0][9], 0.0);                // missing
    EXPECT_EQ(lods[2][0], -12.0);              // D against two close AA: the floor
}

TEST(MultipointErrorLod, FlankedByNearlyCertainNeighbours)
{
    // R/qtl: calc.errorlod on markers at 0, 10, 20 cM (Haldane), the same
    // values at error.prob 0.01 and 1e-4: log10((1 - r) / r) per flank,
    // r = 0.5 (1 - exp(-0.2)).
    geno_data_t d = data_of(twopoint::CROSS_BC, {"AAAA", "HAH-", "AAHH"});
    double r = cm_to_rf(map_function_t::haldane, 10.0);
    for (double e : {0.01, 1e-4}) {
        auto lods = error_lods(d, {0, 1, 2}, {r, r}, e);
        EXPECT_NEAR(lods[0][0], 1.0014443, 1e-6);
        EXPECT_NEAR(lods[1][0], 2.002889, 1e-6);
        EXPECT_NEAR(lods[0][1], -1.0014443, 1e-6);
        EXPECT_NEAR(lods[1][2], 0.0, 1e-9);
        EXPECT_NEAR(lods[0][3], 0.7047072, 1e-6);  // the next typed marker 20 cM away
        EXPECT_EQ(lods[1][3], 0.0);
    }
}

// A splice scores the changed order as a full pass does: reversals, a
// marker moved, markers put at either end, a whole new order.
TEST(MultipointSplice, EqualsFullLikelihood)
{
    std::vector<double> rf = {0.05, 0.1, 0.2, 0.02, 0.15, 0.08, 0.3};
    for (cross_t cross : {twopoint::CROSS_BC, twopoint::CROSS_F2}) {
        geno_data_t d = simulate_genotypes(cross, rf, 40, 0.02, 0.1, 8);
        const double e = 0.01;
        std::vector<int> order = {0, 1, 2, 3, 4, 5, 6};  // marker 7 is left out, to be inserted
        std::vector<double> orf(rf.begin(), rf.begin() + 6);
        chain_t c;
        compute_chain(d, order, orf, e, c);
        EXPECT_NEAR(spliced_log10_likelihood(d, c, 3, {}, {orf[3]}, 4, e), log10_likelihood(d, order, orf, e), 1e-9);
        struct splice_t {
            int left;
            std::vector<int> mid;
            std::vector<double> mid_rf;
            int right;
        };
        const splice_t splices[] = {
            {1, {4, 3, 2}, {0.12, 0.02, 0.2, 0.07}, 5},  // reversal of places 2..4
            {-1, {2, 1, 0}, {0.1, 0.05, 0.2}, 3},        // reversal at the left end
            {4, {6, 5}, {0.3, 0.08}, 7},                 // reversal at the right end
            {0, {3, 1, 2}, {0.1, 0.1, 0.2, 0.02}, 4},    // marker 3 moved forward
            {-1, {7}, {0.25}, 0},                        // insertion before the first
            {6, {7}, {0.3}, 7},                          // insertion after the last
            {2, {7}, {0.1, 0.1}, 3},                     // insertion inside
            {-1, {6, 5, 4, 3, 2, 1, 0}, {0.08, 0.15, 0.02, 0.2, 0.1, 0.05}, 7},  // a whole order
            {-1, {}, {}, 2},                             // the first two dropped
            {4, {}, {}, 7},                              // the last two dropped
        };
        for (const splice_t &s : splices) {
            std::vector<int> full;
            std::vector<double> full_rf;
            for (int k = 0; k <= s.left; k++) {
                full.push_back(order[k]);
                if (k < s.left) full_rf.push_back(orf[k]);
            }
            full.insert(full.end(), s.mid.begin(), s.mid.end());
            full_rf.insert(full_rf.end(), s.mid_rf.begin(), s.mid_rf.end());
            for (int k = s.right; k < c.nplaces; k++) {
                full.push_back(order[k]);
                if (k + 1 < c.nplaces) full_rf.push_back(orf[k]);
            }
            ASSERT_EQ(full_rf.size() + 1, full.size());
            EXPECT_NEAR(spliced_log10_likelihood(d, c, s.left, s.mid, s.mid_rf, s.right, e),
                        log10_likelihood(d, full, full_rf, e), 1e-9)
                << "cross " << cross << " left " << s.left << " right " << s.right;
        }
    }
}

TEST(MultipointMapFunctions, DistancesAndLimits)
{
    struct case_t {
        map_function_t f;
        double r, cm;
    };
    const case_t cases[] = {
        {map_function_t::kosambi, 0.0, 0.0},
        {map_function_t::kosambi, 0.1, 25.0 * std::log(1.2 / 0.8)},
        {map_function_t::kosambi, RF_MAX, 518.0816},
        {map_function_t::kosambi, 0.5, 518.0816},  // 0.5 or more reads as RF_MAX
        {map_function_t::haldane, 0.1, -50.0 * std::log(0.8)},
        {map_function_t::haldane, RF_MAX, 1001.5059},
        {map_function_t::haldane, 0.7, 1001.5059},
        {map_function_t::morgan, 0.1, 10.0},
        {map_function_t::morgan, RF_MAX, 50.0},
    };
    for (const case_t &c : cases) {
        double cm = rf_to_cm(c.f, c.r);
        EXPECT_FALSE(std::isnan(cm));
        EXPECT_NEAR(cm, c.cm, 1e-4) << "r " << c.r;
        if (c.r > 0.0 && c.r < 0.5) {
            EXPECT_NEAR(cm_to_rf(c.f, cm), c.r, 1e-12);
        }
    }
    std::vector<double> pos = positions_cm({0.1, RF_MIN, 0.1}, map_function_t::haldane);
    ASSERT_EQ(pos.size(), 4u);
    EXPECT_EQ(pos[0], 0.0);
    EXPECT_NEAR(pos[3], -100.0 * std::log(0.8), 1e-9);
    map_function_t f;
    EXPECT_TRUE(parse_map_function("haldane", f));
    EXPECT_EQ(f, map_function_t::haldane);
    EXPECT_FALSE(parse_map_function("Kosambi", f));
}

// The fitted error probability: near the rate the data were made with, a
// maximum of the refitted likelihood, and the same on every call.
TEST(MultipointErrorProb, FitsTheSimulatedRate)
{
    std::vector<double> rf(29, 0.04);
    geno_data_t d = simulate_genotypes(twopoint::CROSS_BC, rf, 200, 0.02, 0.05, 21);
    std::vector<int> order = identity(d.geno.size());
    error_fit_t best = fit_error_prob(d, order);
    EXPECT_GT(best.error_prob, 0.012);
    EXPECT_LT(best.error_prob, 0.03);
    for (double f : {0.9, 1.1})
        EXPECT_LE(fit_map(d, order, best.error_prob * f).log10_like, best.fit.log10_like + 1e-6);
    error_fit_t again = fit_error_prob(d, order);
    EXPECT_EQ(again.error_prob, best.error_prob);
    EXPECT_EQ(again.fit.rf, best.fit.rf);

    // Error-free data: the search ends at the lower limit.
    geno_data_t clean = simulate_genotypes(twopoint::CROSS_BC, rf, 100, 0.0, 0.0, 4);
    EXPECT_NEAR(std::log(fit_error_prob(clean, order).error_prob), std::log(1e-6), 0.01);
}
