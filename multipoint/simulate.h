// Genotypes simulated along a known map, for tests and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "multipoint/multipoint.h"

namespace multipoint {

// nind individuals of the cross at rf.size() + 1 markers in map order, rf[k]
// the meiosis fraction between markers k and k + 1. Each genotype is shown
// wrong with chance `error` (as one of the cross's other codes, chosen
// evenly) and missing with chance `missing`. The same seed gives the same
// data on every platform.
geno_data_t simulate_genotypes(twopoint::cross_t cross, const std::vector<double> &rf, int nind, double error,
                               double missing, std::uint64_t seed);

}  // namespace multipoint
