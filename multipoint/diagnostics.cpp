// Diagnostics along an order: error LODs, and the error probability that
// fits the data best.
#include <algorithm>
#include <cmath>

#include "multipoint/tables.h"

namespace multipoint {

using namespace detail;

namespace {

// The other genotypes of the individual count as all but certain: their
// error probability is this, so that a LOD measures how far one genotype
// disagrees with its neighbours (as calc.errorlod does).
constexpr double OTHERS_ERROR_PROB = 1e-12;
// Ratios below this read as this (a LOD of -12), as in calc.errorlod.
constexpr double LEAST_RATIO = 1e-12;

bool is_dominant(int code)
{
    return code == twopoint::G_D || code == twopoint::G_C;
}

}  // namespace

// The error LOD of code c at place k of individual i is log10 of the
// posterior odds that c is an error over its prior odds: e / (1 - e) for a
// code that names one genotype, e / (2 - e) for a dominant code (the
// convention of calc.errorlod). With q(t) the chance of state t at k given
// the individual's other genotypes (read with error probability
// OTHERS_ERROR_PROB), the posterior odds are sum_wrong q(t) em(t) /
// sum_right q(t) em(t), the wrong states being those c excludes. Their
// emissions are e times emit_prob(c, t, 1), so e cancels and the ratio
// stays finite at e = 0.
std::vector<std::vector<double>> error_lods(const geno_data_t &d, const std::vector<int> &order,
                                            const std::vector<double> &rf, double error_prob)
{
    std::vector<std::vector<double>> lods(order.size(), std::vector<double>(d.nind, 0.0));
    if (order.empty() || d.nind == 0) return lods;
    chain_t c;
    compute_chain(d, order, rf, OTHERS_ERROR_PROB, c);
    tables_t tb;
    set_model(tb, d, order, error_prob);
    set_transitions(tb, rf.data(), order.size() - 1);
    int ns = tb.ns;
    size_t width = static_cast<size_t>(d.nind) * ns;
    for (size_t k = 0; k < order.size(); k++) {
        for (int i = 0; i < d.nind; i++) {
            int code = tb.codes[k][i];
            if (code == twopoint::G_MISSING) continue;
            double wrong = 0.0, right = 0.0;
            bool excludes = false;  // some state the code excludes
            for (int t = 0; t < ns; t++) {
                // The chance of t from the places before k, then after it.
                double pred = tb.init[t];
                if (k > 0) {
                    pred = 0.0;
                    const double *a = &c.fwd[(k - 1) * width + i * ns];
                    for (int s = 0; s < ns; s++) pred += a[s] * tb.trans[((k - 1) * ns + s) * ns + t];
                }
                double q = pred * c.bwd[k * width + i * ns + t];
                if (emit_prob(d.cross, code, t, 0.0) == 0.0) {
                    excludes = true;
                    wrong += q * emit_prob(d.cross, code, t, 1.0);
                } else {
                    right += q * tb.emit[code * ns + t];
                }
            }
            if (!excludes || right <= 0.0) continue;  // no code of the cross, or e = 1
            double inverse_prior = is_dominant(code) ? 2.0 - error_prob : 1.0 - error_prob;
            double ratio = inverse_prior * wrong / right;
            lods[k][i] = std::log10(ratio < LEAST_RATIO ? LEAST_RATIO : ratio);
        }
    }
    return lods;
}

}  // namespace multipoint

namespace multipoint {

namespace {

// The log10 likelihood along the order at error probability e, the
// fractions refitted by EM; each fit starts from the best fit so far, so
// that the EM has little to do.
struct error_objective_t {
    const geno_data_t &d;
    const std::vector<int> &order;
    const em_options_t &opt;
    error_fit_t best;
    bool have_best = false;

    double operator()(double log_e, const std::vector<double> *start)
    {
        double e = std::exp(log_e);
        map_fit_t fit = fit_map(d, order, e, have_best ? &best.fit.rf : start, opt);
        if (!have_best || fit.log10_like > best.fit.log10_like) {
            best.error_prob = e;
            best.fit = fit;
            have_best = true;
        }
        return fit.log10_like;
    }
};

}  // namespace

// Brent's one-dimensional search (golden sections, parabolic steps where
// they behave) for the maximum over log e in [log lo, log hi], to within
// about 1e-3 in log e; then the ends themselves when the best point lies
// next to one of them, since the search never evaluates them. The limits
// are held in [1e-12, 0.5].
error_fit_t fit_error_prob(const geno_data_t &d, const std::vector<int> &order, double lo, double hi,
                           const std::vector<double> *start, const em_options_t &opt)
{
    const double golden = 0.3819660112501051;  // (3 - sqrt 5) / 2
    const double tol = 1e-3;
    lo = std::min(std::max(lo, 1e-12), 0.5);
    hi = std::min(std::max(hi, lo), 0.5);
    error_objective_t f{d, order, opt, {}, false};
    double a = std::log(lo), b = std::log(hi);
    if (!(a < b)) {
        f(a, start);
        return f.best;
    }
    // x the best point, w the second best, v the previous w; values negated
    // so that the search minimises.
    double x = a + golden * (b - a), w = x, v = x;
    double fx = -f(x, start), fw = fx, fv = fx;
    double step = 0.0, last_step = 0.0;
    for (int it = 0; it < 100; it++) {
        double mid = 0.5 * (a + b);
        double tol1 = 1e-8 * std::abs(x) + tol / 3.0, tol2 = 2.0 * tol1;
        if (std::abs(x - mid) <= tol2 - 0.5 * (b - a)) break;
        bool parabolic = false;
        if (std::abs(last_step) > tol1) {
            double r = (x - w) * (fx - fv), q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) p = -p;
            q = std::abs(q);
            if (std::abs(p) < std::abs(0.5 * q * last_step) && p > q * (a - x) && p < q * (b - x)) {
                last_step = step;
                step = p / q;
                double u = x + step;
                if (u - a < tol2 || b - u < tol2) step = x < mid ? tol1 : -tol1;
                parabolic = true;
            }
        }
        if (!parabolic) {
            last_step = (x < mid ? b : a) - x;
            step = golden * last_step;
        }
        double u = std::abs(step) >= tol1 ? x + step : x + (step > 0.0 ? tol1 : -tol1);
        double fu = -f(u, start);
        if (fu <= fx) {
            (u < x ? b : a) = x;
            v = w, fv = fw;
            w = x, fw = fx;
            x = u, fx = fu;
        } else {
            (u < x ? a : b) = u;
            if (fu <= fw || w == x) {
                v = w, fv = fw;
                w = u, fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u, fv = fu;
            }
        }
    }
    double log_lo = std::log(lo), log_hi = std::log(hi);
    if (x - log_lo < 10.0 * tol) f(log_lo, start);
    if (log_hi - x < 10.0 * tol) f(log_hi, start);
    return f.best;
}

}  // namespace multipoint
