// Line minimisers: one-dimensional bracketing and minimisation along the
// current search direction. They see the energy only through a line function.
//
// These are not the textbook procedures: each follows the exact steps the
// system has always used, since a different evaluation sequence gives other
// results.
#pragma once

#include <cmath>
#include <cstdio>

// Magnitude of `mag` with the sign of s; s = 0 counts as negative. Kept in
// the type it is given (a float stays a float).
template <class T>
inline T signed_as(T mag, T s)
{
    return s > 0 ? std::fabs(mag) : -std::fabs(mag);
}

// The line function: energy at step length x along the search direction.
// A plain function pointer plus context, so a call costs no allocation.
struct line_func_t {
    double (*fn)(void *ctx, double x);
    void *ctx;
    double operator()(double x) const { return fn(ctx, x); }
};

// Thrown by a bracketing walk whose next point would lie beyond the range
// of its working type: the function kept falling (or stayed level) all the
// way, so there is no interval to search. The caller knows what the function
// is and decides what that means.
struct line_unbounded {};

// `dbg` is the stream for the minimiser trace lines (the /o switch), or
// nullptr for none.

// Doubling walk from *a (never evaluated; fa is its value) through *b until
// the function rises; at most 15 evaluations. Floats at the interface.
// Throws line_unbounded when the doubled step leaves the float range.
void bracket(float *a, float *b, double fa, line_func_t func);
// Brent's minimisation on the finite interval (a, b) with absolute
// tolerance tol > 0; returns x.
double fminbr(double a, double b, line_func_t f, double tol);
double get_sqrt_eps();

// Golden-ratio bracketing from *ax, *bx (single precision); throws
// line_unbounded when no rise is found within the float range.
void mnbrak(float *ax, float *bx, float *cx, float *fa, float *fb, float *fc,
            line_func_t func, FILE *dbg);
// Brent's method on the bracket (ax, bx, cx); stores the abscissa in *xmin
// and returns the function value there. At most 100 iterations.
double brent(double ax, double bx, double cx, line_func_t f, double tol, float *xmin, FILE *dbg);

// Bracketing then golden-section narrowing, in double; tol is on function
// values. Throws line_unbounded when the walk leaves the double range.
double genmin(double x0, double x1, line_func_t func, double tol, float *xmin, FILE *dbg);
