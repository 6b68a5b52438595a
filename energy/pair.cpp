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
// chain of exponential, division and logarithms before starting the next. Every pair is computed exactly as on its
// own and the float sums keep their order, so the results are the same.
#include <algorithm>
#include <cmath>

#include "energy/energy.h"

namespace {

constexpr int BLOCK = 32;  // pairs per block of the totals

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
    Block<BLOCK> b;
    float E = 0.0f;
    for (short i = 0; i < nf; i++) {
        const pair_info_t *row = run.Itable[i];
        const float *vi = vlist[i];
        for (int j0 = i + 1; j0 < n; j0 += BLOCK) {
            const int m = std::min(BLOCK, n - j0);
            for (int q = 0; q < m; q++) b.dist[q] = (double)vec_apart(vi, vlist[j0 + q], dim);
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
    float *t = w.tempforce.data();
    Block<2 * BLOCK> b;  // entries 2q and 2q + 1: pair q at l + 0.1 and at l
    float len[BLOCK];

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
            for (int q = 0; q < m; q++) {
                const float *pj = w.oldpos[j0 + q];
                float sum = 0.0f;
                for (short c = 0; c < dimE; c++) {
                    float d = pj[c] - pi[c];
                    sum += d * d;
                }
                len[q] = (float)std::sqrt((double)sum);
                b.dist[2 * q] = (double)len[q] + 0.1;
                b.dist[2 * q + 1] = (double)len[q];
            }
            block_E<1>(b, row + j0, 2 * m, repelfactor, repelpower);
            // Apply the forces in pair order through tempforce: per component,
            // t = diff * k, force[i] += t, then for a free j t = -t and
            // force[j] += t. The components do not interact, so one pass over
            // them gives what the vector operations one after another give.
            for (int q = 0; q < m; q++) {
                const int j = j0 + q;
                const float *pj = w.oldpos[j];
                float *fj = w.force[j];
                const bool moves_j = !run.locus[j].is_fixed;
                const bool apart = len[q] != 0.0f;  // coinciding loci exert no force on each other
                const double k = apart ? force_factor(b.e[2 * q], b.e[2 * q + 1], len[q]) : 0.0;
                for (short c = 0; c < dimE; c++) {
                    float tc = pj[c] - pi[c];
                    if (apart) tc = (float)((double)tc * k);
                    if (c < dimF) {
                        fi[c] = fi[c] + tc;
                        if (moves_j) {
                            tc = (float)((double)tc * -1.0);
                            fj[c] = fj[c] + tc;
                        }
                    }
                    t[c] = tc;
                }
            }
        }
    }
}
