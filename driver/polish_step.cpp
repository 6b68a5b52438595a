// The polish after the attempts: the best distinct orders of the run, each
// improved by local moves, reported on the console.
#include "driver/polish_step.h"

#include <algorithm>
#include <numeric>


namespace {

constexpr size_t POLISHED_ORDERS = 5;

// The order of a group's best attempt (table indices along the line; equal
// positions in table order) with its positions.
line_order_t line_order_of(const run_t &run, const order_group_t &g)
{
    line_order_t l;
    l.order.resize((size_t)run.nloci);
    std::iota(l.order.begin(), l.order.end(), 0);
    std::stable_sort(l.order.begin(), l.order.end(),
                     [&](int a, int b) { return g.best_pos[(size_t)a] < g.best_pos[(size_t)b]; });
    l.pos.assign(g.best_pos.begin(), g.best_pos.end());
    return l;
}

}  // namespace

std::vector<polish_result_t> polish_best_orders(const run_t &run, const order_book_t &book, int threads)
{
    std::vector<polish_result_t> polished;
    for (const order_group_t *g : ranked_orders(book)) {
        if (polished.size() == POLISHED_ORDERS) break;
        polished.push_back(polish_order(run, line_order_of(run, *g), run.polish_window, threads));
    }
    return polished;
}

void report_polish(const run_t &run, const std::vector<polish_result_t> &polished, FILE *console)
{
    if (!print_polish(console, run, polished))
        FATAL("Could not write ", console == stdout ? "standard output" : "the console file");
}

std::vector<report_row_t> polished_rows(const run_t &run, const std::vector<polish_result_t> &polished)
{
    std::vector<report_row_t> rows;
    for (const polish_result_t &p : polished) {
        report_row_t r;
        r.pos.assign(p.final.pos.begin(), p.final.pos.end());
        // The order in the summary's terms, so that it meets the attempts' row of the same order.
        r.order = canonical_order(run, r.pos);
        r.energy = (float)p.final_E;
        r.source = "polished";
        bool seen = false;
        for (const report_row_t &q : rows) seen = seen || q.order == r.order;
        if (!seen) rows.push_back(std::move(r));
    }
    return rows;
}
