// Pair energy and force, and their totals over a configuration.
//
// The pair energy is the drop in the pair's log10 likelihood between its best
// recombination fraction and the one its current map distance implies, plus
// a repulsion repelfactor / dist^repelpower while the repulsion is on.
//
// The totals compute the energies of a block of pairs at a time, one step
// for all of the block before the next: the exponentials of the map
// function, then the recombination fractions, then the logarithms, then the
// energies. The library calls of one step are then independent of one
// another and the processor overlaps them, instead of waiting on each pair's
// chain of exponential, division and logarithms before starting the next.
// The distances of a block come from a component-major copy of the
// positions, a group of pairs summed side by side: each pair's float sum
// still runs in component order, but the sums no longer wait on one another,
// which matters in many dimensions. Every pair is computed exactly as on its
// own and the float sums keep their order, so the results are the same.
#include <algorithm>
#include <cmath>
#include <vector>

#include "energy/energy.h"

namespace {

constexpr int BLOCK = 32;  // pairs per block of the totals
constexpr int LANES = 8;   // pairs whose distances are summed side by side
static_assert(BLOCK % LANES == 0, "a block holds whole lane groups");

// Likelihood part of the pair energy at recombination fraction r, given the
// two logarithms it needs: log10(1 - r) with 1 - r formed in float, and
// log10(r) (read only when thetamax is not 0). Only 1 - r is float; the rest
// is double, rounded once at the end.
inline float difflod_from_logs(const pair_info_t &I, float r, double log_one_minus_r, double log_r)
{
    if (I.nmeioses == 0.0f) return 0.0f;
    if (I.thetamax != 0.0f && r == 0.0f) return UNFILLED_E;  // log10(0): coinciding linked loci
    double th = (double)I.thetamax;
    double t = I.thetamax != 0.0f ? th * log_r : 0.0;
    return (float)((double)I.loglikemax - (double)I.nmeioses * ((1.0 - th) * log_one_minus_r + t));
}

// Which logarithms the likelihood part needs at r.
inline bool needs_log_one_minus_r(const pair_info_t &I, float r)
{
    return I.nmeioses != 0.0f && !(I.thetamax != 0.0f && r == 0.0f);
}
inline bool needs_log_r(const pair_info_t &I, float r) { return needs_log_one_minus_r(I, r) && I.thetamax != 0.0f; }

inline double repulsion(double dist, float repelfactor, float repelpower)
{
    if (repelfactor == 0.0f) return 0.0;
    return dist == 0.0 ? 1e28 : (double)repelfactor / std::pow(dist, (double)repelpower);
}

inline float pair_E(const pair_info_t &I, double dist, float repelfactor, float repelpower)
{
    // A pair without data has no likelihood part: its distance is not converted.
    float r = I.nmeioses == 0.0f ? 0.0f : anti_kosambi(dist);
    double l1 = needs_log_one_minus_r(I, r) ? std::log10((double)(1.0f - r)) : 0.0;
    double l2 = needs_log_r(I, r) ? std::log10((double)r) : 0.0;
    return (float)((double)difflod_from_logs(I, r, l1, l2) + repulsion(dist, repelfactor, repelpower));
}

// Scratch of one block, on the stack: the hot path allocates nothing.
template <int N>
struct Block {
    double dist[N];
    double ed[N];  // e^(dist/25), the map function's exponential
    float r[N];
    double l1[N], l2[N];  // log10(1 - r), log10(r)
    float e[N];
};

// e[q] = pair_E(pairs[q >> SHIFT], dist[q]) for q < m, step by step over the
// block; the steps split anti_kosambi and pair_E without changing any
// operation. SHIFT 1 gives each pair two entries (set_gradient).
template <int SHIFT, bool REPEL, int N>
inline void block_E(Block<N> &b, const pair_info_t *pairs, int m, float repelfactor, float repelpower)
{
    // A pair without data has no likelihood part: its distance is not converted.
    for (int q = 0; q < m; q++) {
        const double d = b.dist[q];
        b.ed[q] = pairs[q >> SHIFT].nmeioses != 0.0f && !(d > 1000.0) ? std::exp(d / 25.0) : 0.0;
    }
    for (int q = 0; q < m; q++) {
        const double ed = b.ed[q];
        b.r[q] = b.dist[q] > 1000.0 ? 0.5f : (float)(0.5 * (ed - 1.0) / (ed + 1.0));
    }
    // The logarithms the likelihood part needs: log10(1 - r) unless the pair
    // has no data or is a linked pair at r 0; log10(r) for linked pairs only.
    for (int q = 0; q < m; q++) {
        const pair_info_t &I = pairs[q >> SHIFT];
        const float r = b.r[q];
        double l1 = 0.0, l2 = 0.0;
        if (I.nmeioses != 0.0f) {
            if (I.thetamax == 0.0f) {
                l1 = std::log10((double)(1.0f - r));
            } else if (r != 0.0f) {
                l1 = std::log10((double)(1.0f - r));
                l2 = std::log10((double)r);
            }
        }
        b.l1[q] = l1;
        b.l2[q] = l2;
    }
    for (int q = 0; q < m; q++) {
        const pair_info_t &I = pairs[q >> SHIFT];
        const double rep = REPEL ? repulsion(b.dist[q], repelfactor, repelpower) : 0.0;
        b.e[q] = (float)((double)difflod_from_logs(I, b.r[q], b.l1[q], b.l2[q]) + rep);
    }
}

template <int SHIFT, int N>
inline void block_E(Block<N> &b, const pair_info_t *pairs, int m, float repelfactor, float repelpower)
{
    if (repelfactor != 0.0f) block_E<SHIFT, true>(b, pairs, m, repelfactor, repelpower);
    else block_E<SHIFT, false>(b, pairs, m, repelfactor, repelpower);
}

// The factor that turns the difference vector of a pair at distance l into
// its force: the derivative of the energy along the distance, taken as a
// forward difference over 0.1 cM, divided by l.
inline double force_factor(float e1, float e0, float l)
{
    return 10.0 * (double)(e1 - e0) / (double)l;
}


// Component-major copy of a position table, so that the distances from one
// locus to a run of others read each component as one contiguous stretch:
// component c of locus j sits at col[c * stride + j]. The stride leaves a
// lane group of room past the last locus, so whole lane groups can be read
// there; what they compute is discarded.
struct Columns {
    const float *col;
    int stride;
};

Columns columns_of(std::vector<float> &buf, const vec_table_t &v, int n, short dim)
{
    const int stride = n + LANES;
    const size_t need = (size_t)dim * (size_t)stride;
    if (buf.size() < need) buf.assign(need, 0.0f);  // grows only for a larger table than before
    for (int j = 0; j < n; j++) {
        const float *p = v[j];
        for (short c = 0; c < dim; c++) buf[(size_t)c * stride + j] = p[c];
    }
    return {buf.data(), stride};
}

// sum[q] = squared distance between the locus at vi and locus j0 + q, for q
// below m rounded up to whole lane groups: the squares of the component
// differences summed in float in component order, exactly as vec_apart and
// vec_len sum them. I_FIRST says which way round the difference is taken
// (vi - vj as vec_apart does, or vj - vi as vec_diff does). Working down the
// components for a group of pairs at once keeps every pair's sum in order
// while the pairs' additions run side by side.
template <bool I_FIRST>
inline int squared_distances(const float *vi, Columns cols, int j0, int m, short dim, float *sum)
{
    const int mm = (m + LANES - 1) / LANES * LANES;
    for (int q = 0; q < mm; q++) sum[q] = 0.0f;
    for (short c = 0; c < dim; c++) {
        const float x = vi[c];
        const float *col = cols.col + (size_t)c * cols.stride + j0;
        for (int q0 = 0; q0 < mm; q0 += LANES) {
            for (int u = 0; u < LANES; u++) {
                const float d = I_FIRST ? x - col[q0 + u] : col[q0 + u] - x;
                sum[q0 + u] += d * d;
            }
        }
    }
    return mm;
}

// Adds the force of pair (i, j) to force[i] and, for a free j, its opposite
// to force[j], along the first dimF components: the difference vector scaled
// by k in double, rounded to float. Subtracting is adding the negated force.
template <bool MOVES_J>
inline void apply_pair_force(const float *pi, const float *pj, float *fi, float *fj, double k, short dimF)
{
    for (short c = 0; c < dimF; c++) {
        const float t = (float)((double)(pj[c] - pi[c]) * k);
        fi[c] = fi[c] + t;
        if (MOVES_J) fj[c] = fj[c] - t;
    }
}

}  // namespace

