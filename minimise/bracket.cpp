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
//
// Steps:
//   1. minf = fa as float.
//   2. At most 15 times:
//      a. fb = func(*b) as float.
//      b. A rise (fb > minf) ends the walk; equal values do not.
//      c. minf = fb; *b = *a + 2 (*b - *a), so the distance from *a doubles
//         in the direction of the first trial.
void bracket(float *a, float *b, double fa, line_func_t func)
{
    const int max_trials = 15;

    // Step 1.
    float minf = (float)fa;

    for (int trial = 0; trial < max_trials; trial++) {
        // Step 2a.
        float fb = (float)func((double)*b);
        // Step 2b.
        if (fb > minf) return;
        // Step 2c: the difference in float, the doubling and the sum in double.
        minf = fb;
        float dist = *b - *a;
        *b = (float)((double)*a + 2.0 * (double)dist);
    }
}
