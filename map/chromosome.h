// One chromosome (or linkage group) from its genotypes to its map: the
// orders to score (given, or found by pelingar's attempts and improved by
// the multipoint polish), each fitted by EM, ranked by likelihood; the best
// order's distances, the support of each interval and the error LODs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "map/map_types.h"
#include "map/options.h"
#include "multipoint/multipoint.h"
#include "twopoint/twopoint.h"

namespace pmap {

// One scored distinct order of a chromosome.
struct order_row_t {
    std::vector<int> order;   // places in the chromosome's marker list, first to last
    std::vector<double> rf;   // EM fractions between neighbours
    double log10_like = 0.0;
    double length_cm = 0.0;
    double energy = 0.0;      // two-point energy of the attempts; NaN when none reached it
    long attempts = 0;        // attempts that reached it
    std::string source;       // "given", "attempts" or "polished"
};

// The two-point counts and estimates of every pair of a chromosome's
// markers, [j][i] for i < j, made once when the chromosome is checked.
struct pair_tables_t {
    std::vector<std::vector<twopoint::pair_counts_t>> counts;
    std::vector<std::vector<twopoint::estimate_t>> est;
};

struct chr_input_t {
    std::string name;
    twopoint::cross_t cross = twopoint::CROSS_BC;  // the model it is mapped with (see chromosome_cross)
    std::vector<twopoint::marker_t> markers;  // the markers mapped, in file order
    long nind = 0;
    // With --order: the orders to score, as places in `markers` (checked).
    const std::vector<std::vector<int>> *given = nullptr;
    // The pairs of `markers`, when already estimated (else estimated here
    // for the markers the attempts need).
    const pair_tables_t *pairs = nullptr;
};

struct chr_map_t {
    std::string name;
    std::vector<std::string> names;    // the markers in file order
    std::vector<int> bin_of;           // per marker: the place of its bin's representative
    std::vector<order_row_t> rows;     // ranked by likelihood, the best first
    double error_prob = 0.0;           // of the final distances
    std::vector<double> lod_swap;      // per place of the best order; NaN on the last
    std::vector<std::vector<double>> error_lods;  // [place of the best order][individual]
    mapped_chr_t mapped;               // the best map as the writers see it
};

// The stage a chromosome is in ("bins", "attempts", "polish", ...), for the progress line.
using stage_fn = std::function<void(const char *stage)>;

// Maps one chromosome. The result depends on nothing but the input, the
// options and the chromosome's seed (not on o.threads). False with the
// message in `err` on a refusal.
bool map_chromosome(const chr_input_t &in, const options_t &o, int threads, const stage_fn &stage, chr_map_t &out,
                    twopoint::failure_t &err);

// The chromosome's genotypes as the multipoint engine takes them.
multipoint::geno_data_t geno_data(twopoint::cross_t cross, long nind, const std::vector<twopoint::marker_t> &markers);

// An order and its mirror image as one: the order read so that its first
// place is below its last.
std::vector<int> canonical(std::vector<int> order);

}  // namespace pmap
