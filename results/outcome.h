// What a run's attempts add up to, and the end of the results file written
// from it. The collector of a run fills it in attempt order; the merge of a
// split run fills it by replaying the shards' attempts in the same order.
#pragma once

#include <cstdint>
#include <vector>

#include "pelingar.h"
#include "results/orders.h"
#include "results/results.h"

struct run_outcome_t {
    kept_t kept;
    order_book_t book;    // filled only when `use_book`
    bool use_book = false;
    int64_t nevals = 0;   // summed over the attempts
    long completed = 0;   // attempts counted so far (1..completed)
};

// Allocates the kept table (fatal "Out of memory" for no slot).
void start_outcome(run_outcome_t &o, const run_t &run, bool use_book);

// Counts attempt `attempt_no`: its evaluations, its offer to the kept table
// and, when kept, its entry in the book of orders. Attempts must come in order.
void count_attempt(run_outcome_t &o, const run_t &run, long attempt_no, float E, const std::vector<float> &pos,
                   int64_t nevals);

// The kept attempts, the summary, "END" and the evaluation total, into the
// results file; the total is also printed on `console` when given.
void write_outcome(const run_t &run, run_outcome_t &o, FILE *results, FILE *console);
