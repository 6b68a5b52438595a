// The texts pelingar-map writes itself: per chromosome <chr>.orders.tsv,
// <chr>.map.tsv and the map chart <chr>.svg; for the run summary.tsv and
// map.tsv.
#pragma once

#include <string>
#include <vector>

#include "map/chromosome.h"

namespace pmap {

// Header `rank log10_likelihood lod length_cM energy attempts source order`,
// one row per scored distinct order, the best first.
std::string orders_tsv(const chr_map_t &c);

// Header `marker position_cM interval_cM lod_swap bin`: the best order with
// its EM positions, first marker at 0.
std::string map_tsv(const chr_map_t &c);

// The map chart of the best order and up to four next ones, on their EM
// positions in cM of map function f.
std::string chr_svg(const chr_map_t &c, multipoint::map_function_t f);

// summary.tsv: header `chr markers individuals length_cM log10_likelihood
// lod_next attempts_best error_prob`, one row per chromosome.
std::string summary_tsv(const std::vector<chr_map_t> &maps);

// map.tsv: header `chr marker position_cM interval_cM lod_swap`, every
// mapped marker chromosome by chromosome.
std::string genome_map_tsv(const std::vector<chr_map_t> &maps);

// A number with 6 decimals, "NA" for NaN, never "-0.000000".
std::string fixed6(double v);

// The chromosome's name as a file name: characters other than letters,
// digits, '.', '-' and '_' become '_', and a name starting with '.' gets a
// '_' in front.
std::string file_stem(const std::string &chr);

}  // namespace pmap
