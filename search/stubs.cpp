// Placeholders until the condensation search lands.
#include "search/search.h"

// Gives the search functions declared in search/search.h bodies that compute nothing: each ignores
// its arguments and passes its own name to FATAL, so that the message tells which step of the
// search was called for.
float do_attempt(work_t &) { FATAL("not implemented: ", "do_attempt"); }
float condense(work_t &) { FATAL("not implemented: ", "condense"); }
float squash(work_t &, double, short) { FATAL("not implemented: ", "squash"); }
float cool(work_t &, double) { FATAL("not implemented: ", "cool"); }
float pr_cool(work_t &, double) { FATAL("not implemented: ", "pr_cool"); }
float lin_cool(work_t &) { FATAL("not implemented: ", "lin_cool"); }
double minimise_this(work_t &, double) { FATAL("not implemented: ", "minimise_this"); }
void rotate(work_t &, short, short) { FATAL("not implemented: ", "rotate"); }
void rotate_round_fixed(work_t &, short, short) { FATAL("not implemented: ", "rotate_round_fixed"); }
