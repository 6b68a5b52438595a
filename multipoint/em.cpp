// EM for the fractions along a fixed order, as est.map: each step runs one
// forward-backward pass with the current fractions and sets each fraction
// to the expected share of recombinant meioses in its interval, held in
// [tol / 1000, 0.5 - tol / 1000]; the fit stops at the first step that
// moves no fraction by more than tol * (r + 100 tol), or after max_iter
// steps. By default the steps are extrapolated (squared_em below).
//
// The shares are taken over the individuals typed at two markers or more:
// the others' likelihood does not depend on the fractions (it is 1, or the
// chance of their one code), so the fixed points are those of EM over every
// individual, which est.map runs with omit.noninformative = FALSE, and they
// are reached in fewer steps (there, each of the others' share is the
// current fraction, which holds every step back).
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "multipoint/lanes.h"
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

// The passes lay each quantity out place by place, state by state, with the
// packed individuals contiguous ([(place * ns + s) * m + j]), so that
// neighbouring individuals are taken together (forward_step below).
struct em_work_t {
    tables_t tb;
    std::vector<double> rec;    // like tb.trans: rec_weight per interval
    std::vector<double> emis;   // (place * ns + t) * m + j: the chance of j's code at place from state t
    std::vector<double> alpha;  // (place * ns + s) * m + j
    std::vector<double> beta;   // s * m + j, the current place's
    std::vector<double> expected;  // per interval, the sum over individuals
    std::vector<double> shift;     // per packed individual, the log10 its forward vector was scaled up by
    std::vector<double> rf;        // the meiosis fractions of the current step
    std::vector<double> rec_of, all_of, share;  // per packed individual, one interval's terms
    std::vector<signed char> once;              // per individual: its code when typed at one place only
};

void set_rec_weights(em_work_t &w, const std::vector<double> &rf)
{
    int ns = w.tb.ns;
    w.rec.resize(rf.size() * ns * ns);
    for (size_t k = 0; k < rf.size(); k++)
        for (int s = 0; s < ns; s++)
            for (int t = 0; t < ns; t++) w.rec[(k * ns + s) * ns + t] = rec_weight(w.tb.cross, s, t, rf[k]);
}

// The emission of every packed individual's code at every place, laid out
// as the passes read it; fixed for a fit (the codes and e do not change).
void set_emissions(em_work_t &w)
{
    const tables_t &tb = w.tb;
    size_t nplaces = tb.codes.size(), m = tb.inds.size(), ns = (size_t)tb.ns;
    w.emis.resize(nplaces * ns * m);
    for (size_t k = 0; k < nplaces; k++)
        for (size_t t = 0; t < ns; t++) {
            double *row = &w.emis[(k * ns + t) * m];
            for (size_t j = 0; j < m; j++) row[j] = tb.emit[tb.codes[k][j] * tb.ns + t];
        }
}

// The E step keeps forward and backward vectors unnormalised (each
// interval's share is a ratio in which their scales cancel), scaled up only
// when they get small (a factor 1 otherwise, which changes nothing).
//
// One forward step of the individuals at j (one lane each) from place
// `prev` to `cur`, T the interval's step matrix, E the emissions at cur.
template <int NS, class V>
PASS_INLINE void forward_step(size_t m, size_t j, const double *T, const double *prev, const double *E,
                              double *cur, double *shift)
{
    using L = lanes<V>;
    V out[NS], sum = L::splat(0.0);
#pragma GCC unroll 4
    for (int t = 0; t < NS; t++) {
        V v = L::load(prev + j) * L::splat(T[t]);
#pragma GCC unroll 4
        for (int s = 1; s < NS; s++) v += L::load(prev + s * m + j) * L::splat(T[s * NS + t]);
        v *= L::load(E + t * m + j);
        out[t] = v;
        sum += v;
    }
    const V f = L::below(sum, SCALE_FLOOR, SCALE_UP, 1.0);
#pragma GCC unroll 4
    for (int t = 0; t < NS; t++) L::store(cur + t * m + j, out[t] * f);
    L::store(shift + j, L::load(shift + j) - L::below(sum, SCALE_FLOOR, SCALE_LOG10, 0.0));
}

