// The golden-ratio walk with parabolic extrapolation that brackets a minimum
// along the line. mnbrak walks in float, genmin in double; both take the
// very same steps, so the walk is written once for a working type T.
#pragma once

#include <cmath>

#include "minimise/minimise.h"

namespace golden_walk {

constexpr double GOLD = 1.618034;
constexpr double GLIMIT = 100.0;  // farthest parabolic extrapolation, in steps of (c - b)
constexpr double TINY = 1.0e-20;  // smallest size of the parabola's denominator
// The step grows at least by the golden ratio per pass, so this many passes
// reach about 1e209 times the first step: only a function that never rises
// gets here (in float the step stops being finite long before).
constexpr int MAX_PASSES = 1000;

// c + 1.618034 (c - b): the difference in T, the product and the sum in
// double, rounded to T once.
template <class T>
T beyond(T b, T c)
{
    return (T)((double)c + GOLD * (double)(c - b));
}

// f at x, rounded to T. A walk that has grown past the range of T has no
// minimum to offer: it ends by throwing line_unbounded before the point is
// evaluated, where it would otherwise go on with values that are not finite.
template <class T>
T value_at(line_func_t f, T x)
{
    if (!std::isfinite(x)) throw line_unbounded{};
    return (T)f((double)x);
}

// Walks from a and b (two different points) until f rises. Precision: every
// working value is a T; the products with the constants and the sums and the
// division they feed are formed in double and rounded to T; comparisons are
// in T. On return true, b lies between a and c (either may be the lower)
// with fb <= fa and fb <= fc. Returns false after MAX_PASSES passes without
// a rise.
template <class T>
bool walk(T &a, T &b, T &c, T &fa, T &fb, T &fc, line_func_t f)
{
    fa = value_at(f, a);
    fb = value_at(f, b);
    // Walk downhill: from a through b.
    if (fb > fa) {
        T dum = a; a = b; b = dum;
        dum = fb; fb = fa; fa = dum;
    }
    c = beyond(a, b);
    fc = value_at(f, c);

    for (int passes = 0; fb > fc; passes++) {
        if (passes == MAX_PASSES) return false;

        // The parabola through a, b, c. Its denominator keeps a size of at
        // least TINY and counts as negative when q - r is 0 (or not a number).
        T r = (b - a) * (fb - fc);
        T q = (b - c) * (fb - fa);
        double d = (double)(q - r);
        if (!(std::fabs(d) > TINY)) d = d > 0 ? TINY : -TINY;
        T num = (b - c) * q - (b - a) * r;
        T u = (T)((double)b - (double)num / (2.0 * d));
        T ulim = (T)((double)b + GLIMIT * (double)(c - b));

        T fu;
        if ((b - u) * (u - c) > 0) {
            // Parabolic point between b and c: a bracket, or a golden step beyond c.
            fu = value_at(f, u);
            if (fu < fc) {
                a = b; b = u;
                fa = fb; fb = fu;
                return true;
            }
            if (fu > fb) {
                c = u;
                fc = fu;
                return true;
            }
            u = beyond(b, c);
            fu = value_at(f, u);
        } else if ((c - u) * (u - ulim) > 0) {
            // Between c and the limit: still falling there, so one golden step further.
            fu = value_at(f, u);
            if (fu < fc) {
                b = c; c = u; u = beyond(b, c);
                fb = fc; fc = fu; fu = value_at(f, u);
            }
        } else if ((u - ulim) * (ulim - c) >= 0) {
            // At or beyond the limit: the limit itself.
            u = ulim;
            fu = value_at(f, u);
        } else {
            u = beyond(b, c);
            fu = value_at(f, u);
        }

        a = b; b = c; c = u;
        fa = fb; fb = fc; fc = fu;
    }
    return true;
}

}  // namespace golden_walk
