// Pair energy and force, and their totals over a configuration.
//
// The pair energy is the drop in the pair's log10 likelihood between its best
// recombination fraction and the one its current map distance implies, plus
// a repulsion repelfactor / dist^repelpower while the repulsion is on.
//
// The totals compute the energies of a block of pairs at a time, one step
// for all of the block before the next: the exponentials of the map
// function, then the recombination fractions, then the logarithms, then the
// energies. The exponentials and logarithms of one step then run several
// entries per instruction (exact_math.h, with the C library's bits), and
// the other steps overlap from entry to entry instead of waiting on each
// pair's chain of exponential, division and logarithms.
// The distances of a block come from a component-major copy of the
// positions, a group of pairs summed side by side: each pair's float sum
// still runs in component order, but the sums no longer wait on one another,
// which matters in many dimensions. Every pair is computed exactly as on its
// own and the float sums keep their order, so the results are the same.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "energy/energy.h"
#include "energy/exact_math.h"
#include "energy/simd.h"

namespace {

constexpr int BLOCK = 32;  // pairs per block of the totals
constexpr int LANES = 16;  // pairs whose distances are summed side by side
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
    double x1[N], x2[N];  // the arguments of the logarithms
    double l1[N], l2[N];  // log10(1 - r), log10(r)
    float e[N];
    // For the four-lane steps: each entry's pair data and dist^repelpower.
    float nmeioses[N], thetamax[N], loglikemax[N];
    double power[N];
};

