// The exact exponential and logarithm of exact_math.h: the C library's
// algorithms repeated lane by lane in AVX2 with FMA, and the choice between
// them and the library calls.
//
// Every operation below is one of the library's, in its order: the vector
// intrinsics round each step as the scalar operations do, and the build
// never fuses on its own (-ffp-contract=off), so the only fused operations
// are the _fmadd/_fmsub ones written here, where the library's fused variants
// have theirs. Only the functions marked with the target attribute use
// AVX2/FMA instructions; they run only after the processor check.
#include "energy/exact_math.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace exact_math {
namespace {

#include "energy/exact_tables.inc"

constexpr int LANES = 4;
#define EXACT_AVX2 __attribute__((target("avx2,fma")))

EXACT_AVX2 inline __m256d c(double v) { return _mm256_set1_pd(v); }

// --- Exponential of d / 25, four lanes.
// exp x = 2^(k/128) e^r with k the nearest integer to 128 x / ln 2 (found by
// adding 1.5 * 2^52), r = x - k ln2/128 in two steps, and
// e^r = 1 + r + r^2 (C2 + C3 r) + r^4 (C4 + C5 r), the table giving 2^(k/128)
// as scale (1 + tail). Lanes with |x| outside [2^-54, 512) (or NaN) take
// the library, which treats them separately.
EXACT_AVX2 inline __m256d exp4(__m256d x, int &outside)
{
    const __m256d ax = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(ax, _mm256_set1_pd(0x1p-54), _CMP_GE_OQ),
                                         _mm256_cmp_pd(ax, _mm256_set1_pd(512.0), _CMP_LT_OQ));
    outside = ~_mm256_movemask_pd(inside) & 0xf;

    const __m256d shift = _mm256_set1_pd(EXP_SHIFT);
    __m256d kd = _mm256_fmadd_pd(x, _mm256_set1_pd(EXP_INV_LN2_N), shift);
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    const __m256d r = _mm256_fmadd_pd(kd, _mm256_set1_pd(EXP_NEG_LN2_LO_N),
                                      _mm256_fmadd_pd(kd, _mm256_set1_pd(EXP_NEG_LN2_HI_N), x));
    const __m256i idx = _mm256_slli_epi64(_mm256_and_si256(ki, _mm256_set1_epi64x(127)), 1);
    const long long *table = (const long long *)EXP_TABLE;
    const __m256d tail = _mm256_castsi256_pd(_mm256_i64gather_epi64(table, idx, 8));
    const __m256i sbits = _mm256_add_epi64(_mm256_i64gather_epi64(table + 1, idx, 8), _mm256_slli_epi64(ki, 45));
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d p23 = _mm256_fmadd_pd(r, _mm256_set1_pd(EXP_POLY[1]), _mm256_set1_pd(EXP_POLY[0]));
    const __m256d p45 = _mm256_fmadd_pd(r, _mm256_set1_pd(EXP_POLY[3]), _mm256_set1_pd(EXP_POLY[2]));
    const __m256d tmp = _mm256_fmadd_pd(_mm256_mul_pd(r2, r2), p45, _mm256_fmadd_pd(r2, p23, _mm256_add_pd(tail, r)));
    const __m256d scale = _mm256_castsi256_pd(sbits);
    return _mm256_fmadd_pd(scale, tmp, scale);
}

// --- Natural logarithm of m in [0.5, 2), four lanes.
// Near 1 (m in [1 - 2^-4, 1 + 0x1.09p-4)) a polynomial in r = m - 1 whose
// leading term -r^2/2 is split exactly; elsewhere m = 2^k z with z in
// [0.6875, 1.375), r = z invc - 1 fused, and
// log m = k ln2 + logc + r + r^2 (A0 + r (A1 + A2 r + r^2 (A3 + A4 r))),
// with hi + lo carrying k ln2 + logc + r without loss.
EXACT_AVX2 inline __m256d log_near_1(__m256d m)
{
    const double *B = LOG_POLY1;
    const __m256d r = _mm256_sub_pd(m, c(1.0));
    const __m256d r2 = _mm256_mul_pd(r, r), r3 = _mm256_mul_pd(r, r2);
    const __m256d p3 = _mm256_fmadd_pd(r3, c(B[10]), _mm256_fmadd_pd(r2, c(B[9]), _mm256_fmadd_pd(r, c(B[8]), c(B[7]))));
    const __m256d p2 = _mm256_fmadd_pd(r3, p3, _mm256_fmadd_pd(r2, c(B[6]), _mm256_fmadd_pd(r, c(B[5]), c(B[4]))));
    const __m256d p1 = _mm256_fmadd_pd(r3, p2, _mm256_fmadd_pd(r2, c(B[3]), _mm256_fmadd_pd(r, c(B[2]), c(B[1]))));
    const __m256d w = _mm256_mul_pd(r, c(0x1p27));
    const __m256d rhi = _mm256_sub_pd(_mm256_add_pd(r, w), w);
    const __m256d rlo = _mm256_sub_pd(r, rhi);
    const __m256d t = _mm256_mul_pd(rhi, rhi);
    const __m256d hi = _mm256_fmadd_pd(t, c(B[0]), r);
    __m256d lo = _mm256_fmadd_pd(t, c(B[0]), _mm256_sub_pd(r, hi));
    lo = _mm256_fmadd_pd(_mm256_mul_pd(c(B[0]), rlo), _mm256_add_pd(rhi, r), lo);
    return _mm256_add_pd(_mm256_fmadd_pd(r3, p1, lo), hi);
}

