// Placeholders until the kept-attempts table lands.
#include "results/results.h"

// Builds the kept table with every slot unfilled, while the other functions here end the run with
// a message naming themselves.
void alloc_kept(kept_t &kept, const run_t &run)
{
    // Comes before the casts, which would turn a negative count into a huge size.
    check_alloc_count(run.numkept);
    kept.numkept = run.numkept;
    kept.lists.assign((size_t)run.numkept, std::vector<locus_t>(run.locus, run.locus + run.nloci));
    kept.attempt.resize((size_t)run.numkept);
    // Each slot points into the storage of its own list, so that list must not be reallocated
    // afterwards.
    for (size_t i = 0; i < kept.attempt.size(); i++) kept.attempt[i] = attempt_t{UNFILLED_E, kept.lists[i].data()};
}
void keep_attempt(kept_t &, const run_t &, double, const vec_table_t &) { FATAL("not implemented: ", "keep_attempt"); }
void print_attempt(const run_t &, attempt_t, FILE *) { FATAL("not implemented: ", "print_attempt"); }
short locus_compare(const locus_t *, const locus_t *) { FATAL("not implemented: ", "locus_compare"); }
void reverse_attempt(short, attempt_t, short, short) { FATAL("not implemented: ", "reverse_attempt"); }
short attempt_compare(short, const attempt_t *, const attempt_t *) { FATAL("not implemented: ", "attempt_compare"); }
