// The report of a run (/r): every distinct order ranked by energy in a
// table for R and spreadsheets, the positions of the best orders, a map
// chart of the best orders side by side, and a digest on the console.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "pelingar.h"
#include "results/orders.h"

// One row of the report: a distinct order and its best map.
struct report_row_t {
    order_id_t order;
    float energy = 0.0f;       // the lowest known energy of the order
    long attempts = 0;         // attempts that reached the order (0 when none did)
    long first_attempt = 0;    // first attempt that reached it (0 when none did)
    long best_attempt = 0;     // first attempt with the attempts' lowest energy (0 when none did)
    std::vector<float> pos;    // positions of the best map, per locus table entry (run.locus)
    std::string source = "attempts";  // the steps that reached it, separated by commas: "attempts", the
                                      // polish's "polished", or "attempts,polished"
};

// One row per order of the book, with source "attempts".
std::vector<report_row_t> attempt_rows(const order_book_t &book);

// `rows` with each row of `others` (other sources, such as the polish)
// joined to the row of the same order, if there is one, else added; each
// order is then one row. A joined row keeps the counts of the attempts,
// names both sources and takes the lower energy with its positions (on a
// tie, the first one's).
std::vector<report_row_t> join_rows(std::vector<report_row_t> rows, const std::vector<report_row_t> &others);

// The steps other than the attempts that reached the row's order
// ("polished"), or "" when only attempts did.
std::string other_sources(const report_row_t &r);

// The rows ranked by energy; equal energies: rows that attempts reached
// before the others, among them the earlier best attempt first; the others
// as given.
std::vector<report_row_t> rank_rows(std::vector<report_row_t> rows);

// The row's positions along its order, as the results file shows them: with
// nothing fixed, measured from the order's first locus (the results file's
// values, or their mirror image when the order reads the line backwards);
// with fixed loci, as they are.
std::vector<float> shown_positions(const run_t &run, const report_row_t &row);

// "<out>.tsv": header and one row per ranked row; `attempts` is the number
// of attempts of the run (the denominator of `fraction`).
std::string orders_tsv(const run_t &run, const std::vector<report_row_t> &ranked, long attempts);

// "<out>.positions.tsv": the shown positions of the first `top` ranked rows.
std::string positions_tsv(const run_t &run, const std::vector<report_row_t> &ranked, size_t top = 10);

// "<out>.svg": a map chart of the first `bars` ranked rows (each order
// once) side by side, titled with `title` (drawn by draw_map_chart).
std::string map_svg(const run_t &run, const std::vector<report_row_t> &ranked, long attempts,
                    const std::string &title, size_t bars = 5);

// The console digest over the ranked rows (each order once): the best
// order's energy and how many of the `attempts` reached it, the delta to the
// next order, the files written, and a warning when a single attempt
// reached the best order.
std::string report_digest(const std::vector<report_row_t> &ranked, long attempts,
                          const std::vector<std::string> &files);

// The whole report of a run whose results file is `results_name`: the rows
// of the book joined with `extra` (rows of other sources, such as polished
// orders), ranked, written to "<results_name>.tsv", ".positions.tsv" and ".svg"
// (all three whole, or none of them changed); then the digest on `console`.
void write_report(const run_t &run, const order_book_t &book, const std::string &results_name,
                  const std::vector<report_row_t> &extra, FILE *console);
