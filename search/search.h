// Condensation search: one attempt from a random start to an order.
#pragma once

#include "pelingar.h"

// Builds the starting configuration in w.oldpos (and the fixed loci's
// w.newpos), advances w.seed and reseeds w.rng, prints "Next seed: %d\n",
// and returns the energy that condense() returns.
float do_attempt(work_t &w);

// Ends the run: attempt w.attempt_no met an energy or a position that is
// not finite, which no output may show.
[[noreturn]] void not_finite(const work_t &w);

// The dimension-by-dimension schedule; returns the final energy.
float condense(work_t &w);
// Scales coordinate d of every locus by `scale`; returns the signed maximum (from 0).
float squash(work_t &w, double scale, short d);

// Cooling: relaxes w.oldpos; returns the final energy.
float cool(work_t &w, double tol);
float pr_cool(work_t &w, double tol);
float lin_cool(work_t &w);
// The line function: energy with every free locus moved x times its force vector.
double minimise_this(work_t &w, double x);

// Principal-axis rotations in the plane of dimensions dx, dy.
void rotate(work_t &w, short dx, short dy);
void rotate_round_fixed(work_t &w, short dx, short dy);
