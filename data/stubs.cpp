// Placeholder until the two-point reader lands.
#include "data/data.h"

short input_data(run_t &, FILE *) { FATAL("not implemented: ", "input_data"); }