// e[q] = pair_E(pairs[q >> SHIFT], dist[q]) for q < m, step by step over the
// block; the steps split anti_kosambi and pair_E without changing any
// operation. SHIFT 1 gives each pair two entries (set_gradient). The
// exponentials and logarithms are those of exact_math.h, several entries
// at a time; each entry gets the call it would get on its own where its
// result is read. Entries whose results are never read get one too (on a
// harmless argument for the logarithms): that costs less than sorting them out.
template <int SHIFT, bool REPEL, int N>
inline void block_E(Block<N> &b, const pair_info_t *pairs, int m, float repelfactor, float repelpower)
{
    // Read only for a pair with data within 1000 cM.
    exact_math::exp_over_25(b.dist, b.ed, m);
    for (int q = 0; q < m; q++) {
        const double ed = b.ed[q];
        b.r[q] = b.dist[q] > 1000.0 ? 0.5f : (float)(0.5 * (ed - 1.0) / (ed + 1.0));
    }
    // The logarithms the likelihood part needs: log10(1 - r) unless the pair
    // has no data or is a linked pair at r 0; log10(r) for linked pairs only.
    for (int q = 0; q < m; q++) {
        const pair_info_t &I = pairs[q >> SHIFT];
        const float r = b.r[q];
        const bool one = needs_log_one_minus_r(I, r);
        b.x1[q] = one ? (double)(1.0f - r) : 1.0;
        b.x2[q] = one && I.thetamax != 0.0f ? (double)r : 1.0;
    }
    exact_math::log10_of(b.x1, b.l1, m);
    exact_math::log10_of(b.x2, b.l2, m);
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

// --- The same steps four entries per instruction (AVX2), once
// exact_math::vector_path() allows, over a batch of entries that may span
// several rows: every entry goes through exactly the operations of
// block_E, lane by lane. take_pairs has put each entry's pair data in the
// batch. The entries from m up to the next multiple of four are padding (a
// pair without data at 1 cM); the arrays of Block have room for them since
// N is a multiple of four.
template <int SHIFT, int N>
void take_pairs(Block<N> &b, int at, const pair_info_t *pairs, int m)
{
    for (int q = 0; q < m << SHIFT; q++) {
        const pair_info_t &I = pairs[q >> SHIFT];
        b.nmeioses[at + q] = I.nmeioses;
        b.thetamax[at + q] = I.thetamax;
        b.loglikemax[at + q] = I.loglikemax;
    }
}

template <bool REPEL, int N>
PELINGAR_AVX2 void block_E_lanes(Block<N> &b, int m, float repelfactor, float repelpower)
{
    static_assert(N % 4 == 0, "whole lane groups");
    const int mm = (m + 3) & ~3;
    for (int q = m; q < mm; q++) {
        b.dist[q] = 1.0;
        b.nmeioses[q] = b.thetamax[q] = b.loglikemax[q] = 0.0f;
    }
    exact_math::exp_over_25(b.dist, b.ed, mm);
    for (int q = 0; q < mm; q += 4) {
        const __m256d d = _mm256_loadu_pd(b.dist + q), ed = _mm256_loadu_pd(b.ed + q);
        const __m256d ratio =
            _mm256_div_pd(_mm256_mul_pd(splat(0.5), _mm256_sub_pd(ed, splat(1.0))), _mm256_add_pd(ed, splat(1.0)));
        const __m128 r = _mm256_cvtpd_ps(select(_mm256_cmp_pd(d, splat(1000.0), _CMP_GT_OQ), splat(0.5), ratio));
        _mm_storeu_ps(b.r + q, r);
        const __m128 has_data = _mm_cmp_ps(_mm_loadu_ps(b.nmeioses + q), splat(0.0f), _CMP_NEQ_UQ);
        const __m128 linked = _mm_cmp_ps(_mm_loadu_ps(b.thetamax + q), splat(0.0f), _CMP_NEQ_UQ);
        const __m128 at_0 = _mm_cmp_ps(r, splat(0.0f), _CMP_EQ_OQ);
        const __m128 one = _mm_andnot_ps(_mm_and_ps(linked, at_0), has_data);  // needs_log_one_minus_r
        _mm256_storeu_pd(b.x1 + q, select(widen_mask(one), _mm256_cvtps_pd(_mm_sub_ps(splat(1.0f), r)), splat(1.0)));
        _mm256_storeu_pd(b.x2 + q, select(widen_mask(_mm_and_ps(one, linked)), _mm256_cvtps_pd(r), splat(1.0)));
    }
    exact_math::log10_of(b.x1, b.l1, mm);
    exact_math::log10_of(b.x2, b.l2, mm);
    if (REPEL)
        for (int q = 0; q < mm; q++) b.power[q] = std::pow(b.dist[q], (double)repelpower);
    for (int q = 0; q < mm; q += 4) {
        // difflod_from_logs, then the repulsion added in double.
        const __m128 nm = _mm_loadu_ps(b.nmeioses + q), thf = _mm_loadu_ps(b.thetamax + q);
        const __m128 has_data = _mm_cmp_ps(nm, splat(0.0f), _CMP_NEQ_UQ);
        const __m128 linked = _mm_cmp_ps(thf, splat(0.0f), _CMP_NEQ_UQ);
        const __m128 at_0 = _mm_cmp_ps(_mm_loadu_ps(b.r + q), splat(0.0f), _CMP_EQ_OQ);
        const __m256d th = _mm256_cvtps_pd(thf);
        const __m256d t = select(widen_mask(linked), _mm256_mul_pd(th, _mm256_loadu_pd(b.l2 + q)), splat(0.0));
        const __m256d sum =
            _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(splat(1.0), th), _mm256_loadu_pd(b.l1 + q)), t);
        const __m256d lod = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(b.loglikemax + q)),
                                          _mm256_mul_pd(_mm256_cvtps_pd(nm), sum));
        const __m128 difflod =
            select(has_data, select(_mm_and_ps(linked, at_0), splat(UNFILLED_E), _mm256_cvtpd_ps(lod)), splat(0.0f));
        __m256d rep = splat(0.0);
        if (REPEL) {
            const __m256d d = _mm256_loadu_pd(b.dist + q);
            rep = select(_mm256_cmp_pd(d, splat(0.0), _CMP_EQ_OQ), splat(1e28),
                         _mm256_div_pd(splat((double)repelfactor), _mm256_loadu_pd(b.power + q)));
        }
        _mm_storeu_ps(b.e + q, _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(difflod), rep)));
    }
}

// dist[at + q] = (float)sqrt(sum[q]) in double, four lanes, as get_total_E
// has it (for q up to m rounded up to four).
template <int N>
PELINGAR_AVX2 void distances_lanes(Block<N> &b, int at, const float *sum, int m)
{
    for (int q = 0; q < m; q += 4) {
        const __m128 len = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_cvtps_pd(_mm_loadu_ps(sum + q))));
        _mm256_storeu_pd(b.dist + at + q, _mm256_cvtps_pd(len));
    }
}

