// The vector instructions of the energy: the AVX2 and FMA target of the
// functions that use them and the small helpers they share.
//
// A function marked PELINGAR_AVX2 may use AVX2 and FMA instructions, so it
// may only run once exact_math::vector_path() has said yes. Every vector
// operation rounds lane by lane exactly as the scalar one does; the build
// never fuses a multiplication and an addition on its own
// (-ffp-contract=off), so only the fused intrinsics written out fuse.
#pragma once

#include <immintrin.h>

#define PELINGAR_AVX2 __attribute__((target("avx2,fma")))

PELINGAR_AVX2 inline __m256d splat(double v) { return _mm256_set1_pd(v); }
PELINGAR_AVX2 inline __m128 splat(float v) { return _mm_set1_ps(v); }
PELINGAR_AVX2 inline __m256d select(__m256d mask, __m256d yes, __m256d no) { return _mm256_blendv_pd(no, yes, mask); }
PELINGAR_AVX2 inline __m128 select(__m128 mask, __m128 yes, __m128 no) { return _mm_blendv_ps(no, yes, mask); }
// A float lane mask widened to the matching double lanes.
PELINGAR_AVX2 inline __m256d widen_mask(__m128 mask)
{
    return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_castps_si128(mask)));
}
