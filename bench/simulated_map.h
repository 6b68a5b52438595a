// The simulated chromosome the benchmarks share: a map of loci a few cM
// apart and a pair table made from it with some scatter.
#pragma once

#include <cmath>
#include <vector>

#include "energy/energy.h"

// Uniform in [lo, hi) from the program's own generator.
inline float draw(uint32_t &rng, float lo, float hi)
{
    return lo + (hi - lo) * (float)rng_draw(rng) / 32768.0f;
}

// Fills run's loci counts and pair table for `nloci` free loci whose true
// map (returned, by table index, increasing) has loci 1 to 5 cM apart: each
// pair's best fraction is the Kosambi fraction of its true distance with
// some scatter, scored on 60 to 150 informative meioses. Every pair has data.
inline std::vector<double> simulate_map_pairs(run_t &run, int nloci, uint32_t &rng)
{
    std::vector<double> map(nloci);
    double at = 0.0;
    for (int i = 0; i < nloci; i++) map[i] = at += 1.0 + 4.0 * draw(rng, 0.0f, 1.0f);

    run.nloci = run.nfree = (short)nloci;
    run.Itable.n = nloci;
    run.Itable.cells.assign((size_t)nloci * nloci, pair_info_t{0.0f, 0.0f, 0.0f});
    for (int i = 0; i < nloci; i++) {
        for (int j = i + 1; j < nloci; j++) {
            double theta = anti_kosambi(std::fabs(map[j] - map[i])) * draw(rng, 0.8f, 1.2f);
            float th = (float)std::fmin(std::fmax(theta, 0.001), 0.49);
            float n = draw(rng, 60.0f, 150.0f);
            double t = th;
            double lod = n * (t * std::log10(t) + (1.0 - t) * std::log10(1.0 - t) - std::log10(0.5));
            pair_info_t p{(float)(lod + n * std::log10(0.5)), th, n};
            run.Itable[i][j] = p;
            run.Itable[j][i] = p;
        }
    }
    return map;
}
