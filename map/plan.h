// What a run of pelingar-map settles before it maps anything: the
// chromosomes (or linkage groups) to map and their markers, the markers
// left out, the diagnostics of every marker, the linkage check's warnings
// and, with --order, each chromosome's orders.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "map/chromosome.h"
#include "map/diagnostics.h"
#include "map/options.h"
#include "twopoint/twopoint.h"

namespace pmap {

// A chromosome (or linkage group) to map: its markers, as places in the table.
struct job_t {
    std::string name;
    twopoint::cross_t cross = twopoint::CROSS_BC;  // the model it is mapped with
    std::vector<int> markers;
    std::vector<std::vector<int>> given;  // with --order: orders as places in `markers`
    std::shared_ptr<pair_tables_t> pairs;  // the pairs of `markers`, when kept from the check
};

// Everything the run learns before mapping: the jobs, the markers left
// out, the diagnostics rows (one per marker of the table, in file order).
struct plan_t {
    std::vector<job_t> jobs;
    std::vector<marker_diag_t> diag;
    std::vector<std::string> notes;     // for standard output
    std::vector<std::string> warnings;  // for standard error
};

// The chromosomes to map (--chr, every one, or with --group the linkage
// groups), each checked for linkage; `threads` for the check of many
// markers. False with the message on a chromosome not in the file.
bool plan_run(const twopoint::table_t &t, const options_t &o, int threads, plan_t &plan, twopoint::failure_t &err);

// Reads --order and gives each order to the chromosome of its first marker;
// a marker left out by plan_run (typed too rarely) is dropped from the
// orders with a note. False when an order is not one of a chromosome's
// markers, each once, or a chromosome gets none.
bool assign_orders(const twopoint::table_t &t, const options_t &o, plan_t &plan, twopoint::failure_t &err);

// The model a chromosome is mapped with: the cross's own, except on a
// chromosome named X or x, which is a chain of one meiosis as R/qtl reads a
// table without sexes and cross directions: a backcross's hemizygous males
// (typed A or B), or an F2's X typed A and H only (every individual taken
// as a female of one direction). An F2's X with B, D or C codes keeps the
// F2 model; the caller warns.
twopoint::cross_t chromosome_cross(twopoint::cross_t cross, const twopoint::table_t &t,
                                   const std::vector<int> &markers, const std::string &chr);

// A backcross's X: the code B of its hemizygous males becomes the second
// genotype (H), which the backcross model reads.
void recode_hemizygous_x(twopoint::table_t &t);

// The names joined by ", ".
std::string joined(const std::vector<std::string> &v);

}  // namespace pmap
