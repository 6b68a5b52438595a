// Cooling: relaxes the current configuration by line minimisations along
// the force (steepest descent) or along conjugate directions.
#include "energy/energy.h"
#include "minimise/minimise.h"
#include "search/search.h"

namespace {

double line_energy(void *ctx, double x) { return minimise_this(*static_cast<work_t *>(ctx), x); }

line_func_t line_function(work_t &w) { return line_func_t{line_energy, &w}; }

FILE *trace_stream(const work_t &w) { return w.run->o_debug ? w.out : nullptr; }

// The trial positions become the current ones. Fixed loci's trial positions
// equal their current ones, so copying them changes nothing.
void accept_trial(work_t &w, int count)
{
    for (int i = 0; i < count; i++) vec_assign(w.oldpos[i], w.newpos[i], w.dimE);
}

// Chooses the step along w.force with the selected line search; the chosen
// step is left in w.newfact.
void steepest_line_search(work_t &w)
{
    const run_t &run = *w.run;
    line_func_t f = line_function(w);
    float a = 0.0f, b = 1.0f, c, fa, fb, fc;
    switch (run.minimiser) {
    case 1:
        mnbrak(&a, &b, &c, &fa, &fb, &fc, f, trace_stream(w));
        brent(a, b, c, f, (double)run.BRENTTOL, &w.newfact, trace_stream(w));
        break;
    case 2:
        bracket(&a, &b, minimise_this(w, 0.0), f);
        w.newfact = (float)fminbr(a, b, f, (double)run.BRENTTOL);
        break;
    case 3:
        genmin(a, b, f, (double)run.LINTOLE, &w.newfact, trace_stream(w));
        break;
    default:
        FATAL("Bad value for minimising function", "");
    }
}

}  // namespace

double minimise_this(work_t &w, double x)
{
    const run_t &run = *w.run;
    for (int i = 0; i < run.nfree; i++) vec_scale_and_sum(w.oldpos[i], w.force[i], w.newpos[i], x, w.dimE);
    double E = get_total_E(w, w.newpos, run.nloci, run.nfree, w.dimE);
    if (run.o_debug) std::fprintf(w.out, "minimise_this(): x = %g    fx = %g\n", x, E);
    return E;
}

float lin_cool(work_t &w)
{
    const run_t &run = *w.run;
    set_gradient(w);
    steepest_line_search(w);
    // The searches' own final evaluation is in general not at the chosen
    // step, so the trial positions are placed there once more.
    float fa = (float)minimise_this(w, (double)w.newfact);
    if (run.HOWFARTOGO != 1.0f) {
        fa = (float)minimise_this(w, 0.0);
        float fb = (float)minimise_this(w, (double)(w.newfact * run.HOWFARTOGO));
        if (fb > fa)  // the longer step overshoots: take the step as found
            fa = (float)minimise_this(w, (double)w.newfact);
        else
            fa = fb;
    }
    accept_trial(w, run.nloci);
    return fa;
}

float cool(work_t &w, double tol)
{
    const run_t &run = *w.run;
    if (run.minimiser == 0) return pr_cool(w, tol);
    double newE = get_total_E(w, w.oldpos, run.nloci, run.nfree, w.dimE);
    double oldE;
    do {
        oldE = newE;
        newE = (double)lin_cool(w);
    } while (oldE - newE > tol);
    return (float)newE;
}

float pr_cool(work_t &w, double tol)
{
    const run_t &run = *w.run;
    const int nfree = run.nfree;
    line_func_t f = line_function(w);

    set_gradient(w);
    for (int i = 0; i < nfree; i++) {
        vec_assign(w.gtemp[i], w.force[i], w.dimF);
        vec_assign(w.htemp[i], w.force[i], w.dimF);
    }
    float oldE = (float)minimise_this(w, 0.0);

    for (int it = 0; it < 1000; it++) {
        // Start each search at half the last step: steps change slowly
        // between neighbouring searches, and this saves bracketing trials.
        float a = 0.0f;
        float b = w.newfact != 0.0f ? (float)((double)w.newfact * 0.5) : 1.0f;
        if (run.o_debug) std::fputs("Calling bracket()\n", w.out);
        bracket(&a, &b, (double)oldE, f);
        if (run.o_debug) std::fputs("Calling fminbr()\n", w.out);
        w.newfact = (float)fminbr(a, b, f, (double)(run.BRENTTOL * b));
        float newE = (float)minimise_this(w, (double)w.newfact);
        accept_trial(w, nfree);
        if ((double)(oldE - newE) <= tol) return newE;
        oldE = newE;

        set_gradient(w);
        float gg = 0.0f, dgg = 0.0f;
        for (int i = 0; i < nfree; i++) {
            for (int j = 0; j < w.dimF; j++) {
                float g = w.gtemp[i][j];
                float fj = w.force[i][j];
                gg += g * g;
                dgg += (fj - g) * fj;
            }
        }
        if (gg == 0.0f) return newE;
        float gam = dgg / gg;  // Polak-Ribiere factor
        for (int i = 0; i < nfree; i++) {
            vec_assign(w.gtemp[i], w.force[i], w.dimF);
            vec_scale_and_sum(w.gtemp[i], w.htemp[i], w.force[i], (double)gam, w.dimF);
            vec_assign(w.htemp[i], w.force[i], w.dimF);
        }
    }
    FATAL("Too many iterations in pr_cool()", "");
}
