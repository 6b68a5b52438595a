// The relaxation of an order behind evaluate_order, split into the part a
// pass shares between its workers (the pair terms) and the part each worker
// owns (its scratch), so that a pass builds the one once and each worker
// reuses the other from candidate to candidate.
#pragma once

#include <vector>

#include "polish/polish.h"

// One pair with data, its table entries in double.
struct pair_term_t {
    int i, j;  // table indices, i < j
    double N, theta, L;  // nmeioses, thetamax, loglikemax
};

// Every pair with data, by i and then j: the order in which energies are
// summed. Pairs without data add nothing to the energy and are left out.
struct energy_model_t {
    const run_t *run = nullptr;
    std::vector<pair_term_t> pairs;
};

energy_model_t make_energy_model(const run_t &run);

// The pair's energy at distance d >= 0 cM (in LOD units): its best log10
// likelihood less that at the Kosambi fraction of d; 0.5 beyond 1000 cM;
// UNFILLED_E for a linked pair (theta > 0) at d = 0.
double pair_energy(const pair_term_t &p, double d);

// The first and second derivatives of pair_energy along d, in double, for
// d > 0 (both 0 beyond 1000 cM, where the energy is flat).
void pair_slopes(const pair_term_t &p, double d, double &e1, double &e2);

// Working arrays of one relaxation; every one is set before it is read, so
// a scratch carries nothing from one order to the next.
struct relax_scratch_t {
    std::vector<int> place_of;   // place of each locus, by table index
    std::vector<char> anchored;  // by place: fixed, or the pinned first place
    std::vector<char> bound;     // by place k: k and k + 1 held at one position
    std::vector<double> x, trial, g;  // positions, trial positions, slopes; by place
    std::vector<int> cstart, cend, cvar, cluster_of;  // clusters of bound places
    std::vector<char> canch;     // by cluster: holds an anchored place
    std::vector<double> G, H, chol, dir;  // by free cluster (variable)
    std::vector<double> reach;   // by cluster boundary: step at which it closes
    std::vector<char> closing;   // by cluster boundary: closed by the step in hand
};

// Fatal unless `order` holds every locus of the run once, `pos` has one
// position per locus and the fixed loci stand in the order of their positions.
void check_order(const run_t &run, const std::vector<int> &order, const std::vector<double> &pos);

// evaluate_order with a prepared model and scratch; `order` and `pos` checked.
order_energy_t relax_order(const energy_model_t &m, relax_scratch_t &s, const std::vector<int> &order,
                           const std::vector<double> &pos);
