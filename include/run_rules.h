// What makes a run's settings usable, for every place that takes them in:
// the configuration file and the switches of a run, and a shard file read
// back by the merge.
#pragma once

#include <string>

#include "pelingar.h"

// Fixed and starting positions lie within this many cM of 0.
constexpr float MAX_POSITION = 100000.0f;

// A chromosome name (of /c) names a file in the working directory: letters,
// digits, "_", "-" and ".", not starting with "-" or "." (so no path and no
// option).
bool is_plain_name(const char *s);

// The tuning constants and the line search chosen: empty when the run can
// use them, else why not ("TOLE must be greater than 0: TOLE = -1").
// fminbr (functions 0 and 2) needs a positive BRENTTOL; function 1 accepts
// 0 but not less; function 3 does not use BRENTTOL. The coolings end only
// once a pass gains less than a positive tolerance (TOLE, and TOLE times
// LASTFACT). HOWFARTOGO stretches each steepest-descent step: beyond 1000
// the stretched steps leave every sensible scale of a map. genmin narrows
// until its values come within LINTOLE, which must be positive.
std::string consts_problem(const run_t &run);
