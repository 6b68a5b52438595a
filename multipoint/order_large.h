// Ordering a chromosome with many markers: bins, a framework of spread,
// well-typed representatives ordered by the caller, every other bin placed
// into the framework by the multipoint likelihood, then the whole order
// refined by the multipoint polish with short moves, and the bins expanded.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "multipoint/multipoint.h"
#include "multipoint/order_bins.h"
#include "multipoint/order_polish.h"

namespace multipoint {

// Chooses at most `size` of the `candidates` (marker indices, e.g. the bin
// representatives) spread along the chromosome: candidates are taken by
// decreasing number of typed individuals (ties: lower index first) and one
// is kept when its two-point fraction to every marker kept so far is at
// least a threshold; the threshold is the largest (found by bisection) at
// which `size` markers are kept. All candidates when there are at most
// `size`. Returned in increasing index. Costs O(candidates x size x
// individuals) per bisection step; memory O(candidates).
std::vector<int> choose_framework(const geno_data_t &d, const std::vector<int> &candidates, int size, int threads);

// Where a marker goes into an ordered framework.
struct placement_t {
    int marker = 0;
    int interval = 0;         // 0: before the first framework marker; k: after the k-th (1-based) one
    double log10_like = 0.0;  // the framework's likelihood with the marker there, fractions fitted locally
    double rel_pos = 0.0;     // within the interval, r_left / (r_left + r_right); at an end the
                              // fraction to the nearest framework marker
};

// Places `marker` into the framework order `frame` whose chain (at fractions
// frame_rf) is `c`: every interval from `first` to `last` (last < 0: to the
// end) is scored at fractions guessed from the two-point fractions of the
// marker to its two ends, the best three are fitted (the two new
// fractions, the framework's others kept) and the one of highest
// likelihood is taken (ties: the first along the framework). Costs
// O(intervals x individuals) plus three local fits.
placement_t place_marker(const geno_data_t &d, const std::vector<int> &frame, const std::vector<double> &frame_rf,
                         const chain_t &c, int marker, double error_prob, int first = 0, int last = -1);

// An order of a few markers without pelingar's attempts, for tests and
// benchmarks: from the best typed marker, each next the one farthest from
// all taken among those within 0.3 of one of them (by the share of
// disagreeing codes), put into the order of
// those before it by place_marker (the fractions refitted by at most 50 EM
// iterations between insertions), then the polish with moves to any place
// and reversals of up to 12 markers.
// O(markers^2) distances and placements.
std::vector<int> order_by_polish(const geno_data_t &d, const std::vector<int> &markers, double error_prob,
                                 const polish_options_t &opt);

struct large_options_t {
    int framework = 100;     // bins above which the framework path is taken; the framework's size
                             // (taken as 3 when smaller)
    bool bins = true;        // false: every marker its own bin
    // < 0: estimated, first along the ordered framework (fit_error_prob),
    // then, above the framework size, along 5 x framework markers spread
    // over the placed order (golden sections on log e, refine_iter EM
    // iterations per value): a framework chosen for spread holds markers
    // whose errors make them look far, and gave 0.018 on data with 1%.
    double error_prob = -1;
    polish_options_t polish; // window, threads; move_limit is set to window unless given >= 0
    // EM on many markers converges slowly where fractions tend to zero (on
    // 1,000 simulated markers est.map's rule needs some 78,000 iterations,
    // while the length moves by less than 0.01 cM after 200 and the log10
    // likelihood by less than 0.01 after 20). Above the framework size the
    // refits between moves stop after refine_iter iterations and the final
    // EM on every marker after final_iter; at or below it est.map's limits
    // hold (polish.em).
    int refine_iter = 30;
    int final_iter = 300;
};

// Orders the framework's markers (indices into d.geno), returning them in
// map order. The map executable runs pelingar's attempts and the polish here.
using order_framework_t = std::function<std::vector<int>(const std::vector<int> &framework, double error_prob)>;

// Called at each stage (see order_chromosome).
using large_progress_t = std::function<void(const char *stage, int done, int total)>;

struct large_result_t {
    std::vector<int> order;       // every marker, each bin's members after its representative
    map_fit_t fit;                // EM on every marker along `order`
    double error_prob = 0.0;      // the error probability used
    std::vector<bin_t> bins;
    std::vector<int> framework;   // in framework order (empty when the bins were few enough)
    std::vector<int> rep_order;   // the refined order of the representatives
    polish_result_t refinement;   // the polish of the representatives
};

// The whole path: bins; a framework (choose_framework) ordered by
// `order_framework`; every other bin placed into it (place_marker); denser
// frameworks of 5, 25, ... times the size taken evenly from the order so
// far (while at most half the bins), each polished for up to three passes
// and every other bin placed again into it within ten of its intervals
// from where it was; the refinement by the polish (moves of +-move_limit,
// many moves per pass); the bins expanded; the final EM on every marker.
// When no more than opt.framework bins remain, the representatives are
// ordered by `order_framework` and polished as opt.polish says. error_prob
// as in large_options_t; when it is estimated, the framework is ordered at
// 0.01. Progress stages: "bins", "framework", "placement" (done = level),
// "refinement" (done = pass), "final EM".
large_result_t order_chromosome(const geno_data_t &d, const large_options_t &opt,
                                const order_framework_t &order_framework, const large_progress_t &progress = {});

}  // namespace multipoint
