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
    std::vector<short> order;  // locus numbers along the line
    float energy = 0.0f;       // the lowest final energy of the order
    long attempts = 0;         // attempts that reached the order (0 for other sources)
    long first_attempt = 0;    // first attempt that reached it (0 for other sources)
    long best_attempt = 0;     // first attempt with the lowest energy (0 for other sources)
    std::vector<float> pos;    // positions of the best map, per locus table entry (run.locus)
    std::string source = "attempts";  // "attempts"; other steps (the polish) add their own
};

// One row per order of the book, with source "attempts".
std::vector<report_row_t> attempt_rows(const order_book_t &book);

// The rows ranked by energy; equal energies: rows from attempts before
// others, then the earlier best attempt, then as given.
std::vector<report_row_t> rank_rows(std::vector<report_row_t> rows);

// The loci's table entries along the row's order.
std::vector<int> order_entries(const run_t &run, const report_row_t &row);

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

// "<out>.svg": a map chart of the first `bars` ranked rows side by side,
// titled with `title`.
std::string map_svg(const run_t &run, const std::vector<report_row_t> &ranked, long attempts,
                    const std::string &title, size_t bars = 5);

// The ranked rows with each order once: its first (lowest-energy) row.
std::vector<report_row_t> distinct_orders(const std::vector<report_row_t> &ranked);

// The console digest: the best order's energy and how many of the
// `attempts` reached it, the delta to the next order, the files written.
std::string report_digest(const std::vector<report_row_t> &ranked, long attempts,
                          const std::vector<std::string> &files);

// The whole report of a run whose results file is `results_name`: the rows
// of the book and `extra` (rows of other sources, such as polished orders),
// ranked, written to "<results_name>.tsv", ".positions.tsv" and ".svg"
// (all three whole, or none of them changed); then the digest on `console`.
void write_report(const run_t &run, const order_book_t &book, const std::string &results_name,
                  const std::vector<report_row_t> &extra, FILE *console);
