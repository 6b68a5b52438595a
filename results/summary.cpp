// The end of the results file: the kept attempts, then the summary of the
// distinct orders among them, each shown by its lowest-energy attempt.
#include <algorithm>

#include "results/results.h"

short write_kept(const run_t &run, kept_t &kept, FILE *results)
{
    short filled = 0;
    while (filled < kept.numkept && kept.attempt[filled].lowE != UNFILLED_E) {
        print_attempt(run, kept.attempt[filled], results);
        filled++;
    }
    kept.numkept = filled;
    std::fputs("END\n", results);
    std::fputs("\nSummary:\n", results);
    return filled;
}

namespace {

// An order and its mirror image (when they are one order) compare equal
// once each list is turned the way its order_id reads.
void sort_into_groups(const run_t &run, kept_t &kept)
{
    const short n = kept.numkept;
    for (short i = 0; i < n; i++) turn_attempt(run, kept.attempt[i]);
    std::stable_sort(kept.attempt.begin(), kept.attempt.begin() + n,
                     [&](const attempt_t &s, const attempt_t &t) { return attempt_compare(run.nloci, &s, &t) < 0; });
}

}  // namespace

std::vector<summary_group_t> summary_groups(const run_t &run, kept_t &kept)
{
    sort_into_groups(run, kept);
    std::vector<summary_group_t> groups;
    const short n = kept.numkept;
    int count = 0;
    float best = UNFILLED_E;
    short rep = 0;
    for (short k = 0; k < n; k++) {
        if (count == 0) rep = k;  // a group always has a representative
        count++;
        if (kept.attempt[k].lowE < best) {  // the first of equal energies stays
            best = kept.attempt[k].lowE;
            rep = k;
        }
        if (k < n - 1 && attempt_compare(run.nloci, &kept.attempt[k], &kept.attempt[k + 1]) == 0) continue;
        groups.push_back(summary_group_t{rep, count});
        count = 0;
        best = UNFILLED_E;
    }
    return groups;
}

void write_summary(const run_t &run, kept_t &kept, FILE *results)
{
    // Grouping is decided before anything is printed: writing a block
    // re-sorts its representative's list.
    for (const summary_group_t &g : summary_groups(run, kept)) {
        std::fprintf(results, "\nFollowing order found %d time%s:\n", g.count, g.count > 1 ? "s" : "");
        print_attempt(run, kept.attempt[g.rep], results);
        if (run.do_crimap) {
            float like = run_crimap(run, &kept.attempt[g.rep]);
            std::fprintf(results, "\nCRI_MAP log10_like = %g\n", (double)like);
        }
    }
}
