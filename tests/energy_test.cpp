// Energy model: map functions, vector operations, pair energy and force,
// totals over a configuration, and the repulsion calibration.
#include <gtest/gtest.h>

#include "test_util.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "energy/energy.h"

namespace {

// A pair record as the data reader builds it from a recombination fraction
// and the LOD score there.
pair_info_t linked(float theta, float lod)
{
    double t = theta;
    double t_log_t = theta == 0.0f ? 0.0 : t * std::log10(t);
    double per_meiosis = t_log_t + (1.0 - t) * std::log10(1.0 - t) - std::log10(0.5);
    float n = (float)(lod / per_meiosis);
    return pair_info_t{(float)(lod + n * std::log10(0.5)), theta, n};
}

const pair_info_t no_data{0.0f, 0.0f, 0.0f};

// A hand-built run and one attempt's state over it. Loci nfree.. are fixed.
struct Config {
    run_t run;
    work_t w;
    Config(int nloci, int nfree, int startdim)
    {
        run.nloci = (short)nloci;
        run.nfree = (short)nfree;
        for (int i = nfree; i < nloci; i++) run.locus[i].is_fixed = 1;
        run.Itable.n = nloci;
        run.Itable.cells.assign((size_t)nloci * nloci, no_data);
        w.run = &run;
        alloc_vec_table(w.oldpos, nloci, startdim);
        alloc_vec_table(w.newpos, nloci, startdim);
        alloc_vec_table(w.force, nloci, startdim);
        w.dimE = w.dimF = (short)startdim;
    }
    void set_pair(int i, int j, pair_info_t p)
    {
        run.Itable[i][j] = p;
        run.Itable[j][i] = p;
    }
    void place(int i, std::initializer_list<float> pos)
    {
        int k = 0;
        for (float x : pos) w.oldpos[i][k++] = x;
    }
    double total_E() { return get_total_E(w, w.oldpos, run.nloci, run.nfree, w.dimE); }
};

// Five loci in three dimensions, the last `nfixed` of them fixed: linked
// pairs of several strengths, one tight pair (theta 0) and pairs without data.
std::unique_ptr<Config> five_loci(int nfixed)
{
    auto c = std::make_unique<Config>(5, 5 - nfixed, 3);
    c->place(0, {0.0f, 0.0f, 0.0f});
    c->place(1, {12.0f, 3.0f, -2.0f});
    c->place(2, {30.0f, -8.0f, 5.0f});
    c->place(3, {-15.0f, 6.0f, 9.0f});
    c->place(4, {45.0f, 10.0f, -7.0f});
    c->set_pair(0, 1, linked(0.08f, 12.0f));
    c->set_pair(0, 2, linked(0.25f, 4.0f));
    c->set_pair(0, 3, linked(0.15f, 6.5f));
    c->set_pair(1, 2, linked(0.12f, 9.0f));
    c->set_pair(1, 3, linked(0.0f, 20.0f));
    c->set_pair(2, 4, linked(0.30f, 2.5f));
    c->set_pair(3, 4, linked(0.40f, 0.8f));
    // (0,4) and (1,4) have no data.
    return c;
}

std::string read_back(FILE *f)
{
    std::string s;
    std::rewind(f);
    for (int ch; (ch = std::fgetc(f)) != EOF;) s += (char)ch;
    std::fclose(f);
    return s;
}

}  // namespace

TEST(MapFunctions, EdgeValues)
{
    struct Case { double arg; float want; double tol; };
    const Case kos[] = {
        {0.0, 0.0f, 0.0},
        {0.1, 10.1366f, 1e-4},
        {0.45, 73.6110f, 1e-3},
        {0.49, 114.878f, 1e-3},        // the last value below the cap
        {(double)0.49f, 70.0f, 0.0},   // 0.49 read as a float lies above 0.49
        {0.4900001, 70.0f, 0.0},
        {-0.1, -10.1366f, 1e-4},       // negative fractions are not rejected
    };
    for (const Case &c : kos) EXPECT_NEAR(kosambi(c.arg), c.want, c.tol) << "kosambi(" << c.arg << ")";

    const Case anti[] = {
        {0.0, 0.0f, 0.0},
        {10.1366, 0.1f, 1e-6},
        {50.0, 0.3808f, 1e-4},
        {1000.0, 0.5f, 0.0},           // rounds to 0.5
        {1000.0001, 0.5f, 0.0},        // capped
        {1e300, 0.5f, 0.0},            // no overflow past the cap
    };
    for (const Case &c : anti) EXPECT_NEAR(anti_kosambi(c.arg), c.want, c.tol) << "anti_kosambi(" << c.arg << ")";

    for (double theta : {0.001, 0.05, 0.2, 0.35, 0.45, 0.49})
        EXPECT_NEAR(anti_kosambi(kosambi(theta)), theta, 2e-7 * (1.0 + theta * 100)) << theta;
}

