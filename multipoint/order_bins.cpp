/*
 * Groups markers whose typed codes are contained in another marker's, and converts between orders
 * of representatives and orders of markers. Binning is greedy over markers sorted by typed count,
 * with an owner array recording which representative took each one. The resulting bins are then
 * the shared input: their representatives are what gets ordered, and the expansion puts the
 * members back afterwards.
 */
#include "multipoint/order_bins.h"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace multipoint {

namespace {

int typed_count(const std::vector<signed char> &g)
{
    int n = 0;
    for (signed char c : g) n += c != twopoint::G_MISSING;
    return n;
}

// True when `small` is typed only where `big` is, with the same code.
bool covered_by(const std::vector<signed char> &small, const std::vector<signed char> &big)
{
    // A code typed in `small` but missing in `big` also fails, so the relation is one-way. `big`
    // must be at least as long as `small`.
    for (size_t i = 0; i < small.size(); i++)
        if (small[i] != twopoint::G_MISSING && small[i] != big[i]) return false;
    return true;
}

}  // namespace

std::vector<bin_t> find_bins(const geno_data_t &d)
{
    const int n = (int)d.geno.size();
    std::vector<int> typed(n);
    for (int k = 0; k < n; k++) typed[k] = typed_count(d.geno[k]);
    std::vector<int> by_typed(n);
    std::iota(by_typed.begin(), by_typed.end(), 0);
    // The descending sort lets each marker be tested only against better or equally typed ones;
    // stability keeps ties in file order.
    std::stable_sort(by_typed.begin(), by_typed.end(), [&](int a, int b) { return typed[a] > typed[b]; });

    std::vector<int> owner(n, -1);
    for (int a = 0; a < n; a++) {
        const int rep = by_typed[a];
        // owner[k] is -1 while unclaimed, and k itself for a representative.
        if (owner[rep] >= 0) continue;
        owner[rep] = rep;
        for (int b = a + 1; b < n; b++) {
            const int m = by_typed[b];
            if (owner[m] < 0 && covered_by(d.geno[m], d.geno[rep])) owner[m] = rep;
        }
    }
    std::vector<bin_t> bins;
    std::vector<int> bin_index(n, -1);
    for (int k = 0; k < n; k++) {
        if (owner[k] != k) continue;
        bin_index[k] = (int)bins.size();
        bins.push_back(bin_t{k, {}});
    }
    // Needs its own pass, since a representative can follow its member: if marker 2 owns marker 0,
    // bin_index[2] is unset when k = 0.
    for (int k = 0; k < n; k++)
        if (owner[k] != k) bins[(size_t)bin_index[owner[k]]].members.push_back(k);
    return bins;
}

std::vector<bin_t> single_bins(int nmarkers)
{
    std::vector<bin_t> bins((size_t)nmarkers);
    for (int k = 0; k < nmarkers; k++) bins[(size_t)k].rep = k;
    return bins;
}

std::vector<int> bin_reps(const std::vector<bin_t> &bins)
{
    std::vector<int> reps;
    reps.reserve(bins.size());
    for (const bin_t &b : bins) reps.push_back(b.rep);
    return reps;
}

std::vector<int> expand_bins(const std::vector<int> &rep_order, const std::vector<bin_t> &bins, int nmarkers)
{
    // Stays -1 for members, which is how the assertion below detects them.
    std::vector<int> bin_at((size_t)nmarkers, -1);
    for (size_t b = 0; b < bins.size(); b++) bin_at[(size_t)bins[b].rep] = (int)b;
    std::vector<int> order;
    order.reserve((size_t)nmarkers);
    for (int rep : rep_order) {
        assert(rep >= 0 && rep < nmarkers && bin_at[(size_t)rep] >= 0);
        order.push_back(rep);
        const bin_t &b = bins[(size_t)bin_at[(size_t)rep]];
        order.insert(order.end(), b.members.begin(), b.members.end());
    }
    return order;
}

std::vector<int> bin_of_marker(const std::vector<bin_t> &bins, int nmarkers)
{
    std::vector<int> of((size_t)nmarkers, -1);
    for (const bin_t &b : bins) {
        of[(size_t)b.rep] = b.rep;
        for (int m : b.members) of[(size_t)m] = b.rep;
    }
    return of;
}

}  // namespace multipoint
