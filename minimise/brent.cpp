// Brent's method on a given bracket, in single precision.
#include <cmath>
#include <cstdio>

#include "pelingar.h"
#include "minimise/minimise.h"

// A golden-section step into the larger part of (a, b), seen from x.
static void golden_step(float a, float b, float x, float xm, float &e, float &d)
{
    e = x >= xm ? a - x : b - x;
    d = (float)(0.381966 * (double)e);
}

// brent(ax, bx, cx, f, tol, xmin, dbg)
//
// Contract: ax and cx are the ends of a bracket in either order and bx the
// inner point with the lowest known value; tol >= 0 is the relative
// tolerance on the abscissa (a negative one is refused through error_func).
// Stores the abscissa of the minimum in *xmin and returns the value there.
// f is evaluated at bx first, then once per iteration; after 100 iterations
// without convergence the run ends with "Too many iterations in BRENT".
//
// Precision: the arguments are rounded to float on entry and every working
// value is a float. Products with 0.381966, 0.5 and 2, the sums they feed
// (midpoint, tolerances, right-hand side of the stop test, |0.5 q etemp|)
// and x +- tol1 are formed in double and rounded to float; everything else,
// comparisons included, is float. The result is fx widened to double.
//
// Each iteration fits a parabola through x, w and v when the step before
// last (e) was longer than tol1; the parabola is refused for a golden step
// when its step is not below half the step before last or leaves (a, b), and
// a parabolic point within tol2 of an end becomes x +- tol1 towards xm.
// Steps shorter than tol1 become +-tol1.
//
// Sign rule: a value given the sign of s is positive only when s > 0.
double brent(double ax, double bx, double cx, line_func_t f, double tol, float *xmin, FILE *dbg)
{
    if (!(tol >= 0.0)) FATALF("Negative tolerance given to BRENT");

    const int max_iterations = 100;

    if (dbg) std::fprintf(dbg, "Entered brent()\n");

    const float ftol = (float)tol;
    const float fax = (float)ax, fbx = (float)bx, fcx = (float)cx;
    float e = 0.0f, d = 0.0f;
    float a = fax < fcx ? fax : fcx;
    float b = fax > fcx ? fax : fcx;
    float x = fbx, w = fbx, v = fbx;
    float fx = (float)f((double)x);
    float fw = fx, fv = fx;

    for (int iter = 1; iter <= max_iterations; iter++) {
        float xm = (float)(0.5 * (double)(a + b));
        float tol1 = (float)((double)ftol * std::fabs((double)x) + 1.0e-10);
        float tol2 = (float)(2.0 * (double)tol1);

        float stop_rhs = (float)((double)tol2 - 0.5 * (double)(b - a));
        if (std::fabs(x - xm) <= stop_rhs) {
            *xmin = x;
            return (double)fx;
        }

        if (std::fabs(e) > tol1) {
            float r = (x - w) * (fx - fv);
            float q = (x - v) * (fx - fw);
            float p = (x - v) * q - (x - w) * r;
            q = (float)(2.0 * (double)(q - r));
            if (q > 0) p = -p;
            q = std::fabs(q);
            float etemp = e;
            e = d;
            float half_q_etemp = (float)std::fabs(0.5 * (double)q * (double)etemp);
            if (std::fabs(p) >= half_q_etemp || p <= q * (a - x) || p >= q * (b - x)) {
                golden_step(a, b, x, xm, e, d);
            } else {
                d = p / q;
                float u = x + d;
                if (u - a < tol2 || b - u < tol2) d = signed_as(tol1, xm - x);
            }
        } else {
            golden_step(a, b, x, xm, e, d);
        }

        float u = std::fabs(d) >= tol1 ? x + d
                                       : (float)((double)x + (double)signed_as(tol1, d));
        float fu = (float)f((double)u);

        if (fu <= fx) {
            // u is the new best point; the interval shrinks to x's side.
            if (u >= x)
                a = x;
            else
                b = x;
            v = w; w = x; x = u;
            fv = fw; fw = fx; fx = fu;
        } else {
            // u replaces an end, and w or v when it is good enough.
            if (u < x)
                a = u;
            else
                b = u;
            if (fu <= fw || w == x) {
                v = w; w = u;
                fv = fw; fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }

    FATALF("Too many iterations in BRENT");
}
