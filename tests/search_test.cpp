// Pieces of the condensation search: the attempt start and its seeds, the
// squash and the two rotations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ideal_cross.h"
#include "search/search.h"

namespace {

// A run of n loci, the last `fixed` of them fixed, and an attempt state over
// it with `dim` dimensions.
struct fixture_t {
    std::unique_ptr<run_t> run = std::make_unique<run_t>();
    work_t w;
    fixture_t(int n, int dim, int fixed = 0)
    {
        run->nloci = (short)n;
        run->nfree = (short)(n - fixed);
        run->startdim = (short)dim;
        run->any_fixed = fixed > 0;
        for (int i = 0; i < n; i++) {
            run->locus[i].num = (short)i;
            run->locus[i].startpos = NO_STARTPOS;
            run->locus[i].is_fixed = i >= n - fixed;
        }
        w.run = run.get();
        alloc_vec_table(w.oldpos, n, dim);
    }
    void set(int i, std::vector<float> v)
    {
        for (size_t k = 0; k < v.size(); k++) w.oldpos[i][k] = v[k];
    }
    float at(int i, int k) const { return w.oldpos[i][k]; }
};

// Runs attempts with the debug listing on and returns the console text.
struct attempt_run_t {
    std::unique_ptr<run_t> run = std::make_unique<run_t>();
    work_t w;
    // n loci 10 cM apart in table order, a pair table of a clear map.
    attempt_run_t(int n, int dim, int fixed, short seed)
    {
        run->nloci = (short)n;
        run->nfree = (short)(n - fixed);
        run->startdim = (short)dim;
        run->any_fixed = fixed > 0;
        run->debug = 1;
        for (int i = 0; i < n; i++) {
            locus_t &l = run->locus[i];
            l.num = (short)i;
            l.startpos = NO_STARTPOS;
            l.is_fixed = i >= n - fixed;
            l.pos = l.is_fixed ? 10.0f * (float)i : 0.0f;
        }
        std::vector<double> map;  // loci 10 cM apart in table order
        for (int i = 0; i < n; i++) map.push_back(10.0 * i);
        fill_ideal_cross(run->Itable, map, 50.0);
        alloc_work(w, *run);
        w.seed = seed;
        rng_seed(w.rng, seed);
    }
    std::string attempt()
    {
        char *buf = nullptr;
        size_t len = 0;
        w.out = open_memstream(&buf, &len);
        w.attempt_no++;
        do_attempt(w);
        std::fclose(w.out);
        std::string s(buf, len);
        std::free(buf);
        return s;
    }
};

// The starting positions: the second section of the first debug listing,
// one line of comma-separated coordinates per locus.
std::vector<std::vector<float>> start_of(const std::string &out, int n)
{
    std::istringstream in(out.substr(out.find('\n') + 1));  // after "Next seed"
    std::string line;
    for (int i = 0; i <= n; i++) std::getline(in, line);  // forces and a blank line
    std::vector<std::vector<float>> pos;
    for (int i = 0; i < n; i++) {
        std::getline(in, line);
        std::vector<float> v;
        std::istringstream l(line);
        std::string c;
        while (std::getline(l, c, ',')) v.push_back(std::stof(c));
        pos.push_back(v);
    }
    return pos;
}

// The coordinates a generator seeded with `seed` gives in `dim` dimensions.
std::vector<float> draws(short seed, int count, int dim)
{
    uint32_t st;
    rng_seed(st, seed);
    std::vector<float> v;
    for (int k = 0; k < count; k++) v.push_back((float)((rng_draw(st) % 50) / std::sqrt((double)dim)));
    return v;
}

double sum_xy(const fixture_t &f, int dx, int dy)
{
    double s = 0;
    for (int i = 0; i < f.run->nloci; i++) s += (double)f.at(i, dx) * f.at(i, dy);
    return s;
}

double spread(const fixture_t &f, int d)
{
    double s = 0;
    for (int i = 0; i < f.run->nloci; i++) s += (double)f.at(i, d) * f.at(i, d);
    return s;
}

// A free locus and a fixed one at the origin, in two dimensions and without
// repulsion, joined by `pair`; condense() starts from the free locus at (x, y).
struct two_loci_t {
    std::unique_ptr<run_t> run = std::make_unique<run_t>();
    work_t w;
    two_loci_t(pair_info_t pair, float x, float y)
    {
        run->nloci = 2;
        run->nfree = 1;
        run->startdim = 2;
        run->any_fixed = 1;
        run->REPELCONST = 0.0f;
        for (int i = 0; i < 2; i++) {
            run->locus[i].num = (short)i;
            run->locus[i].startpos = NO_STARTPOS;
        }
        run->locus[1].is_fixed = 1;
        run->Itable.n = 2;
        run->Itable.cells.assign(4, pair_info_t{0, 0, 0});
        run->Itable[0][1] = run->Itable[1][0] = pair;
        alloc_work(w, *run);
        w.oldpos[0][0] = x;
        w.oldpos[0][1] = y;
    }
    // The console lines of condense().
    std::vector<std::string> condensed()
    {
        char *buf = nullptr;
        size_t len = 0;
        w.out = open_memstream(&buf, &len);
        condense(w);
        std::fclose(w.out);
        std::istringstream in(std::string(buf, len));
        std::free(buf);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

// The pair of `meioses` meioses of an ideal cross at recombination fraction t.
pair_info_t cross_pair(double t, double meioses)
{
    double per = t * std::log10(t) + (1 - t) * std::log10(1 - t);
    return pair_info_t{(float)(meioses * per), (float)t, (float)meioses};
}

std::vector<std::string> with_prefix(const std::vector<std::string> &lines, const std::string &prefix)
{
    std::vector<std::string> v;
    for (const auto &l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0) v.push_back(l.substr(prefix.size()));
    return v;
}

}  // namespace

TEST(Condense, SquashingStopsAtAThicknessOfExactlyMaxthick)
{
    // Without data nothing pulls: only the halvings change the second coordinate, 4 -> 2 -> 1.
    two_loci_t t(pair_info_t{0, 0, 0}, 3.0f, 4.0f);
    EXPECT_EQ(with_prefix(t.condensed(), "Thickness after squashing: "), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(t.w.oldpos[0][1], 1.0f);
}

TEST(Condense, ARiseIsMeasuredFromTheLowestEnergySinceTheLastCooling)
{
    // Beyond 1000 cM the pair exerts no force, so the first cooling leaves
    // the locus at 1600 cM; the halvings bring it past its best distance
    // (about 10 cM) and the energy falls to 0.108 at 12.5 cM. The next
    // halving raises it to 0.454: more than 5 TOLE LASTFACT above that
    // lowest energy (though far below the energy of the start) - a re-cooling follows.
    two_loci_t t(cross_pair(0.1, 100.0), 0.0f, 1600.0f);
    const std::vector<std::string> lines = t.condensed();
    std::vector<std::string> after;  // the line after each squash's energy
    for (size_t k = 0; k + 1 < lines.size(); k++)
        if (lines[k].rfind("Energy after squashing: ", 0) == 0) after.push_back(lines[k + 1]);
    const std::vector<std::string> thickness = with_prefix(lines, "Thickness after squashing: ");
    ASSERT_GE(thickness.size(), 9u);
    EXPECT_EQ(thickness[7], "6.25");
    for (size_t k = 0; k < 7; k++) EXPECT_EQ(after[k].rfind("Thickness after squashing: ", 0), 0u) << k;
    EXPECT_EQ(after[7].rfind("Energy after cooling: ", 0), 0u) << after[7];
}

TEST(Cool, AnEquilibriumEndsTheConjugateGradientsWhateverTheTolerance)
{
    // No pair holds anything: the force is zero everywhere, and even a
    // tolerance that no energy drop can meet ends the cooling at once.
    // Run apart, as a search that lost its way would not end: the child
    // exits 0 only when the cooling ended with nothing moved.
    auto cool_at_equilibrium = [] {
        alarm(60);
        two_loci_t t(pair_info_t{0, 0, 0}, 3.0f, 4.0f);
        t.w.dimE = t.w.dimF = 2;
        const float E = pr_cool(t.w, -1.0);
        std::exit(E == 0.0f && t.w.oldpos[0][0] == 3.0f && t.w.oldpos[0][1] == 4.0f ? 0 : 2);
    };
    EXPECT_EXIT(cool_at_equilibrium(), testing::ExitedWithCode(0), "");
}

TEST(Squash, HalvesEveryLocusAndReportsTheSignedMaximum)
{
    struct Case {
        const char *what;
        std::vector<float> coords, halved;
        float maxl;
    };
    const std::vector<Case> cases = {
        {"largest value", {12, 3, -20}, {6, 1.5f, -10}, 6},
        {"all negative gives 0", {-4, -8, -0.5f}, {-2, -4, -0.25f}, 0},
        {"all zero", {0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const auto &c : cases) {
        fixture_t f(3, 3, 1);  // the fixed locus is squashed as well
        for (int i = 0; i < 3; i++) f.set(i, {7.0f, c.coords[(size_t)i], 9.0f});
        EXPECT_EQ(squash(f.w, 0.5, 1), c.maxl) << c.what;
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(f.at(i, 1), c.halved[(size_t)i]) << c.what;
            EXPECT_EQ(f.at(i, 0), 7.0f);
            EXPECT_EQ(f.at(i, 2), 9.0f);
        }
    }
}

TEST(Squash, TwelveNeedsFourHalvingsToReachOne)
{
    fixture_t f(2, 2);
    f.set(0, {0, 12});
    f.set(1, {0, -30});
    std::vector<float> seen;
    float maxl;
    do {
        maxl = squash(f.w, 0.5, 1);
        seen.push_back(maxl);
    } while (maxl > f.run->MAXTHICK);
    EXPECT_EQ(seen, (std::vector<float>{6, 3, 1.5f, 0.75f}));
}

TEST(Rotate, CloudAlongDxIsOnlyCentred)
{
    fixture_t f(3, 3);
    f.set(0, {1, 4, 8});
    f.set(1, {5, 4, 8});
    f.set(2, {9, 4, 8});
    rotate(f.w, 0, 1);
    const float x[3] = {-4, 0, 4};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(f.at(i, 0), x[i]);
        EXPECT_EQ(f.at(i, 1), 0.0f);
        EXPECT_EQ(f.at(i, 2), 8.0f) << "other dimensions stay";
    }
}

TEST(Rotate, CloudAlongDyIsTurnedAQuarter)
{
    fixture_t f(3, 2);
    f.set(0, {2, 1});
    f.set(1, {2, 3});
    f.set(2, {2, 8});
    rotate(f.w, 0, 1);
    const float centred_y[3] = {-3, -1, 4};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(f.at(i, 0), centred_y[i], 1e-6);
        EXPECT_NEAR(f.at(i, 1), 0.0f, 1e-6);
    }
}

TEST(Rotate, EqualSpreadsWithCorrelationTurnAnEighth)
{
    fixture_t f(2, 2);
    f.set(0, {1, 1});
    f.set(1, {-1, -1});
    rotate(f.w, 0, 1);
    EXPECT_NEAR(std::fabs(f.at(0, 0)), std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(f.at(0, 0), -f.at(1, 0), 1e-6);
    EXPECT_NEAR(f.at(0, 1), 0.0, 1e-6);
    EXPECT_NEAR(f.at(1, 1), 0.0, 1e-6);
}

TEST(Rotate, NoPreferredDirectionLeavesTheCentredCloudAlone)
{
    // A symmetric cross and a single point: the angle is 0/0.
    fixture_t cross(4, 2);
    cross.set(0, {3, 2});
    cross.set(1, {1, 2});
    cross.set(2, {2, 3});
    cross.set(3, {2, 1});
    rotate(cross.w, 0, 1);
    const float want[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(cross.at(i, 0), want[i][0]);
        EXPECT_EQ(cross.at(i, 1), want[i][1]);
    }

    fixture_t point(3, 2);
    for (int i = 0; i < 3; i++) point.set(i, {5, 5});
    rotate(point.w, 0, 1);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(point.at(i, 0), 0.0f);
        EXPECT_EQ(point.at(i, 1), 0.0f);
    }
}

TEST(Rotate, BringsTheLargestSpreadOntoDxAndKeepsDistances)
{
    // A cloud whose main axis runs at an angle in the plane of 0 and 2.
    fixture_t f(6, 3);
    const float pts[6][3] = {{0, 7, 1}, {2, 1, 3.5f}, {4, -3, 5}, {5.5f, 2, 9}, {8, 0, 10}, {9, 4, 13}};
    for (int i = 0; i < 6; i++) f.set(i, {pts[i][0], pts[i][1], pts[i][2]});
    rotate(f.w, 0, 2);
    EXPECT_NEAR(sum_xy(f, 0, 2), 0.0, 1e-3);
    EXPECT_GT(spread(f, 0), spread(f, 2));
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(f.at(i, 1), pts[i][1]) << "dimension 1 is not in the plane";
        for (int j = i + 1; j < 6; j++) {
            double d0 = std::hypot(pts[i][0] - pts[j][0], pts[i][2] - pts[j][2]);
            double d1 = std::hypot(f.at(i, 0) - f.at(j, 0), f.at(i, 2) - f.at(j, 2));
            EXPECT_NEAR(d1, d0, 1e-4);
        }
    }
}

TEST(RotateRoundFixed, MovesTheFreeMeanOntoDxWithoutMovingFixedLoci)
{
    struct Case {
        const char *what;
        float free[3][2];  // (dx, dy) of the three free loci
        float mean_x;      // expected free mean on dx afterwards
    };
    const std::vector<Case> cases = {
        {"positive xbar", {{3, 4}, {3, 0}, {3, 8}}, 5},   // mean (3, 4)
        {"negative xbar keeps its sign", {{-3, 4}, {-3, 4}, {-3, 4}}, -5},
        {"xbar 0: a quarter turn", {{0, 2}, {1, 2}, {-1, 2}}, 2},
        {"ybar 0: nothing moves", {{1, 2}, {2, -2}, {6, 0}}, 3},
    };
    for (const auto &c : cases) {
        fixture_t f(5, 3, 2);
        for (int i = 0; i < 3; i++) f.set(i, {7.0f, c.free[i][0], c.free[i][1]});
        f.set(3, {10, 0, 0});
        f.set(4, {20, 0, 0});
        rotate_round_fixed(f.w, 1, 2);
        double mx = 0, my = 0;
        for (int i = 0; i < 3; i++) {
            mx += f.at(i, 1) / 3.0;
            my += f.at(i, 2) / 3.0;
            EXPECT_EQ(f.at(i, 0), 7.0f) << c.what;
        }
        EXPECT_NEAR(mx, c.mean_x, 1e-5) << c.what;
        EXPECT_NEAR(my, 0.0, 1e-5) << c.what;
        EXPECT_EQ(f.at(3, 0), 10.0f);
        EXPECT_EQ(f.at(4, 0), 20.0f);
        for (int i = 3; i < 5; i++)
            for (int k = 1; k < 3; k++) EXPECT_EQ(f.at(i, k), 0.0f) << c.what;
    }
}

TEST(RotateRoundFixed, ZeroMeanLeavesEveryCoordinate)
{
    fixture_t f(3, 2, 1);
    f.set(0, {4, -1});
    f.set(1, {-4, 1});
    f.set(2, {9, 0});
    rotate_round_fixed(f.w, 0, 1);
    EXPECT_EQ(f.at(0, 0), 4.0f);
    EXPECT_EQ(f.at(0, 1), -1.0f);
    EXPECT_EQ(f.at(1, 0), -4.0f);
    EXPECT_EQ(f.at(1, 1), 1.0f);
}

TEST(AttemptStart, RandomCoordinatesComeFromTheSeedInLocusOrder)
{
    attempt_run_t r(3, 4, 0, 7);
    std::string out = r.attempt();
    EXPECT_EQ(out.rfind("Next seed: 8\n", 0), 0u) << "printed before the condensation starts";
    const auto start = start_of(out, 3);
    const auto want = draws(7, 12, 4);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(start[i][j], want[(size_t)(4 * i + j)]) << "locus " << i << " dimension " << j;
            float twice = 2 * start[i][j];
            EXPECT_TRUE(twice >= 0 && twice <= 49 && twice == std::floor(twice)) << start[i][j];
        }

