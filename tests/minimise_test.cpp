// Line minimisers: the points each routine evaluates, in order, and what it
// returns. Every evaluation is a full energy evaluation in the program, and a
// different sequence of points gives a different map, so the sequences are
// checked exactly.
#include <gtest/gtest.h>

#include "test_util.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pelingar.h"
#include "minimise/minimise.h"

namespace {

// A line function that records every abscissa it is called with.
struct logged_line {
    std::function<double(double)> g;
    std::vector<double> xs;

    explicit logged_line(std::function<double(double)> fn) : g(std::move(fn)) {}

    static double call(void *ctx, double x)
    {
        auto *self = static_cast<logged_line *>(ctx);
        self->xs.push_back(x);
        return self->g(x);
    }
    line_func_t line() { return {call, this}; }
};

double sq_minus3(double x) { return (x - 3) * (x - 3); }
double sq_plus2(double x) { return (x + 2) * (x + 2); }
double falling(double x) { return -x; }
double constant5(double) { return 5.0; }
// Falls linearly to its minimum at 10, then rises.
double vee10(double x) { return x <= 10 ? -x : x - 20; }

// The single-precision abscissae the float routines hand to the line function.
std::vector<double> widened(std::initializer_list<float> fs) { return std::vector<double>(fs.begin(), fs.end()); }

}  // namespace

// ---------------------------------------------------------------- bracket

TEST(Bracket, DoublesTheDistanceFromTheStartUntilTheFunctionRises)
{
    struct Case {
        const char *what;
        double (*g)(double);
        float a, b;
        double fa;
        std::vector<double> points;
        float b_out;
    };
    std::vector<double> powers;
    for (int k = 0; k < 15; k++) powers.push_back(std::ldexp(1.0, k));
    const Case cases[] = {
        // Equal values at 2 and 4 do not stop the walk.
        {"flat stretch", sq_minus3, 0.0f, 1.0f, 9.0, {1, 2, 4, 8}, 8.0f},
        {"first trial rises", sq_minus3, 0.0f, 1.0f, 1.0, {1}, 1.0f},
        // 15 trials, then the 16th point is returned unevaluated.
        {"never rises", falling, 0.0f, 1.0f, 0.0, powers, 32768.0f},
        // The step is measured from *a, in the direction of the first trial.
        {"leftwards from 1", sq_plus2, 1.0f, 0.5f, 9.0, {0.5, 0, -1, -3, -7}, -7.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        logged_line f{c.g};
        float a = c.a, b = c.b;
        bracket(&a, &b, c.fa, f.line());
        EXPECT_EQ(f.xs, c.points);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b_out);
    }
}

// A walk that keeps falling or stays level until its steps leave the range
// of its working type has no interval to offer: each walk says so instead of
// handing on an infinite end (on which the Brent searches never end, or end
// on values that are not numbers).
TEST(Walks, LeavingTheNumberRangeIsReportedAsUnbounded)
{
    struct Case {
        const char *what;
        std::function<void(line_func_t)> walk;
        double (*g)(double);
    };
    const Case cases[] = {
        {"bracket, level", [](line_func_t f) { float a = 0, b = 1e35f; bracket(&a, &b, 5.0, f); }, constant5},
        {"bracket, falling", [](line_func_t f) { float a = 0, b = 1e36f; bracket(&a, &b, 0.0, f); }, falling},
        {"mnbrak, falling",
         [](line_func_t f) {
             float ax = 0, bx = 1, cx, fa, fb, fc;
             mnbrak(&ax, &bx, &cx, &fa, &fb, &fc, f, nullptr);
         },
         falling},
        {"genmin, falling",
         [](line_func_t f) {
             float xmin;
             genmin(0.0, 1e306, f, 1.0, &xmin, nullptr);
         },
         falling},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        logged_line f{c.g};
        EXPECT_THROW(c.walk(f.line()), line_unbounded);
        // Only finite points were evaluated.
        for (double x : f.xs) EXPECT_TRUE(std::isfinite(x)) << x;
    }
}

// ---------------------------------------------------------------- fminbr

