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

namespace {

// The weights of the basis functions of T(r) (see splice_line_t) in
// a^T T(r) b: three states are an F2's.
template <int NS>
inline void line_weights(const double *a, const double *b, double *w)
{
    if (NS == 3) {
        w[0] = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];                          // (1 - r)^2
        w[1] = 2.0 * (a[0] * b[1] + a[2] * b[1]) + a[1] * b[0] + a[1] * b[2];  // r (1 - r)
        w[2] = a[0] * b[2] + a[2] * b[0] + a[1] * b[1];                          // r^2
        return;
    }
    w[0] = a[0] * b[0] + a[1] * b[1];  // 1 - x
    w[1] = a[0] * b[1] + a[1] * b[0];  // x
}

}  // namespace

namespace {

// set_splice_line for NS states, the steps of the stretch in trans.
template <int NS>
void line_of(splice_line_t &line, const splice_eval_t &s, const double *trans, int first, int from, int to)
{
    const int nind = s.nind, nseq = (int)s.seq.size();
    const chain_t &c = *s.chain;
    const size_t width = (size_t)nind * NS;
    for (int i = 0; i < nind; i++) {
        double a[NS], next[NS];
        int at;  // the seq place a stands at
        if (s.left >= 0) {
            for (int st = 0; st < NS; st++) a[st] = c.fwd[(size_t)s.left * width + (size_t)i * NS + st];
            at = -1;
        } else {
            const double *E = &s.emit[s.seq[0][i] * NS];
            for (int st = 0; st < NS; st++) a[st] = s.init[st] * E[st];
            at = 0;
        }
        for (; at < from; at++) {  // through interval at + 1 - first
            const double *T = &trans[(size_t)(at + 1 - first) * NS * NS];
            const double *E = &s.emit[s.seq[at + 1][i] * NS];
            for (int t = 0; t < NS; t++) {
                double v = 0.0;
                for (int st = 0; st < NS; st++) v += a[st] * T[st * NS + t];
                next[t] = v * E[t];
            }
            for (int t = 0; t < NS; t++) a[t] = next[t];
        }
        double b[NS];  // the chance of the data after seq place `back`, by its state
        int back = nseq - 1;
        if (s.closed) {
            for (int st = 0; st < NS; st++) b[st] = c.bwd[(size_t)s.right * width + (size_t)i * NS + st];
        } else {
            for (int st = 0; st < NS; st++) b[st] = 1.0;
        }
        for (; back > to; back--) {  // through interval back - first
            const double *T = &trans[(size_t)(back - first) * NS * NS];
            const double *E = &s.emit[s.seq[back][i] * NS];
            double eb[NS];
            for (int t = 0; t < NS; t++) eb[t] = E[t] * b[t];
            for (int st = 0; st < NS; st++) {
                double v = 0.0;
                for (int t = 0; t < NS; t++) v += T[st * NS + t] * eb[t];
                next[st] = v;
            }
            for (int st = 0; st < NS; st++) b[st] = next[st];
        }
        const double *E = &s.emit[s.seq[to][i] * NS];
        double after[NS];
        for (int st = 0; st < NS; st++) after[st] = E[st] * b[st];
        line_weights<NS>(a, after, &line.weight[(size_t)i * NS]);
    }
}

}  // namespace

void set_splice_line(splice_line_t &line, const splice_eval_t &s, const double *mid_rf, int k)
{
    const int ns = s.ns, nseq = (int)s.seq.size();
    const int first = s.left >= 0 ? 0 : 1;
    const int from = k + first - 1, to = k + first;  // seq places the interval joins (-1: the kept left)
    line.cross = s.cross;
    line.nw = s.cross == twopoint::CROSS_F2 ? 3 : 2;
    line.nind = s.nind;
    line.kept_log10 = s.kept_log10;
    line.weight.resize((size_t)s.nind * line.nw);
    // The steps of a short stretch stay on the stack.
    constexpr int SHORT = 8;
    double local[SHORT * MAX_STATES * MAX_STATES];
    std::vector<double> more;
    double *trans = local;
    if (nseq > SHORT) {
        more.resize((size_t)nseq * ns * ns);
        trans = more.data();
    }
    for (int j = 0; j + first < nseq; j++) step_matrix(s.cross, ns, mid_rf[j], &trans[(size_t)j * ns * ns]);
    if (ns == 3) line_of<3>(line, s, trans, first, from, to);
    else line_of<2>(line, s, trans, first, from, to);
}

namespace {

// The chance of individual i's data at the basis values u.
template <int NW>
inline double chance(const double *w, const double *u)
{
    double v = w[0] * u[0] + w[1] * u[1];
    if (NW == 3) v += w[2] * u[2];
    return v;
}

// The product of the individuals' chances, as two products (of the even
// and of the odd individuals, so that neither waits on the other), each
// with its logarithm taken whenever it would get small (clear of the
// subnormal range).
template <int NW>
double line_sum(const splice_line_t &line, const double *u)
{
    double total = line.kept_log10, even = 1.0, odd = 1.0;
    const double *w = line.weight.data();
    int i = 0;
    for (; i + 1 < line.nind; i += 2, w += 2 * NW) {
        if (even < 1e-200) {
            total += std::log10(even);
            even = 1.0;
        }
        if (odd < 1e-200) {
            total += std::log10(odd);
            odd = 1.0;
        }
        even *= chance<NW>(w, u);
        odd *= chance<NW>(w + NW, u);
    }
    if (i < line.nind) even *= chance<NW>(w, u);
    return total + std::log10(even) + std::log10(odd);
}

}  // namespace

double splice_line_log10(const splice_line_t &line, double r)
{
    if (line.cross == twopoint::CROSS_F2) {
        const double q = 1.0 - r, u[3] = {q * q, r * q, r * r};
        return line_sum<3>(line, u);
    }
    const double x = step_prob(line.cross, 0, 1, r), u[2] = {1.0 - x, x};
    return line_sum<2>(line, u);
}

}  // namespace multipoint