// len[q] = (float)sqrt(sum[q]) and the pair's entries at + 2q (len + 0.1)
// and at + 2q + 1 (len) in double, four pairs at a time, as set_gradient
// has them.
template <int N>
PELINGAR_AVX2 void lengths_lanes(Block<N> &b, int at, const float *sum, float *len, int m)
{
    for (int q = 0; q < m; q += 4) {
        const __m128 l = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_cvtps_pd(_mm_loadu_ps(sum + q))));
        _mm_storeu_ps(len + q, l);
        const __m256d ld = _mm256_cvtps_pd(l), further = _mm256_add_pd(ld, splat(0.1));
        const __m256d lo = _mm256_unpacklo_pd(further, ld), hi = _mm256_unpackhi_pd(further, ld);
        _mm256_storeu_pd(b.dist + at + 2 * q, _mm256_permute2f128_pd(lo, hi, 0x20));
        _mm256_storeu_pd(b.dist + at + 2 * q + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
    }
}

template <int N>
PELINGAR_AVX2 void block_E_lanes(Block<N> &b, int m, float repelfactor, float repelpower)
{
    if (repelfactor != 0.0f) block_E_lanes<true>(b, m, repelfactor, repelpower);
    else block_E_lanes<false>(b, m, repelfactor, repelpower);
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
// block of room past the last locus, so whole blocks can be read there;
// what they compute is discarded.
struct Columns {
    const float *col;
    int stride;
};

Columns columns_of(std::vector<float> &buf, const vec_table_t &v, int n, short dim)
{
    const int stride = n + BLOCK;
    const size_t need = (size_t)dim * (size_t)stride;
    if (buf.size() < need) buf.assign(need, 0.0f);  // grows only for a larger table than before
    for (int j = 0; j < n; j++) {
        const float *p = v[j];
        for (short c = 0; c < dim; c++) buf[(size_t)c * stride + j] = p[c];
    }
    return {buf.data(), stride};
}

// One lane group of floats: the compiler's vector type, so each operation
// on it rounds lane by lane exactly as on a single float.
typedef float float_lanes __attribute__((vector_size(LANES * sizeof(float))));

// sum[q] = squared distance between the locus at vi and locus j0 + q, for
// the BLOCK loci from j0 on (entries past the last locus are discarded by
// the caller): the squares of the component differences summed in float in
// component order, exactly as vec_apart and vec_len sum them. I_FIRST says
// which way round the difference is taken (vi - vj as vec_apart does, or
// vj - vi as vec_diff does). The block's sums are kept in registers, two
// lane groups side by side, while the components go by: every pair's sum
// keeps its order while the pairs' additions run in parallel.
template <bool I_FIRST>
inline __attribute__((always_inline)) void block_squared_distances(const float *vi, Columns cols, int j0, short dim,
                                                                    float *sum)
{
    float_lanes acc[BLOCK / LANES] = {};
    for (short c = 0; c < dim; c++) {
        float_lanes x;
        for (int u = 0; u < LANES; u++) x[u] = vi[c];
        const float *col = cols.col + (size_t)c * cols.stride + j0;
        for (int g = 0; g < BLOCK / LANES; g++) {
            float_lanes v;
            std::memcpy(&v, col + g * LANES, sizeof v);
            const float_lanes d = I_FIRST ? x - v : v - x;
            acc[g] += d * d;
        }
    }
    std::memcpy(sum, acc, sizeof acc);
}

// The block's distance sums compiled for AVX-512 and for AVX2 as well as
// for the base instruction set: the same operations, sixteen, eight or four
// lanes per instruction. The widest the vector path allows is taken (a
// processor check of our own: the compiler's automatic dispatch runs before
// the sanitizers' runtime is up).
template <bool I_FIRST>
__attribute__((target("avx512f"))) void squared_distances_avx512(const float *vi, Columns cols, int j0, short dim,
                                                                float *sum)
{
    block_squared_distances<I_FIRST>(vi, cols, j0, dim, sum);
}
template <bool I_FIRST>
PELINGAR_AVX2 void squared_distances_avx2(const float *vi, Columns cols, int j0, short dim, float *sum)
{
    block_squared_distances<I_FIRST>(vi, cols, j0, dim, sum);
}
template <bool I_FIRST>
void squared_distances(int lanes, const float *vi, Columns cols, int j0, short dim, float *sum)
{
    if (lanes == 8) squared_distances_avx512<I_FIRST>(vi, cols, j0, dim, sum);
    else if (lanes == 4) squared_distances_avx2<I_FIRST>(vi, cols, j0, dim, sum);
    else block_squared_distances<I_FIRST>(vi, cols, j0, dim, sum);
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

// The vector path takes the pairs in batches of up to BATCH that run across
// rows, so that the lane steps work on long stretches; the pairs keep their
// order, and so do the sum of the energies and the additions of the forces.
constexpr int BATCH = 8 * BLOCK;

double total_E_lanes(const run_t &run, const vec_table_t &vlist, Columns cols, short n, short nf, short dim,
                     float repelfactor, float repelpower)
{
    const int lanes = exact_math::vector_lanes();
    Block<BATCH> b;
    float sum[BLOCK];
    float E = 0.0f;
    int fill = 0;
    auto flush = [&] {
        block_E_lanes(b, fill, repelfactor, repelpower);
        for (int q = 0; q < fill; q++) E += b.e[q];
        fill = 0;
    };
    for (short i = 0; i < nf; i++) {
        for (int j0 = i + 1; j0 < n; j0 += BLOCK) {
            const int m = std::min(BLOCK, n - j0);
            if (fill + BLOCK > BATCH) flush();
            squared_distances<true>(lanes, vlist[i], cols, j0, dim, sum);
            distances_lanes(b, fill, sum, m);
            take_pairs<0>(b, fill, run.Itable[i] + j0, m);
            fill += m;
        }
    }
    flush();
    return (double)E;
}

double get_total_E(work_t &w, const vec_table_t &vlist, short n, short nf, short dim)
{
    w.nevals++;
    const run_t &run = *w.run;
    const float repelfactor = w.repelfactor;
    const float repelpower = run.REPELPOWER;
    const Columns cols = columns_of(w.columns, vlist, n, dim);
    if (exact_math::vector_path()) return total_E_lanes(run, vlist, cols, n, nf, dim, repelfactor, repelpower);
    Block<BLOCK> b;
    float sum[BLOCK];
    float E = 0.0f;
    for (short i = 0; i < nf; i++) {
        const pair_info_t *row = run.Itable[i];
        const float *vi = vlist[i];
        for (int j0 = i + 1; j0 < n; j0 += BLOCK) {
            const int m = std::min(BLOCK, n - j0);
            squared_distances<true>(0, vi, cols, j0, dim, sum);
            for (int q = 0; q < m; q++) b.dist[q] = (double)(float)std::sqrt((double)sum[q]);
            block_E<0>(b, row + j0, m, repelfactor, repelpower);
            for (int q = 0; q < m; q++) E += b.e[q];
        }
    }
    return (double)E;
}

// apply_pair_force four components per instruction (AVX2), the rest one by one.
template <bool MOVES_J>
PELINGAR_AVX2 void apply_pair_force_lanes(const float *pi, const float *pj, float *fi, float *fj, double k,
                                          short dimF)
{
    short c = 0;
    for (; c + 4 <= dimF; c += 4) {
        const __m128 diff = _mm_sub_ps(_mm_loadu_ps(pj + c), _mm_loadu_ps(pi + c));
        const __m128 t = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(diff), splat(k)));
        _mm_storeu_ps(fi + c, _mm_add_ps(_mm_loadu_ps(fi + c), t));
        if (MOVES_J) _mm_storeu_ps(fj + c, _mm_sub_ps(_mm_loadu_ps(fj + c), t));
    }
    apply_pair_force<MOVES_J>(pi + c, pj + c, fi + c, fj + c, k, (short)(dimF - c));
}

