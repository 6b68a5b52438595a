// Linkage groups as the connected sets of the graph of linked pairs.
#include "map/groups.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace pmap {

namespace {

// Union-find root with path halving.
size_t root_of(std::vector<size_t> &parent, size_t a)
{
    while (parent[a] != a) a = parent[a] = parent[parent[a]];
    // A root is its own parent, so for a marker that was never joined this is the marker itself.
    return a;
}

}  // namespace

// Union-find over all pairs with i < j: every linked pair merges two sets, then one pass over the
// markers turns the sets into groups. With n of 0 or 1, `linked` is not called and there are no
// groups.
linkage_groups_t form_groups(size_t n, const std::function<bool(size_t j, size_t i)> &linked)
{
    std::vector<size_t> parent(n);
    std::iota(parent.begin(), parent.end(), size_t{0});
    std::vector<size_t> degree(n, 0);
    for (size_t j = 0; j < n; j++)
        for (size_t i = 0; i < j; i++) {
            if (!linked(j, i)) continue;
            // Counted even when both markers already share a set; only zero or not zero matters
            // later.
            degree[i]++;
            degree[j]++;
            size_t a = root_of(parent, i), b = root_of(parent, j);
            // The lower index becomes the root. With links 2-1, 3-0 and 3-2, the last finds roots
            // 1 and 0 and sets parent[1] = 0, so all four share root 0.
            if (a != b) parent[std::max(a, b)] = std::min(a, b);
        }

    // Sets in the order of their first markers, then stably by size.
    std::vector<std::vector<int>> sets;
    std::vector<int> set_of_root(n, -1);
    linkage_groups_t g;
    for (size_t m = 0; m < n; m++) {
        // A marker without links would be a set of one, which is no group, so it leaves here.
        if (degree[m] == 0) {
            g.unlinked.push_back((int)m);
            continue;
        }
        size_t r = root_of(parent, m);
        if (set_of_root[r] < 0) {
            set_of_root[r] = (int)sets.size();
            sets.emplace_back();
        }
        sets[(size_t)set_of_root[r]].push_back((int)m);
    }
    // Stability keeps equal sizes in first-marker order: sizes 2, 3, 2 become the second, first
    // and third set.
    std::stable_sort(sets.begin(), sets.end(),
                     [](const std::vector<int> &a, const std::vector<int> &b) { return a.size() > b.size(); });
    g.groups = std::move(sets);
    // Filled only after the sort, because sorting changes the index of a group.
    g.group_of.assign(n, -1);
    for (size_t k = 0; k < g.groups.size(); k++)
        for (int m : g.groups[k]) g.group_of[(size_t)m] = (int)k;
    return g;
}

bool linked_pair(twopoint::cross_t cross, const twopoint::estimate_t &e, double max_rf, double min_lod)
{
    // At a max_rf of 0.35, a theta of 0.25 becomes 0.5 / 1.5 = 0.33 and passes, while 0.3 becomes
    // 0.6 / 1.6 = 0.375 and fails.
    const double rf = cross == twopoint::CROSS_RISELF ? 2.0 * e.theta / (1.0 + 2.0 * e.theta) : e.theta;
    return e.informative && rf <= max_rf && e.lod >= min_lod;
}

linkage_groups_t form_groups(twopoint::cross_t cross, const std::vector<std::vector<twopoint::estimate_t>> &est,
                             double max_rf, double min_lod)
{
    return form_groups(est.size(),
                       [&](size_t j, size_t i) { return linked_pair(cross, est[j][i], max_rf, min_lod); });
}

std::string threshold_text(double value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}

namespace {

std::vector<std::string> labels(const linkage_groups_t &g, const std::string &prefix)
{
    // Unlinked markers keep this NA; the others get their zero-based group index plus one.
    std::vector<std::string> out(g.group_of.size(), "NA");
    for (size_t m = 0; m < out.size(); m++)
        if (g.group_of[m] >= 0) out[m] = prefix + std::to_string(g.group_of[m] + 1);
    return out;
}

}  // namespace

std::vector<std::string> lg_labels(const linkage_groups_t &g) { return labels(g, "LG"); }

std::vector<std::string> chr_group_labels(const std::string &chr, const linkage_groups_t &g)
{
    return labels(g, chr + ".");
}

std::string split_warning(const std::string &chr, const linkage_groups_t &g, const std::vector<std::string> &names,
                          const std::string &max_rf_text, const std::string &min_lod_text)
{
    // One group is not enough for silence: a single marker without a partner still brings the
    // warning.
    if (g.group_of.empty() || (g.groups.size() == 1 && g.unlinked.empty())) return "";
    std::string s = "warning: chromosome " + chr + ": its markers fall into " + std::to_string(g.groups.size()) +
                    (g.groups.size() == 1 ? " linkage group" : " linkage groups") + " at --max-rf " +
                    max_rf_text + " and --min-lod " + min_lod_text;
    if (!g.groups.empty()) {
        s += g.groups.size() == 1 ? " (size " : " (sizes ";
        for (size_t k = 0; k < g.groups.size(); k++)
            s += (k ? ", " : "") + std::to_string(g.groups[k].size());
        s += ")";
    }
    const size_t lone = g.unlinked.size();
    s += "; " + std::to_string(lone) + (lone == 1 ? " marker has no partner" : " markers have no partner");
    // The first name follows a colon and later ones a comma; with no lone marker nothing is added.
    for (size_t k = 0; k < lone; k++) s += (k ? ", " : ": ") + names[(size_t)g.unlinked[k]];
    return s;
}

}  // namespace pmap
