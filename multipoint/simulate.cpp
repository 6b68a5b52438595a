/*
 * Walks each individual along the map as a Markov chain of true states, the first drawn from
 * init_prob and each later one from step_prob, and stores a possibly wrong or missing code of
 * each; all draws share one generator, so changing their order changes the data of a seed.
 */
#include "multipoint/simulate.h"

#include <random>

namespace multipoint {

namespace {

// Uniform in [0, 1) from the top 53 bits, the same everywhere.
double uniform(std::mt19937_64 &rng)
{
    // 53 bits fit a double exactly, so the result cannot round up to 1.
    return static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0);
}

// A state drawn with chances chance(0), chance(1), ...
template <class F>
int draw(std::mt19937_64 &rng, int ns, F chance)
{
    double x = uniform(rng);
    for (int t = 0; t < ns - 1; t++) {
        x -= chance(t);
        if (x < 0.0) return t;
    }
    // The last state takes the remainder, so rounding in the chances cannot leave the range: with
    // 0.25, 0.5, 0.25, x = 0.8 falls to 0.55, then 0.05, giving state 2.
    return ns - 1;
}

signed char code_of_state(twopoint::cross_t cross, int s)
{
    if (cross == twopoint::CROSS_F2) {
        const signed char codes[] = {twopoint::G_A, twopoint::G_H, twopoint::G_B};
        return codes[s];
    }
    if (s == 0) return twopoint::G_A;
    return cross == twopoint::CROSS_BC ? twopoint::G_H : twopoint::G_B;
}

}  // namespace

geno_data_t simulate_genotypes(twopoint::cross_t cross, const std::vector<double> &rf, int nind, double error,
                               double missing, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    int ns = n_states(cross);
    geno_data_t d;
    d.cross = cross;
    d.nind = nind;
    d.geno.assign(rf.size() + 1, std::vector<signed char>(nind, twopoint::G_MISSING));
    for (int i = 0; i < nind; i++) {
        int s = draw(rng, ns, [&](int t) { return init_prob(cross, t); });
        for (size_t m = 0; m <= rf.size(); m++) {
            if (m > 0) {
                int from = s;
                s = draw(rng, ns, [&](int t) { return step_prob(cross, from, t, rf[m - 1]); });
            }
            // The error touches this copy only; the chain steps on from the true s.
            int shown = s;
            // The offset is 1 to ns - 1, never 0: for three states a draw of 0.7 gives 2, showing
            // state 2 as 1.
            if (uniform(rng) < error) shown = (s + 1 + static_cast<int>(uniform(rng) * (ns - 1))) % ns;
            if (uniform(rng) >= missing) d.geno[m][i] = code_of_state(cross, shown);
        }
    }
    return d;
}

}  // namespace multipoint
