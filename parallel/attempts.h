// Attempts on worker threads with one collector that sees them in order.
//
// Every attempt is independent given its number: attempt k draws from the
// generator seeded with the run's seed + k - 1 and works in a work_t of its
// own, so it can run on any thread. What it prints and the trace files it
// makes are kept in its result; the collector (the calling thread) receives
// the results strictly in attempt order and is the only one that writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pelingar.h"

// What one attempt leaves for the collector.
struct attempt_result_t {
    int attempt_no = 0;
    std::string console;  // everything the attempt printed, in order
    // With /d the first listing's force block is left out of `console`: in a
    // run on one thread it shows the forces the previous attempt left
    // behind, which only the collector knows. It belongs at this offset.
    long forces_at = -1;
    std::vector<float> final_force;  // with /d: the force table as the attempt leaves it
    std::vector<std::pair<std::string, std::string>> files;  // finished trace files, in order
    float E = 0.0f;
    std::vector<float> pos;  // final position along the line, per locus table entry
    int64_t nevals = 0;
    bool failed = false;
    fatal_error error;  // when failed: the report; `console` and `files` hold what came before it
};

// Receives each result in attempt order; returns false to stop the run
// (no later attempt is then started or delivered).
using collect_fn = std::function<bool(attempt_result_t &)>;

// The number of worker threads for a "/j<n>" request: n, or every hardware
// thread for 0; never more than `attempts` and at least 1.
int worker_count(int requested, long attempts);
// A count of tasks that never lowers worker_count (for steps other than the attempts).
constexpr long MAX_WORKERS = 1L << 20;

// Runs attempts first..last on `threads` workers and hands every result to
// `collect` in attempt order. A failed attempt is delivered like any other
// (its result carries the error); delivery stops after it. `stop`, when
// given, is polled before each attempt is started: once it returns true no
// further attempt starts, and only the attempts before the first one not
// finished are delivered.
void run_attempts(const run_t &run, long first, long last, int threads, const collect_fn &collect,
                  const std::function<bool()> &stop = nullptr);

// One attempt, as a worker performs it (exposed for tests and benchmarks).
attempt_result_t perform_attempt(const run_t &run, long attempt_no);
