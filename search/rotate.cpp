// Principal-axis rotations: turn the cloud within one plane before the
// schedule squashes a dimension, so that the doomed dimension carries less.
#include <cmath>

#include "search/search.h"

namespace {

// Arctangent of a float quotient, scaled by `factor`, taken in double and
// rounded to float. A 0/0 quotient (no direction is preferred) gives 0.
float arctan_or_zero(float q, double factor)
{
    if (std::isnan(q)) return 0.0f;
    return (float)(factor * std::atan((double)q));
}

// x, y <- (x c + y s, -x s + y c), in float.
void turn(float &x, float &y, float c, float s)
{
    const float x0 = x, y0 = y;
    x = x0 * c + y0 * s;
    y = -x0 * s + y0 * c;
}

}  // namespace

void rotate(work_t &w, short dx, short dy)
{
    const int n = w.run->nloci;
    float xbar = 0.0f, ybar = 0.0f;
    for (int i = 0; i < n; i++) {
        xbar += w.oldpos[i][dx];
        ybar += w.oldpos[i][dy];
    }
    xbar /= n;
    ybar /= n;

    float sigmax2 = 0.0f, sigmay2 = 0.0f, sigmaxy = 0.0f;
    for (int i = 0; i < n; i++) {
        const float x = w.oldpos[i][dx] - xbar;
        const float y = w.oldpos[i][dy] - ybar;
        sigmax2 += x * x;
        sigmay2 += y * y;
        sigmaxy += x * y;
    }

    // Direction of largest spread; the arctangent alone cannot tell the
    // largest from the smallest, so a wider dy turns by a further quarter.
    float rho = arctan_or_zero(2.0f * sigmaxy / (sigmax2 - sigmay2), 0.5);
    if (sigmax2 < sigmay2) rho = (float)((double)rho + 1.570796327);
    const float c = (float)std::cos((double)rho);
    const float s = (float)std::sin((double)rho);

    for (int i = 0; i < n; i++) {
        float &x = w.oldpos[i][dx];
        float &y = w.oldpos[i][dy];
        x -= xbar;
        y -= ybar;
        turn(x, y, c, s);
    }
}

void rotate_round_fixed(work_t &w, short dx, short dy)
{
    const run_t &run = *w.run;
    int count = 0;
    float xbar = 0.0f, ybar = 0.0f;
    for (int i = 0; i < run.nloci; i++) {
        if (run.locus[i].is_fixed) continue;
        count++;
        xbar += w.oldpos[i][dx];
        ybar += w.oldpos[i][dy];
    }
    xbar /= count;
    ybar /= count;

    // Turning about the origin keeps the fixed loci (on dimension 0, all
    // other coordinates 0) where they are; the angle brings the free loci's
    // mean onto dx.
    const float rho = arctan_or_zero(ybar / xbar, 1.0);
    const float c = (float)std::cos((double)rho);
    const float s = (float)std::sin((double)rho);
    for (int i = 0; i < run.nloci; i++) {
        if (run.locus[i].is_fixed) continue;
        turn(w.oldpos[i][dx], w.oldpos[i][dy], c, s);
    }
}