float dist_get_E(const pair_info_t &I, double dist, float repelfactor, float repelpower)
{
    return pair_E(I, dist, repelfactor, repelpower);
}

float vec_get_E(const pair_info_t &I, const float *v1, const float *v2, short dim,
                float repelfactor, float repelpower)
{
    return pair_E(I, (double)vec_apart(v1, v2, dim), repelfactor, repelpower);
}

void vec_get_force(const pair_info_t &I, const float *v1, const float *v2, float *f, short dim,
                   float repelfactor, float repelpower)
{
    vec_diff(v1, v2, f, dim);
    float l = vec_len(f, dim);
    if (l == 0.0f) return;  // coinciding loci exert no force on each other
    float e1 = pair_E(I, (double)l + 0.1, repelfactor, repelpower);
    float e0 = pair_E(I, (double)l, repelfactor, repelpower);
    vec_scale(f, force_factor(e1, e0, l), dim);
}

double get_total_E(work_t &w, const vec_table_t &vlist, short n, short nf, short dim)
{
    w.nevals++;
    const run_t &run = *w.run;
    const float repelfactor = w.repelfactor;
    const float repelpower = run.REPELPOWER;
    const Columns cols = columns_of(w.columns, vlist, n, dim);
    Block<BLOCK> b;
    float sum[BLOCK];
    float E = 0.0f;
    for (short i = 0; i < nf; i++) {
        const pair_info_t *row = run.Itable[i];
        const float *vi = vlist[i];
        for (int j0 = i + 1; j0 < n; j0 += BLOCK) {
            const int m = std::min(BLOCK, n - j0);
            squared_distances<true>(vi, cols, j0, m, dim, sum);
            for (int q = 0; q < m; q++) b.dist[q] = (double)(float)std::sqrt((double)sum[q]);
            block_E<0>(b, row + j0, m, repelfactor, repelpower);
            for (int q = 0; q < m; q++) E += b.e[q];
        }
    }
    return (double)E;
}

