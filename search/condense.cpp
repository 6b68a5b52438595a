// The condensation schedule: cool the cloud, then remove one dimension after
// another (rotate, freeze, halve until thin, drop) down to a line.
#include <cmath>
#include <string>

#include "energy/energy.h"
#include "search/search.h"
#include "trace/trace.h"

namespace {

// Energy of the current positions over every pair, fixed-fixed pairs
// included: the figure every progress line reports.
float current_E(work_t &w)
{
    const run_t &run = *w.run;
    return (float)get_total_E(w, w.oldpos, run.nloci, run.nloci, w.dimE);
}

// A progress line with an energy or a thickness; one that is not finite
// ends the run instead of being shown.
void report(work_t &w, const char *fmt, float value)
{
    if (!std::isfinite(value)) not_finite(w);
    std::fprintf(w.out, fmt, (double)value);
}

void list_if_debug(work_t &w)
{
    if (w.run->debug) print_all(w);
}

void trace_sample(work_t &w)
{
    if (w.run->do_grp) print_grp(w);
    if (w.run->do_xgrp) print_xgrp(w);
}

// Turns the cloud so that dimension dimF (about to be squashed) carries as
// little of it as the rotation allows. With fixed loci only the free loci
// turn, about the fixed loci's axis; in the last plane they cannot turn at all.
void turn_before_squash(work_t &w)
{
    if (!w.run->any_fixed)
        rotate(w, 0, w.dimF);
    else if (w.dimF >= 2)
        rotate_round_fixed(w, (short)(w.dimF - 1), w.dimF);
}

// Switches the repulsion on at the start of the two-dimensional stage and
// lets the cloud settle under it.
void introduce_repulsion(work_t &w, float &newE, float &oldE)
{
    const run_t &run = *w.run;
    std::fputs("Introducing stretching factor\n", w.out);
    set_repel_factor(w);
    newE = current_E(w);
    report(w, "Energy before cooling: %g\n", newE);
    cool(w, (double)run.TOLE);
    newE = oldE = current_E(w);
    report(w, "Energy after cooling: %g\n", newE);
}

// Halves dimension index i - 1 until it is at most MAXTHICK thick (at least
// once), re-cooling whenever a halving costs more than the threshold.
// It ends: the cooling moves only the dimensions below dimF = i - 1, so each
// pass halves the thickness exactly, and a finite float reaches MAXTHICK in
// fewer than 300 halvings (report() refuses an infinite one).
void squash_dimension(work_t &w, short i, float &newE, float &oldE)
{
    const run_t &run = *w.run;
    const double f = i == 2 ? (double)run.LASTFACT : 1.0;
    float maxl;
    do {
        maxl = squash(w, 0.5, (short)(i - 1));
        report(w, "Thickness after squashing: %g\n", maxl);
        list_if_debug(w);
        newE = current_E(w);
        report(w, "Energy after squashing: %g\n", newE);
        if (newE < oldE) oldE = newE;
        if ((double)newE > (double)oldE + 5.0 * (double)run.TOLE * f) {
            cool(w, (double)run.TOLE * f);
            list_if_debug(w);
            if (i == 2) trace_sample(w);
            newE = oldE = current_E(w);
            report(w, "Energy after cooling: %g\n", newE);
        }
        // Written as "go on while thicker" so that a NaN thickness stops.
    } while (maxl > run.MAXTHICK);
}

}  // namespace

void not_finite(const work_t &w)
{
    FATALF("Attempt %d reached an energy or position that is not finite", w.attempt_no);
}

float squash(work_t &w, double scale, short d)
{
    float maxl = 0.0f;
    for (int i = 0; i < w.run->nloci; i++) {
        float &x = w.oldpos[i][d];
        x = (float)((double)x * scale);
        if (x > maxl) maxl = x;
    }
    return maxl;
}

float condense(work_t &w)
{
    const run_t &run = *w.run;
    w.dimF = w.dimE = run.startdim;
    w.repelfactor = 0.0f;
    list_if_debug(w);

    float newE = current_E(w);
    report(w, "Original energy: %g\n", newE);
    if (run.nfree == 0) return newE;

    cool(w, (double)run.TOLE);
    list_if_debug(w);
    float oldE;
    newE = oldE = current_E(w);
    report(w, "Energy after first cooling: %g\n", newE);

    for (short i = run.startdim; i >= 2; i--) {
        std::fprintf(w.out, "Working in %d dimensions\n", (int)i);
        if (i == 2 && run.REPELCONST != 0.0f) introduce_repulsion(w, newE, oldE);
        w.dimF--;
        turn_before_squash(w);
        if (i == 2) trace_sample(w);
        squash_dimension(w, i, newE, oldE);
        w.dimE--;
    }

    std::fputs("Working in 1 dimension\n", w.out);
    if (w.repelfactor != 0.0f) {
        std::fputs("Removing stretching factor\n", w.out);
        w.repelfactor = 0.0f;
    }
    newE = current_E(w);
    report(w, "Energy before cooling: %g\n", newE);
    cool(w, (double)(run.TOLE * run.LASTFACT));
    newE = current_E(w);
    report(w, "Energy after cooling: %g\n", newE);

    list_if_debug(w);
    if (run.do_grp) {
        print_grp(w);
        finish_grp(w);
    }
    if (run.do_xgrp) {
        print_xgrp(w);
        finish_xgrp(w);
    }
    return newE;
}
