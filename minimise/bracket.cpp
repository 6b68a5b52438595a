// Doubling walk that brackets a minimum along the search direction.
#include <cmath>

#include "minimise/minimise.h"

// bracket(a, b, fa, func)
//
// Contract: *a is the start point and is never evaluated (fa is the caller's
// value there); *b is the first trial point on entry. On return the minimum
// lies between *a and *b: either func rose at *b, or 15 trials kept falling
// and *b is the next, unevaluated point (2^15 times the first distance).
// *a is left unchanged. The end points are floats and each value is rounded
// to float before it is compared; equal values do not end the walk. A next
// point beyond the float range ends the walk with line_unbounded: there is
// no interval to search.
void bracket(float *a, float *b, double fa, line_func_t func)
{
    const int max_trials = 15;
    float minf = (float)fa;

    for (int trial = 0; trial < max_trials; trial++) {
        float fb = (float)func((double)*b);
        if (fb > minf) return;
        minf = fb;
        // The distance from *a doubles: the difference in float, the
        // doubling and the sum in double.
        float dist = *b - *a;
        *b = (float)((double)*a + 2.0 * (double)dist);
        if (!std::isfinite(*b)) throw line_unbounded{};
    }
}
