// The kept attempts: the table of lowest-energy attempts, the attempt block,
// and the reversal and comparison that group identical orders.
#include <algorithm>

#include "results/order_id.h"
#include "results/results.h"

void alloc_kept(kept_t &kept, const run_t &run)
{
    check_alloc_count(run.numkept);
    kept.numkept = run.numkept;
    kept.lists.assign((size_t)run.numkept, std::vector<locus_t>(run.locus, run.locus + run.nloci));
    kept.attempt.resize((size_t)run.numkept);
    for (size_t i = 0; i < kept.attempt.size(); i++) kept.attempt[i] = attempt_t{UNFILLED_E, kept.lists[i].data()};
}

void keep_attempt(kept_t &kept, const run_t &run, double E, const vec_table_t &oldpos)
{
    // The first of the slots with the greatest energy. Unfilled slots hold
    // the greatest energy of all, so the filled slots stay a prefix.
    short worst = 0;
    for (short i = 1; i < kept.numkept; i++)
        if (kept.attempt[i].lowE > kept.attempt[worst].lowE) worst = i;
    if (E > (double)kept.attempt[worst].lowE) return;

    attempt_t &slot = kept.attempt[worst];
    slot.lowE = (float)E;
    for (int j = 0; j < run.nloci; j++) slot.locus[j].pos = oldpos[j][0];
}

short locus_compare(const locus_t *s, const locus_t *t)
{
    const float d = s->pos - t->pos;
    if (d == 0.0f) return 0;
    return d > 0.0f ? 1 : -1;
}

void print_attempt(const run_t &run, attempt_t a, FILE *fp)
{
    std::fprintf(fp, "\n\"Energy\" = %g\n\n", (double)a.lowE);
    locus_t *first = a.locus, *last = a.locus + run.nloci;
    std::stable_sort(first, last, [](const locus_t &s, const locus_t &t) { return locus_compare(&s, &t) < 0; });

    // Without fixed loci only distances along the line mean anything, so the
    // map is shown from its first locus.
    const float base = run.nloci > 0 ? a.locus[0].pos : 0.0f;
    for (const locus_t *l = first; l != last; l++) {
        const float shown = run.any_fixed ? l->pos : l->pos - base;
        std::fprintf(fp, "%10.10s: %g\n", l->name, (double)shown);
    }
    std::fputs("\nordered_loci  ", fp);
    for (const locus_t *l = first; l != last; l++) std::fprintf(fp, "%d  ", (int)l->num);
    std::fputs("\n", fp);
}

void turn_attempt(const run_t &run, attempt_t a)
{
    std::vector<short> nums((size_t)run.nloci);
    for (int k = 0; k < run.nloci; k++) nums[(size_t)k] = a.locus[k].num;
    if (order_id(run, entries_of_numbers(run, nums)).nums() != nums) std::reverse(a.locus, a.locus + run.nloci);
}

short attempt_compare(short nloci, const attempt_t *s, const attempt_t *t)
{
    for (int k = 0; k < nloci; k++)
        if (s->locus[k].num != t->locus[k].num) return (short)(s->locus[k].num - t->locus[k].num);
    return 0;
}
