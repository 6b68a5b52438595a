// The likelihood of a changed stretch of an order, set up once and then
// evaluated at many fractions: what the local fits of the polish and the
// placement call tens of times per candidate.
//
// It equals spliced_log10_likelihood (to rounding: the individuals' factors
// are multiplied in individual order and their logarithm taken once the
// product gets small, where the engine takes one per individual), with the
// kept quantities' logarithms summed once at setup. The changed stretch is
// short (a few markers), so its steps need no rescaling.
#pragma once

#include <vector>

#include "multipoint/multipoint.h"

namespace multipoint {

struct splice_eval_t {
    twopoint::cross_t cross = twopoint::CROSS_BC;
    int ns = 2, nind = 0;
    int left = -1;
    bool closed = false;                   // a kept place on the right
    const chain_t *chain = nullptr;
    int right = 0;
    std::vector<const signed char *> seq;  // codes of mid, then of the kept right marker
    double init[MAX_STATES] = {};
    double emit[twopoint::NCODES * MAX_STATES] = {};
    double kept_log10 = 0.0;               // the kept forward and backward scales, summed
    // The same laid out for the pass over individuals, individuals
    // contiguous: the vector entering the first step ([s * nind + i]), the
    // emissions of each step ([(step * ns + t) * nind + i]) and, when
    // closed, the backward vector at the kept right place ([s * nind + i]).
    std::vector<double> start, emis, back;
};

// Sets up the splice of spliced_log10_likelihood(d, c, left, mid, ., right,
// error_prob); c must outlive it.
void set_splice(splice_eval_t &s, const geno_data_t &d, const chain_t &c, int left, const std::vector<int> &mid,
                int right, double error_prob);

// The log10 likelihood at mid_rf (as many fractions as the splice has
// intervals: mid.size() + 1, less one without a kept place on the left,
// less one without one on the right).
double splice_log10(const splice_eval_t &s, const double *mid_rf);

}  // namespace multipoint

namespace multipoint {

// The splice as a function of one of its fractions, the others held. Per
// individual, the chance of its data is a^T T(r) b, with a the chances of
// the states before that interval (the kept forward vector stepped through
// the stretch so far), b those after it (the next marker's emission times
// the chance of the rest) and T(r) the step across the interval. Its
// entries are (1 - x) and x (x = r, or the lines' fraction for RILs by
// selfing) for two states, and (1 - r)^2, r (1 - r) and r^2 for an F2, so
// the chance is a sum of those with nonnegative weights worked once per
// line: a value then costs O(individuals) however long the stretch is, and
// no term cancels another.
struct splice_line_t {
    twopoint::cross_t cross = twopoint::CROSS_BC;
    int nw = 2, nind = 0;  // weights per individual: 2, or 3 for an F2
    double kept_log10 = 0.0;
    std::vector<double> weight;  // [i * nw + j]
};

// The line of fraction k of the splice `s` with the others at mid_rf.
void set_splice_line(splice_line_t &line, const splice_eval_t &s, const double *mid_rf, int k);

// splice_log10 with fraction k at r (to rounding).
double splice_line_log10(const splice_line_t &line, double r);

}  // namespace multipoint
