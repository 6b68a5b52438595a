// The exact exponential and logarithm of exact_math.h: the C library's
// algorithms repeated lane by lane (exact_lanes.inc), compiled for AVX2 with
// FMA (four lanes) and for AVX-512 (eight lanes), and the choice between
// them and the library calls.
//
// Every operation in exact_lanes.inc is one of the library's, in its order:
// the vector operations round each lane as the scalar operations do, and the
// build never fuses on its own (-ffp-contract=off), so the only fused
// operations are the fma() calls, where the library's fused variants have
// theirs. Only the code between the target pragmas uses AVX2, FMA or
// AVX-512 instructions; it runs only after the processor check.
#include "energy/exact_math.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "energy/simd.h"

namespace exact_math {
namespace {

#include "energy/exact_tables.inc"

double library_exp_over_25(double d) { return std::exp(d / 25.0); }
double library_log10(double x) { return std::log10(x); }
template <bool LOG10>
double library(double v)
{
    return LOG10 ? library_log10(v) : library_exp_over_25(v);
}

// The kernels are inlined into the array loops of their instruction set
// (always: a vector passed to a function that is not inlined costs more
// than the kernel's arithmetic).
#define LANES_INLINE inline __attribute__((always_inline))

// Four lanes with AVX2 and FMA.
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
namespace avx2 {
constexpr int W = 4, ALL = 0xf;
typedef double D __attribute__((vector_size(32)));
typedef uint64_t U __attribute__((vector_size(32)));
typedef int64_t S __attribute__((vector_size(32)));
LANES_INLINE D fma(D a, D b, D c) { return (D)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c); }
LANES_INLINE int lanes_of(S mask) { return _mm256_movemask_pd((__m256d)mask); }
// Four loads of a pair each and a transposition: quicker here than gathers.
LANES_INLINE void lookup_pairs(const double *table, U k, D &first, D &second)
{
    const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(table + 2 * k[0])),
                                           _mm_load_pd(table + 2 * k[2]), 1);
    const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(table + 2 * k[1])),
                                           _mm_load_pd(table + 2 * k[3]), 1);
    first = (D)_mm256_unpacklo_pd(a, b);
    second = (D)_mm256_unpackhi_pd(a, b);
}
#include "energy/exact_lanes.inc"
}  // namespace avx2
#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Eight lanes with AVX-512.
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx2,fma")
#endif
namespace avx512 {
constexpr int W = 8, ALL = 0xff;
typedef double D __attribute__((vector_size(64)));
typedef uint64_t U __attribute__((vector_size(64)));
typedef int64_t S __attribute__((vector_size(64)));
LANES_INLINE D fma(D a, D b, D c) { return (D)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c); }
LANES_INLINE int lanes_of(S mask) { return _mm512_movepi64_mask((__m512i)mask); }
// The pairs of lanes u, u + 2, u + 4 and u + 6 in one register.
LANES_INLINE __m512d four_pairs(const double *table, U k, int u)
{
    __m512d v = _mm512_zextpd128_pd512(_mm_load_pd(table + 2 * k[u]));
    v = _mm512_insertf64x2(v, _mm_load_pd(table + 2 * k[u + 2]), 1);
    v = _mm512_insertf64x2(v, _mm_load_pd(table + 2 * k[u + 4]), 2);
    return _mm512_insertf64x2(v, _mm_load_pd(table + 2 * k[u + 6]), 3);
}
LANES_INLINE void lookup_pairs(const double *table, U k, D &first, D &second)
{
    const __m512d a = four_pairs(table, k, 0), b = four_pairs(table, k, 1);
    first = (D)_mm512_permutex2var_pd(a, _mm512_set_epi64(14, 6, 12, 4, 10, 2, 8, 0), b);
    second = (D)_mm512_permutex2var_pd(a, _mm512_set_epi64(15, 7, 13, 5, 11, 3, 9, 1), b);
}
#include "energy/exact_lanes.inc"
}  // namespace avx512
#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

uint64_t bits_of(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, 8);
    return u;
}

typedef void (*Kernel)(const double *in, double *out, int n);

// A fixed sample over every branch: the exponential across its range and
// its edges, the logarithm on both paths and at every binary exponent.
bool reproduces_library(Kernel exp_kernel, Kernel log10_kernel)
{
    constexpr int M = 64;
    double in[M], out[M];
    for (int rep = 0; rep < 64; rep++) {
        for (int q = 0; q < M; q++) in[q] = (q - 32) * 397.3 + rep * 11.7 + q * 0.0173;
        in[0] = 0.0;
        in[1] = 12799.9;
        exp_kernel(in, out, M);
        for (int q = 0; q < M; q++)
            if (bits_of(out[q]) != bits_of(std::exp(in[q] / 25.0))) return false;
        for (int q = 0; q < M; q++) in[q] = std::ldexp(0.5 + (q * 64 + rep) / 4096.0 * 1.5, rep * 32 - 1000);
        in[2] = 1.0;
        in[3] = 0.0;
        log10_kernel(in, out, M);
        for (int q = 0; q < M; q++)
            if (bits_of(out[q]) != bits_of(std::log10(in[q]))) return false;
    }
    return true;
}

// Which kernels this processor runs and the library agrees with.
struct Usable {
    bool avx2, avx512;
};
Usable usable_kernels()
{
    __builtin_cpu_init();
    Usable u;
    u.avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
             reproduces_library(avx2::exp_over_25, avx2::log10_of);
    u.avx512 = u.avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               reproduces_library(avx512::exp_over_25, avx512::log10_of);
    return u;
}

std::atomic<int> lane_limit{8};

}  // namespace

int vector_lanes()
{
    static const Usable usable = usable_kernels();
    const int limit = lane_limit.load(std::memory_order_relaxed);
    if (usable.avx512 && limit >= 8) return 8;
    if (usable.avx2 && limit >= 4) return 4;
    return 0;
}

bool vector_path() { return vector_lanes() != 0; }

void limit_lanes(int lanes) { lane_limit.store(lanes, std::memory_order_relaxed); }

void exp_over_25(const double *d, double *out, int n)
{
    switch (vector_lanes()) {
    case 8: return avx512::exp_over_25(d, out, n);
    case 4: return avx2::exp_over_25(d, out, n);
    default:
        for (int q = 0; q < n; q++) out[q] = library_exp_over_25(d[q]);
    }
}

void log10_of(const double *x, double *out, int n)
{
    switch (vector_lanes()) {
    case 8: return avx512::log10_of(x, out, n);
    case 4: return avx2::log10_of(x, out, n);
    default:
        for (int q = 0; q < n; q++) out[q] = library_log10(x[q]);
    }
}

}  // namespace exact_math
