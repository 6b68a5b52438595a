// Segregation tests by Pearson's chi-square.
#include "map/segregation.h"

#include <cmath>
#include <limits>

namespace pmap {

using namespace twopoint;

code_counts_t count_codes(const marker_t &m)
{
    code_counts_t c{};
    for (signed char g : m.geno) c[(size_t)g]++;
    return c;
}

double chisq_upper(double x, int df)
{
    if (df == 1) return std::erfc(std::sqrt(0.5 * x));
    return std::exp(-0.5 * x);
}

namespace {

// Pearson's statistic of `k` observed counts against the shares `p`.
double pearson(const double *observed, const double *p, int k)
{
    double n = 0.0;
    for (int i = 0; i < k; i++) n += observed[i];
    double x = 0.0;
    for (int i = 0; i < k; i++) {
        const double e = n * p[i];
        x += (observed[i] - e) * (observed[i] - e) / e;
    }
    return x;
}

// An F2 marker typed by three assays: a codominant one (A, H, B), one
// that tells BB from the rest (B or D) and one that tells AA from the rest
// (A or C). Under 1:2:1 the chance of each call, given the shares g of the
// assays, is
//     A: (1 - g_D) / 4   H: g_co / 2   B: (1 - g_C) / 4   D: 3 g_D / 4   C: 3 g_C / 4,
// since an A comes from the codominant or the C assay and a B from the
// codominant or the D assay. EM estimates the shares, which assay gave the
// A and B calls being the missing data.
struct assay_fit_t {
    double counts[5];   // A, H, B, D, C
    double chance[5];   // of each call at the fitted shares
};

void call_chances(const double g[3], double chance[5])
{
    chance[0] = 0.25 * (1.0 - g[1]);
    chance[1] = 0.5 * g[0];
    chance[2] = 0.25 * (1.0 - g[2]);
    chance[3] = 0.75 * g[1];
    chance[4] = 0.75 * g[2];
}

double assay_loglik(const double counts[5], const double g[3])
{
    double chance[5];
    call_chances(g, chance);
    double l = 0.0;
    for (int k = 0; k < 5; k++)
        if (counts[k] > 0 && chance[k] > 0) l += counts[k] * std::log(chance[k]);
    return l;
}

// Starts from the shares of the calls of each assay (A and B counted as
// codominant) and stops when the log likelihood changes by less than 1e-6,
// after at most 10000 steps.
assay_fit_t fit_assays(const code_counts_t &c)
{
    assay_fit_t f;
    const int code_of[5] = {G_A, G_H, G_B, G_D, G_C};
    double n = 0.0;
    for (int k = 0; k < 5; k++) n += f.counts[k] = (double)c[(size_t)code_of[k]];
    const double *x = f.counts;
    double g[3] = {(x[0] + x[1] + x[2]) / n, x[3] / n, x[4] / n};
    double ll = assay_loglik(x, g);
    for (int it = 0; it < 10000; it++) {
        const double a_by_c = x[0] * g[2] / (g[0] + g[2]);  // A calls of the C assay
        const double b_by_d = x[2] * g[1] / (g[0] + g[1]);  // B calls of the D assay
        const double next[3] = {(x[0] + x[1] + x[2] - a_by_c - b_by_d) / n, (x[3] + b_by_d) / n,
                                (x[4] + a_by_c) / n};
        const double next_ll = assay_loglik(x, next);
        for (int k = 0; k < 3; k++) g[k] = next[k];
        if (std::fabs(next_ll - ll) < 1e-6) break;
        ll = next_ll;
    }
    call_chances(g, f.chance);
    return f;
}

// Pearson's statistic of the five calls against their fitted chances under
// 1:2:1; calls of chance 0 add nothing.
double assay_statistic(const assay_fit_t &f)
{
    double n = 0.0;
    for (double x : f.counts) n += x;
    double stat = 0.0;
    for (int k = 0; k < 5; k++) {
        const double e = n * f.chance[k];
        if (e > 0) stat += (f.counts[k] - e) * (f.counts[k] - e) / e;
    }
    return stat;
}

}  // namespace

double segregation_p(cross_t cross, const code_counts_t &c, bool x_chromosome)
{
    long typed = 0;
    for (int k = 1; k < NCODES; k++) typed += c[(size_t)k];
    if (typed == 0) return std::numeric_limits<double>::quiet_NaN();

    static const double half[2] = {0.5, 0.5};
    static const double one_two_one[3] = {0.25, 0.5, 0.25};
    static const double one_three[2] = {0.25, 0.75};
    if (cross != CROSS_F2 || x_chromosome) {
        const double o[2] = {(double)c[G_A], (double)(typed - c[G_A])};
        return chisq_upper(pearson(o, half, 2), 1);
    }
    if (c[G_D] + c[G_C] == 0) {
        const double o[3] = {(double)c[G_A], (double)c[G_H], (double)c[G_B]};
        return chisq_upper(pearson(o, one_two_one, 3), 2);
    }
    if (c[G_H] == 0 && c[G_B] == 0 && c[G_D] == 0) {
        const double o[2] = {(double)c[G_A], (double)c[G_C]};
        return chisq_upper(pearson(o, one_three, 2), 1);
    }
    if (c[G_A] == 0 && c[G_H] == 0 && c[G_C] == 0) {
        const double o[2] = {(double)c[G_B], (double)c[G_D]};
        return chisq_upper(pearson(o, one_three, 2), 1);
    }
    return chisq_upper(assay_statistic(fit_assays(c)), 2);
}

}  // namespace pmap
