// Golden-ratio bracketing with parabolic extrapolation, in single precision.
#include <cstdio>

#include "minimise/golden_walk.h"
#include "minimise/minimise.h"

// mnbrak(ax, bx, cx, fa, fb, fc, func, dbg)
//
// Contract: on entry *ax and *bx are two different start points (*cx and the
// values are outputs only). On return *bx lies between *ax and *cx (either
// may be the lower), with *fb <= *fa and *fb <= *fc. A function that keeps
// falling until the walk leaves the float range, or for the walk's pass
// limit, has no bracket: line_unbounded is thrown.
//
// Precision: every working value is a float. Products with the constants
// (1.618034, 100, 2) and the sums and the division they feed are formed in
// double and rounded to float; everything else, comparisons included, is
// float. The guard 1.0e-20 is compared with |q - r| in double.
void mnbrak(float *ax, float *bx, float *cx, float *fa, float *fb, float *fc,
            line_func_t func, FILE *dbg)
{
    if (dbg) std::fprintf(dbg, "Entered mnbrak()\n");
    if (!golden_walk::walk(*ax, *bx, *cx, *fa, *fb, *fc, func)) throw line_unbounded{};
}
