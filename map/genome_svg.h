// genome.svg: every mapped chromosome as a vertical bar, side by side on one
// cM ruler, markers ticked and named beside their bar.
#pragma once

#include <string>
#include <vector>

#include "map/map_types.h"

namespace pmap {

// The picture as a plain SVG 1.1 document (no scripts, fonts or files to
// fetch): a ruler with tick marks and faint lines across on the left, one
// bar per chromosome in the order given, each marker ticked across its bar
// and its name to the right, names spread apart (with leader lines) where
// markers lie close, as on the report's map chart; the chromosome's name
// and length under its bar. `title` heads the picture. The height grows with
// the most markers on one chromosome, the width with the chromosomes.
std::string genome_svg(const std::vector<mapped_chr_t> &chrs, const std::string &title);

}  // namespace pmap
