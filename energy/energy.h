// Energy model: Kosambi map functions, position vectors, pair energy and
// force, total energy and force, repulsion calibration.
//
// Precision rules matter here: every function below documents where it
// computes in float and where in double. Results must be bit-for-bit
// reproducible, so never reorder a float sum.
#pragma once

#include "pelingar.h"

// --- Map distance functions (double argument, double arithmetic, float result)

// Kosambi distance in cM of recombination fraction theta; 70.0 when theta > 0.49.
float kosambi(double theta);
// Recombination fraction at distance dist cM; 0.5 when dist > 1000.
float anti_kosambi(double dist);

// --- Position vectors: operate on components 0 .. dim-1 only; dim <= 0 does nothing.

std::vector<float> new_vec(short dim);  // dim zeros; fatal "Out of memory" when dim <= 0
void vec_diff(const float *v1, const float *v2, float *diff, short dim);  // diff = v2 - v1
float vec_len(const float *v, short dim);
float vec_apart(const float *v1, const float *v2, short dim);
void vec_scale(float *v, double s, short dim);
void vec_set(float *v, double s, short dim);
void vec_assign(float *v1, const float *v2, short dim);  // v1 = v2
void vec_sum(const float *v1, const float *v2, float *sum, short dim);
void vec_scale_and_sum(const float *v1, const float *v2, float *sum, double scale, short dim);
void vec_print(FILE *out, const float *v, short dim);  // "%g" joined by ",", then "\n"

// --- Pair energy and forces. `repelfactor` 0 means no repulsion.

float dist_get_E(const pair_info_t &I, double dist, float repelfactor, float repelpower);
float vec_get_E(const pair_info_t &I, const float *v1, const float *v2, short dim,
                float repelfactor, float repelpower);
// f receives the force the pair exerts on the locus at v1.
void vec_get_force(const pair_info_t &I, const float *v1, const float *v2, float *f, short dim,
                   float repelfactor, float repelpower);

// Total energy of the configuration vlist over pairs (i, j), i < nf, i < j < n,
// summed in float in that order, over `dim` dimensions. Adds 1 to w.nevals.
double get_total_E(work_t &w, const vec_table_t &vlist, short n, short nf, short dim);

// Fills w.force with the total force at w.oldpos (dimensions < dimF; 0 up to dimE).
void set_gradient(work_t &w);

// Sets w.repelfactor from w.oldpos and prints "repelfactor = %g\n" on w.out.
void set_repel_factor(work_t &w);
