// The collector: receives the attempts in attempt order and writes what
// they leave (console text, trace files) and counts their results. It alone
// writes, so a run on any number of threads writes what a run on one does.
#pragma once

#include <functional>
#include <string>

#include "parallel/attempts.h"
#include "results/outcome.h"
#include "whole_file.h"

struct collector_t {
    const run_t &run;
    run_outcome_t outcome;
    std::vector<locus_t> scratch;  // the attempt block's locus list
    vec_table_t last_force;        // with /d: the forces the previous attempt left
    // Called with each counted attempt and its whole console text (a shard
    // run keeps them); may be empty.
    std::function<void(const attempt_result_t &, const std::string &)> on_attempt;

    collector_t(const run_t &r, bool use_book);
    // Writes and counts one attempt; a failed attempt's text and files are
    // written and then its error is raised.
    bool take(attempt_result_t &r);
};
