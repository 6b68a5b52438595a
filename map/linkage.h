// The linkage check of a set of markers without a table of their pairs:
// every pair is estimated once, on the worker threads, and only what the
// groups and the allele-switch check need is kept (one flag per pair and
// two LODs per marker), so that thousands of markers fit in memory.
#pragma once

#include <vector>

#include "map/groups.h"
#include "twopoint/twopoint.h"

namespace pmap {

struct linkage_check_t {
    linkage_groups_t groups;    // as form_groups at the thresholds
    std::vector<int> switched;  // as twopoint::switched_markers, ascending
};

// The groups of `markers` (linked: fraction at most max_rf and LOD at
// least min_lod, typed together in somebody) and the markers whose alleles
// look switched. The same for every thread count.
linkage_check_t check_linkage(twopoint::cross_t cross, const std::vector<twopoint::marker_t> &markers,
                              double max_rf, double min_lod, int threads);

}  // namespace pmap