// One backward step of the individuals at j across an interval (T its
// step matrix, R its recombination weights, E the emissions at its right
// end, a the forward vectors at its left end): beta moves to the left end;
// rec_of and all_of get each individual's expected recombinations times
// its likelihood, and its likelihood.
template <int NS, class V>
PASS_INLINE void backward_step(size_t m, size_t j, const double *T, const double *R, const double *E,
                               const double *a, double *beta, double *rec_of, double *all_of)
{
    using L = lanes<V>;
    V eb[NS];
#pragma GCC unroll 4
    for (int t = 0; t < NS; t++) eb[t] = L::load(E + t * m + j) * L::load(beta + t * m + j);
    V all = L::splat(0.0), rec = L::splat(0.0), bsum = L::splat(0.0), b[NS];
#pragma GCC unroll 4
    for (int s = 0; s < NS; s++) {
        V v = L::splat(T[s * NS]) * eb[0], vr = L::splat(R[s * NS]) * eb[0];
#pragma GCC unroll 4
        for (int t = 1; t < NS; t++) {
            v += L::splat(T[s * NS + t]) * eb[t];
            vr += L::splat(R[s * NS + t]) * eb[t];
        }
        const V as = L::load(a + s * m + j);
        all += as * v;
        rec += as * vr;
        b[s] = v;
        bsum += v;
    }
    L::store(rec_of + j, rec);
    L::store(all_of + j, all);
    const V f = L::below(bsum, SCALE_FLOOR, SCALE_UP, 1.0);
#pragma GCC unroll 4
    for (int s = 0; s < NS; s++) L::store(beta + s * m + j, b[s] * f);
}

// share[j] = rec_of[j] / all_of[j], in lanes of V.
template <class V>
PASS_INLINE void divide_shares(size_t m, const double *rec_of, const double *all_of, double *share)
{
    using L = lanes<V>;
    size_t j = 0;
    for (; j + L::n <= m; j += L::n) L::store(share + j, L::load(rec_of + j) / L::load(all_of + j));
    for (; j < m; j++) share[j] = rec_of[j] / all_of[j];
}

// The forward pass of the packed individuals into w.alpha; returns their
// log10 likelihood.
template <int NS, class V>
PASS_INLINE void forward_sweep(em_work_t &w)
{
    const tables_t &tb = w.tb;
    size_t nplaces = tb.codes.size(), m = tb.inds.size();
    for (int s = 0; s < NS; s++) {
        const double *E = &w.emis[(size_t)s * m];
        double *a = &w.alpha[(size_t)s * m];
        for (size_t j = 0; j < m; j++) a[j] = tb.init[s] * E[j];
    }
    w.shift.assign(m, 0.0);
    for (size_t k = 1; k < nplaces; k++) {
        const double *T = &tb.trans[(k - 1) * NS * NS];
        const double *prev = &w.alpha[(k - 1) * NS * m], *E = &w.emis[k * NS * m];
        double *cur = &w.alpha[k * NS * m];
        size_t j = 0;
        for (; j + lanes<V>::n <= m; j += lanes<V>::n) forward_step<NS, V>(m, j, T, prev, E, cur, w.shift.data());
        for (; j < m; j++) forward_step<NS, double>(m, j, T, prev, E, cur, w.shift.data());
    }
}

// The forward sweep, then the individuals' likelihoods multiplied
// together, a logarithm taken only when the product gets small.
template <int NS, class V>
PASS_INLINE double forward_pass(em_work_t &w)
{
    forward_sweep<NS, V>(w);
    size_t nplaces = w.tb.codes.size(), m = w.tb.inds.size();
    scale_t product;
    double shifts = 0.0;
    const double *last = &w.alpha[(nplaces - 1) * NS * m];
    for (size_t j = 0; j < m; j++) {
        double sum = 0.0;
        for (int s = 0; s < NS; s++) sum += last[s * m + j];
        if (sum < 1e-100) shifts += std::log10(sum);  // scale_t takes factors near 1
        else product.times(sum);
        shifts += w.shift[j];
    }
    return shifts + product.total();
}

// The backward pass: w.expected[k] = the packed individuals' expected
// numbers of recombinations in interval k (in the model's units), summed
// in individual order. Each interval's sum runs during the next
// interval's step, where its chain of additions overlaps the step's
// independent work.
template <int NS, class V>
PASS_INLINE void backward_shares(em_work_t &w)
{
    const tables_t &tb = w.tb;
    size_t nplaces = tb.codes.size(), m = tb.inds.size();
    std::fill(w.beta.begin(), w.beta.end(), 1.0);
    double *beta = w.beta.data(), *rec_of = w.rec_of.data(), *all_of = w.all_of.data(), *share = w.share.data();
    size_t pending = nplaces;  // the interval whose shares `share` holds, nplaces for none
    for (size_t k = nplaces - 1; k-- > 0;) {
        const double *T = &tb.trans[k * NS * NS], *R = &w.rec[k * NS * NS];
        const double *E = &w.emis[(k + 1) * NS * m], *a = &w.alpha[k * NS * m];
        double sum = 0.0;
        size_t j = 0;
        for (; j + lanes<V>::n <= m; j += lanes<V>::n) {
            backward_step<NS, V>(m, j, T, R, E, a, beta, rec_of, all_of);
            for (size_t l = 0; l < lanes<V>::n; l++) sum += share[j + l];
        }
        for (; j < m; j++) {
            backward_step<NS, double>(m, j, T, R, E, a, beta, rec_of, all_of);
            sum += share[j];
        }
        if (pending < nplaces) w.expected[pending] = sum;
        divide_shares<V>(m, rec_of, all_of, share);
        pending = k;
    }
    double sum = 0.0;
    for (size_t j = 0; j < m; j++) sum += share[j];
    w.expected[pending] = sum;
}

