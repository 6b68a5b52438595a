// The polish after the attempts: the best distinct orders of the run, each
// improved by local moves, reported on the console.
#include "driver/polish_step.h"

namespace {

constexpr size_t POLISHED_ORDERS = 5;

// The order of a group's best attempt (table indices along the line; equal
// positions in table order) with its positions.
line_order_t line_order_of(const order_group_t &g)
{
    line_order_t l;
    l.order = entries_by_position(g.best_pos);
    l.pos.assign(g.best_pos.begin(), g.best_pos.end());
    return l;
}

}  // namespace

std::vector<polish_result_t> polish_best_orders(const run_t &run, const order_book_t &book, int threads)
{
    std::vector<polish_result_t> polished;
    for (const order_group_t *g : ranked_orders(book)) {
        if (polished.size() == POLISHED_ORDERS) break;
        polished.push_back(polish_order(run, line_order_of(*g), run.polish_window, threads));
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
        // The order the polish found: loci at one position stay as it placed them.
        r.order = order_id(run, p.final.order);
        r.pos.assign(p.final.pos.begin(), p.final.pos.end());
        r.energy = (float)p.final_E;
        r.source = "polished";
        rows.push_back(std::move(r));
    }
    return rows;
}
