// Cooling: relaxes the current configuration by line minimisations along
// the force (steepest descent) or along conjugate directions.
#include <cmath>

#include "energy/energy.h"
#include "minimise/minimise.h"
#include "search/search.h"

namespace {

// One line search: the state it moves, and the lowest finite energy met
// along the line (the earliest point on a tie), for a walk that finds no
// bracket.
struct line_search_t {
    work_t &w;
    bool found = false;
    double best_x = 0.0;
    double best_E = 0.0;

    explicit line_search_t(work_t &work) : w(work) {}

    void note(double x, double E)
    {
        if (!std::isfinite(x) || !std::isfinite(E)) return;
        if (!found || E < best_E) {
            found = true;
            best_x = x;
            best_E = E;
        }
    }
};

double line_energy(void *ctx, double x)
{
    line_search_t &s = *static_cast<line_search_t *>(ctx);
    double E = minimise_this(s.w, x);
    s.note(x, E);
    return E;
}

line_func_t line_function(line_search_t &s) { return line_func_t{line_energy, &s}; }

// The most cooling passes of the steepest-descent searches. Each pass lowers
// the energy by more than the tolerance; far more passes than any data needs.
constexpr long MAX_COOL_PASSES = 100000;

// The walk along the direction found no rise before its steps left the
// float range. With the repulsion on, the energy there only falls as the
// loci move apart: no step is a sound one. Without it the energy is level
// far out, and the lowest point met is as good as any: the search ends there.
void settle_unbounded(const line_search_t &s)
{
    const run_t &run = *s.w.run;
    if (s.w.repelfactor != 0.0f) {
        char setting[64];
        std::snprintf(setting, sizeof setting, "REPELCONST %g is too strong for this data",
                      (double)run.REPELCONST);
        FATAL("The energy falls without bound along the search direction; ", setting);
    }
    if (!s.found) not_finite(s.w);
    s.w.newfact = (float)s.best_x;
}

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
    line_search_t s(w);
    line_func_t f = line_function(s);
    float a = 0.0f, b = 1.0f, c, fa, fb, fc;
    try {
        switch (run.minimiser) {
        case 1:
            mnbrak(&a, &b, &c, &fa, &fb, &fc, f, trace_stream(w));
            brent(a, b, c, f, (double)run.BRENTTOL, &w.newfact, trace_stream(w));
            break;
        case 2: {
            double E0 = minimise_this(w, 0.0);
            s.note(0.0, E0);
            bracket(&a, &b, E0, f);
            w.newfact = (float)fminbr(a, b, f, (double)run.BRENTTOL);
            break;
        }
        case 3:
            genmin(a, b, f, (double)run.LINTOLE, &w.newfact, trace_stream(w));
            break;
        default:
            FATALF("Bad value for minimising function");
        }
    } catch (const line_unbounded &) {
        settle_unbounded(s);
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
    // Ends: tol > 0 (the configuration is checked), every further pass lowers
    // the energy by more than tol, and a value that is not a number fails
    // the test; the pass limit covers an energy that falls without end.
    double oldE;
    long passes = 0;
    do {
        if (++passes > MAX_COOL_PASSES) FATALF("Too many iterations in cool()");
        oldE = newE;
        newE = (double)lin_cool(w);
    } while (oldE - newE > tol);
    return (float)newE;
}

float pr_cool(work_t &w, double tol)
{
    const run_t &run = *w.run;
    const int nfree = run.nfree;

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
        line_search_t s(w);
        s.note(0.0, (double)oldE);
        line_func_t f = line_function(s);
        try {
            if (run.o_debug) std::fputs("Calling bracket()\n", w.out);
            bracket(&a, &b, (double)oldE, f);
            if (run.o_debug) std::fputs("Calling fminbr()\n", w.out);
            w.newfact = (float)fminbr(a, b, f, (double)(run.BRENTTOL * b));
        } catch (const line_unbounded &) {
            settle_unbounded(s);
        }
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
    FATALF("Too many iterations in pr_cool()");
}
