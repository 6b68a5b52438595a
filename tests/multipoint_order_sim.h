// Simulated chromosomes for the tests and benchmarks of the order search:
// markers at random known positions, in a shuffled file order, and the
// |Kendall tau| of an order against the true one.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "multipoint/multipoint.h"
#include "multipoint/simulate.h"

namespace mpsim {

// Uniform in [0, 1) from the raw generator output (the same on every
// platform, unlike std::uniform_real_distribution).
inline double uniform(std::mt19937_64 &g) { return (double)(g() >> 11) * (1.0 / 9007199254740992.0); }

struct sim_t {
    multipoint::geno_data_t data;
    std::vector<double> pos_cm;  // per marker in file order
    std::vector<int> true_order; // markers by position
};

// `nmarkers` markers spread uniformly over `length_cm` (the fractions
// between neighbours by Haldane's map function, no interference), their
// genotypes drawn by the engine's simulator with errors and missing values,
// and written to the table in a shuffled order when `shuffle`.
inline sim_t simulate(twopoint::cross_t cross, int nmarkers, int nind, double length_cm, double error,
                      double missing, uint64_t seed, bool shuffle = true)
{
    std::mt19937_64 g(seed);
    std::vector<double> pos((size_t)nmarkers);
    for (double &p : pos) p = length_cm * uniform(g);
    std::sort(pos.begin(), pos.end());
    std::vector<double> rf;
    for (int k = 1; k < nmarkers; k++)
        rf.push_back(0.5 * (1.0 - std::exp(-2.0 * (pos[(size_t)k] - pos[(size_t)k - 1]) / 100.0)));
    const multipoint::geno_data_t along = multipoint::simulate_genotypes(cross, rf, nind, error, missing, g());

    std::vector<int> file_of((size_t)nmarkers);  // file index of the k-th marker along the map
    for (int k = 0; k < nmarkers; k++) file_of[(size_t)k] = k;
    if (shuffle)
        for (int k = nmarkers - 1; k > 0; k--) std::swap(file_of[(size_t)k], file_of[(size_t)(g() % (uint64_t)(k + 1))]);
    sim_t s;
    s.data = along;
    s.pos_cm.assign((size_t)nmarkers, 0.0);
    s.true_order = file_of;
    for (int k = 0; k < nmarkers; k++) {
        s.data.geno[(size_t)file_of[(size_t)k]] = along.geno[(size_t)k];
        s.pos_cm[(size_t)file_of[(size_t)k]] = pos[(size_t)k];
    }
    return s;
}

// |Kendall tau| between an order and the true order: every pair of markers
// counts as concordant when the two orders put it the same way round.
inline double abs_kendall_tau(const std::vector<int> &order, const std::vector<double> &pos_cm)
{
    const size_t n = order.size();
    long long conc = 0, disc = 0;
    for (size_t a = 0; a < n; a++)
        for (size_t b = a + 1; b < n; b++) {
            const double d = pos_cm[(size_t)order[b]] - pos_cm[(size_t)order[a]];
            if (d > 0) conc++;
            else if (d < 0) disc++;
        }
    const double pairs = (double)n * (double)(n - 1) / 2.0;
    return pairs > 0 ? std::fabs((double)(conc - disc)) / pairs : 1.0;
}

}  // namespace mpsim
