// The test of expected segregation of one marker: the p-value of Pearson's
// chi-square of its genotype counts against the ratio the cross expects.
#pragma once

#include <array>

#include "twopoint/twopoint.h"

namespace pmap {

// How many individuals show each code, indexed by twopoint::code_t
// (index G_MISSING counts the untyped).
using code_counts_t = std::array<long, twopoint::NCODES>;

code_counts_t count_codes(const twopoint::marker_t &m);

// Upper tail P(X >= x) of the chi-square distribution with 1 or 2 degrees
// of freedom: erfc(sqrt(x / 2)) and exp(-x / 2). x >= 0.
double chisq_upper(double x, int df);

// The p-value of the segregation test of a marker with counts `c`:
//  - bc, dh, riself: 1:1 of the two codes, 1 degree of freedom;
//  - f2 with only A, H, B calls: 1:2:1, 2 degrees of freedom;
//  - f2 with only A and C calls, or only B and D calls: 1:3, 1 degree;
//  - f2 with codominant and dominant calls together: each individual is
//    taken as typed by one of three assays (codominant; B against the rest,
//    calls B or D; A against the rest, calls A or C), whose shares EM
//    estimates under 1:2:1 until the log likelihood changes by less than
//    1e-6 (at most 10000 steps); then Pearson's chi-square of the five
//    calls against their fitted chances, 2 degrees of freedom;
//  - the X chromosome (x_chromosome): 1:1 of A against the other codes, 1
//    degree (the sexes and cross directions are not told apart).
// NaN for a marker typed in nobody.
double segregation_p(twopoint::cross_t cross, const code_counts_t &c, bool x_chromosome = false);

}  // namespace pmap
