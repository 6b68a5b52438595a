// Files for the next tool: map.csv (the input table as R/qtl's csv form
// with the new map) and mapchart.txt (MapChart's input).
#pragma once

#include <string>
#include <vector>

#include "map/map_types.h"
#include "twopoint/twopoint.h"

namespace pmap {

// The genotype table's cells as the file holds them (split by
// twopoint::split_csv_line, blank lines and # comments skipped, as
// twopoint::read_table reads them), always with markers as columns: a
// --transposed table is turned round.
struct raw_table_t {
    std::vector<std::vector<std::string>> cells;  // [row][column]
    size_t nphe = 0;          // phenotype columns: blank in the chromosome row, first
    size_t first_row = 0;     // the first individual's row: 2, or 3 after a positions row
    size_t individuals() const { return cells.size() - first_row; }
};

// Reads the cells of a table that twopoint::read_table accepted; false
// (with the message) on a table it would refuse for its shape.
bool read_raw_table(const std::string &text, const std::string &file, bool transposed, raw_table_t &t,
                    twopoint::failure_t &err);
// The same from the rows of the file (twopoint::read_rows), taken over.
bool raw_table_of_rows(std::vector<std::vector<std::string>> rows, const std::string &file, bool transposed,
                       raw_table_t &t, twopoint::failure_t &err);

// How individuals are named in pelingar-map's files: the value of the
// phenotype column named id (in any case; the first such) when the table
// has one and the cell is not blank, else the individual's place among the
// table's individuals, from 1.
std::vector<std::string> individual_names(const raw_table_t &t);

// map.csv: the phenotype columns, then the markers of `chrs` chromosome by
// chromosome in map order (markers not in `chrs` are left out), with a row
// of chromosome names and a row of positions (6 decimals; it replaces the
// input's positions row or is added). Every other cell is the input's, so
// R/qtl reads the file with the genotype codes and missing values of the
// input. Markers are always columns, whatever the input's orientation, as
// read.cross("csv", ...) reads them. A cell that would not read back as
// itself (a comma, a quote, blanks at its ends, a leading #) is quoted.
// False when a marker of `chrs` is not in the table.
bool map_csv_text(const raw_table_t &t, const std::vector<mapped_chr_t> &chrs, std::string &out,
                  twopoint::failure_t &err);

// mapchart.txt: for every chromosome a line "group NAME", then one line
// "marker<TAB>position" per marker in map order, positions with 6 decimals.
std::string mapchart_text(const std::vector<mapped_chr_t> &chrs);

}  // namespace pmap
