// pelingar's attempts on one chromosome's two-point estimates, in process:
// the distinct orders they reach, ranked by energy.
#pragma once

#include <string>
#include <vector>

#include "twopoint/twopoint.h"

namespace pmap {

// One distinct order of the attempts (mirror images are one order).
struct found_order_t {
    std::vector<int> order;  // places in the chromosome's marker list, first to last
    float energy = 0.0f;     // the lowest final energy that reached it
    long attempts = 0;       // how many attempts reached it
};

struct search_input_t {
    twopoint::cross_t cross = twopoint::CROSS_BC;
    long nind = 0;
    const std::vector<std::vector<twopoint::estimate_t>> *est = nullptr;  // est[j][i], i < j
    const std::vector<std::vector<twopoint::pair_counts_t>> *counts = nullptr;
    long attempts = 100;
    short seed = 1;
    int threads = 1;
};

// Runs attempts 1..in.attempts of the classic run on the estimates (at most
// 100 markers; the other answers as the classic defaults: every locus,
// nothing fixed, n - 1 dimensions) and returns every distinct order ranked
// by energy (equal energies: the earlier best attempt first). The same for
// every thread count. False with the message in `err` when pelingar refuses
// the data.
bool attempt_orders(const search_input_t &in, std::vector<found_order_t> &orders, twopoint::failure_t &err);

}  // namespace pmap