    // The next attempt starts from the next seed, whatever the first drew.
    out = r.attempt();
    EXPECT_EQ(out.rfind("Next seed: 9\n", 0), 0u);
    EXPECT_EQ(r.w.seed, 9);
    const auto second = start_of(out, 3);
    const auto want2 = draws(8, 12, 4);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(second[i][j], want2[(size_t)(4 * i + j)]);
}

TEST(AttemptStart, StartingPositionsAndFixedLociSitOnTheMapAxis)
{
    for (int dim : {1, 4}) {  // coordinates in halves print exactly
        SCOPED_TRACE(dim);
        attempt_run_t r(5, dim, 2, 100);
        r.run->locus[0].startpos = 12.5f;  // draws nothing
        r.run->DISPLACEMENT = 4.0f;
        const auto start = start_of(r.attempt(), 5);

        std::vector<float> given(dim, 0.0f);
        given[0] = 12.5f;
        if (dim >= 2) given[1] = 4.0f;
        EXPECT_EQ(start[0], given);

        const auto want = draws(100, 2 * dim, dim);
        EXPECT_EQ(start[1], std::vector<float>(want.begin(), want.begin() + dim));
        EXPECT_EQ(start[2], std::vector<float>(want.begin() + dim, want.end()));

        for (int i = 3; i < 5; i++) {
            std::vector<float> fixed(dim, 0.0f);
            fixed[0] = 10.0f * (float)i;
            EXPECT_EQ(start[i], fixed) << "fixed locus " << i;
            // Fixed loci never move, and their trial positions stay equal.
            for (int k = 0; k < dim; k++) {
                EXPECT_EQ(r.w.oldpos[i][k], fixed[(size_t)k]);
                EXPECT_EQ(r.w.newpos[i][k], fixed[(size_t)k]);
            }
        }
    }
}

TEST(Condense, EveryLocusFixedReportsOnlyTheEnergy)
{
    attempt_run_t r(3, 1, 3, 5);
    r.run->debug = 0;
    std::string out = r.attempt();
    EXPECT_EQ(out.substr(0, out.find("Original energy: ")), "Next seed: 6\n");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_EQ(r.w.nevals, 1);
}
