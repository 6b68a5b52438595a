// The exact vector exponential and logarithm (energy/exact_math.h) against
// the C library on a fixed sample of inputs, and the energy totals and the
// polish's energy on every path (eight lanes, four lanes, the library
// calls), which must agree bit for bit. bench/exact_math_verify runs all
// 2^32 float inputs.
#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "energy/energy.h"
#include "energy/exact_math.h"
#include "ideal_cross.h"
#include "polish/polish.h"

namespace {

// Every path the processor offers, widest first; 0 is the library calls.
std::vector<int> paths()
{
    std::vector<int> p;
    for (int lanes : {8, 4}) {
        exact_math::limit_lanes(lanes);
        if (exact_math::vector_lanes() == lanes) p.push_back(lanes);
    }
    exact_math::limit_lanes(8);
    p.push_back(0);
    return p;
}

// Holds the vector path to at most `lanes` lanes while in scope.
struct LaneLimit {
    explicit LaneLimit(int lanes) { exact_math::limit_lanes(lanes); }
    ~LaneLimit() { exact_math::limit_lanes(8); }
};

float float_of(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// v and the three floats on either side of it.
void add_with_neighbours(std::vector<float> &s, float v)
{
    s.push_back(v);
    for (float towards : {-INFINITY, INFINITY}) {
        float u = v;
        for (int k = 0; k < 3; k++) s.push_back(u = std::nextafter(u, towards));
    }
}

// The fixed sample of float inputs: every 65,537th bit pattern, both
// neighbours of every power of two, subnormals, zeros, 1, the largest
// float, infinities and NaN, and the values around the thresholds the
// algorithms and the energy use.
std::vector<float> float_sample()
{
    std::vector<float> s;
    for (uint64_t u = 0; u < (1ULL << 32); u += 65537) s.push_back(float_of((uint32_t)u));
    for (int e = -149; e <= 127; e++)
        for (float sign : {1.0f, -1.0f}) {
            const float p = sign * std::ldexp(1.0f, e);
            s.insert(s.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, 2.0f * p)});
        }
    for (uint32_t u : {1u, 2u, 3u, 0x7fffffu, 0x400000u, 0x80000001u}) s.push_back(float_of(u));  // subnormals
    s.insert(s.end(), {0.0f, -0.0f, 1.0f, FLT_MAX, -FLT_MAX, INFINITY, -INFINITY, NAN});
    // exp(d / 25): |d / 25| at 2^-54, 512 and 1024, overflow near 709.78,
    // the energy's cut-off at 1000 cM.
    for (float t : {25.0f * 0x1p-54f, 12800.0f, 25600.0f, 17744.7f, 18600.0f, 1000.0f})
        for (float sign : {1.0f, -1.0f}) add_with_neighbours(s, sign * t);
    // log10: the edges of the path near 1 (m in [0.9375, 1.064697265625)),
    // of the table's pieces (0.6875, 1.375), r = 0.5 and 1, at several
    // binary exponents.
    for (float m : {0.9375f, 1.064697265625f, 0.6875f, 1.375f, 0.5f, 1.0f})
        for (int e : {-20, -1, 0, 1, 20}) add_with_neighbours(s, std::ldexp(m, e));
    return s;
}

// Counts the inputs whose exact_math result differs from the library's,
// for the sample as the energy uses it: exp(d / 25) of d and of d + 0.1,
// log10 of the float widened.
struct Differences {
    int exp_d = 0, exp_d_tenth = 0, log10_x = 0;
};

Differences differences(const std::vector<double> &d, const std::vector<double> &d_tenth)
{
    const int n = (int)d.size();
    std::vector<double> out(n);
    Differences diff;
    exact_math::exp_over_25(d.data(), out.data(), n);
    for (int q = 0; q < n; q++) diff.exp_d += !same_bits(out[q], std::exp(d[q] / 25.0));
    exact_math::exp_over_25(d_tenth.data(), out.data(), n);
    for (int q = 0; q < n; q++) diff.exp_d_tenth += !same_bits(out[q], std::exp(d_tenth[q] / 25.0));
    exact_math::log10_of(d.data(), out.data(), n);
    for (int q = 0; q < n; q++) diff.log10_x += !same_bits(out[q], std::log10(d[q]));
    return diff;
}

}  // namespace

TEST(ExactMath, FloatSampleHasTheLibrarysBitsOnEveryPath)
{
    const std::vector<float> sample = float_sample();
    std::vector<double> d, d_tenth;
    for (float f : sample) {
        d.push_back((double)f);
        d_tenth.push_back((double)f + 0.1);
    }
    for (int lanes : paths()) {
        LaneLimit limit(lanes);
        const Differences diff = differences(d, d_tenth);
        EXPECT_EQ(diff.exp_d, 0) << lanes << " lanes";
        EXPECT_EQ(diff.exp_d_tenth, 0) << lanes << " lanes";
        EXPECT_EQ(diff.log10_x, 0) << lanes << " lanes";
    }
}

