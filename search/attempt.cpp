// Attempt start: the random (or requested) starting cloud, then the
// condensation.
#include <cmath>

#include "energy/energy.h"
#include "search/search.h"

namespace {

// Free loci: random coordinates in every dimension, or the requested start
// on the map axis pushed DISPLACEMENT off it in dimension 1.
void place_free_loci(work_t &w)
{
    const run_t &run = *w.run;
    const short dim = run.startdim;
    const double spread = std::sqrt((double)dim);
    for (int i = 0; i < run.nfree; i++) {
        float *p = w.oldpos[i];
        if (run.locus[i].startpos == NO_STARTPOS) {
            for (int j = 0; j < dim; j++) p[j] = (float)((double)(rng_draw(w.rng) % 50) / spread);
        } else {
            vec_set(p, 0.0, dim);
            p[0] = run.locus[i].startpos;
            if (dim >= 2) p[1] = run.DISPLACEMENT;
        }
    }
}

// Fixed loci sit on the map axis. Their trial positions are set here once:
// the cooling only ever rewrites the trial positions of free loci.
void place_fixed_loci(work_t &w)
{
    const run_t &run = *w.run;
    const short dim = run.startdim;
    for (int i = run.nfree; i < run.nloci; i++) {
        vec_set(w.oldpos[i], 0.0, dim);
        w.oldpos[i][0] = run.locus[i].pos;
        vec_assign(w.newpos[i], w.oldpos[i], dim);
    }
}

}  // namespace

float do_attempt(work_t &w)
{
    w.newfact = 0.0f;
    place_free_loci(w);
    place_fixed_loci(w);
    // The next attempt draws from a sequence of its own, so any attempt can
    // be reproduced from its seed alone.
    w.seed = (short)(w.seed + 1);
    rng_seed(w.rng, w.seed);
    std::fprintf(w.out, "Next seed: %d\n", (int)w.seed);
    float E = condense(w);
    if (!std::isfinite(E)) not_finite(w);
    for (int i = 0; i < w.run->nloci; i++)
        if (!std::isfinite(w.oldpos[i][0])) not_finite(w);
    return E;
}