EXACT_AVX2 inline __m256d log_by_table(__m256d m)
{
    const double *A = LOG_POLY;
    const __m256i im = _mm256_castpd_si256(m);
    const __m256i tmp = _mm256_sub_epi64(im, _mm256_set1_epi64x(0x3fe6000000000000LL));
    const __m256i i = _mm256_and_si256(_mm256_srli_epi64(tmp, 45), _mm256_set1_epi64x(127));
    // k = tmp >> 52 (arithmetic), which for m in [0.5, 2) is -1 below 0.6875,
    // 1 from 1.375 on and 0 between; z = m / 2^k.
    const __m256d kd = _mm256_add_pd(_mm256_and_pd(_mm256_cmp_pd(m, c(0.6875), _CMP_LT_OQ), c(-1.0)),
                                     _mm256_and_pd(_mm256_cmp_pd(m, c(1.375), _CMP_GE_OQ), c(1.0)));
    const __m256i iz = _mm256_sub_epi64(im, _mm256_and_si256(tmp, _mm256_set1_epi64x((long long)0xfff0000000000000ULL)));
    const __m256d z = _mm256_castsi256_pd(iz);
    const __m256d invc = _mm256_i64gather_pd(LOG_INVC, i, 8);
    const __m256d logc = _mm256_i64gather_pd(LOG_LOGC, i, 8);
    const __m256d r = _mm256_fmsub_pd(z, invc, c(1.0));
    const __m256d w = _mm256_fmadd_pd(kd, c(LN2_HI), logc);
    const __m256d hi = _mm256_add_pd(w, r);
    const __m256d lo = _mm256_fmadd_pd(kd, c(LN2_LO), _mm256_add_pd(_mm256_sub_pd(w, hi), r));
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d p = _mm256_fmadd_pd(r2, _mm256_fmadd_pd(r, c(A[4]), c(A[3])), _mm256_fmadd_pd(r, c(A[2]), c(A[1])));
    return _mm256_add_pd(_mm256_fmadd_pd(_mm256_mul_pd(r, r2), p, _mm256_fmadd_pd(r2, c(A[0]), lo)), hi);
}

// --- log10 x, four lanes: x = 2^y m with m in [1, 2) for x >= 1 and in
// [0.5, 1) below, then log10 x = (y log10_2lo + log(m) / ln10) + y log10_2hi,
// in plain (unfused) double operations. Lanes that are not positive normal
// finite numbers take the library.
EXACT_AVX2 inline __m256d log10_4(__m256d x, int &outside)
{
    const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(x, c(0x1p-1022), _CMP_GE_OQ),
                                         _mm256_cmp_pd(x, c(INFINITY), _CMP_LT_OQ));
    outside = ~_mm256_movemask_pd(inside) & 0xf;

    const __m256i ix = _mm256_castpd_si256(x);
    const __m256i e = _mm256_srli_epi64(ix, 52);  // biased exponent (x positive)
    const __m256i below_1 = _mm256_cmpgt_epi64(_mm256_set1_epi64x(1023), e);
    const __m256i mant = _mm256_and_si256(ix, _mm256_set1_epi64x(0x000fffffffffffffLL));
    const __m256i top = _mm256_blendv_epi8(_mm256_set1_epi64x(0x3ff0000000000000LL),
                                           _mm256_set1_epi64x(0x3fe0000000000000LL), below_1);
    const __m256d m = _mm256_castsi256_pd(_mm256_or_si256(mant, top));
    // y = e - 1023 + (1 if x < 1), as an exact double.
    const __m256d ed = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(e, _mm256_set1_epi64x(0x4330000000000000LL))),
                                     c(0x1p52));
    const __m256d y = _mm256_add_pd(_mm256_sub_pd(ed, c(1023.0)), _mm256_and_pd(_mm256_castsi256_pd(below_1), c(1.0)));

    const __m256d near = _mm256_and_pd(_mm256_cmp_pd(m, c(1.0 - 0x1p-4), _CMP_GE_OQ),
                                       _mm256_cmp_pd(m, c(1.0 + 0x1.09p-4), _CMP_LT_OQ));
    const int near_lanes = _mm256_movemask_pd(near);
    __m256d lm;
    if (near_lanes == 0) lm = log_by_table(m);
    else if (near_lanes == 0xf) lm = log_near_1(m);
    else lm = _mm256_blendv_pd(log_by_table(m), log_near_1(m), near);
    const __m256d z = _mm256_add_pd(_mm256_mul_pd(y, c(LOG10_2_LO)), _mm256_mul_pd(c(INV_LN10), lm));
    return _mm256_add_pd(z, _mm256_mul_pd(y, c(LOG10_2_HI)));
}

