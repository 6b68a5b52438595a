// The polish step of a run with /p.
#pragma once

#include <vector>

#include "polish/polish.h"
#include "report/report.h"
#include "results/orders.h"

// Polishes the best distinct orders of the book (up to 5, by energy) with
// the run's window on `threads` worker threads.
std::vector<polish_result_t> polish_best_orders(const run_t &run, const order_book_t &book, int threads);
// The console block of the polished orders.
void report_polish(const run_t &run, const std::vector<polish_result_t> &polished, FILE *console);
// The report's rows of the polished orders (source "polished"), one per
// result, each with the order the polish found; the report joins the rows
// of one order.
std::vector<report_row_t> polished_rows(const run_t &run, const std::vector<polish_result_t> &polished);
