// Placeholders until the CRI-MAP check and the map-drawing file land.
#include "results/results.h"

float run_crimap(const run_t &, const attempt_t *) { FATAL("not implemented: ", "run_crimap"); }
short make_genmap_file(const run_t &) { FATAL("not implemented: ", "make_genmap_file"); }
