#include "multipoint/order_splice.h"

#include <cassert>
#include <cmath>

#include "multipoint/lanes.h"

namespace multipoint {

namespace {
// Steps of a stretch whose matrices fit on the stack.
constexpr size_t MAX_LOCAL_STEPS = 16;
}  // namespace

namespace {

using detail::lanes;

// splice_eval_t's start, emis and back from the chain and the codes.
void lay_out(splice_eval_t &s, const chain_t &c)
{
    const size_t n = (size_t)s.nind, ns = (size_t)s.ns, nseq = s.seq.size();
    const size_t first = s.left >= 0 ? 0 : 1;  // seq[first] is reached by the first step
    s.start.assign(ns * n, 0.0);
    s.emis.assign(nseq > first ? (nseq - first) * ns * n : 0, 0.0);
    s.back.assign(s.closed ? ns * n : 0, 0.0);
    if (nseq == 0 && s.left < 0) return;
    for (size_t i = 0; i < n; i++)
        for (size_t st = 0; st < ns; st++) {
            s.start[st * n + i] = s.left >= 0 ? c.fwd[((size_t)s.left * n + i) * ns + st]
                                              : s.init[st] * s.emit[s.seq[0][i] * s.ns + st];
            if (s.closed) s.back[st * n + i] = c.bwd[((size_t)s.right * n + i) * ns + st];
        }
    for (size_t j = first; j < nseq; j++)
        for (size_t t = 0; t < ns; t++)
            for (size_t i = 0; i < n; i++) s.emis[((j - first) * ns + t) * n + i] = s.emit[s.seq[j][i] * s.ns + t];
}

// The factor of the individuals at i (one per lane) into ends[i]: their
// forward vector carried through the stretch's steps (trans, nsteps of
// them) and closed on the kept backward vector, or summed at the end.
template <int NS, class V>
PASS_INLINE void splice_ends(const splice_eval_t &s, size_t i, const double *trans, size_t nsteps, double *ends)
{
    using L = lanes<V>;
    const size_t n = (size_t)s.nind;
    V a[NS], next[NS];
    for (int st = 0; st < NS; st++) a[st] = L::load(&s.start[st * n + i]);
    for (size_t j = 0; j < nsteps; j++) {
        const double *T = &trans[j * NS * NS];
        for (int t = 0; t < NS; t++) {
            V v = L::splat(0.0);
            for (int st = 0; st < NS; st++) v += a[st] * L::splat(T[st * NS + t]);
            next[t] = v * L::load(&s.emis[(j * NS + t) * n + i]);
        }
        for (int t = 0; t < NS; t++) a[t] = next[t];
    }
    V end = L::splat(0.0);
    if (s.closed) {
        for (int st = 0; st < NS; st++) end += a[st] * L::load(&s.back[st * n + i]);
    } else {
        for (int st = 0; st < NS; st++) end += a[st];
    }
    L::store(ends + i, end);
}

template <int NS, class V>
PASS_INLINE void all_ends(const splice_eval_t &s, const double *trans, size_t nsteps, double *ends)
{
    size_t i = 0;
    for (; i + lanes<V>::n <= (size_t)s.nind; i += lanes<V>::n) splice_ends<NS, V>(s, i, trans, nsteps, ends);
    for (; i < (size_t)s.nind; i++) splice_ends<NS, double>(s, i, trans, nsteps, ends);
}

template <class V>
PASS_INLINE void ends_of(const splice_eval_t &s, const double *trans, size_t nsteps, double *ends)
{
    if (s.ns == 3) all_ends<3, V>(s, trans, nsteps, ends);
    else all_ends<2, V>(s, trans, nsteps, ends);
}

__attribute__((target("avx2"))) void ends_wide(const splice_eval_t &s, const double *trans, size_t nsteps,
                                               double *ends)
{
    ends_of<detail::quad_t>(s, trans, nsteps, ends);
}

void ends_narrow(const splice_eval_t &s, const double *trans, size_t nsteps, double *ends)
{
    ends_of<detail::pair_t>(s, trans, nsteps, ends);
}

}  // namespace

void set_splice(splice_eval_t &s, const geno_data_t &d, const chain_t &c, int left, const std::vector<int> &mid,
                int right, double error_prob)
{
    assert(-1 <= left && left < right && right <= c.nplaces);
    s.cross = d.cross;
    s.ns = n_states(d.cross);
    s.nind = d.nind;
    s.left = left;
    s.right = right;
    s.closed = right < c.nplaces;
    s.chain = &c;
    s.seq.clear();
    for (int m : mid) s.seq.push_back(d.geno[(size_t)m].data());
    if (s.closed) s.seq.push_back(d.geno[(size_t)c.order[(size_t)right]].data());
    for (int st = 0; st < s.ns; st++) s.init[st] = init_prob(d.cross, st);
    for (int code = 0; code < twopoint::NCODES; code++)
        for (int st = 0; st < s.ns; st++) s.emit[code * s.ns + st] = emit_prob(d.cross, code, st, error_prob);
    double kept = 0.0;
    for (int i = 0; i < d.nind; i++) {
        if (left >= 0) kept += c.fwd_log10[(size_t)left * d.nind + i];
        if (s.closed) kept += c.bwd_log10[(size_t)right * d.nind + i];
    }
    s.kept_log10 = kept;
    lay_out(s, c);
}

namespace {

// The individuals' factors side by side (splice_ends), then multiplied
// together in individual order.
template <int NS>
double splice_states(const splice_eval_t &s, const double *mid_rf)
{
    const size_t nseq = s.seq.size();
    const size_t first = s.left >= 0 ? 0 : 1;  // seq[first] is reached by the first fraction
    if (nseq == 0 && s.left < 0) return 0.0;
    const size_t nsteps = nseq - first;
    double trans[(MAX_LOCAL_STEPS)*NS * NS];
    std::vector<double> long_trans;
    double *T = trans;
    if (nsteps > MAX_LOCAL_STEPS) {
        long_trans.resize(nsteps * NS * NS);
        T = long_trans.data();
    }
    for (size_t k = 0; k < nsteps; k++)
        for (int a = 0; a < NS; a++)
            for (int b = 0; b < NS; b++) T[(k * NS + a) * NS + b] = step_prob(s.cross, a, b, mid_rf[k]);
    thread_local std::vector<double> ends;
    ends.resize((size_t)s.nind);
    if (detail::wide_lanes()) ends_wide(s, T, nsteps, ends.data());
    else ends_narrow(s, T, nsteps, ends.data());
    double total = s.kept_log10, prod = 1.0;
    for (int i = 0; i < s.nind; i++) {
        if (prod < 1e-200) {  // keeps the product clear of the subnormal range
            total += std::log10(prod);
            prod = 1.0;
        }
        prod *= ends[(size_t)i];
    }
    return total + std::log10(prod);
}

}  // namespace

double splice_log10(const splice_eval_t &s, const double *mid_rf)
{
    return s.ns == 3 ? splice_states<3>(s, mid_rf) : splice_states<2>(s, mid_rf);
}

}  // namespace multipoint

