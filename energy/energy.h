// Energy model: Kosambi map functions, position vectors, pair energy and
// force, total energy and force, repulsion calibration.
//
// Precision rules matter here: every function below documents where it
// computes in float and where in double. Results must be bit-for-bit
// reproducible, so never reorder a float sum.
//
// The map function used on every pair and the small vector loops are defined
// inline at the end of this header: they sit inside the innermost loop of
// every energy and force evaluation.
#pragma once

#include <cmath>
#include <cstdio>

#include "pelingar.h"

// --- Map distance functions (double argument, double arithmetic, float result)

// Kosambi distance in cM of recombination fraction theta; 70.0 when theta > 0.49.
float kosambi(double theta);
// Recombination fraction at distance dist cM; 0.5 when dist > 1000.
inline float anti_kosambi(double dist);

// --- Position vectors: operate on components 0 .. dim-1 only; dim <= 0 does nothing.
// An output vector may be the same array as an input.

std::vector<float> new_vec(short dim);  // dim zeros; fatal "Out of memory" when dim <= 0
inline void vec_diff(const float *v1, const float *v2, float *diff, short dim);  // diff = v2 - v1
inline float vec_len(const float *v, short dim);
inline float vec_apart(const float *v1, const float *v2, short dim);
inline void vec_scale(float *v, double s, short dim);
inline void vec_set(float *v, double s, short dim);
inline void vec_assign(float *v1, const float *v2, short dim);  // v1 = v2
inline void vec_sum(const float *v1, const float *v2, float *sum, short dim);
inline void vec_scale_and_sum(const float *v1, const float *v2, float *sum, double scale, short dim);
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
// A calibration that comes out NaN or infinite gives 0 (no repulsion).
void set_repel_factor(work_t &w);

// --- Inline definitions

// 0.5 * (e^(d/25) - 1) / (e^(d/25) + 1), i.e. 0.5 tanh(d/50), in double.
inline float anti_kosambi(double dist)
{
    if (dist > 1000.0) return 0.5f;
    double ed = std::exp(dist / 25.0);
    return (float)(0.5 * (ed - 1.0) / (ed + 1.0));
}

inline void vec_diff(const float *v1, const float *v2, float *diff, short dim)
{
    for (short k = 0; k < dim; k++) diff[k] = v2[k] - v1[k];
}

// Squares summed in float in index order; the square root of that sum in double.
inline float vec_len(const float *v, short dim)
{
    float sum = 0.0f;
    for (short k = 0; k < dim; k++) sum += v[k] * v[k];
    return (float)std::sqrt((double)sum);
}

inline float vec_apart(const float *v1, const float *v2, short dim)
{
    float sum = 0.0f;
    for (short k = 0; k < dim; k++) {
        float d = v1[k] - v2[k];
        sum += d * d;
    }
    return (float)std::sqrt((double)sum);
}

inline void vec_scale(float *v, double s, short dim)
{
    for (short k = 0; k < dim; k++) v[k] = (float)((double)v[k] * s);
}

inline void vec_set(float *v, double s, short dim)
{
    float f = (float)s;
    for (short k = 0; k < dim; k++) v[k] = f;
}

inline void vec_assign(float *v1, const float *v2, short dim)
{
    for (short k = 0; k < dim; k++) v1[k] = v2[k];
}

inline void vec_sum(const float *v1, const float *v2, float *sum, short dim)
{
    for (short k = 0; k < dim; k++) sum[k] = v1[k] + v2[k];
}

inline void vec_scale_and_sum(const float *v1, const float *v2, float *sum, double scale, short dim)
{
    for (short k = 0; k < dim; k++) sum[k] = (float)((double)v1[k] + scale * (double)v2[k]);
}
