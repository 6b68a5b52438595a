// Plain records that pelingar-map's steps hand to one another: the mapped
// chromosomes as the output writers see them.
#pragma once

#include <string>
#include <vector>

namespace pmap {

// One marker of a finished map, in map order.
struct mapped_marker_t {
    std::string name;
    double position_cm = 0.0;   // first marker at 0
    double interval_cm = 0.0;   // to the next marker; 0 on the last
    double lod_swap = 0.0;      // support for this interval; NaN on the last (written NA)
    std::string bin;            // the name of its bin's representative (itself when alone)
};

// One mapped chromosome or linkage group.
struct mapped_chr_t {
    std::string name;            // the file's chromosome name, or LG1, LG2, ... with --group
    std::vector<mapped_marker_t> markers;
    int individuals = 0;
    double length_cm = 0.0;
    double log10_likelihood = 0.0;
    double lod_next = 0.0;       // best order's log10 likelihood minus the next order's (NaN when none)
    long attempts_best = 0;      // attempts that reached the best order (0 when none did)
    double error_prob = 0.0;     // the error probability of the final distances
};

}  // namespace pmap
