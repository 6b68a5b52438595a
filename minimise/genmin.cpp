// Bracketing then golden-section narrowing along the line, in double.
#include <cmath>
#include <cstdio>

#include "pelingar.h"
#include "minimise/minimise.h"

// Pass limits. The bracketing step grows at least by the golden ratio per
// pass, so 1000 passes reach about 1e209 times the first step, far beyond
// any float position; the narrowing shrinks the bracket by 0.618 per pass,
// so 5000 passes outlast any double interval. Only a function that never
// rises, or a tolerance the values can never meet, reaches them.
static const int GENMIN_BRACKET_PASSES = 1000;
static const int GENMIN_NARROW_PASSES = 5000;

// genmin(x0, x1, func, tol, xmin, dbg)
//
// Contract: x0 and x1 are two distinct start points; tol is a tolerance on
// function values, not on the abscissa. Stores the abscissa of the lower of
// the final two inner points, narrowed to float, in *xmin and returns its
// value (on a tie, the second inner point). All working values are double.
// A phase that exceeds its pass limit ends the run through error_func.
//
// Phase 1, bracketing (the golden-ratio walk with parabolic extrapolation):
//   1. f0 = f(x0), f1 = f(x1).
//   2. If f1 > f0, swap the points so that the way from x0 to x1 goes down.
//   3. x2 = x1 + 1.618034 (x1 - x0).
//   4. While f1 > f2:
//      a. r, q: terms of the parabola through x0, x1, x2.
//      b. Parabolic point x3; a denominator q - r of size 1.0e-20 or less
//         becomes +-1.0e-20 (negative when q - r is 0).
//      c. ulim = x1 + 100 (x2 - x1), the farthest extrapolation allowed.
//      d. x3 between x1 and x2: a value below f2 brackets (x1, x3, x2); one
//         above f1 brackets (x0, x1, x3); otherwise a golden step beyond x2.
//      e. x3 between x2 and ulim: when f3 < f2, step once more by the
//         golden ratio beyond x3.
//      f. x3 at or beyond ulim: x3 = ulim.
//      g. otherwise a golden step beyond x2.
//      h. Shift (x1, x2, x3) into (x0, x1, x2).
// Phase 2, narrowing (golden section on function values):
//   5. x3 = x2; both inner points are placed afresh at the golden sections
//      of (x0, x3); the middle point of phase 1 is not reused.
//   6. While |f1 - f2| > tol, drop the end beyond the higher inner point
//      and place a new inner point at the golden section.
//   7. Return the lower inner point (x2 on a tie).
double genmin(double x0, double x1, line_func_t func, double tol, float *xmin, FILE *dbg)
{
    const double GOLD = 1.618034;
    const double GLIMIT = 100.0;
    const double TINY = 1.0e-20;
    const double R = 0.61803399;
    const double C = 1.0 - R;

    if (dbg) std::fprintf(dbg, "Entered genmin()\n");

    double x2, x3, f0, f1, f2, f3, dum;

    // Step 1.
    f0 = func(x0);
    f1 = func(x1);

    // Step 2.
    if (f1 > f0) {
        dum = x0; x0 = x1; x1 = dum;
        dum = f0; f0 = f1; f1 = dum;
    }

    // Step 3.
    x2 = x1 + GOLD * (x1 - x0);
    f2 = func(x2);

    // Step 4.
    int passes = 0;
    while (f1 > f2) {
        if (++passes > GENMIN_BRACKET_PASSES)
            FATAL("Too many iterations in genmin(): no rise found along the line", "");

        // Step 4a.
        double r = (x1 - x0) * (f1 - f2);
        double q = (x1 - x2) * (f1 - f0);

        // Step 4b.
        double d = q - r;
        if (!(std::fabs(d) > TINY)) d = d > 0 ? TINY : -TINY;
        x3 = x1 - ((x1 - x2) * q - (x1 - x0) * r) / (2.0 * d);

        // Step 4c.
        double ulim = x1 + GLIMIT * (x2 - x1);

        if ((x1 - x3) * (x3 - x2) > 0) {
            // Step 4d.
            f3 = func(x3);
            if (f3 < f2) {
                x0 = x1; x1 = x3;
                f0 = f1; f1 = f3;
                break;
            }
            if (f3 > f1) {
                x2 = x3;
                f2 = f3;
                break;
            }
            x3 = x2 + GOLD * (x2 - x1);
            f3 = func(x3);
        } else if ((x2 - x3) * (x3 - ulim) > 0) {
            // Step 4e.
            f3 = func(x3);
            if (f3 < f2) {
                x1 = x2; x2 = x3; x3 = x2 + GOLD * (x2 - x1);
                f1 = f2; f2 = f3; f3 = func(x3);
            }
        } else if ((x3 - ulim) * (ulim - x2) >= 0) {
            // Step 4f.
            x3 = ulim;
            f3 = func(x3);
        } else {
            // Step 4g.
            x3 = x2 + GOLD * (x2 - x1);
            f3 = func(x3);
        }

        // Step 4h.
        x0 = x1; x1 = x2; x2 = x3;
        f0 = f1; f1 = f2; f2 = f3;
    }

    if (dbg) std::fprintf(dbg, "Finished bracketing...\n");

    // Step 5.
    x3 = x2;
    f3 = f2;
    x1 = x0 + C * (x3 - x0);
    x2 = x0 + R * (x3 - x0);
    f1 = func(x1);
    f2 = func(x2);

    // Step 6.
    passes = 0;
    while (std::fabs(f1 - f2) > tol) {
        if (++passes > GENMIN_NARROW_PASSES)
            FATAL("Too many iterations in genmin(): function values never came within tolerance", "");
        if (f2 < f1) {
            x0 = x1; x1 = x2; x2 = R * x1 + C * x3;
            f0 = f1; f1 = f2; f2 = func(x2);
        } else {
            x3 = x2; x2 = x1; x1 = R * x2 + C * x0;
            f3 = f2; f2 = f1; f1 = func(x1);
        }
    }
    (void)f0;
    (void)f3;

    // Step 7.
    if (f1 < f2) {
        *xmin = (float)x1;
        return f1;
    }
    *xmin = (float)x2;
    return f2;
}
