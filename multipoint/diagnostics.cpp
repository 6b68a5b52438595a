// Diagnostics along an order: error LODs, and the error probability that
// fits the data best.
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