// Adds the force of pair (i, j), given the energies e1 at l + 0.1 and e0 at
// l, to force[i] and, for a free j, its opposite to force[j]; ON_LANES on
// the vector path.
template <bool ON_LANES>
inline void add_pair_force(work_t &w, short i, int j, float e1, float e0, float l)
{
    // Coinciding loci exert no force on each other: their difference (zero,
    // or too small to square) goes in as it is, and scaling by 1 leaves it
    // unchanged.
    const double k = l != 0.0f ? force_factor(e1, e0, l) : 1.0;
    const short dimF = w.dimF;
    const float *pi = w.oldpos[i], *pj = w.oldpos[j];
    float *fi = w.force[i], *fj = w.force[j];
    const bool fixed = w.run->locus[j].is_fixed;
    if (ON_LANES && fixed) apply_pair_force_lanes<false>(pi, pj, fi, fj, k, dimF);
    else if (ON_LANES) apply_pair_force_lanes<true>(pi, pj, fi, fj, k, dimF);
    else if (fixed) apply_pair_force<false>(pi, pj, fi, fj, k, dimF);
    else apply_pair_force<true>(pi, pj, fi, fj, k, dimF);
}

void gradient_lanes(work_t &w, Columns cols, float repelfactor, float repelpower)
{
    const run_t &run = *w.run;
    const int lanes = exact_math::vector_lanes();
    Block<2 * BATCH> b;  // entries 2p and 2p + 1: pair p at l + 0.1 and at l
    float sum[BLOCK], len[BATCH];
    short pair_i[BATCH];
    int pair_j[BATCH];
    int fill = 0;  // pairs in the batch
    auto flush = [&] {
        block_E_lanes(b, 2 * fill, repelfactor, repelpower);
        for (int p = 0; p < fill; p++)
            add_pair_force<true>(w, pair_i[p], pair_j[p], b.e[2 * p], b.e[2 * p + 1], len[p]);
        fill = 0;
    };
    for (short i = 0; i < run.nfree; i++) {
        for (int j0 = i + 1; j0 < run.nloci; j0 += BLOCK) {
            const int m = std::min(BLOCK, run.nloci - j0);
            if (fill + BLOCK > BATCH) flush();
            squared_distances<false>(lanes, w.oldpos[i], cols, j0, w.dimE, sum);
            lengths_lanes(b, 2 * fill, sum, len + fill, m);
            take_pairs<1>(b, 2 * fill, run.Itable[i] + j0, m);
            for (int q = 0; q < m; q++) {
                pair_i[fill + q] = i;
                pair_j[fill + q] = j0 + q;
            }
            fill += m;
        }
    }
    flush();
}

