// Brent's minimisation without derivatives on an interval, in double.
#include <cmath>

#include "pelingar.h"
#include "minimise/minimise.h"

// get_sqrt_eps()
//
// Square root of the machine epsilon of double arithmetic: eps is halved
// while 1 + eps differs from 1 (at most 53 times), then doubled back to the
// last value that made a difference.
double get_sqrt_eps()
{
    // volatile keeps every sum a true double, whatever the optimiser does.
    volatile double eps = 1.0;
    volatile double sum = 1.0 + eps;
    while (sum != 1.0) {
        eps = eps / 2.0;
        sum = 1.0 + eps;
    }
    eps = 2.0 * eps;
    return std::sqrt((double)eps);
}

// The value never changes, so it is computed once per program; a
// function-local static is initialised safely even when attempts run on
// several threads.
static double cached_sqrt_eps()
{
    static const double sqrt_eps = get_sqrt_eps();
    return sqrt_eps;
}

// fminbr(a, b, f, tol)
//
// Contract: requires tol > 0 and a finite interval with b > a (anything else
// is refused through error_func). Returns the abscissa x of the minimum
// found inside (a, b), not f(x). f is never evaluated at a or b and never at
// x a second time, so the last evaluation is in general not at x. All
// arithmetic is double.
//
// Each iteration takes a golden-section step into the larger part of the
// interval, or, when x has moved far enough from w, the step to the minimum
// of the parabola through x, w and v if that is smaller and lands at least
// 2 tol_act inside both ends. This keeps no record of the step before last:
// the parabola is compared with this iteration's golden step.
//
// It ends: every step is at least tol_act = sqrt_eps |x| + tol/3 long (far
// above the rounding of x) and lands inside the interval, whose one end then
// moves to x or to the new point, so the interval shrinks by at least tol/3
// per iteration until it is within 2 tol_act of x. Function values that are
// not numbers fail every comparison and only shrink the interval.
double fminbr(double a, double b, line_func_t f, double tol)
{
    if (!(tol > 0.0)) FATALF("Tolerance of the line search must be positive");
    if (!(b > a)) FATALF("Line search interval is empty or reversed");
    if (!std::isfinite(b - a)) FATALF("Line search interval is not finite");

    const double r = (3.0 - std::sqrt(5.0)) / 2.0;

    // The first point at the golden section.
    double v = a + r * (b - a);
    double fv = f(v);
    double x = v, w = v;
    double fx = fv, fw = fv;

    for (;;) {
        double range = b - a;
        double middle_range = (a + b) / 2;
        double tol_act = cached_sqrt_eps() * std::fabs(x) + tol / 3;

        if (std::fabs(x - middle_range) + range / 2 <= 2 * tol_act) return x;

        double new_step = r * (x < middle_range ? b - x : a - x);

        if (std::fabs(x - w) >= tol_act) {
            double t = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * t;
            q = 2 * (q - t);
            if (q > 0)
                p = -p;
            else
                q = -q;
            if (std::fabs(p) < std::fabs(new_step * q) && p > q * (a - x + 2 * tol_act) &&
                p < q * (b - x - 2 * tol_act))
                new_step = p / q;
        }

        // Never a step shorter than tol_act (a zero step goes left).
        if (std::fabs(new_step) < tol_act) new_step = new_step > 0 ? tol_act : -tol_act;

        double t = x + new_step;
        double ft = f(t);

        if (ft <= fx) {
            // t is the new best point; the interval shrinks to x's side.
            if (t < x)
                b = x;
            else
                a = x;
            v = w; w = x; x = t;
            fv = fw; fw = fx; fx = ft;
        } else {
            // t replaces an end, and w or v when it is good enough.
            if (t < x)
                a = t;
            else
                b = t;
            if (ft <= fw || w == x) {
                v = w; w = t;
                fv = fw; fw = ft;
            } else if (ft <= fv || v == x || v == w) {
                v = t;
                fv = ft;
            }
        }
    }
}
