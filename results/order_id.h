// The identity of an order of the run's loci along the line. Every part of
// the program that asks whether two orders are the same one (the order book,
// the report's rows and chart, the polish) compares these, and one function
// makes them, so that they all apply one rule.
#pragma once

#include <vector>

#include "pelingar.h"

// The loci's numbers along the line. When nothing is fixed (no answer to
// questions 2 and 3), positions mean only distances along the line, so an
// order and its mirror image are one order: it is then listed so that the
// table's first locus stands before its second, as the summary lists it.
class order_id_t {
public:
    order_id_t() = default;  // the order of no loci
    const std::vector<short> &nums() const { return nums_; }
    bool operator==(const order_id_t &o) const { return nums_ == o.nums_; }
    bool operator!=(const order_id_t &o) const { return nums_ != o.nums_; }
    bool operator<(const order_id_t &o) const { return nums_ < o.nums_; }

private:
    std::vector<short> nums_;
    friend order_id_t order_id(const run_t &run, const std::vector<int> &entries);
};

// The identity of the order that lists the loci of table entries `entries`
// (indices into run.locus), first to last along the line.
order_id_t order_id(const run_t &run, const std::vector<int> &entries);

// The table entries in the order of `pos` (by table entry): ascending, equal
// positions in table order, as the summary sorts an attempt's loci.
std::vector<int> entries_by_position(const std::vector<float> &pos);

// The identity of the order of an attempt's final positions `pos`.
order_id_t order_of_positions(const run_t &run, const std::vector<float> &pos);

// The table entries of the loci numbered `nums`.
std::vector<int> entries_of_numbers(const run_t &run, const std::vector<short> &nums);

// The table entries along `id`.
std::vector<int> order_entries(const run_t &run, const order_id_t &id);
