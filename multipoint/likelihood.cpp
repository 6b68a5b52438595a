// The likelihood along an order: the scaled forward pass, and the forward
// and backward quantities kept to score changed orders by splicing.
//
// Every pass runs marker by marker over all individuals at once (the codes
// of a marker and the states of the individuals lie contiguous) and sums
// the individuals' log10 likelihoods in individual order at the end.
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "multipoint/tables.h"

namespace multipoint {
namespace detail {

void set_model(tables_t &tb, const geno_data_t &d, const std::vector<int> &order, double e)
{
    tb.cross = d.cross;
    tb.ns = n_states(d.cross);
    for (int s = 0; s < tb.ns; s++) tb.init[s] = init_prob(d.cross, s);
    for (int code = 0; code < twopoint::NCODES; code++)
        for (int s = 0; s < tb.ns; s++) tb.emit[code * tb.ns + s] = emit_prob(d.cross, code, s, e);
    tb.codes.resize(order.size());
    for (size_t k = 0; k < order.size(); k++) tb.codes[k] = d.geno[order[k]].data();
}

void pack_informative(tables_t &tb, int nind, std::vector<signed char> *typed_once)
{
    size_t nplaces = tb.codes.size();
    std::vector<int> typed(nind, 0);
    if (typed_once) typed_once->assign(nind, twopoint::G_MISSING);
    for (size_t k = 0; k < nplaces; k++)
        for (int i = 0; i < nind; i++)
            if (tb.codes[k][i] != twopoint::G_MISSING) {
                typed[i]++;
                if (typed_once) (*typed_once)[i] = tb.codes[k][i];
            }
    tb.inds.clear();
    for (int i = 0; i < nind; i++) {
        if (typed[i] >= 2) tb.inds.push_back(i);
        if (typed_once && typed[i] != 1) (*typed_once)[i] = twopoint::G_MISSING;
    }
    size_t m = tb.inds.size();
    tb.packed.resize(nplaces * m);
    for (size_t k = 0; k < nplaces; k++) {
        signed char *row = tb.packed.data() + k * m;
        for (size_t j = 0; j < m; j++) row[j] = tb.codes[k][tb.inds[j]];
        tb.codes[k] = row;
    }
}

void transition_matrix(twopoint::cross_t cross, int ns, double r, double *out)
{
    for (int s = 0; s < ns; s++)
        for (int t = 0; t < ns; t++) out[s * ns + t] = step_prob(cross, s, t, r);
}

void set_transitions(tables_t &tb, const double *rf, size_t n)
{
    size_t nn = static_cast<size_t>(tb.ns) * tb.ns;
    tb.trans.resize(n * nn);
    for (size_t k = 0; k < n; k++) transition_matrix(tb.cross, tb.ns, clamp_rf(rf[k]), &tb.trans[k * nn]);
}

namespace {

// Per packed individual j, out[inds[j]] = its log10 likelihood. The
// vectors are left unnormalised and scaled up only when they get small.
template <int NS>
void forward_log10(const tables_t &tb, std::vector<double> &out)
{
    size_t nplaces = tb.codes.size(), m = tb.inds.size();
    if (nplaces == 0 || m == 0) return;
    std::vector<double> alpha(m * NS);
    std::vector<double> shift(m, 0.0);
    for (size_t j = 0; j < m; j++) start_forward<NS>(tb.init, &tb.emit[tb.codes[0][j] * NS], &alpha[j * NS]);
    for (size_t k = 1; k < nplaces; k++) {
        const double *T = &tb.trans[(k - 1) * NS * NS];
        const signed char *codes = tb.codes[k];
        for (size_t j = 0; j < m; j++) {
            double *a = &alpha[j * NS];
            double next[NS];
            double sum = step_forward<NS>(a, T, &tb.emit[codes[j] * NS], next);
            for (int s = 0; s < NS; s++) a[s] = next[s];
            if (rescale<NS>(a, sum)) shift[j] -= SCALE_LOG10;
        }
    }
    for (size_t j = 0; j < m; j++) {
        const double *a = &alpha[j * NS];
        double sum = 0.0;
        for (int s = 0; s < NS; s++) sum += a[s];
        out[tb.inds[j]] = shift[j] + std::log10(sum);
    }
}

// Scales v by the power of two that brings its sum into [0.5, 1) (exact,
// unlike a division by the sum); returns the exponent taken out.
template <int NS>
inline int scale_by_power_of_two(double *v, double sum)
{
    // The exponent read from the bits of a normal double (sums here are
    // far from the subnormal range); frexp where it is not.
    std::uint64_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    int biased = static_cast<int>(bits >> 52 & 0x7ff);
    int ex = biased - 1022;
    double f;
    if (biased == 0 || biased == 0x7ff) {
        std::frexp(sum, &ex);
        f = std::ldexp(1.0, -ex);
    } else {
        std::uint64_t fbits = static_cast<std::uint64_t>(1023 - ex) << 52;  // 2^-ex
        std::memcpy(&f, &fbits, sizeof f);
    }
    for (int s = 0; s < NS; s++) v[s] *= f;
    return ex;
}

constexpr double LOG10_2 = 0.301029995663981195;

// Both passes, individual by individual within each place. The scales are
// counted as powers of two, so that no logarithm is taken: fwd_log10 is
// the count times log10(2).
template <int NS>
void chain_passes(const tables_t &tb, int nind, chain_t &c)
{
    size_t nplaces = tb.codes.size();
    size_t width = static_cast<size_t>(nind) * NS;
    c.fwd.assign(nplaces * width, 0.0);
    c.bwd.assign(nplaces * width, 0.0);
    c.fwd_log10.assign(nplaces * nind, 0.0);
    c.bwd_log10.assign(nplaces * nind, 0.0);
    if (nplaces == 0) return;
    std::vector<long> twos(nind, 0);
    for (int i = 0; i < nind; i++) {
        double *a = &c.fwd[i * NS];
        twos[i] = scale_by_power_of_two<NS>(a, start_forward<NS>(tb.init, &tb.emit[tb.codes[0][i] * NS], a));
        c.fwd_log10[i] = static_cast<double>(twos[i]) * LOG10_2;
    }
    for (size_t k = 1; k < nplaces; k++) {
        const double *T = &tb.trans[(k - 1) * NS * NS];
        for (int i = 0; i < nind; i++) {
            double *a = &c.fwd[k * width + i * NS];
            double sum = step_forward<NS>(a - width, T, &tb.emit[tb.codes[k][i] * NS], a);
            twos[i] += scale_by_power_of_two<NS>(a, sum);
            c.fwd_log10[k * nind + i] = static_cast<double>(twos[i]) * LOG10_2;
        }
    }
    size_t last = nplaces - 1;
    for (int i = 0; i < nind; i++) {
        double *b = &c.bwd[last * width + i * NS];
        for (int s = 0; s < NS; s++) b[s] = 1.0;
        twos[i] = scale_by_power_of_two<NS>(b, static_cast<double>(NS));
        c.bwd_log10[last * nind + i] = static_cast<double>(twos[i]) * LOG10_2;
    }
    for (size_t k = last; k-- > 0;) {
        const double *T = &tb.trans[k * NS * NS];
        for (int i = 0; i < nind; i++) {
            double *b = &c.bwd[k * width + i * NS];
            double sum = step_backward<NS>(b + width, T, &tb.emit[tb.codes[k + 1][i] * NS], b);
            twos[i] += scale_by_power_of_two<NS>(b, sum);
            c.bwd_log10[k * nind + i] = static_cast<double>(twos[i]) * LOG10_2;
        }
    }
}

// The splice: per individual, the kept forward vector at `left` (or the
// start at the first marker of `seq`), steps through the markers of `seq`
// (mid, then the marker at place `right` when it is kept), and closes with
// the kept backward vector at `right` (or the plain sum at the end).
template <int NS>
double splice(const tables_t &seq, const chain_t &c, int left, int right)
{
    int nind = c.nind;
    size_t width = static_cast<size_t>(nind) * NS;
    size_t nseq = seq.codes.size();
    bool closed = right < c.nplaces;
    size_t first = left >= 0 ? 0 : 1;  // seq[first] is reached by trans[0]
    double total = 0.0;
    for (int i = 0; i < nind; i++) {
        double a[NS], next[NS];
        scale_t scale;
        double kept = 0.0;  // the log10 of the kept vectors' scales
        if (left >= 0) {
            for (int s = 0; s < NS; s++) a[s] = c.fwd[left * width + i * NS + s];
            kept = c.fwd_log10[static_cast<size_t>(left) * nind + i];
        } else {
            double sum = start_forward<NS>(seq.init, &seq.emit[seq.codes[0][i] * NS], a);
            divide<NS>(a, sum);
            scale.times(sum);
        }
        for (size_t j = first; j < nseq; j++) {
            const double *T = &seq.trans[(j - first) * NS * NS];
            double sum = step_forward<NS>(a, T, &seq.emit[seq.codes[j][i] * NS], next);
            divide<NS>(next, sum);
            for (int s = 0; s < NS; s++) a[s] = next[s];
            scale.times(sum);
        }
        double end = 0.0;
        if (closed) {
            const double *b = &c.bwd[right * width + i * NS];
            for (int s = 0; s < NS; s++) end += a[s] * b[s];
            kept += c.bwd_log10[static_cast<size_t>(right) * nind + i];
        } else {
            for (int s = 0; s < NS; s++) end += a[s];
        }
        total += kept + scale.log10 + std::log10(scale.prod * end);
    }
    return total;
}

}  // namespace
}  // namespace detail

using namespace detail;

double log10_likelihood(const geno_data_t &d, const std::vector<int> &order, const std::vector<double> &rf,
                        double error_prob)
{
    assert(order.empty() || rf.size() + 1 == order.size());
    tables_t tb;
    set_model(tb, d, order, error_prob);
    if (order.empty()) return 0.0;
    set_transitions(tb, rf.data(), order.size() - 1);
    std::vector<signed char> once;
    pack_informative(tb, d.nind, &once);
    std::vector<double> per(d.nind, 0.0);
    for (int i = 0; i < d.nind; i++) {
        if (once[i] == twopoint::G_MISSING) continue;
        double p = 0.0;
        for (int s = 0; s < tb.ns; s++) p += tb.init[s] * tb.emit[once[i] * tb.ns + s];
        per[i] = std::log10(p);
    }
    with_states(tb.ns, [&](auto n) { forward_log10<decltype(n)::value>(tb, per); });
    double total = 0.0;
    for (int i = 0; i < d.nind; i++) total += per[i];
    return total;
}

void compute_chain(const geno_data_t &d, const std::vector<int> &order, const std::vector<double> &rf,
                   double error_prob, chain_t &c)
{
    assert(order.empty() || rf.size() + 1 == order.size());
    tables_t tb;
    set_model(tb, d, order, error_prob);
    if (!order.empty()) set_transitions(tb, rf.data(), order.size() - 1);
    c.nstates = tb.ns;
    c.nind = d.nind;
    c.nplaces = static_cast<int>(order.size());
    c.order = order;
    with_states(tb.ns, [&](auto n) { chain_passes<decltype(n)::value>(tb, d.nind, c); });
}

double spliced_log10_likelihood(const geno_data_t &d, const chain_t &c, int left, const std::vector<int> &mid,
                                const std::vector<double> &mid_rf, int right, double error_prob)
{
    assert(-1 <= left && left < right && right <= c.nplaces);
    std::vector<int> seq = mid;
    if (right < c.nplaces) seq.push_back(c.order[right]);
    if (seq.empty() && left < 0) return 0.0;  // no marker at all
    assert(mid_rf.size() + (left < 0 ? 1 : 0) == seq.size());
    tables_t tb;
    set_model(tb, d, seq, error_prob);
    set_transitions(tb, mid_rf.data(), mid_rf.size());
    return with_states(tb.ns, [&](auto n) { return splice<decltype(n)::value>(tb, c, left, right); });
}

}  // namespace multipoint
