// Golden-ratio bracketing with parabolic extrapolation, in single precision.
#include <cmath>
#include <cstdio>

#include "minimise/minimise.h"

// Magnitude of `mag` with the sign of s; s = 0 counts as negative.
static double signed_as(double mag, double s) { return s > 0 ? std::fabs(mag) : -std::fabs(mag); }

// One golden step beyond c, away from b: c + 1.618034 (c - b). The
// difference is a float, the product and the sum are double.
static float golden_beyond(float b, float c) { return (float)((double)c + 1.618034 * (double)(c - b)); }

// mnbrak(ax, bx, cx, fa, fb, fc, func, dbg)
//
// Contract: on entry *ax and *bx are two different start points (*cx and the
// values are outputs only). On return *bx lies between *ax and *cx (either
// may be the lower), with *fb <= *fa and *fb <= *fc. There is no limit on the
// passes: a function that keeps falling is followed until it rises.
//
// Precision: every working value is a float. Products with the constants
// (1.618034, 100, 2) and the sums and the division they feed are formed in
// double and rounded to float; everything else, comparisons included, is
// float. The guard 1.0e-20 is compared with |q - r| in double.
//
// Steps:
//   1. Trace line.
//   2. fa = f(ax), fb = f(bx).
//   3. If fb > fa, swap the points so that the walk from ax to bx goes down.
//   4. cx = bx + 1.618034 (bx - ax); fc = f(cx).
//   5. While fb > fc:
//      a. r, q: terms of the parabola through ax, bx, cx.
//      b. Parabolic point u; the denominator is at least 1.0e-20 in size and
//         negative when q - r is 0.
//      c. ulim = bx + 100 (cx - bx), the farthest extrapolation allowed.
//      d. u between bx and cx: a lower value than fc brackets (ax, bx, cx) =
//         (bx, u, cx); a value above fb brackets (ax, bx, u); otherwise a
//         golden step beyond cx.
//      e. u between cx and ulim: when f(u) < fc, step once more by the golden
//         ratio beyond u.
//      f. u at or beyond ulim: u = ulim.
//      g. otherwise a golden step beyond cx.
//      h. Shift (bx, cx, u) into (ax, bx, cx).
void mnbrak(float *ax, float *bx, float *cx, float *fa, float *fb, float *fc,
            line_func_t func, FILE *dbg)
{
    // Step 1.
    if (dbg) std::fprintf(dbg, "Entered mnbrak()\n");

    // Step 2.
    *fa = (float)func((double)*ax);
    *fb = (float)func((double)*bx);

    // Step 3.
    if (*fb > *fa) {
        float dum = *ax; *ax = *bx; *bx = dum;
        dum = *fb; *fb = *fa; *fa = dum;
    }

    // Step 4.
    *cx = golden_beyond(*ax, *bx);
    *fc = (float)func((double)*cx);

    // Step 5.
    while (*fb > *fc) {
        // Step 5a.
        float r = (*bx - *ax) * (*fb - *fc);
        float q = (*bx - *cx) * (*fb - *fa);

        // Step 5b.
        float qr = q - r;
        double denom = 2.0 * signed_as(std::fmax(std::fabs((double)qr), 1.0e-20), (double)qr);
        float num = (*bx - *cx) * q - (*bx - *ax) * r;
        float u = (float)((double)*bx - (double)num / denom);

        // Step 5c.
        float ulim = (float)((double)*bx + 100.0 * (double)(*cx - *bx));

        float fu;
        if ((*bx - u) * (u - *cx) > 0) {
            // Step 5d.
            fu = (float)func((double)u);
            if (fu < *fc) {
                *ax = *bx; *bx = u;
                *fa = *fb; *fb = fu;
                return;
            }
            if (fu > *fb) {
                *cx = u;
                *fc = fu;
                return;
            }
            u = golden_beyond(*bx, *cx);
            fu = (float)func((double)u);
        } else if ((*cx - u) * (u - ulim) > 0) {
            // Step 5e.
            fu = (float)func((double)u);
            if (fu < *fc) {
                *bx = *cx; *cx = u; u = golden_beyond(*bx, *cx);
                *fb = *fc; *fc = fu; fu = (float)func((double)u);
            }
        } else if ((u - ulim) * (ulim - *cx) >= 0) {
            // Step 5f.
            u = ulim;
            fu = (float)func((double)u);
        } else {
            // Step 5g.
            u = golden_beyond(*bx, *cx);
            fu = (float)func((double)u);
        }

        // Step 5h.
        *ax = *bx; *bx = *cx; *cx = u;
        *fa = *fb; *fb = *fc; *fc = fu;
    }
}
