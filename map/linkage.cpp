// Every pair estimated once, rows on the worker threads.
#include "map/linkage.h"

#include <algorithm>

#include "polish/parallel.h"

namespace pmap {

linkage_check_t check_linkage(twopoint::cross_t cross, const std::vector<twopoint::marker_t> &markers,
                              double max_rf, double min_lod, int threads)
{
    const size_t n = markers.size();
    // linked[j][i], i < j. The highest LOD (at the unrestricted fraction) of
    // each marker's pairs above and below one half is kept per worker: a
    // maximum does not depend on the order it is taken in.
    std::vector<std::vector<char>> linked(n);
    const int workers = std::max(1, threads);
    std::vector<std::vector<double>> above_w((size_t)workers, std::vector<double>(n, 0.0)), below_w = above_w;
    parallel_for((int)n, workers, [&](int jj, int w) {
        const size_t j = (size_t)jj;
        std::vector<double> &above = above_w[(size_t)w], &below = below_w[(size_t)w];
        linked[j].assign(j, 0);
        for (size_t i = 0; i < j; i++) {
            const twopoint::estimate_t e = twopoint::estimate_pair(cross, twopoint::count_pair(markers[j], markers[i]));
            if (!e.informative) continue;
            linked[j][i] = linked_pair(cross, e, max_rf, min_lod);
            std::vector<double> &side = e.unrestricted >= 0.5 ? above : below;
            side[i] = std::max(side[i], e.lod_unrestricted);
            side[j] = std::max(side[j], e.lod_unrestricted);
            if (e.unrestricted == 0.5) {
                below[i] = std::max(below[i], e.lod_unrestricted);
                below[j] = std::max(below[j], e.lod_unrestricted);
            }
        }
    });
    linkage_check_t out;
    out.groups = form_groups(n, [&](size_t j, size_t i) { return linked[j][i] != 0; });
    std::vector<double> above(n, 0.0), below(n, 0.0);
    for (int w = 0; w < workers; w++)
        for (size_t i = 0; i < n; i++) {
            above[i] = std::max(above[i], above_w[(size_t)w][i]);
            below[i] = std::max(below[i], below_w[(size_t)w][i]);
        }
    for (size_t a = 0; a < n; a++)
        if (above[a] - below[a] >= 5.0) out.switched.push_back((int)a);
    return out;
}

}  // namespace pmap