double library_exp_over_25(double d) { return std::exp(d / 25.0); }
double library_log10(double x) { return std::log10(x); }

template <bool LOG10>
EXACT_AVX2 inline __m256d kernel(__m256d v, int &outside)
{
    return LOG10 ? log10_4(v, outside) : exp4(_mm256_div_pd(v, c(25.0)), outside);
}
template <bool LOG10>
double library(double v)
{
    return LOG10 ? library_log10(v) : library_exp_over_25(v);
}

// The array loops: whole groups of four, then the rest through a padded
// group; lanes the algorithm leaves to the library are overwritten by it.
template <bool LOG10>
EXACT_AVX2 void run_lanes(const double *in, double *out, int n)
{
    int q = 0;
    for (; q + LANES <= n; q += LANES) {
        int outside;
        _mm256_storeu_pd(out + q, kernel<LOG10>(_mm256_loadu_pd(in + q), outside));
        if (outside)
            for (int u = 0; u < LANES; u++)
                if (outside >> u & 1) out[q + u] = library<LOG10>(in[q + u]);
    }
    if (q < n) {
        alignas(32) double a[LANES] = {1.0, 1.0, 1.0, 1.0}, b[LANES];
        for (int u = 0; q + u < n; u++) a[u] = in[q + u];
        int outside;
        _mm256_store_pd(b, kernel<LOG10>(_mm256_load_pd(a), outside));
        for (int u = 0; q + u < n; u++) out[q + u] = outside >> u & 1 ? library<LOG10>(a[u]) : b[u];
    }
}

void exp_over_25_avx2(const double *d, double *out, int n) { run_lanes<false>(d, out, n); }
void log10_avx2(const double *x, double *out, int n) { run_lanes<true>(x, out, n); }

uint64_t bits_of(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, 8);
    return u;
}

// A fixed sample over every branch: the exponential across its range and
// its edges, the logarithm on both paths and at every binary exponent.
bool reproduces_library()
{
    constexpr int M = 64;
    double in[M], out[M];
    for (int rep = 0; rep < 64; rep++) {
        for (int q = 0; q < M; q++) in[q] = (q - 32) * 397.3 + rep * 11.7 + q * 0.0173;
        in[0] = 0.0;
        in[1] = 12799.9;
        exp_over_25_avx2(in, out, M);
        for (int q = 0; q < M; q++)
            if (bits_of(out[q]) != bits_of(std::exp(in[q] / 25.0))) return false;
        for (int q = 0; q < M; q++) in[q] = std::ldexp(0.5 + (q * 64 + rep) / 4096.0 * 1.5, rep * 32 - 1000);
        in[2] = 1.0;
        in[3] = 0.0;
        log10_avx2(in, out, M);
        for (int q = 0; q < M; q++)
            if (bits_of(out[q]) != bits_of(std::log10(in[q]))) return false;
    }
    return true;
}

bool vector_path_usable()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && reproduces_library();
}

std::atomic<bool> allowed{true};

}  // namespace

bool vector_path()
{
    static const bool usable = vector_path_usable();
    return usable && allowed.load(std::memory_order_relaxed);
}

void allow_vector_path(bool allow) { allowed.store(allow, std::memory_order_relaxed); }

void exp_over_25(const double *d, double *out, int n)
{
    if (vector_path()) return exp_over_25_avx2(d, out, n);
    for (int q = 0; q < n; q++) out[q] = library_exp_over_25(d[q]);
}

void log10_of(const double *x, double *out, int n)
{
    if (vector_path()) return log10_avx2(x, out, n);
    for (int q = 0; q < n; q++) out[q] = library_log10(x[q]);
}

}  // namespace exact_math