TEST(Fminbr, FollowsItsOwnStepRulesAndReturnsTheAbscissa)
{
    const double r = (3.0 - std::sqrt(5.0)) / 2.0;
    const double first_on_0_7 = 0.0 + r * 7.0;
    struct Case {
        const char *what;
        std::function<double(double)> g;
        double b, tol;
        std::vector<double> points;
        double x;
    };
    const Case cases[] = {
        // Two golden-section points, one to the left, then parabolic steps;
        // never at the ends, never at the returned point a second time.
        {"(x-3)^2 on [0, 8]", sq_minus3, 8.0, 0.8,
         {3.0557280900008408, 4.9442719099991583, 1.8885438199983176, 2.7890613778002775,
          3.7770876399966347, 3.3312629199899049},
         3.055728090000841},
        // The minimum sits on the first point, so the parabola's step is 0;
        // the minimum step then goes to the left (2.64...).
        {"minimum at the first point", [=](double x) { return (x - first_on_0_7) * (x - first_on_0_7); },
         7.0, 0.1,
         {2.6737620787507357, 4.3262379212492634, 1.6524758424985277, 2.6404287055752427,
          3.3049516849970555, 2.9148550549911669, 2.7658514012257096, 2.7089370699352262},
         first_on_0_7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        logged_line f{c.g};
        double x = fminbr(0.0, c.b, f.line(), c.tol);
        EXPECT_EQ(f.xs, c.points);
        EXPECT_EQ(x, c.x);
        // The first point is the golden section of the interval.
        EXPECT_EQ(f.xs[0], 0.0 + r * c.b);
    }
}

TEST(Fminbr, SqrtEpsIsTheSquareRootOfDoubleEpsilon)
{
    EXPECT_EQ(get_sqrt_eps(), std::ldexp(1.0, -26));
}

TEST(Fminbr, RefusesANonPositiveToleranceOrAnEmptyInterval)
{
    logged_line f{sq_minus3};
    EXPECT_FATAL_EXIT(fminbr(0.0, 8.0, f.line(), 0.0), testing::ExitedWithCode(1),
                "Tolerance of the line search must be positive");
    EXPECT_FATAL_EXIT(fminbr(0.0, 8.0, f.line(), -0.1), testing::ExitedWithCode(1),
                "Tolerance of the line search must be positive");
    EXPECT_FATAL_EXIT(fminbr(1.0, 1.0, f.line(), 0.1), testing::ExitedWithCode(1),
                "Line search interval is empty or reversed");
    EXPECT_FATAL_EXIT(fminbr(8.0, 0.0, f.line(), 0.1), testing::ExitedWithCode(1),
                "Line search interval is empty or reversed");
}

// ---------------------------------------------------------------- mnbrak

TEST(Mnbrak, WalksDownhillToABracket)
{
    struct Case {
        const char *what;
        std::function<double(double)> g;
        float start_a, start_b;
        std::vector<double> points;
        float ax, bx, cx, fa, fb, fc;
    };
    const Case cases[] = {
        // The parabolic point 3 lies between cx and ulim; a golden step follows.
        {"(x-3)^2", sq_minus3, 0.0f, 1.0f, widened({0.0f, 1.0f, 2.61803389f, 3.0f, 3.61803412f}),
         2.61803389f, 3.0f, 3.61803412f, 0.145898119f, 0.0f, 0.381966174f},
        // f(1) > f(0): the points swap and the walk runs to negative steps.
        {"(x+2)^2", sq_plus2, 0.0f, 1.0f, widened({0.0f, 1.0f, -1.61803401f, -2.0f, -2.61803389f}),
         -1.61803401f, -2.0f, -2.61803389f, 0.145898014f, 0.0f, 0.381965876f},
        // Along a straight stretch q equals r; the parabola's denominator then
        // counts as negative, which sends u far behind the walk and so makes a
        // golden step (a positive denominator would jump to ulim = 162.8).
        {"linear stretch", vee10, 0.0f, 1.0f,
         widened({0.0f, 1.0f, 2.61803389f, 5.23606777f, 9.47213554f, 16.3262367f}),
         5.23606777f, 9.47213554f, 16.3262367f, -5.23606777f, -9.47213554f, -3.67376328f},
        // Golden steps and the extrapolation limit (the last point, ulim) are
        // formed in double from float differences and rounded once.
        {"ulim reached", [](double x) { return 5.6 * std::fabs(x + 19.04); }, 0.0f, 1.0f,
         widened({0.0f, 1.0f, -1.61803401f, -4.23606825f, -8.4721365f, -427.842896f}),
         -4.23606825f, -8.4721365f, -427.842896f, 82.9020157f, 59.1800346f, 2289.29614f},
        // The parabolic point is formed in double from float terms.
        {"parabolic points", [](double x) { return 5.54 * std::pow(x + 3.91, 4) + x; }, 7.0f, 7.5f,
         widened({7.0f, 7.5f, 6.19098282f, 3.28335881f, -1.42127573f, -0.0867421553f, -9.033535f}),
         3.28335881f, -1.42127573f, -9.033535f, 14836.5449f, 211.107086f, 3808.55029f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        logged_line f{c.g};
        float ax = c.start_a, bx = c.start_b, cx = -1.0f, fa = -1.0f, fb = -1.0f, fc = -1.0f;
        mnbrak(&ax, &bx, &cx, &fa, &fb, &fc, f.line(), nullptr);
        EXPECT_EQ(f.xs, c.points);
        EXPECT_EQ(ax, c.ax);
        EXPECT_EQ(bx, c.bx);
        EXPECT_EQ(cx, c.cx);
        EXPECT_EQ(fa, c.fa);
        EXPECT_EQ(fb, c.fb);
        EXPECT_EQ(fc, c.fc);
    }
}

TEST(Mnbrak, EqualStartValuesKeepTheOrderAndAThirdPointAboveStops)
{
    // f(0) = f(1): no swap; cx = 1 + 1.618034, whose value already rises.
    logged_line f{[](double x) { return (x - 0.5) * (x - 0.5); }};
    float ax = 0.0f, bx = 1.0f, cx, fa, fb, fc;
    mnbrak(&ax, &bx, &cx, &fa, &fb, &fc, f.line(), nullptr);
    const float golden = (float)(1.0 + 1.618034 * 1.0);
    EXPECT_EQ(f.xs, widened({0.0f, 1.0f, golden}));
    EXPECT_EQ(ax, 0.0f);
    EXPECT_EQ(bx, 1.0f);
    EXPECT_EQ(cx, golden);
    EXPECT_EQ(fa, 0.25f);
    EXPECT_EQ(fb, 0.25f);
    EXPECT_EQ(fc, (float)(((double)golden - 0.5) * ((double)golden - 0.5)));
}

// ---------------------------------------------------------------- brent

TEST(Brent, FindsTheMinimumInsideTheBracket)
{
    struct Case {
        const char *what;
        std::function<double(double)> g;
        double ax, bx, cx, tol;
        std::vector<double> points;
        float xmin;
    };
    const Case cases[] = {
        // bx is evaluated again; the first step is a golden one of at least tol1.
        {"bracket of (x-3)^2", sq_minus3, 2.61803389f, 3.0f, 3.61803412f, 0.1,
         widened({3.0f, 3.29999995f}), 3.0f},
        // Ends given in descending order.
        {"bracket of (x+2)^2", sq_plus2, -1.61803401f, -2.0f, -2.61803389f, 0.1,
         widened({-2.0f, -2.23606801f}), -2.0f},
        // The bracket's inner point is the minimum: the parabola then lands
        // on x, and a step of tol1 with the sign of xm - x = 0 goes left.
        {"minimum at bx", [](double x) { return 4.64 * (x + 1) * (x + 1); }, 0.0, -1.0, -1.61803401f,
         1e-3, widened({-1.0f, -0.618034005f, -1.23606801f, -1.00100005f, -0.999000013f}), -1.0f},
        // Parabolic and golden steps whose tolerances and golden products
        // are formed in double and rounded to float.
        {"quartic", [](double x) { return 2.2 * std::pow(x - 0.53, 4) + x; }, 1.0, 0.0, -1.61803401f, 0.1,
         widened({0.0f, -0.618034005f, 0.381965995f, 0.140688121f, 0.0345909037f, 0.0490788892f,
                  0.044170998f, 0.039753899f}),
         0.044170998f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        logged_line f{c.g};
        float xmin = -99.0f;
        double value = brent(c.ax, c.bx, c.cx, f.line(), c.tol, &xmin, nullptr);
        EXPECT_EQ(f.xs, c.points);
        EXPECT_EQ(xmin, c.xmin);
        // The value is the float-rounded one found at the minimum.
        EXPECT_EQ(value, (double)(float)c.g((double)c.xmin));
    }
}

TEST(Brent, EndsTheRunWhenItDoesNotConverge)
{
    // With tol 0 the step tol1 = 1e-10 is lost in float rounding near 3, so
    // the stop test can never be met.
    logged_line f{sq_minus3};
    float xmin;
    EXPECT_FATAL_EXIT(brent(0.0, 1.0, 10.0, f.line(), 0.0, &xmin, nullptr), testing::ExitedWithCode(1),
                "^Error on line [0-9]+ of source file brent.cpp:\n Too many iterations in BRENT\n\n$");
}

TEST(Brent, RefusesANegativeTolerance)
{
    logged_line f{sq_minus3};
    float xmin;
    EXPECT_FATAL_EXIT(brent(0.0, 1.0, 10.0, f.line(), -0.1, &xmin, nullptr), testing::ExitedWithCode(1),
                "Negative tolerance given to BRENT");
}

// ---------------------------------------------------------------- genmin

TEST(Genmin, BracketsThenNarrowsOnFunctionValues)
{
    const double R = 0.61803399, C = 1.0 - R;
    const double g2 = 1.0 + 1.618034 * (1.0 - 0.0);  // first golden point from 0 and 1
    struct Case {
        const char *what;
        double (*g)(double);
        std::vector<double> points;
        double chosen;  // the inner point returned
    };
    const Case cases[] = {
        // No bracketing pass; both inner points placed afresh; equal values
        // return the second one.
        {"constant", constant5, {0, 1, g2, C * g2, R * g2}, R * g2},
        // The parabolic point 3 lies between g2 and ulim.
        {"(x-3)^2", sq_minus3,
         {0, 1, g2, 3, 3.6180339748440002, 3.000000000391263, 3.236067974452737}, 3.000000000391263},
        // f(1) > f(0): the search runs from 1 through 0 and beyond.
        {"(x+2)^2", sq_plus2,
         {0, 1, -1.618034, -2, -2.6180339748439998, -2.000000000391263, -2.236067974452737}, -2.000000000391263},
        // q equals r on the straight stretch: the denominator counts as
        // negative and a golden step follows.
        {"linear stretch", vee10,
         {0, 1, g2, g2 + 1.618034 * (g2 - 1), 9.4721360910152619, 16.326238247889787,
          9.4721360953544362, 12.090170177691352, 7.8541020764923397, 10.47213612782868},
         10.47213612782868},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        logged_line f{c.g};
        float xmin = -99.0f;
        double value = genmin(0.0, 1.0, f.line(), 1.0, &xmin, nullptr);
        EXPECT_EQ(f.xs, c.points);
        // The abscissa is narrowed to float; the value is the double one.
        EXPECT_EQ(xmin, (float)c.chosen);
        EXPECT_EQ(value, c.g(c.chosen));
    }
}

TEST(Genmin, BoundsBothPhases)
{
    logged_line down{falling};
    float xmin;
    EXPECT_FATAL_EXIT(genmin(0.0, 1.0, down.line(), 1.0, &xmin, nullptr), testing::ExitedWithCode(1),
                "Too many iterations in genmin\\(\\): no rise found along the line");
    // A negative tolerance can never be met by |f1 - f2|.
    logged_line flat{constant5};
    EXPECT_FATAL_EXIT(genmin(0.0, 1.0, flat.line(), -1.0, &xmin, nullptr), testing::ExitedWithCode(1),
                "Too many iterations in genmin\\(\\): function values never came within tolerance");
}

TEST(Genmin, ToleranceZeroStillEndsOnAParabola)
{
    // The values meet exactly once the inner points are close enough.
    logged_line f{sq_minus3};
    float xmin;
    double value = genmin(0.0, 1.0, f.line(), 0.0, &xmin, nullptr);
    EXPECT_EQ(xmin, 3.0f);
    EXPECT_EQ(value, 0.0);
}

// ---------------------------------------------------------------- trace lines

// With a trace stream, each routine announces itself before its first
// evaluation; genmin also marks the end of its bracketing.
TEST(MinimiserTrace, LinesComeBeforeTheEvaluationsTheyAnnounce)
{
    struct traced {
        FILE *out;
        static double call(void *ctx, double x)
        {
            std::fputs("f\n", static_cast<traced *>(ctx)->out);
            return sq_minus3(x);
        }
    };
    auto run = [](const std::function<void(line_func_t, FILE *)> &routine) {
        FILE *out = std::tmpfile();
        traced t{out};
        routine({traced::call, &t}, out);
        std::rewind(out);
        std::string text;
        for (int ch; (ch = std::fgetc(out)) != EOF;) text += (char)ch;
        std::fclose(out);
        return text;
    };
    EXPECT_EQ(run([](line_func_t f, FILE *dbg) {
                  float ax = 0, bx = 1, cx, fa, fb, fc;
                  mnbrak(&ax, &bx, &cx, &fa, &fb, &fc, f, dbg);
              }),
              "Entered mnbrak()\nf\nf\nf\nf\nf\n");
    EXPECT_EQ(run([](line_func_t f, FILE *dbg) {
                  float xmin;
                  brent(2.61803389f, 3.0f, 3.61803412f, f, 0.1, &xmin, dbg);
              }),
              "Entered brent()\nf\nf\n");
    EXPECT_EQ(run([](line_func_t f, FILE *dbg) {
                  float xmin;
                  genmin(0.0, 1.0, f, 1.0, &xmin, dbg);
              }),
              "Entered genmin()\nf\nf\nf\nf\nf\nFinished bracketing...\nf\nf\n");
}
