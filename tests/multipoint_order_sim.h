// Simulated chromosomes for the tests and benchmarks of the order search:
// markers at known positions, genotypes of a backcross or an F2 drawn
// without interference, with genotyping errors and missing values.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "multipoint/multipoint.h"

namespace mpsim {

// Uniform in [0, 1) from the raw generator output (the same on every
// platform, unlike std::uniform_real_distribution).
inline double uniform(std::mt19937_64 &g) { return (double)(g() >> 11) * (1.0 / 9007199254740992.0); }

struct sim_t {
    multipoint::geno_data_t data;
    std::vector<double> pos_cm;  // per marker in file order
    std::vector<int> true_order; // markers by position
};

// `nmarkers` markers spread uniformly over `length_cm` (sorted), written to
// the file in a shuffled order when `shuffle`; each observed code wrong
// with chance `error` (to another code of the cross) and missing with
// chance `missing`.
inline sim_t simulate(twopoint::cross_t cross, int nmarkers, int nind, double length_cm, double error,
                      double missing, uint64_t seed, bool shuffle = true)
{
    std::mt19937_64 g(seed);
    std::vector<double> pos((size_t)nmarkers);
    for (double &p : pos) p = length_cm * uniform(g);
    std::sort(pos.begin(), pos.end());
    std::vector<int> file_of((size_t)nmarkers);  // file index of the k-th marker along the map
    for (int k = 0; k < nmarkers; k++) file_of[(size_t)k] = k;
    if (shuffle)
        for (int k = nmarkers - 1; k > 0; k--) std::swap(file_of[(size_t)k], file_of[(size_t)(g() % (uint64_t)(k + 1))]);

    sim_t s;
    s.data.cross = cross;
    s.data.nind = nind;
    s.data.geno.assign((size_t)nmarkers, std::vector<signed char>((size_t)nind, twopoint::G_MISSING));
    s.pos_cm.assign((size_t)nmarkers, 0.0);
    s.true_order = file_of;
    for (int k = 0; k < nmarkers; k++) s.pos_cm[(size_t)file_of[(size_t)k]] = pos[(size_t)k];
    const bool f2 = cross == twopoint::CROSS_F2;
    const int ncodes = f2 ? 3 : 2;
    const signed char bc_codes[2] = {twopoint::G_A, twopoint::G_H};
    const signed char f2_codes[3] = {twopoint::G_A, twopoint::G_H, twopoint::G_B};
    for (int i = 0; i < nind; i++) {
        int hap[2] = {(int)(g() & 1), (int)(g() & 1)};  // the recombinant gametes' alleles
        for (int k = 0; k < nmarkers; k++) {
            if (k > 0) {
                const double r = 0.5 * (1.0 - std::exp(-2.0 * (pos[(size_t)k] - pos[(size_t)k - 1]) / 100.0));
                for (int h = 0; h < 2; h++)
                    if (uniform(g) < r) hap[h] ^= 1;
            }
            int state = f2 ? hap[0] + hap[1] : hap[0];
            if (uniform(g) < error) state = (state + 1 + (int)(g() % (uint64_t)(ncodes - 1))) % ncodes;
            const bool miss = uniform(g) < missing;
            s.data.geno[(size_t)file_of[(size_t)k]][(size_t)i] =
                miss ? (signed char)twopoint::G_MISSING : f2 ? f2_codes[state] : bc_codes[state];
        }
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