void set_gradient(work_t &w)
{
    const run_t &run = *w.run;
    const short dimE = w.dimE;
    const float repelfactor = w.repelfactor;
    const float repelpower = run.REPELPOWER;
    const Columns cols = columns_of(w.columns, w.oldpos, run.nloci, dimE);

    for (short i = 0; i < run.nloci; i++) vec_set(w.force[i], 0.0, dimE);

    // Distances use all dimE dimensions; only the first dimF take the force,
    // so a dimension being squashed still counts but nobody moves along it.
    if (exact_math::vector_path()) return gradient_lanes(w, cols, repelfactor, repelpower);
    Block<2 * BLOCK> b;  // entries 2q and 2q + 1: pair q at l + 0.1 and at l
    float sum[BLOCK], len[BLOCK];
    for (short i = 0; i < run.nfree; i++) {
        const pair_info_t *row = run.Itable[i];
        const float *pi = w.oldpos[i];
        for (int j0 = i + 1; j0 < run.nloci; j0 += BLOCK) {
            const int m = std::min(BLOCK, run.nloci - j0);
            // The length of each pair's difference vector, as vec_len gives it.
            squared_distances<false>(0, pi, cols, j0, dimE, sum);
            for (int q = 0; q < m; q++) {
                len[q] = (float)std::sqrt((double)sum[q]);
                b.dist[2 * q] = (double)len[q] + 0.1;
                b.dist[2 * q + 1] = (double)len[q];
            }
            block_E<1>(b, row + j0, 2 * m, repelfactor, repelpower);
            for (int q = 0; q < m; q++) add_pair_force<false>(w, i, j0 + q, b.e[2 * q], b.e[2 * q + 1], len[q]);
        }
    }
}
