// The one rule that says when two orders are the same.
#include "results/order_id.h"

#include <algorithm>
#include <numeric>

// Turns positions into table entries, and entries into a list of locus numbers that can be
// compared. With nothing fixed, a list with entry 1 before entry 0 is reversed. Numbers are mapped
// back to entries through a lookup array.
order_id_t order_id(const run_t &run, const std::vector<int> &entries)
{
    order_id_t id;
    id.nums_.reserve(entries.size());
    for (int e : entries) id.nums_.push_back(run.locus[e].num);
    if (!run.any_fixed && entries.size() >= 2) {
        const auto first = std::find(entries.begin(), entries.end(), 0);
        const auto second = std::find(entries.begin(), entries.end(), 1);
        if (second < first) std::reverse(id.nums_.begin(), id.nums_.end());
    }
    return id;
}

std::vector<int> entries_by_position(const std::vector<float> &pos)
{
    std::vector<int> entries(pos.size());
    std::iota(entries.begin(), entries.end(), 0);
    // Positions 3, 1, 2 give entries 1, 2, 0, which order_id reverses when nothing is fixed. A NaN
    // position would break the ordering the sort relies on.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](int a, int b) { return pos[(size_t)a] < pos[(size_t)b]; });
    return entries;
}

order_id_t order_of_positions(const run_t &run, const std::vector<float> &pos)
{
    return order_id(run, entries_by_position(pos));
}

std::vector<int> entries_of_numbers(const run_t &run, const std::vector<short> &nums)
{
    int entry_of[MAXLOCI];
    std::fill(entry_of, entry_of + MAXLOCI, -1);
    for (int i = 0; i < run.nloci; i++) entry_of[run.locus[i].num] = i;
    std::vector<int> entries;
    entries.reserve(nums.size());
    // A number below MAXLOCI that is not in the table yields -1, which order_id cannot use as an
    // index.
    for (short num : nums) entries.push_back(entry_of[num]);
    return entries;
}

std::vector<int> order_entries(const run_t &run, const order_id_t &id) { return entries_of_numbers(run, id.nums()); }