TEST(Vectors, ArithmeticTouchesOnlyLeadingComponents)
{
    const float sentinel = 99.0f;
    float a[4] = {1.0f, 2.0f, 3.0f, sentinel};
    float b[4] = {4.0f, 6.0f, 3.0f, sentinel};
    float out[4] = {0.0f, 0.0f, 0.0f, sentinel};

    vec_diff(a, b, out, 3);  // second minus first
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], 4.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(vec_len(out, 3), 5.0f);
    EXPECT_EQ(vec_apart(a, b, 3), 5.0f);
    EXPECT_EQ(vec_apart(b, a, 3), 5.0f);

    vec_sum(out, a, out, 3);  // in place
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[1], 6.0f);
    vec_scale_and_sum(out, a, out, -2.0, 3);  // in place: out - 2a
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[2], -3.0f);
    vec_assign(out, b, 3);  // copies the second into the first
    EXPECT_EQ(out[1], 6.0f);
    EXPECT_EQ(b[1], 6.0f);
    vec_scale(out, 0.5, 3);
    EXPECT_EQ(out[1], 3.0f);
    vec_set(out, 7.0, 3);
    EXPECT_EQ(out[2], 7.0f);
    EXPECT_EQ(a[3], sentinel);
    EXPECT_EQ(b[3], sentinel);
    EXPECT_EQ(out[3], sentinel);

    // dim 0 (or less) does nothing; dim 1 gives an absolute value.
    float neg[2] = {-3.0f, 8.0f};
    vec_set(neg, 5.0, 0);
    vec_scale(neg, 2.0, -1);
    EXPECT_EQ(neg[0], -3.0f);
    EXPECT_EQ(vec_len(neg, 0), 0.0f);
    EXPECT_EQ(vec_apart(neg, b, 0), 0.0f);
    EXPECT_EQ(vec_len(neg, 1), 3.0f);
    EXPECT_EQ(vec_apart(neg, b, 1), 7.0f);
}

TEST(Vectors, ScaleFactorsStayDouble)
{
    // A factor of 1/3 rounded to float first gives a different last bit here.
    const float x = 6.92f;
    const double s = 1.0 / 3.0;
    const float want_scaled = (float)((double)x * s);
    const float want_moved = (float)(1.0 + s * (double)x);
    ASSERT_NE(want_scaled, x * (float)s);
    ASSERT_NE(want_moved, 1.0f + (float)s * x);
    float v = x;
    vec_scale(&v, s, 1);
    EXPECT_EQ(v, want_scaled);
    float p = 1.0f;
    vec_scale_and_sum(&p, &x, &p, s, 1);
    EXPECT_EQ(p, want_moved);
}

TEST(Vectors, NewVecIsZerosAndRefusesEmpty)
{
    std::vector<float> v = new_vec(3);
    ASSERT_EQ(v.size(), 3u);
    for (float x : v) EXPECT_EQ(x, 0.0f);
    EXPECT_FATAL_EXIT(new_vec(0), testing::ExitedWithCode(1), "Out of memory \\(malloc failed\\)");
}

TEST(Vectors, PrintJoinsComponentsWithCommas)
{
    const float v[3] = {1.0f, 2.5f, -3.0f};
    FILE *f = std::tmpfile();
    vec_print(f, v, 3);
    vec_print(f, v, 0);  // writes nothing, not even a newline
    vec_print(f, v, 1);
    EXPECT_EQ(read_back(f), "1,2.5,-3\n1\n");
}