void set_gradient(work_t &w)
{
    const run_t &run = *w.run;
    const short dimE = w.dimE, dimF = w.dimF;
    const float repelfactor = w.repelfactor;
    const float repelpower = run.REPELPOWER;
    const Columns cols = columns_of(w.columns, w.oldpos, run.nloci, dimE);
    Block<2 * BLOCK> b;  // entries 2q and 2q + 1: pair q at l + 0.1 and at l
    float sum[BLOCK], len[BLOCK];

    for (short i = 0; i < run.nloci; i++) vec_set(w.force[i], 0.0, dimE);

    // Distances use all dimE dimensions; only the first dimF take the force,
    // so a dimension being squashed still counts but nobody moves along it.
    for (short i = 0; i < run.nfree; i++) {
        const pair_info_t *row = run.Itable[i];
        const float *pi = w.oldpos[i];
        float *fi = w.force[i];
        for (int j0 = i + 1; j0 < run.nloci; j0 += BLOCK) {
            const int m = std::min(BLOCK, run.nloci - j0);
            // The length of each pair's difference vector, as vec_len gives it.
            squared_distances<false>(pi, cols, j0, m, dimE, sum);
            for (int q = 0; q < m; q++) {
                len[q] = (float)std::sqrt((double)sum[q]);
                b.dist[2 * q] = (double)len[q] + 0.1;
                b.dist[2 * q + 1] = (double)len[q];
            }
            block_E<1>(b, row + j0, 2 * m, repelfactor, repelpower);
            for (int q = 0; q < m; q++) {
                const int j = j0 + q;
                // Coinciding loci exert no force on each other: their
                // difference (zero, or too small to square) goes in as it is,
                // and scaling by 1 leaves it unchanged.
                const double k = len[q] != 0.0f ? force_factor(b.e[2 * q], b.e[2 * q + 1], len[q]) : 1.0;
                if (run.locus[j].is_fixed) apply_pair_force<false>(pi, w.oldpos[j], fi, w.force[j], k, dimF);
                else apply_pair_force<true>(pi, w.oldpos[j], fi, w.force[j], k, dimF);
            }
        }
    }
}
