// Bins of markers that carry the same information: a marker whose every
// observed genotype is also observed, with the same code, at another marker
// sits at that marker's position and need not be ordered on its own.
#pragma once

#include <vector>

#include "multipoint/multipoint.h"

namespace multipoint {

// One bin: its representative and the markers that sit with it.
struct bin_t {
    int rep = 0;               // index into geno_data_t::geno
    std::vector<int> members;  // the others, in file order (rep not included)
};

// Bins as R/qtl's findDupMarkers(exact.only = FALSE) forms them: markers
// are taken by decreasing number of typed individuals (ties: first in the
// file first); each marker not yet in a bin opens one and takes in every
// later marker not yet in a bin that is typed only where it is typed, with
// the same code there. So the representative is the most typed marker of
// its bin, and two markers that disagree in an individual typed at both, or
// are each typed where the other is not, stay apart. A marker typed in
// nobody joins the first bin. Bins are listed by their representative's
// index. Costs O(markers^2) comparisons at worst, each stopping at the first
// disagreement; memory O(markers).
std::vector<bin_t> find_bins(const geno_data_t &d);

// Every bin alone: the bins of --no-bins.
std::vector<bin_t> single_bins(int nmarkers);

// The representatives in the order of the bins.
std::vector<int> bin_reps(const std::vector<bin_t> &bins);

// An order of every marker from an order of representatives: each bin's
// members right after its representative, in file order. Fatal (an
// assertion) if rep_order holds an index that is no representative.
std::vector<int> expand_bins(const std::vector<int> &rep_order, const std::vector<bin_t> &bins, int nmarkers);

// For every marker, its bin's representative.
std::vector<int> bin_of_marker(const std::vector<bin_t> &bins, int nmarkers);

}  // namespace multipoint
