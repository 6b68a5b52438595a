// Every distinct order reached by any attempt of the run (not only the kept
// ones), with how often and how well it was reached. The report and the
// polish read it; the collector fills it in attempt order.
#pragma once

#include <map>
#include <vector>

#include "pelingar.h"
#include "results/order_id.h"

struct order_group_t {
    order_id_t order;       // the order of the attempts' final positions
    float bestE = 0.0f;     // lowest final energy of an attempt that reached it
    long best_attempt = 0;  // the first attempt with that energy
    long first_attempt = 0;
    long count = 0;
    std::vector<float> best_pos;  // final positions of the best attempt, per locus table entry
};

struct order_book_t {
    std::vector<order_group_t> groups;  // in order of first appearance
    std::map<order_id_t, size_t> index;
    long attempts = 0;
};

// The locus numbers of the order of an attempt's final positions
// (order_of_positions), as shard files record them.
std::vector<short> canonical_order(const run_t &run, const std::vector<float> &pos);

// Counts attempt `attempt_no` (offered in attempt order) with its final energy and positions.
void book_attempt(order_book_t &book, const run_t &run, long attempt_no, float E, const std::vector<float> &pos);

// The groups ranked by energy (equal energies: the earlier best attempt first).
std::vector<const order_group_t *> ranked_orders(const order_book_t &book);
