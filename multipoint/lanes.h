// Several individuals side by side in the passes over individuals: a
// vector of two or four doubles (GCC's vector extension), whose every
// operation is the scalar one lane by lane, so that each individual's
// arithmetic is exactly what it is one at a time; lanes<double> takes the
// last ones alone. Sums over individuals stay outside, in individual order.
#pragma once

#include <cstddef>
#include <cstring>

namespace multipoint {
namespace detail {

typedef double pair_t __attribute__((vector_size(16)));

// The pieces of a pass are inlined whole into the function that runs it,
// so that they are compiled for the vectors that function may use.
#define PASS_INLINE inline __attribute__((always_inline))

template <class V>
struct lanes;

template <>
struct lanes<double> {
    static constexpr size_t n = 1;
    PASS_INLINE static double load(const double *p) { return *p; }
    PASS_INLINE static void store(double *p, double v) { *p = v; }
    PASS_INLINE static double splat(double x) { return x; }
    // a where v < limit, else b.
    PASS_INLINE static double below(double v, double limit, double a, double b) { return v < limit ? a : b; }
};

template <>
struct lanes<pair_t> {
    static constexpr size_t n = 2;
    PASS_INLINE static pair_t load(const double *p)
    {
        pair_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    PASS_INLINE static void store(double *p, pair_t v) { std::memcpy(p, &v, sizeof v); }
    PASS_INLINE static pair_t splat(double x) { return pair_t{x, x}; }
    PASS_INLINE static pair_t below(pair_t v, double limit, double a, double b)
    {
        return v < splat(limit) ? splat(a) : splat(b);
    }
};

// Four at a time in functions built for 256-bit vectors (target "avx2",
// run where wide_lanes()). The pieces that take them are only ever inlined
// into such a function, so the note that these vectors pass differently
// between functions built without them does not apply (in every file that
// includes this one, which holds such passes).
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double quad_t __attribute__((vector_size(32)));

template <>
struct lanes<quad_t> {
    static constexpr size_t n = 4;
    PASS_INLINE static quad_t load(const double *p)
    {
        quad_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    PASS_INLINE static void store(double *p, quad_t v) { std::memcpy(p, &v, sizeof v); }
    PASS_INLINE static quad_t splat(double x) { return quad_t{x, x, x, x}; }
    PASS_INLINE static quad_t below(quad_t v, double limit, double a, double b)
    {
        return v < splat(limit) ? splat(a) : splat(b);
    }
};

// True where the processor runs 256-bit vectors.
inline bool wide_lanes()
{
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

}  // namespace detail
}  // namespace multipoint