TEST(ExactMath, DoublesOfThePolishHaveTheLibrarysBits)
{
    // The polish works in double: distances and fractions are not floats.
    // Random doubles over the ranges it meets (0 to 2000 cM, fractions in
    // (0, 0.5] and 1 - r), at every offset within a lane group.
    uint64_t state = 88172645463325252ULL;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (double)(state >> 11) * 0x1p-53;
    };
    std::vector<double> d, r;
    for (int q = 0; q < 50001; q++) {
        d.push_back(2000.0 * next());
        const double rq = 0.5 * next();
        r.push_back(rq);
        r.push_back(1.0 - rq);
    }
    for (int lanes : paths()) {
        LaneLimit limit(lanes);
        std::vector<double> out(r.size());
        exact_math::exp_over_25(d.data(), out.data(), (int)d.size());
        int bad = 0;
        for (size_t q = 0; q < d.size(); q++) bad += !same_bits(out[q], std::exp(d[q] / 25.0));
        EXPECT_EQ(bad, 0) << lanes << " lanes";
        for (int start : {0, 1, 3, 5}) {  // partial groups at both ends
            const int n = (int)r.size() - start - 2;
            exact_math::log10_of(r.data() + start, out.data(), n);
            bad = 0;
            for (int q = 0; q < n; q++) bad += !same_bits(out[q], std::log10(r[start + q]));
            EXPECT_EQ(bad, 0) << lanes << " lanes from " << start;
        }
    }
}

TEST(ExactMath, EnergyTotalsAgreeOnEveryPath)
{
    // 70 loci in 4 dimensions, the last 6 fixed, over several batches of
    // pairs: linked and unlinked pairs, pairs without data, two coinciding
    // loci with a tight pair (an energy of UNFILLED_E), loci past 1000 cM
    // and past the exponential's overflow; forces on 3 of the 4 dimensions.
    const int n = 70, nfree = 64, dim = 4;
    run_t run;
    run.nloci = (short)n;
    run.nfree = (short)nfree;
    for (int i = nfree; i < n; i++) run.locus[i].is_fixed = 1;
    std::vector<double> map(n);
    for (int e = 0; e < n; e++) map[e] = 3.0 * ((e * 29) % n);
    fill_ideal_cross(run.Itable, map, 80.0);
    for (int j = 0; j < n; j += 9) run.Itable[5][j] = run.Itable[j][5] = pair_info_t{0.0f, 0.0f, 0.0f};
    run.Itable[10][11] = run.Itable[11][10] = pair_info_t{-1.0f, 0.0f, 40.0f};  // theta 0
    run.Itable[12][13] = run.Itable[13][12] = pair_info_t{-2.0f, 0.01f, 40.0f};  // tight, at one position
    work_t w;
    w.run = &run;
    alloc_vec_table(w.oldpos, n, dim);
    alloc_vec_table(w.force, n, dim);
    w.dimE = (short)dim;
    w.dimF = 3;
    uint32_t rng;
    rng_seed(rng, 11);
    for (float &x : w.oldpos.cells) x = -90.0f + 180.0f * (float)rng_draw(rng) / 32768.0f;
    for (int k = 0; k < dim; k++) w.oldpos[13][k] = w.oldpos[12][k];
    w.oldpos[20][0] = 1500.0f;
    w.oldpos[21][1] = 30000.0f;

    struct Result {
        double E;
        std::vector<float> force;
    };
    auto evaluate = [&](float repelfactor) {
        w.repelfactor = repelfactor;
        Result res{get_total_E(w, w.oldpos, (short)n, (short)nfree, (short)dim), {}};
        set_gradient(w);
        res.force = w.force.cells;
        return res;
    };
    for (float repel : {0.0f, 2.5f}) {
        Result want;
        {
            LaneLimit limit(0);
            want = evaluate(repel);
        }
        for (int lanes : paths()) {
            LaneLimit limit(lanes);
            const Result got = evaluate(repel);
            EXPECT_TRUE(same_bits(got.E, want.E)) << lanes << " lanes, repulsion " << repel;
            EXPECT_EQ(std::memcmp(got.force.data(), want.force.data(), want.force.size() * sizeof(float)), 0)
                << lanes << " lanes, repulsion " << repel;
        }
    }
}

TEST(ExactMath, PolishEnergyAgreesOnEveryPath)
{
    // The converged energy and positions of an order of 40 loci, some of
    // them more than 1000 cM apart, with a tight pair.
    const int n = 40;
    run_t run;
    run.nloci = run.nfree = (short)n;
    std::vector<double> map(n), pos(n);
    for (int e = 0; e < n; e++) map[e] = e < 30 ? 4.0 * e : 1200.0 + 6.0 * e;
    fill_ideal_cross(run.Itable, map, 60.0);
    std::vector<int> order(n);
    for (int e = 0; e < n; e++) {
        order[e] = (e * 7) % n;
        pos[e] = map[e] + (e % 3) * 1.5;
    }
    order_energy_t want;
    {
        LaneLimit limit(0);
        want = evaluate_order(run, order, pos);
    }
    for (int lanes : paths()) {
        LaneLimit limit(lanes);
        const order_energy_t got = evaluate_order(run, order, pos);
        EXPECT_TRUE(same_bits(got.E, want.E)) << lanes << " lanes";
        ASSERT_EQ(got.pos.size(), want.pos.size());
        EXPECT_EQ(std::memcmp(got.pos.data(), want.pos.data(), want.pos.size() * sizeof(double)), 0) << lanes;
    }
}

TEST(ExactMath, VectorPathIsInUseWhereTheProcessorHasIt)
{
    // The kernels fall back to the library calls when they do not reproduce
    // it on the sample checked at first use: right for a C library with
    // other algorithms, a fault on the one they were written for.
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    EXPECT_EQ(exact_math::vector_lanes(), avx512 ? 8 : avx2 ? 4 : 0) << "C library " << gnu_get_libc_version();
}