namespace multipoint {

namespace {

void step_matrix(twopoint::cross_t cross, int ns, double r, double *T)
{
    for (int a = 0; a < ns; a++)
        for (int b = 0; b < ns; b++) T[a * ns + b] = step_prob(cross, a, b, r);
}

}  // namespace

void set_splice_line(splice_line_t &line, const splice_eval_t &s, const double *mid_rf, int k)
{
    const int ns = s.ns, nind = s.nind;
    const int nseq = (int)s.seq.size();
    const int first = s.left >= 0 ? 0 : 1;
    const int from = k + first - 1, to = k + first;  // seq places the interval joins (-1: the kept left)
    line.cross = s.cross;
    line.ns = ns;
    line.nind = nind;
    line.kept_log10 = s.kept_log10;
    line.before.assign((size_t)nind * ns, 0.0);
    line.after.assign((size_t)nind * ns, 0.0);
    std::vector<double> trans((size_t)std::max(1, nseq) * ns * ns);
    for (int j = 0; j + first < nseq; j++) step_matrix(s.cross, ns, mid_rf[j], &trans[(size_t)j * ns * ns]);
    const chain_t &c = *s.chain;
    const size_t width = (size_t)nind * ns;
    for (int i = 0; i < nind; i++) {
        double a[MAX_STATES], next[MAX_STATES];
        int at;  // the seq place a stands at
        if (s.left >= 0) {
            for (int st = 0; st < ns; st++) a[st] = c.fwd[(size_t)s.left * width + (size_t)i * ns + st];
            at = -1;
        } else {
            const double *E = &s.emit[s.seq[0][i] * ns];
            for (int st = 0; st < ns; st++) a[st] = s.init[st] * E[st];
            at = 0;
        }
        for (; at < from; at++) {  // through interval at + 1 - first
            const double *T = &trans[(size_t)(at + 1 - first) * ns * ns];
            const double *E = &s.emit[s.seq[at + 1][i] * ns];
            for (int t = 0; t < ns; t++) {
                double v = 0.0;
                for (int st = 0; st < ns; st++) v += a[st] * T[st * ns + t];
                next[t] = v * E[t];
            }
            for (int t = 0; t < ns; t++) a[t] = next[t];
        }
        double b[MAX_STATES];  // the chance of the data after seq place `back`, by its state
        int back = nseq - 1;
        if (s.closed) {
            for (int st = 0; st < ns; st++) b[st] = c.bwd[(size_t)s.right * width + (size_t)i * ns + st];
        } else {
            for (int st = 0; st < ns; st++) b[st] = 1.0;
        }
        for (; back > to; back--) {  // through interval back - first
            const double *T = &trans[(size_t)(back - first) * ns * ns];
            const double *E = &s.emit[s.seq[back][i] * ns];
            double eb[MAX_STATES];
            for (int t = 0; t < ns; t++) eb[t] = E[t] * b[t];
            for (int st = 0; st < ns; st++) {
                double v = 0.0;
                for (int t = 0; t < ns; t++) v += T[st * ns + t] * eb[t];
                next[st] = v;
            }
            for (int st = 0; st < ns; st++) b[st] = next[st];
        }
        const double *E = &s.emit[s.seq[to][i] * ns];
        for (int st = 0; st < ns; st++) {
            line.before[(size_t)i * ns + st] = a[st];
            line.after[(size_t)i * ns + st] = E[st] * b[st];
        }
    }
}

double splice_line_log10(const splice_line_t &line, double r)
{
    const int ns = line.ns;
    double T[MAX_STATES * MAX_STATES];
    step_matrix(line.cross, ns, r, T);
    double total = line.kept_log10, prod = 1.0;
    for (int i = 0; i < line.nind; i++) {
        const double *a = &line.before[(size_t)i * ns], *c = &line.after[(size_t)i * ns];
        double v = 0.0;
        for (int st = 0; st < ns; st++) {
            double row = 0.0;
            for (int t = 0; t < ns; t++) row += T[st * ns + t] * c[t];
            v += a[st] * row;
        }
        if (prod < 1e-200) {  // keeps the product clear of the subnormal range
            total += std::log10(prod);
            prod = 1.0;
        }
        prod *= v;
    }
    return total + std::log10(prod);
}

}  // namespace multipoint
