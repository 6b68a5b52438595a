// The exponential and the base-10 logarithm of the pair energy, several
// values per instruction, with exactly the bits of this machine's C library.
//
// exp_over_25(d, out, n):  out[q] = std::exp(d[q] / 25.0)
// log10_of(x, out, n):     out[q] = std::log10(x[q])
// for q < n, bit for bit what the library calls return, for every double
// input (the energy's inputs come from floats: d a float distance, or one
// plus 0.1; x a float widened to double).
//
// How: the library computes both with table-driven algorithms in double
// arithmetic (its exponential: exp x = 2^(k/128) e^r with a polynomial for
// e^r; its log10: a reduction to [0.5, 2) around its natural logarithm,
// log x = k ln2 + log c + log1p(z/c - 1) with a polynomial and 128 points
// c), and on a processor with fused multiply-add it runs variants that fuse
// a fixed set of the multiplications into the following additions.
// exact_math.cpp repeats those operations one by one, with the same fusions
// and the same roundings, eight lanes at a time with AVX-512 or four with
// AVX2 and FMA; the tables are in exact_tables.inc (bench/exact_tables.cpp
// says how each entry is obtained). A lane whose input the algorithms treat separately (overflow,
// underflow, arguments below 2^-54 for the exponential; zero, negative,
// subnormal, infinite or NaN for the logarithm) takes the library call.
//
// The vector path is chosen once, on first use: the processor must have
// AVX2 and FMA (without them the library runs other variants; AVX-512 adds
// the eight-lane kernels), and the vector code must reproduce the library
// on a fixed sample of inputs covering every branch (a library with other
// algorithms fails that and keeps its calls). Otherwise every value is the library call itself, so the
// results are the same either way. bench/exact_math_verify.cpp checks all
// 2^32 float inputs.
#pragma once

namespace exact_math {

// The lanes of the vector path in use: 8 (AVX-512), 4 (AVX2 and FMA) or 0
// (the library calls); decided on the first call.
int vector_lanes();
bool vector_path();  // vector_lanes() != 0

// Tests and benchmarks only, before any thread uses this: the most lanes to
// use (8, 4, or 0 for the library calls alone), within what the processor
// and the library allow.
void limit_lanes(int lanes);

void exp_over_25(const double *d, double *out, int n);
void log10_of(const double *x, double *out, int n);

// Constants of the library's algorithms, written as the library's own
// published algorithm has them and confirmed against its results by
// bench/exact_math_verify.cpp.
// Exponential: N = 128 steps per binade, its reduction and its polynomial
// e^r - 1 ~ r + C2 r^2 + C3 r^3 + C4 r^4 + C5 r^5.
constexpr double EXP_INV_LN2_N = 0x1.71547652b82fep0 * 128;
constexpr double EXP_SHIFT = 0x1.8p52;
constexpr double EXP_NEG_LN2_HI_N = -0x1.62e42fefa0000p-8;
constexpr double EXP_NEG_LN2_LO_N = -0x1.cf79abc9e3b3ap-47;
constexpr double EXP_POLY[4] = {0x1.ffffffffffdbdp-2, 0x1.555555555543cp-3, 0x1.55555cf172b91p-5,
                                0x1.1111167a4d017p-7};
// Natural logarithm: ln 2 in two parts, the polynomial of log1p(r) - r away
// from 1, and the polynomial of log(1 + r) near 1 (|x - 1| below about 1/16).
constexpr double LN2_HI = 0x1.62e42fefa3800p-1;
constexpr double LN2_LO = 0x1.ef35793c76730p-45;
constexpr double LOG_POLY[5] = {-0x1.0000000000001p-1, 0x1.555555551305bp-2, -0x1.fffffffeb459p-3,
                                0x1.999b324f10111p-3, -0x1.55575e506c89fp-3};
constexpr double LOG_POLY1[11] = {-0x1p-1,
                                  0x1.5555555555577p-2,
                                  -0x1.ffffffffffdcbp-3,
                                  0x1.999999995dd0cp-3,
                                  -0x1.55555556745a7p-3,
                                  0x1.24924a344de3p-3,
                                  -0x1.fffffa4423d65p-4,
                                  0x1.c7184282ad6cap-4,
                                  -0x1.999eb43b068ffp-4,
                                  0x1.78182f7afd085p-4,
                                  -0x1.5521375d145cdp-4};
// log10 x = y log10(2) + log(m) / ln 10 for x = 2^y m.
constexpr double INV_LN10 = 0x1.bcb7b1526e50ep-2;
constexpr double LOG10_2_HI = 0x1.34413509f6p-2;
constexpr double LOG10_2_LO = 0x1.9fef311f12b36p-42;

}  // namespace exact_math