TEST(PairEnergy, EdgeValues)
{
    const pair_info_t p = linked(0.2f, 8.0f);
    const pair_info_t tight = linked(0.0f, 15.0f);
    struct Case { const char *what; pair_info_t I; double dist; float repel; float want; double tol; };
    const Case cases[] = {
        {"at the best distance", p, kosambi(0.2f), 0.0f, 0.0f, 1e-4},
        {"unlinked: the LOD score", p, 1000.5, 0.0f, 8.0f, 1e-4},
        {"far beyond the cap", p, 5e4, 0.0f, 8.0f, 1e-4},
        {"coinciding, linked", p, 0.0, 0.0f, 1e28f, 0.0},
        {"coinciding, linked, repelled", p, 0.0, 1.0f, 2e28f, 0.0},
        {"coinciding, theta 0", tight, 0.0, 0.0f, tight.loglikemax, 0.0},
        {"coinciding, theta 0, repelled", tight, 0.0, 1.0f, 1e28f, 0.0},
        {"no data", no_data, 7.0, 0.0f, 0.0f, 0.0},
        {"no data, coinciding", no_data, 0.0, 0.0f, 0.0f, 0.0},
        {"no data, repelled", no_data, 16.0, 2.0f, 0.5f, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(dist_get_E(c.I, c.dist, c.repel, 0.5f), c.want, c.tol) << c.what;

    // The repulsion adds repelfactor / d^REPELPOWER to a linked pair.
    EXPECT_NEAR(dist_get_E(p, 9.0, 3.0f, 0.5f) - dist_get_E(p, 9.0, 0.0f, 0.5f), 1.0, 1e-5);
    EXPECT_NEAR(dist_get_E(p, 4.0, 3.0f, 1.5f) - dist_get_E(p, 4.0, 0.0f, 0.5f), 0.375, 1e-5);

    // The energy of two positions is the energy at their distance.
    const float a[2] = {1.0f, 2.0f}, b[2] = {4.0f, 6.0f};
    EXPECT_EQ(vec_get_E(p, a, b, 2, 0.5f, 0.5f), dist_get_E(p, 5.0, 0.5f, 0.5f));
}

TEST(PairEnergy, OnlyOneMinusRIsRoundedToFloat)
{
    // Look for distances where forming 1 - r or 1 - thetamax at another
    // precision changes the float result, and check the energy there.
    const pair_info_t p = linked(0.137f, 23.0f);
    const double th = p.thetamax;
    int telling = 0;
    for (double d = 0.5; d < 200.0; d += 0.37) {
        float r = anti_kosambi(d);
        auto difflod = [&](double one_minus_r, double one_minus_th) {
            return (float)((double)p.loglikemax -
                           (double)p.nmeioses * (one_minus_th * std::log10(one_minus_r) + th * std::log10((double)r)));
        };
        float want = difflod((double)(1.0f - r), 1.0 - th);
        float all_double = difflod(1.0 - (double)r, 1.0 - th);
        float theta_float = difflod((double)(1.0f - r), (double)(1.0f - p.thetamax));
        if (want == all_double && want == theta_float) continue;
        telling++;
        EXPECT_EQ(dist_get_E(p, d, 0.0f, 0.5f), want) << "d = " << d;
    }
    EXPECT_GT(telling, 10);
}

TEST(PairForce, ForwardDifferenceAlongTheLine)
{
    const pair_info_t p = linked(0.1f, 10.0f);
    const float v1[3] = {1.0f, 2.0f, 0.5f}, v2[3] = {7.0f, -6.0f, 0.5f};
    float f[3];
    vec_get_force(p, v1, v2, f, 3, 0.0f, 0.5f);
    // Distance 10 is below the best 10.14 cM: the energy falls with distance,
    // so the pair pushes v1 away from v2.
    const double k = 10.0 * (double)(dist_get_E(p, 10.1, 0.0f, 0.5f) - dist_get_E(p, 10.0, 0.0f, 0.5f)) / 10.0;
    EXPECT_LT(k, 0.0);
    EXPECT_EQ(f[0], (float)(6.0 * k));
    EXPECT_EQ(f[1], (float)(-8.0 * k));
    EXPECT_EQ(f[2], 0.0f);

    // Coinciding loci exert no force, however large their energy.
    vec_get_force(p, v1, v1, f, 3, 1.0f, 0.5f);
    for (float x : f) EXPECT_EQ(x, 0.0f);
}

TEST(TotalForce, IsMinusTheGradientOfTheTotalEnergy)
{
    for (float repel : {0.0f, 4.0f}) {
        auto c = five_loci(1);
        work_t &w = c->w;
        w.repelfactor = repel;
        set_gradient(w);
        for (int i = 0; i < c->run.nfree; i++) {
            for (int k = 0; k < 3; k++) {
                // The pairwise forward differences the force is built from.
                double want = 0.0;
                for (int j = 0; j < c->run.nloci; j++) {
                    if (j == i) continue;
                    float d = vec_apart(w.oldpos[i], w.oldpos[j], 3);
                    const pair_info_t &I = c->run.Itable[i][j];
                    double dEdd = 10.0 * (dist_get_E(I, d + 0.1, repel, 0.5f) - dist_get_E(I, d, repel, 0.5f));
                    want += dEdd * (w.oldpos[j][k] - w.oldpos[i][k]) / d;
                }
                EXPECT_NEAR(w.force[i][k], want, 1e-5 * (1.0 + std::fabs(want))) << i << "," << k;

                // And the central-difference gradient of get_total_E.
                const float x = w.oldpos[i][k], h = 0.01f;
                w.oldpos[i][k] = x + h;
                double up = c->total_E();
                w.oldpos[i][k] = x - h;
                double down = c->total_E();
                w.oldpos[i][k] = x;
                double grad = (up - down) / (2.0 * h);
                EXPECT_NEAR(w.force[i][k], -grad, 0.03 * std::fabs(grad) + 2e-3) << i << "," << k;
            }
        }
    }
}

TEST(TotalForce, FixedLociAndFrozenDimensionsGetNone)
{
    auto c = five_loci(2);  // loci 3 and 4 fixed
    work_t &w = c->w;
    // A fixed pair with a huge energy; set_gradient must never visit it.
    c->place(4, {-15.0f, 6.0f, 9.0f});
    c->set_pair(3, 4, linked(0.3f, 5.0f));
    for (float &x : w.force.cells) x = 123.0f;

    w.dimF = 3;
    set_gradient(w);
    const vec_table_t all_free = w.force;
    for (int i = 3; i < 5; i++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(w.force[i][k], 0.0f) << i << "," << k;

    // With dimension 2 frozen nobody moves along it, but it still counts in
    // every distance: the other components are unchanged.
    w.dimF = 2;
    set_gradient(w);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(w.force[i][0], all_free[i][0]) << i;
        EXPECT_EQ(w.force[i][1], all_free[i][1]) << i;
        EXPECT_EQ(w.force[i][2], 0.0f) << i;
    }
    EXPECT_NE(all_free[0][2], 0.0f);

    // Components from dimE on are left alone.
    auto d = five_loci(0);
    d->w.dimE = d->w.dimF = 2;
    for (int i = 0; i < 5; i++) d->w.force[i][2] = 55.0f;
    set_gradient(d->w);
    for (int i = 0; i < 5; i++) EXPECT_EQ(d->w.force[i][2], 55.0f) << i;
}

TEST(TotalEnergy, CountsEvaluationsAndFixedPairsOnlyWhenAsked)
{
    auto c = five_loci(2);
    work_t &w = c->w;
    c->place(4, {-15.0f, 6.0f, 9.0f});  // the fixed pair coincides: 1e28
    c->set_pair(3, 4, linked(0.3f, 5.0f));

    double free_pairs = get_total_E(w, w.oldpos, 5, 3, 3);
    double all_pairs = get_total_E(w, w.oldpos, 5, 5, 3);
    EXPECT_LT(free_pairs, 1e3);
    EXPECT_EQ(all_pairs, (double)1e28f);
    EXPECT_EQ(get_total_E(w, w.oldpos, 5, 0, 3), 0.0);
    EXPECT_EQ(get_total_E(w, w.oldpos, 1, 1, 3), 0.0);
    set_gradient(w);
    EXPECT_EQ(w.nevals, 4);

    // The sum runs in float, pair by pair, i outer and j inner.
    float want = 0.0f;
    for (int i = 0; i < 3; i++)
        for (int j = i + 1; j < 5; j++) want += vec_get_E(c->run.Itable[i][j], w.oldpos[i], w.oldpos[j], 3, 0.0f, 0.5f);
    EXPECT_EQ(free_pairs, (double)want);
}

TEST(RepelFactor, RepulsionIsRepelConstTimesHoldingLod)
{
    struct Case { float repelconst, repelpower; };
    for (Case k : {Case{0.5f, 0.5f}, Case{2.0f, 1.0f}}) {
        auto c = five_loci(1);
        c->run.REPELCONST = k.repelconst;
        c->run.REPELPOWER = k.repelpower;
        work_t &w = c->w;
        w.dimE = w.dimF = 2;  // the third coordinate no longer counts
        w.out = std::tmpfile();
        set_repel_factor(w);
        const std::string printed = read_back(w.out);
        w.out = stdout;

        // Each linked pair's holding LOD is its LOD score minus its difflod.
        double holding = 0.0, repelling = 0.0;
        for (int i = 0; i < c->run.nfree; i++) {
            for (int j = i + 1; j < c->run.nloci; j++) {
                const pair_info_t &I = c->run.Itable[i][j];
                double d = vec_apart(w.oldpos[i], w.oldpos[j], 2);
                double lod = I.loglikemax - I.nmeioses * std::log10(0.5);
                if (I.nmeioses != 0.0f) holding += lod - dist_get_E(I, d, 0.0f, k.repelpower);
                repelling += dist_get_E(I, d, w.repelfactor, k.repelpower) - dist_get_E(I, d, 0.0f, k.repelpower);
            }
        }
        EXPECT_GT(w.repelfactor, 0.0f);
        EXPECT_NEAR(repelling, k.repelconst * holding, 1e-4 * holding);
        char line[64];
        std::snprintf(line, sizeof line, "repelfactor = %g\n", (double)w.repelfactor);
        EXPECT_EQ(printed, line);
    }
}

TEST(RepelFactor, EdgeConfigurations)
{
    // Pairs without data hold nothing: no repulsion.
    auto none = std::make_unique<Config>(3, 3, 2);
    none->place(1, {5.0f, 0.0f});
    none->place(2, {0.0f, 9.0f});
    none->w.repelfactor = 7.0f;
    none->w.out = std::tmpfile();
    set_repel_factor(none->w);
    EXPECT_EQ(read_back(none->w.out), "repelfactor = 0\n");
    EXPECT_EQ(none->w.repelfactor, 0.0f);

    // A loosely linked pair placed far too close holds with a negative LOD:
    // no clamp, the factor turns negative.
    auto far = std::make_unique<Config>(2, 2, 2);
    far->place(1, {1.0f, 0.0f});
    far->set_pair(0, 1, linked(0.3f, 4.0f));
    far->w.out = std::tmpfile();
    set_repel_factor(far->w);
    std::fclose(far->w.out);
    EXPECT_LT(far->w.repelfactor, 0.0f);

    // Coinciding loci, with and without a linked pair between them, still
    // give a finite factor.
    for (pair_info_t between : {linked(0.1f, 5.0f), no_data}) {
        auto c = std::make_unique<Config>(3, 3, 2);
        c->place(1, {20.0f, 0.0f});
        c->set_pair(0, 1, linked(0.15f, 6.0f));
        c->set_pair(1, 2, linked(0.15f, 6.0f));
        c->set_pair(0, 2, between);  // loci 0 and 2 both sit at the origin
        c->w.out = std::tmpfile();
        set_repel_factor(c->w);
        EXPECT_EQ(read_back(c->w.out), "repelfactor = 0\n");  // the factor used, not the undefined one
        EXPECT_TRUE(std::isfinite(c->w.repelfactor));
        EXPECT_EQ(c->w.repelfactor, 0.0f);
    }
}

TEST(Totals, MatchThePairByPairDefinitionBitForBit)
{
    // Enough loci for several blocks of pairs per row, some fixed, some pairs
    // without data, one pair of coinciding loci; with and without repulsion.
    const int n = 45, nfree = 41, dim = 3;
    Config c(n, nfree, dim);
    uint32_t rng;
    rng_seed(rng, 7);
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * (float)rng_draw(rng) / 32768.0f; };
    for (float &x : c.w.oldpos.cells) x = uniform(-80.0f, 80.0f);
    for (int k = 0; k < dim; k++) c.w.oldpos[9][k] = c.w.oldpos[30][k];
    // Loci 12 and 20 differ by less than squares to anything in float: their
    // distance is 0 but their difference is not.
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            if ((i + j) % 7 != 0) c.set_pair(i, j, linked((i * j) % 5 == 0 ? 0.0f : uniform(0.01f, 0.49f), uniform(0.5f, 30.0f)));
    c.w.dimF = 2;

    for (float repel : {0.0f, 2.5f}) {
        work_t &w = c.w;
        w.repelfactor = repel;
        float want_E = 0.0f;
        for (int i = 0; i < n; i++)
            for (int j = i + 1; j < n; j++)
                want_E += vec_get_E(c.run.Itable[i][j], w.oldpos[i], w.oldpos[j], dim, repel, 0.5f);
        EXPECT_EQ(get_total_E(w, w.oldpos, n, n, dim), (double)want_E) << repel;

        vec_table_t want_force = w.force;
        std::vector<float> t = new_vec(dim);
        for (int i = 0; i < n; i++) vec_set(want_force[i], 0.0, dim);
        for (int i = 0; i < nfree; i++) {
            for (int j = i + 1; j < n; j++) {
                vec_get_force(c.run.Itable[i][j], w.oldpos[i], w.oldpos[j], t.data(), dim, repel, 0.5f);
                vec_sum(want_force[i], t.data(), want_force[i], w.dimF);
                if (c.run.locus[j].is_fixed) continue;
                vec_scale(t.data(), -1.0, w.dimF);
                vec_sum(want_force[j], t.data(), want_force[j], w.dimF);
            }
        }
        set_gradient(w);
        for (size_t k = 0; k < want_force.cells.size(); k++)
            ASSERT_EQ(std::memcmp(&w.force.cells[k], &want_force.cells[k], sizeof(float)), 0) << repel << " at " << k;
    }
}

TEST(Totals, PairsFarBeyond1000cMAreUnlinkedAndPullNothing)
{
    // At 20000 cM the map function's exponential overflows; beyond 1000 cM
    // the totals take the pair as unlinked (r = 0.5), as a single pair's energy does.
    for (float d : {1500.0f, 20000.0f, 1e30f}) {
        auto c = std::make_unique<Config>(2, 1, 2);
        c->place(0, {d, 0.0f});
        c->set_pair(0, 1, linked(0.1f, 5.0f));
        const double E = c->total_E();
        EXPECT_TRUE(std::isfinite(E)) << d;
        EXPECT_EQ(E, (double)dist_get_E(c->run.Itable[0][1], (double)d, 0.0f, 0.5f)) << d;
        EXPECT_EQ(E, (double)dist_get_E(c->run.Itable[0][1], 1e4, 0.0f, 0.5f)) << d;
        set_gradient(c->w);
        EXPECT_EQ(c->w.force[0][0], 0.0f) << d;
        EXPECT_EQ(c->w.force[0][1], 0.0f) << d;
    }
}

TEST(Totals, LociTooCloseToSquareKeepTheirDifferenceAsForce)
{
    // 1e-25 squares to 0 in float: the distance is 0, so the pair exerts no
    // force of its own, and its unscaled difference is what goes in.
    Config c(2, 2, 2);
    c.set_pair(0, 1, linked(0.1f, 5.0f));
    c.place(0, {0.0f, 3.0f});
    c.place(1, {1e-25f, 3.0f});
    set_gradient(c.w);
    EXPECT_EQ(c.w.force[0][0], 1e-25f);
    EXPECT_EQ(c.w.force[1][0], -1e-25f);
    EXPECT_EQ(c.w.force[0][1], 0.0f);
}
