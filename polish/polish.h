// Polish: a local search over the order of the loci, under the program's
// own one-dimensional energy, that finishes what the attempts start.
//
// An order is scored by its converged energy: the one-dimensional energy
// without repulsion over every pair (the figure the attempts report, fixed
// pairs included), minimised over the positions with the order held
// (neighbouring gaps at or above 0, fixed loci at their positions) until an
// improvement step lowers it by less than 1e-6. Everything is computed in
// double and depends on nothing but the run, the order and the starting
// positions: not on the thread count.
//
// A pass tries every move within the window w from the current order and
// takes the best one that lowers the converged energy by more than 1e-4
// (ties go to the first in the enumeration order below); passes repeat until
// no move improves.
//
// Moves, in their enumeration order (places counted along the whole order,
// fixed loci included):
//   1. reversals of a stretch of L neighbouring loci, L = 2 .. w, and for
//      each L the first place of the stretch from the left; a stretch holds
//      free loci only;
//   2. single-locus moves: the free locus at place p (p from the left) taken
//      out and put back at place q, q from p - w to p + w (ascending, q != p).
//      A move by one place whose neighbour is free is the reversal of those
//      two and is listed there only (when w >= 2).
// Fixed loci never move: a free locus may pass over them (a move), but no
// reversal takes one in, so the fixed loci keep their order and positions.
// There are about 3 n (w - 1) moves for n loci.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "pelingar.h"

// An order along the line and the one-dimensional positions of its loci.
struct line_order_t {
    std::vector<int> order;   // the run.nloci table indices, first to last along the line
    std::vector<double> pos;  // position of each locus in cM, by table index
};

// A converged order: its energy and positions.
struct order_energy_t {
    double E = 0.0;
    std::vector<double> pos;  // by table index
};

enum class move_kind_t { reverse, move };

// One move. Places are 0-based in the order the move applies to.
struct polish_move_t {
    move_kind_t kind = move_kind_t::reverse;
    int from = 0;      // reverse: first place of the stretch; move: the locus's place
    int to = 0;        // reverse: last place of the stretch; move: its new place
    double E = 0.0;    // converged energy of the order it gives (moves taken only)
    std::string text;  // in words, places 1-based (moves taken only), e.g.
                       // "reverse loci 3..5 (D1M04 D1M09 D1M01)", "move D1M06 from place 4 to place 2"
};

// A polished order.
struct polish_result_t {
    int window = 0;
    line_order_t start;  // the starting order with its converged positions
    double start_E = 0.0;
    line_order_t final;  // the polished order with its converged positions
    double final_E = 0.0;
    std::vector<polish_move_t> moves;  // in the order taken
    int passes = 0;                    // including the last one, which found no improving move
    long long evaluations = 0;         // candidate orders evaluated over all passes
};

// The converged energy of `order` (run.nloci table indices along the line)
// from the positions `pos` (by table index): the positions, sorted, are laid
// on the order's places from the first; fixed loci are then put back at
// their positions and each free locus is kept between its fixed neighbours.
// Loci that land on one position with a linked pair among them (an infinite
// energy) are first spread evenly towards the next position along the line.
// Without fixed loci the first place of the order stays where it starts.
// Fatal if `order` is not an order of the run's loci or puts fixed loci out
// of the order of their positions.
order_energy_t evaluate_order(const run_t &run, const std::vector<int> &order, const std::vector<double> &pos);

// The moves of one pass from `order` with window `window`, in enumeration order.
std::vector<polish_move_t> polish_moves(const run_t &run, const std::vector<int> &order, int window);
// The order a move gives.
std::vector<int> apply_move(const std::vector<int> &order, const polish_move_t &m);
// The move described in words, as polish_move_t::text.
std::string describe_move(const run_t &run, const std::vector<int> &order, const polish_move_t &m);

// One pass from `current` (converged, with converged energy `E`): evaluates
// every move on `threads` worker threads and, when the best lowers E by more
// than 1e-4, takes it (current, E and *taken updated, text filled in) and
// returns true. Adds the number of candidates to *evaluations.
bool polish_pass(const run_t &run, line_order_t &current, double &E, int window, int threads,
                 polish_move_t *taken, long long *evaluations);

// Polishes `start` (an attempt's order and final positions): converges it,
// then runs passes with window `window` (at least 1) until no move improves.
polish_result_t polish_order(const run_t &run, const line_order_t &start, int window, int threads);

// Whether two orders (table indices along the line) are the same order:
// whether their order_id is.
bool same_order(const run_t &run, const std::vector<int> &a, const std::vector<int> &b);

// The console block of the polished orders: for each its energy before and
// after, the moves taken, whether it is now the best (the lowest energy,
// the first of equals) or the same order as an earlier one, and its order.
// Returns false when a write fails.
bool print_polish(FILE *fp, const run_t &run, const std::vector<polish_result_t> &results);
