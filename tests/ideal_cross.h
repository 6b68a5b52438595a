// Pair data of an ideal cross, shared by the tests and the benchmarks.
#pragma once

#include <cmath>
#include <vector>

#include "pelingar.h"

// Fills `table` for loci at `map` (cM of each table entry) as `meioses`
// informative meioses of an ideal cross give it: each pair's best
// recombination fraction is its true (Kosambi) one, and its best log10
// likelihood is what those meioses reach there. The diagonal has no data.
inline void fill_ideal_cross(pair_table_t &table, const std::vector<double> &map, double meioses)
{
    const int n = (int)map.size();
    table.n = n;
    table.cells.assign((size_t)n * n, pair_info_t{0, 0, 0});
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            if (i == j) continue;
            double t = 0.5 * std::tanh(std::fabs(map[i] - map[j]) / 50.0);
            double per = t * std::log10(t) + (1 - t) * std::log10(1 - t);
            table[i][j] = pair_info_t{(float)(meioses * per), (float)t, (float)meioses};
        }
}
