// What pelingar's two-point data reader accepts, shared by the reader and by
// pelingar-twopoint, which writes data files for it.
#pragma once

#include <cmath>
#include <cstddef>

#include "pelingar.h"

// At most this many locus names in a data file: the size of the locus table.
constexpr int MAX_DATA_LOCI = MAXLOCI;
// The longest locus name, in characters.
constexpr size_t MAX_LOCUS_NAME_LEN = sizeof(locus_t::name) - 1;

// A pair line whose LOD reads 0 is followed by the pair's LOD scores at
// twelve recombination fractions; the reader takes the pair from those at
// 0.10 and 0.20 (the 4th and 6th) as a backcross's: the numbers of
// recombinant and non-recombinant meioses that give these two scores.
// Both scores 0: the pair carries no evidence. A negative number of
// recombinants: the reader refuses the file.
constexpr int ZERO_LOD_SCORE_10 = 3;
constexpr int ZERO_LOD_SCORE_20 = 5;

struct meiosis_counts_t {
    float rec;     // recombinant meioses
    float nonrec;  // non-recombinant meioses (may come out negative)
};

inline meiosis_counts_t counts_from_lods(float lod10, float lod20)
{
    const float a = (float)(std::log10(0.1) - std::log10(0.5));
    const float b = (float)(std::log10(0.9) - std::log10(0.5));
    const float c = (float)(std::log10(0.2) - std::log10(0.5));
    const float d = (float)(std::log10(0.8) - std::log10(0.5));
    return {(d * lod10 - b * lod20) / (a * d - b * c), (a * lod20 - c * lod10) / (a * d - b * c)};
}

// The LOD score one meiosis contributes at theta; 0 log10 0 counts as 0. A
// pair of LOD L at theta stands for L / lod_per_meiosis(theta) meioses.
inline double lod_per_meiosis(float theta)
{
    const double t = theta;
    double linked = theta == 0.0f ? 0.0 : t * std::log10(t);
    double unlinked = theta == 1.0f ? 0.0 : (1.0 - t) * std::log10(1.0 - t);
    return linked + unlinked - std::log10(0.5);
}

// More informative meioses than any real cross has: a recombination
// fraction just off 0.5 implies them, and then positions far off any map.
// The reader refuses a pair that implies more.
constexpr double MAX_MEIOSES = 1e6;
