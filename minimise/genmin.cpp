// Bracketing then golden-section narrowing along the line, in double.
#include <cmath>
#include <cstdio>

#include "pelingar.h"
#include "minimise/golden_walk.h"
#include "minimise/minimise.h"

// The narrowing shrinks the bracket by 0.618 per pass, so this many passes
// outlast any double interval; only a tolerance the values can never meet
// reaches it.
static const int GENMIN_NARROW_PASSES = 5000;

// genmin(x0, x1, func, tol, xmin, dbg)
//
// Contract: x0 and x1 are two distinct start points; tol is a tolerance on
// function values, not on the abscissa. Stores the abscissa of the lower of
// the final two inner points, narrowed to float, in *xmin and returns its
// value (on a tie, the second inner point). All working values are double.
// A walk that leaves the double range throws line_unbounded; a phase that
// exceeds its pass limit ends the run through error_func.
//
// First it brackets with the golden-ratio walk (golden_walk.h) in double.
// Then it narrows by golden sections on function values: both inner points
// are placed afresh in the bracket (the walk's middle point is not reused),
// and the end beyond the higher inner point is dropped until the two inner
// values are within tol.
double genmin(double x0, double x1, line_func_t func, double tol, float *xmin, FILE *dbg)
{
    const double R = 0.61803399;
    const double C = 1.0 - R;

    if (dbg) std::fprintf(dbg, "Entered genmin()\n");

    double x2, x3, f0, f1, f2, f3;
    if (!golden_walk::walk(x0, x1, x2, f0, f1, f2, func))
        FATALF("Too many iterations in genmin(): no rise found along the line");

    if (dbg) std::fprintf(dbg, "Finished bracketing...\n");

    x3 = x2;
    f3 = f2;
    x1 = x0 + C * (x3 - x0);
    x2 = x0 + R * (x3 - x0);
    f1 = func(x1);
    f2 = func(x2);

    int passes = 0;
    while (std::fabs(f1 - f2) > tol) {
        if (++passes > GENMIN_NARROW_PASSES)
            FATALF("Too many iterations in genmin(): function values never came within tolerance");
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

    if (f1 < f2) {
        *xmin = (float)x1;
        return f1;
    }
    *xmin = (float)x2;
    return f2;
}
