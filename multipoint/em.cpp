// EM for the fractions along a fixed order, as est.map: each iteration runs
// one forward-backward pass over all individuals with the current
// fractions and sets each fraction to the expected share of recombinant
// meioses in its interval; it stops when no fraction moves by more than
// tol * (r + 100 tol), or after max_iter iterations. Every individual
// counts in the share, one typed nowhere included (its expected share is
// the current fraction).
#include <algorithm>
#include <cassert>
#include <cmath>

#include "multipoint/tables.h"

namespace multipoint {
namespace detail {
namespace {

// The fraction the cross's steps use: the lines' fraction for RILs by
// selfing, the meiosis fraction otherwise.
double model_fraction(twopoint::cross_t cross, double r)
{
    return cross == twopoint::CROSS_RISELF ? 2.0 * r / (1.0 + 2.0 * r) : r;
}

double meiosis_fraction(twopoint::cross_t cross, double q)
{
    return cross == twopoint::CROSS_RISELF ? q / (2.0 - 2.0 * q) : q;
}

double clamp_rf(double r)
{
    return r < RF_MIN ? RF_MIN : r > RF_MAX ? RF_MAX : r;
}

// step_prob(s, t) weighted by the share of the individual's meioses in the
// interval that recombine in that step (the model's fraction's units). The
// F2's heterozygote stays heterozygous without a recombination or with two
// (chance r^2), which are one each of its two meioses.
double rec_weight(twopoint::cross_t cross, int s, int t, double r)
{
    if (cross != twopoint::CROSS_F2) return s == t ? 0.0 : model_fraction(cross, r);
    if (s == 1 && t == 1) return r * r;
    int changes = s > t ? s - t : t - s;
    return 0.5 * changes * step_prob(cross, s, t, r);
}

struct em_work_t {
    tables_t tb;
    std::vector<double> rec;    // like tb.trans: rec_weight per interval
    std::vector<double> alpha;  // (place * nind + i) * ns + s, each divided by its sum
    std::vector<double> beta;   // i * ns + s, the current place's
    std::vector<double> expected;  // per interval, the sum over individuals
};

void set_rec_weights(em_work_t &w, const std::vector<double> &rf)
{
    int ns = w.tb.ns;
    w.rec.resize(rf.size() * ns * ns);
    for (size_t k = 0; k < rf.size(); k++)
        for (int s = 0; s < ns; s++)
            for (int t = 0; t < ns; t++) w.rec[(k * ns + s) * ns + t] = rec_weight(w.tb.cross, s, t, rf[k]);
}

// The E step: w.expected[k] = the expected number of recombinations in
// interval k (in the model's units), summed over individuals in order.
template <int NS>
void expected_recombinations(em_work_t &w, int nind)
{
    const tables_t &tb = w.tb;
    size_t nplaces = tb.codes.size();
    size_t width = static_cast<size_t>(nind) * NS;
    for (int i = 0; i < nind; i++) {
        double *a = &w.alpha[i * NS];
        divide<NS>(a, start_forward<NS>(tb.init, &tb.emit[tb.codes[0][i] * NS], a));
    }
    for (size_t k = 1; k < nplaces; k++) {
        const double *T = &tb.trans[(k - 1) * NS * NS];
        const signed char *codes = tb.codes[k];
        double *row = &w.alpha[k * width];
        for (int i = 0; i < nind; i++) {
            double *a = row + i * NS;
            divide<NS>(a, step_forward<NS>(a - width, T, &tb.emit[codes[i] * NS], a));
        }
    }
    for (size_t i = 0; i < width; i++) w.beta[i] = 1.0;
    for (size_t k = nplaces - 1; k-- > 0;) {
        const double *T = &tb.trans[k * NS * NS];
        const double *R = &w.rec[k * NS * NS];
        const signed char *codes = tb.codes[k + 1];
        const double *row = &w.alpha[k * width];
        double sum_rec = 0.0;
        for (int i = 0; i < nind; i++) {
            const double *a = row + i * NS;
            double *b = &w.beta[i * NS];
            const double *E = &tb.emit[codes[i] * NS];
            double eb[NS];
            for (int t = 0; t < NS; t++) eb[t] = E[t] * b[t];
            double all = 0.0, rec = 0.0, bsum = 0.0;
            for (int s = 0; s < NS; s++) {
                double v = 0.0, vr = 0.0;
                for (int t = 0; t < NS; t++) {
                    v += T[s * NS + t] * eb[t];
                    vr += R[s * NS + t] * eb[t];
                }
                all += a[s] * v;
                rec += a[s] * vr;
                b[s] = v;
                bsum += v;
            }
            sum_rec += rec / all;
            divide<NS>(b, bsum);
        }
        w.expected[k] = sum_rec;
    }
}

std::vector<double> start_fractions(size_t n, const std::vector<double> *start, const em_options_t &opt)
{
    assert(!start || start->size() == n);
    std::vector<double> rf(n, cm_to_rf(opt.start_map, 5.0));
    if (start && start->size() == n) rf = *start;
    for (double &r : rf) r = clamp_rf(r);
    return rf;
}

}  // namespace
}  // namespace detail

using namespace detail;

map_fit_t fit_map(const geno_data_t &d, const std::vector<int> &order, double error_prob,
                  const std::vector<double> *start, const em_options_t &opt)
{
    map_fit_t fit;
    size_t nint = order.size() > 1 ? order.size() - 1 : 0;
    fit.rf = start_fractions(nint, start, opt);
    fit.converged = true;
    if (nint > 0 && d.nind > 0) {
        fit.converged = false;
        em_work_t w;
        set_model(w.tb, d, order, error_prob);
        size_t ns = w.tb.ns;
        w.alpha.resize(order.size() * d.nind * ns);
        w.beta.resize(d.nind * ns);
        w.expected.resize(nint);
        // As est.map, the EM runs on the cross's own fraction, holds it in
        // [tol / 1000, 0.5 - tol / 1000] and tests convergence on it.
        double lo = opt.tol / 1000.0, hi = 0.5 - opt.tol / 1000.0;
        std::vector<double> q(nint);
        for (size_t k = 0; k < nint; k++) q[k] = model_fraction(d.cross, fit.rf[k]);
        while (fit.iterations < opt.max_iter) {
            set_transitions(w.tb, fit.rf.data(), nint);
            set_rec_weights(w, fit.rf);
            with_states(w.tb.ns, [&](auto n) { expected_recombinations<decltype(n)::value>(w, d.nind); });
            bool moved = false;
            for (size_t k = 0; k < nint; k++) {
                double next = std::min(std::max(w.expected[k] / d.nind, lo), hi);
                if (std::abs(next - q[k]) > opt.tol * (q[k] + opt.tol * 100.0)) moved = true;
                q[k] = next;
                fit.rf[k] = clamp_rf(meiosis_fraction(d.cross, next));
            }
            fit.iterations++;
            if (!moved) {
                fit.converged = true;
                break;
            }
        }
    }
    fit.log10_like = log10_likelihood(d, order, fit.rf, error_prob);
    return fit;
}

}  // namespace multipoint
