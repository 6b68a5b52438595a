// Repulsion calibration: the scale that makes the summed repulsion of the
// current configuration REPELCONST times the LOD with which its linked pairs
// are held at their current distances.
#include <cmath>

#include "energy/energy.h"

void set_repel_factor(work_t &w)
{
    const run_t &run = *w.run;
    const double log10_half = std::log10(0.5);
    const double repelpower = (double)run.REPELPOWER;
    float holdingE = 0.0f;
    float repellingE = 0.0f;

    for (short i = 0; i < run.nfree; i++) {
        const pair_info_t *row = run.Itable[i];
        for (short j = i + 1; j < run.nloci; j++) {
            float len = vec_apart(w.oldpos[i], w.oldpos[j], w.dimE);
            repellingE = (float)((double)repellingE + 1.0 / std::pow((double)len, repelpower));
            const pair_info_t &I = row[j];
            if (I.nmeioses == 0.0f) continue;
            // The pair's LOD score at its current recombination fraction.
            float rf = anti_kosambi((double)len);
            double th = (double)I.thetamax;
            double t = I.thetamax != 0.0f ? th * std::log10((double)rf) : 0.0;
            float one_minus_rf = 1.0f - rf;
            holdingE = (float)((double)holdingE +
                               (double)I.nmeioses *
                                   ((1.0 - th) * std::log10((double)one_minus_rf) + t - log10_half));
        }
    }

    // Coinciding loci make repellingE infinite (and holdingE -infinity for a
    // linked pair); the calibration is then undefined and the repulsion stays off.
    float repelfactor = run.REPELCONST * holdingE / repellingE;
    if (!std::isfinite(repelfactor)) repelfactor = 0.0f;
    w.repelfactor = repelfactor;
    std::fprintf(w.out, "repelfactor = %g\n", (double)repelfactor);
}
