// The orders of --order: one order per line (marker names separated by
// blanks or tabs, '#' starts a comment), or a table with a header line that
// names an `order` column (tab-separated, as the report of `pelingar /r`
// and pelingar-map's <chr>.orders.tsv write it), one order per row.
#pragma once

#include <string>
#include <vector>

#include "twopoint/twopoint.h"

namespace pmap {

struct given_order_t {
    std::vector<std::string> names;  // as given, first to last
    long line = 0;                   // the file line it came from
};

// Reads every order of `text` (the whole file, named `file` in messages).
// False with a message naming the file and line on a table row without an
// order cell, or on a file that holds no order.
bool read_order_file(const std::string &text, const std::string &file, std::vector<given_order_t> &orders,
                     twopoint::failure_t &err);

// The places in `markers` (the chromosome's markers) of the names of `g`:
// false with a message naming the file, the line and the marker when a
// name is not one of `markers`, is given twice, or a marker is missing.
bool order_places(const given_order_t &g, const std::vector<std::string> &markers, const std::string &chr,
                  const std::string &file, std::vector<int> &order, twopoint::failure_t &err);

}  // namespace pmap