// Both passes of one EM step; returns the log10 likelihood.
template <class V>
PASS_INLINE double passes(em_work_t &w)
{
    if (w.tb.ns == 3) {
        double like = forward_pass<3, V>(w);
        backward_shares<3, V>(w);
        return like;
    }
    double like = forward_pass<2, V>(w);
    backward_shares<2, V>(w);
    return like;
}

__attribute__((target("avx2"))) double passes_wide(em_work_t &w) { return passes<quad_t>(w); }
double passes_narrow(em_work_t &w) { return passes<pair_t>(w); }

template <class V>
PASS_INLINE void sweep(em_work_t &w)
{
    if (w.tb.ns == 3) forward_sweep<3, V>(w);
    else forward_sweep<2, V>(w);
}

__attribute__((target("avx2"))) void sweep_wide(em_work_t &w) { sweep<quad_t>(w); }
void sweep_narrow(em_work_t &w) { sweep<pair_t>(w); }

// The same numbers either way: only how many individuals go side by side.
double em_passes(em_work_t &w) { return wide_lanes() ? passes_wide(w) : passes_narrow(w); }
void em_sweep(em_work_t &w) { wide_lanes() ? sweep_wide(w) : sweep_narrow(w); }

// The log10 likelihood at the transitions set, as log10_likelihood takes
// it: each individual's own logarithm (from the forward sweep for those
// typed at two places or more, from its one code for those typed once),
// summed in individual order.
double fitted_log10_likelihood(em_work_t &w, int nind)
{
    const tables_t &tb = w.tb;
    const int ns = tb.ns;
    std::vector<double> per((size_t)nind, 0.0);
    for (int i = 0; i < nind; i++) {
        if (w.once[(size_t)i] == twopoint::G_MISSING) continue;
        double p = 0.0;
        for (int s = 0; s < ns; s++) p += tb.init[s] * tb.emit[w.once[(size_t)i] * ns + s];
        per[(size_t)i] = std::log10(p);
    }
    const size_t m = tb.inds.size();
    if (m > 0) {
        em_sweep(w);
        const double *last = &w.alpha[(tb.codes.size() - 1) * (size_t)ns * m];
        for (size_t j = 0; j < m; j++) {
            double sum = 0.0;
            for (int s = 0; s < ns; s++) sum += last[(size_t)s * m + j];
            per[(size_t)tb.inds[j]] = w.shift[j] + std::log10(sum);
        }
    }
    double total = 0.0;
    for (int i = 0; i < nind; i++) total += per[(size_t)i];
    return total;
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

namespace {

// One EM step of the packed individuals from the cross's own fractions q:
// next = the M step's fractions, held in [lo, hi]. Returns the log10
// likelihood at q; `moved` tells whether some fraction moves by more than
// est.map's tolerance.
struct em_step_t {
    em_work_t &w;
    twopoint::cross_t cross;
    double lo, hi, tol;
    int steps = 0;

    double operator()(const std::vector<double> &q, std::vector<double> &next, bool &moved)
    {
        size_t nint = q.size();
        w.rf.resize(nint);
        for (size_t k = 0; k < nint; k++) w.rf[k] = clamp_rf(meiosis_fraction(cross, q[k]));
        set_transitions(w.tb, w.rf.data(), nint);
        set_rec_weights(w, w.rf);
        double like = em_passes(w);
        double m = static_cast<double>(w.tb.inds.size());
        next.resize(nint);
        moved = false;
        for (size_t k = 0; k < nint; k++) {
            next[k] = std::min(std::max(w.expected[k] / m, lo), hi);
            if (std::abs(next[k] - q[k]) > tol * (q[k] + tol * 100.0)) moved = true;
        }
        steps++;
        return like;
    }
};

// Plain EM, as est.map: step until no fraction moves.
bool plain_em(em_step_t &step, std::vector<double> &q, int max_iter)
{
    std::vector<double> next;
    bool moved = true;
    while (moved && step.steps < max_iter) {
        step(q, next, moved);
        q.swap(next);
    }
    return !moved;
}

// The squared extrapolation from q0 through q1 = F(q0) and q2 = F(q1): x =
// q0 - 2a r + a^2 v, r = q1 - q0, v = q2 - 2 q1 + q0, a = -|r| / |v| (at
// most -1, where x = q2). A point beyond [lo, hi] is brought back by
// halving the jump towards q2, not by holding it at the bound: there, EM
// steps are tiny and would pass for convergence.
void extrapolate(const std::vector<double> &q0, const std::vector<double> &q1, const std::vector<double> &q2,
                 double lo, double hi, std::vector<double> &x)
{
    size_t n = q0.size();
    double rr = 0.0, vv = 0.0;
    for (size_t k = 0; k < n; k++) {
        double r = q1[k] - q0[k], v = q2[k] - 2.0 * q1[k] + q0[k];
        rr += r * r;
        vv += v * v;
    }
    double a = vv > 0.0 ? -std::sqrt(rr / vv) : -1.0;
    x = q2;
    while (a < -1.0) {
        bool inside = true;
        for (size_t k = 0; k < n && inside; k++) {
            double r = q1[k] - q0[k], v = q2[k] - 2.0 * q1[k] + q0[k];
            x[k] = q0[k] - 2.0 * a * r + a * a * v;
            inside = x[k] >= lo && x[k] <= hi;
        }
        if (inside) return;
        a = a > -1.0 - 1e-3 ? -1.0 : 0.5 * (a - 1.0);
    }
    x = q2;
}

// EM sped up by squared extrapolation: from q0, two EM steps give q1 and
// q2, and their extrapolation x is kept when its likelihood is no lower
// than q1's, else q2 is; one more EM step from it starts the next round.
// It stops, as plain EM does, at the first EM step that moves no fraction.
bool squared_em(em_step_t &step, std::vector<double> &q, int max_iter)
{
    std::vector<double> q1, q2, x, next;
    bool moved = true;
    while (step.steps < max_iter) {
        step(q, q1, moved);
        if (!moved || step.steps >= max_iter) {
            q.swap(q1);
            return !moved;
        }
        double like1 = step(q1, q2, moved);
        if (!moved || step.steps >= max_iter) {
            q.swap(q2);
            return !moved;
        }
        extrapolate(q, q1, q2, step.lo, step.hi, x);
        double like_x = step(x, next, moved);
        if (like_x < like1) {
            // The jump went too far: go on from q2 instead.
            step(q2, next, moved);
        }
        q.swap(next);
    }
    return false;
}

}  // namespace

map_fit_t fit_map(const geno_data_t &d, const std::vector<int> &order, double error_prob,
                  const std::vector<double> *start, const em_options_t &opt)
{
    map_fit_t fit;
    size_t nint = order.size() > 1 ? order.size() - 1 : 0;
    fit.rf = start_fractions(nint, start, opt);
    fit.converged = true;
    // One workspace per thread, kept from fit to fit: a run fits thousands
    // of orders of one size, and every array a fit reads it writes first.
    thread_local em_work_t w;
    if (nint > 0) {
        set_model(w.tb, d, order, error_prob);
        pack_informative(w.tb, d.nind, &w.once);
    }
    size_t m = nint > 0 ? w.tb.inds.size() : 0;
    // Without individuals typed at two markers the data say nothing of the
    // fractions: they stay at the start.
    if (m > 0) {
        size_t ns = w.tb.ns;
        set_emissions(w);
        w.alpha.resize(order.size() * m * ns);
        w.beta.resize(m * ns);
        w.rec_of.resize(m);
        w.all_of.resize(m);
        w.share.assign(m, 0.0);
        w.expected.assign(nint, 0.0);
        // As est.map, the EM runs on the cross's own fraction, holds it in
        // [tol / 1000, 0.5 - tol / 1000] and tests convergence on it.
        em_step_t step{w, d.cross, opt.tol / 1000.0, 0.5 - opt.tol / 1000.0, opt.tol};
        std::vector<double> q(nint);
        for (size_t k = 0; k < nint; k++) q[k] = model_fraction(d.cross, fit.rf[k]);
        fit.converged = opt.accelerate ? squared_em(step, q, opt.max_iter) : plain_em(step, q, opt.max_iter);
        fit.iterations = step.steps;
        for (size_t k = 0; k < nint; k++) fit.rf[k] = clamp_rf(meiosis_fraction(d.cross, q[k]));
    }
    // The likelihood at the fit on the tables the EM packed.
    if (nint > 0) {
        set_transitions(w.tb, fit.rf.data(), nint);
        fit.log10_like = fitted_log10_likelihood(w, d.nind);
    } else {
        fit.log10_like = log10_likelihood(d, order, fit.rf, error_prob);
    }
    return fit;
}

}  // namespace multipoint
