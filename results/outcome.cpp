// The run's outcome: kept table, book of orders, evaluation total.
#include "results/outcome.h"

// Feeds each attempt to the kept table and, if chosen, to the order book. The results are then
// written from the kept table and the evaluation total. Starting comes first, since keep_attempt
// needs allocated slots.
void start_outcome(run_outcome_t &o, const run_t &run, bool use_book)
{
    alloc_kept(o.kept, run);
    o.use_book = use_book;
}

void count_attempt(run_outcome_t &o, const run_t &run, long attempt_no, float E, const std::vector<float> &pos,
                   int64_t nevals)
{
    o.nevals += nevals;
    vec_table_t line;
    // keep_attempt reads element 0 of each row, hence a single column.
    line.cells = pos;
    line.dim = 1;
    keep_attempt(o.kept, run, E, line);
    if (o.use_book) book_attempt(o.book, run, attempt_no, E, pos);
    o.completed = attempt_no;
}

void write_outcome(const run_t &run, run_outcome_t &o, FILE *results, FILE *console)
{
    // Must precede write_summary: it cuts numkept to the filled slots, which the summary then
    // groups.
    write_kept(run, o.kept, results);
    write_summary(run, o.kept, results);
    std::fputs("END\n", results);
    std::fprintf(results, "Total number of function evaluations: %ld\n", (long)o.nevals);
    if (console) std::fprintf(console, "Total number of function evaluations: %ld\n", (long)o.nevals);
}
