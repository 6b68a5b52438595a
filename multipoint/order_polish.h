// The multipoint polish: a local search over an order under the multipoint
// log10 likelihood of the genotypes along it.
//
// A pass scores every move from the current order and takes the best one
// that gains more than min_gain in log10 likelihood (ties: the first in the
// enumeration order below); passes repeat until no move gains that much.
//
// Moves, in their enumeration order (places 0-based along the order):
//   1. reversals of the stretch of L neighbouring markers starting at place
//      a, for a = 0, 1, ... and, for each a, L = 2 .. window;
//   2. single-marker moves: the marker at place p (p = 0, 1, ...) taken out
//      and put back so that it sits at place q of the new order, q ascending,
//      |q - p| >= 2 (a move by one place is the reversal of two, listed
//      there) and |q - p| <= move_limit when move_limit >= 0.
//
// A candidate is scored as the log10 likelihood of its order with every
// fraction between untouched neighbours kept from the current fit and the
// fractions of the changed intervals (for a reversal of up to 4 markers,
// every interval of the stretch and its two ends; of more, its two ends)
// fitted locally (a one-dimensional
// search per changed interval, a few rounds, on the spliced likelihood of
// the current order's chain). The score is the exact likelihood of the
// candidate order at those fractions (a full evaluation agrees to
// rounding); the fractions of the move taken start a full EM refit of the
// new order, whose likelihood becomes the current one.
//
// The candidates of a pass run on worker threads; each writes only its own
// slot and the best is chosen in enumeration order afterwards, so the result
// is the same for every thread count.
//
// Cost of a pass over n markers, individuals m, states S: reversals
// n (w - 1) candidates of O(w m S^2) each; moves to any place: n chains of
// O(n m S^2) (the order without the marker) plus n^2 insertions of O(m S^2);
// moves within +-move_limit: 2 n move_limit candidates of O(move_limit m
// S^2). Each local fit takes some 10 to 30 evaluations. Memory: the chain of
// the current order plus, for moves to any place, one chain per worker
// (each 2 n m (S + 1) doubles).
#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include "multipoint/multipoint.h"

namespace multipoint {

struct polish_options_t {
    int window = 4;          // reversals of 2 .. window neighbours
    int move_limit = -1;     // -1: a marker may move to any place; else at most this many places
    int threads = 1;         // worker threads for the candidates (< 1: 1)
    double min_gain = 1e-4;  // a move is taken only when it gains more than this (log10)
    // Moves taken per pass. 1: the best move only, as described above. More:
    // after the best, further improving moves in decreasing gain (ties: the
    // first in enumeration order) whose changed places lie at least
    // `window` places from those of every move already chosen, up to this
    // many; the batch is kept only if the refitted order gains at least as
    // much as the best move alone would, else the best move alone is taken.
    // Large chromosomes need this: one EM refit per move would dominate.
    int moves_per_pass = 1;
    int max_passes = -1;     // -1: until no move improves
    em_options_t em;         // for the refits after a move
};

// A move, in places of the order it was applied to.
struct mp_move_t {
    bool reversal = true;  // else a single-marker move
    int from = 0;          // reversal: first place; move: the marker's place
    int to = 0;            // reversal: last place; move: its place in the new order
    double gain = 0.0;     // score minus the current log10 likelihood when chosen
};

struct polish_result_t {
    std::vector<int> order;          // the polished order
    map_fit_t fit;                   // its EM fit
    double start_log10_like = 0.0;   // the starting order's EM log10 likelihood
    int passes = 0;                  // including the last, which took no move
    long long candidates = 0;        // candidates scored over all passes
    std::vector<mp_move_t> moves;    // in the order taken
};

// Called after every pass with the pass number (from 1), the moves taken
// so far and the current log10 likelihood; may be empty.
using polish_progress_t = std::function<void(int pass, int moves, double log10_like)>;

// Polishes `start` (indices into d.geno; any subset of the markers, each
// once) at error probability error_prob. start_rf, when given, holds one
// fraction per interval of `start` and starts its first EM fit. An order of
// fewer than three markers is only fitted.
polish_result_t polish_order(const geno_data_t &d, const std::vector<int> &start, double error_prob,
                             const polish_options_t &opt, const std::vector<double> *start_rf = nullptr,
                             const polish_progress_t &progress = {});

// Polishes each of `starts` (each as polish_order would, starts_rf[k]
// starting the first fit of starts[k] when given) one after the other, each
// pass on opt.threads. Where a polish goes from an order depends on that
// order alone (its fractions are EM's fixed point, to rounding): once a
// polish stands at an order that an earlier one stood at (or at its mirror
// image, which has the same likelihood), it is taken to end where that one
// ended, and its result is that one's order and fit (its own
// start_log10_like, passes, candidates and moves up to there). With
// opt.max_passes set, each is polished alone. Results in the order of
// `starts`; the same for every thread count.
std::vector<polish_result_t> polish_orders(const geno_data_t &d, const std::vector<std::vector<int>> &starts,
                                           double error_prob, const polish_options_t &opt,
                                           const std::vector<std::vector<double>> *starts_rf = nullptr);

// --- The scoring pieces, for the placement of markers and for the tests

// Fits the fractions mid_rf[k] for the k listed in `free_rf` (the others
// stay as given) to maximise spliced_log10_likelihood(d, c, left, mid,
// mid_rf, right, e), by rounds of one-dimensional searches (Brent's) on log
// r in [1e-8, RF_MAX] to 3% of r; a round stops the fit when it gains less
// than 1e-7 or leaves the likelihood below skip_below. Returns the
// likelihood at the fractions left in mid_rf (exactly: the last value
// evaluated there).
double fit_spliced(const geno_data_t &d, const chain_t &c, int left, const std::vector<int> &mid,
                   std::vector<double> &mid_rf, int right, double error_prob, const std::vector<int> &free_rf,
                   int rounds = 2, double skip_below = -HUGE_VAL);

// One candidate worked out: its order, its fractions (the current ones,
// the changed intervals fitted) and its log10 likelihood there.
struct scored_move_t {
    std::vector<int> order;
    std::vector<double> rf;
    double log10_like = 0.0;
};

// Scores `mv` from `order` at fractions `rf`, whose chain is `c`, as the
// polish does. A single-marker move is scored through the chain of the
// order without the marker when via_removal (the polish's way for moves to
// any place), else on `c` directly; both fit the same fractions.
scored_move_t score_move(const geno_data_t &d, const std::vector<int> &order, const std::vector<double> &rf,
                         const chain_t &c, const mp_move_t &mv, double error_prob, bool via_removal);

}  // namespace multipoint
