// Doubling walk that brackets a minimum along the search direction.
#include "minimise/minimise.h"

// bracket(a, b, fa, func)
//
// Contract: *a is the start point and is never evaluated (fa is the caller's
// value there); *b is the first trial point on entry. On return the minimum
// lies between *a and *b: either func rose at *b, or 15 trials kept falling
// and *b is the next, unevaluated point (2^15 times the first distance).
// *a is left unchanged. The end points are floats and each value is rounded
// to float before it is compared.
void bracket(float *a, float *b, double fa, line_func_t func)
{
    const int max_trials = 15;

    float minf = (float)fa;

    for (int trial = 0; trial < max_trials; trial++) {
        float fb = (float)func((double)*b);
        if (fb > minf) return;  // only a rise ends the walk; equal values go on
        // The difference in float, the doubling and the sum in double.
        minf = fb;
        float dist = *b - *a;
        *b = (float)((double)*a + 2.0 * (double)dist);
    }
}
