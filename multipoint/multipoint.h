// Multipoint likelihood of a chromosome's genotypes along an order of its
// markers: a hidden Markov model over each individual's true genotypes,
// with a genotyping error probability, and EM for the recombination
// fractions between neighbouring markers.
//
// Per cross the model is three small functions (the chance of a true
// genotype at the first marker, the chance of an observed code given the
// true genotype, the chance of the next true genotype given this one and
// the fraction between them); one generic forward-backward and EM take
// them. An observed genotype differs from the true one with probability
// e, spread evenly over the other codes of the cross; a missing code has
// chance 1 in every state, so an individual typed at no marker contributes
// 1 and one typed at a single marker contributes the chance of that code.
//
// Fractions are on the meiosis scale for every cross (RILs by selfing
// included: the model turns r into the lines' fraction 2r / (1 + 2r)), and
// stay in [RF_MIN, RF_MAX]. Every sum over individuals runs in individual
// order and every sum over places in place order, so a result depends on
// nothing but its inputs (not on threads).
#pragma once

#include <vector>

#include "twopoint/twopoint.h"

namespace multipoint {

constexpr double RF_MIN = 1e-14;
constexpr double RF_MAX = 0.5 - 1e-9;
constexpr int MAX_STATES = 4;

// One chromosome's data: per marker (in file order) one twopoint::code_t per
// individual. Orders are lists of indices into `geno`.
struct geno_data_t {
    twopoint::cross_t cross = twopoint::CROSS_BC;
    int nind = 0;
    std::vector<std::vector<signed char>> geno;
};

// --- The model of a cross

// 2 (AA and the other genotype of the cross), or 3 for an F2 (AA, AB, BB).
int n_states(twopoint::cross_t cross);
// P(true state s at the first marker).
double init_prob(twopoint::cross_t cross, int s);
// P(observed code | true state s), e the error probability; 1 for G_MISSING.
double emit_prob(twopoint::cross_t cross, int code, int s, double e);
// P(next state t | state s) across an interval of meiosis fraction r.
double step_prob(twopoint::cross_t cross, int s, int t, double r);

// --- Map functions

enum class map_function_t { kosambi, haldane, morgan };
// Parses "kosambi", "haldane", "morgan"; false for anything else.
bool parse_map_function(const char *name, map_function_t &f);
// Distance in cM of a fraction r in [0, 0.5]; of RF_MAX: 518.08 cM (Kosambi),
// 1001.51 cM (Haldane), 50 cM (Morgan).
double rf_to_cm(map_function_t f, double r);
double cm_to_rf(map_function_t f, double cm);

// --- Likelihood and EM

// log10 likelihood of the data along `order`, rf[i] the fraction between
// order[i] and order[i + 1] (order.size() - 1 of them). Here and below, a
// fraction outside [RF_MIN, RF_MAX] is read as the nearest bound, and the
// error probability is at least 0 and below 1.
double log10_likelihood(const geno_data_t &d, const std::vector<int> &order, const std::vector<double> &rf,
                        double error_prob);

struct em_options_t {
    double tol = 1e-6;      // stop when no fraction moves by more than tol (as est.map)
    int max_iter = 10000;
    // Without a start, every interval starts at 5 cM under this function, as
    // est.map starts on a table without positions.
    map_function_t start_map = map_function_t::kosambi;
    // Extrapolate between EM steps (squared extrapolation, falling back to
    // plain steps where it lowers the likelihood): the same fixed points, to
    // the same stopping rule, in several times fewer iterations where plain
    // EM crawls. false: plain EM steps, as est.map takes them.
    bool accelerate = true;
};

struct map_fit_t {
    std::vector<double> rf;   // per interval, in [RF_MIN, RF_MAX]
    double log10_like = 0.0;  // at rf
    int iterations = 0;
    bool converged = false;
};

// EM for the fractions along a fixed order. Starts from `start` when given
// (one per interval; pass the table's positions to start as est.map does),
// else from markers 5 cM apart. As est.map, each iteration holds the cross's
// own fraction (the lines' one for RILs by selfing) in [tol / 1000, 0.5 -
// tol / 1000]: with tol 1e-6, an interval without recombinants ends at 1e-9,
// one whose data favour 0.5 or more at 0.5 - 1e-9 (518.08 cM Kosambi,
// 1001.51 cM Haldane; for RILs the meiosis fraction 0.5 - 2e-9, 500.75 cM
// Kosambi, 966.85 cM Haldane, as est.map reports them).
map_fit_t fit_map(const geno_data_t &d, const std::vector<int> &order, double error_prob,
                  const std::vector<double> *start = nullptr, const em_options_t &opt = {});

// Positions in cM along the order (first at 0) from the fitted fractions.
std::vector<double> positions_cm(const std::vector<double> &rf, map_function_t f);

// --- Forward and backward quantities along an order, kept to score a
// changed order without a full pass (the polish's candidates, the
// placement of a marker into a framework).

struct chain_t {
    int nstates = 0, nind = 0, nplaces = 0;
    // fwd[(place * nind + i) * nstates + s] x 10^fwd_log10[place * nind + i]
    // = P(data of individual i at places 0..place, state s at place), fwd
    // scaled by a power of two so that its sum over s lies in [0.5, 1). bwd
    // and bwd_log10 the same from the right end (P(data at places place+1.. |
    // state s at place)).
    std::vector<double> fwd, fwd_log10, bwd, bwd_log10;
    std::vector<int> order;  // the order the passes ran along
};

// Both passes along `order` with fractions `rf`.
void compute_chain(const geno_data_t &d, const std::vector<int> &order, const std::vector<double> &rf,
                   double error_prob, chain_t &c);

// log10 likelihood of the order that keeps places 0..left of the chain's
// order, then the markers `mid`, then places right.. to the end, with
// mid_rf the mid.size() + 1 fractions from place `left` through `mid` to
// place `right` (left = -1: nothing kept on the left, and mid_rf has no
// fraction before mid[0]; right = nplaces: nothing kept on the right, and no
// fraction after the last of mid). Costs O((|mid| + 1) x individuals x
// states^2). Equals log10_likelihood of the whole changed order to within
// rounding.
double spliced_log10_likelihood(const geno_data_t &d, const chain_t &c, int left, const std::vector<int> &mid,
                                const std::vector<double> &mid_rf, int right, double error_prob);

// --- Diagnostics

// Error LOD of every observed genotype along the order (as R/qtl's
// calc.errorlod): log10 of the posterior odds that the observation is an
// error over the prior odds e / (1 - e) (e / (2 - e) for a dominant code),
// the individual's other genotypes taken as all but certain (error
// probability 1e-12); at least -12. lods[place][i]; 0 where missing.
std::vector<std::vector<double>> error_lods(const geno_data_t &d, const std::vector<int> &order,
                                            const std::vector<double> &rf, double error_prob);

// The error probability in [lo, hi] that maximises the likelihood along the
// order, the fractions refitted by EM (with `opt`) at each value tried; with
// its fit. The search is on log e, to within about 1e-3 in log e.
struct error_fit_t {
    double error_prob = 0.0;
    map_fit_t fit;
};
error_fit_t fit_error_prob(const geno_data_t &d, const std::vector<int> &order, double lo = 1e-6, double hi = 0.2,
                           const std::vector<double> *start = nullptr, const em_options_t &opt = {});

}  // namespace multipoint
