// Pair energy and force, and their totals over a configuration.
//
// The pair energy is the drop in the pair's log10 likelihood between its best
// recombination fraction and the one its current map distance implies, plus
// a repulsion repelfactor / dist^repelpower while the repulsion is on.
#include <cmath>

#include "energy/energy.h"

namespace {

// Likelihood part of the pair energy at recombination fraction r. Only 1 - r
// is formed in float; everything else is double, rounded once at the end.
inline float pair_difflod(const pair_info_t &I, float r)
{
    if (I.thetamax != 0.0f && r == 0.0f) return UNFILLED_E;  // log10(0): coinciding linked loci
    double th = (double)I.thetamax;
    double t = I.thetamax != 0.0f ? th * std::log10((double)r) : 0.0;
    float one_minus_r = 1.0f - r;
    return (float)((double)I.loglikemax -
                   (double)I.nmeioses * ((1.0 - th) * std::log10((double)one_minus_r) + t));
}

inline float pair_E(const pair_info_t &I, double dist, float repelfactor, float repelpower)
{
    // A pair without data has no likelihood part, so its distance is never
    // turned into a recombination fraction.
    float difflod = I.nmeioses == 0.0f ? 0.0f : pair_difflod(I, anti_kosambi(dist));
    double repel = 0.0;
    if (repelfactor != 0.0f)
        repel = dist == 0.0 ? 1e28 : (double)repelfactor / std::pow(dist, (double)repelpower);
    return (float)((double)difflod + repel);
}

// The derivative along the distance is a forward difference over 0.1 cM.
inline void pair_force(const pair_info_t &I, const float *v1, const float *v2, float *f, short dim,
                       float repelfactor, float repelpower)
{
    vec_diff(v1, v2, f, dim);
    float l = vec_len(f, dim);
    if (l == 0.0f) return;  // coinciding loci exert no force on each other
    float e1 = pair_E(I, (double)l + 0.1, repelfactor, repelpower);
    float e0 = pair_E(I, (double)l, repelfactor, repelpower);
    double k = 10.0 * (double)(e1 - e0) / (double)l;
    vec_scale(f, k, dim);
}

}  // namespace

float dist_get_E(const pair_info_t &I, double dist, float repelfactor, float repelpower)
{
    return pair_E(I, dist, repelfactor, repelpower);
}

float vec_get_E(const pair_info_t &I, const float *v1, const float *v2, short dim,
                float repelfactor, float repelpower)
{
    return pair_E(I, (double)vec_apart(v1, v2, dim), repelfactor, repelpower);
}

void vec_get_force(const pair_info_t &I, const float *v1, const float *v2, float *f, short dim,
                   float repelfactor, float repelpower)
{
    pair_force(I, v1, v2, f, dim, repelfactor, repelpower);
}

double get_total_E(work_t &w, const vec_table_t &vlist, short n, short nf, short dim)
{
    w.nevals++;
    const run_t &run = *w.run;
    const float repelfactor = w.repelfactor;
    const float repelpower = run.REPELPOWER;
    float E = 0.0f;
    for (short i = 0; i < nf; i++) {
        const pair_info_t *row = run.Itable[i];
        const float *vi = vlist[i];
        for (short j = i + 1; j < n; j++)
            E += pair_E(row[j], (double)vec_apart(vi, vlist[j], dim), repelfactor, repelpower);
    }
    return (double)E;
}

void set_gradient(work_t &w)
{
    const run_t &run = *w.run;
    const short dimE = w.dimE, dimF = w.dimF;
    const float repelfactor = w.repelfactor;
    const float repelpower = run.REPELPOWER;
    float *t = w.tempforce.data();

    for (short i = 0; i < run.nloci; i++) vec_set(w.force[i], 0.0, dimE);

    // Distances use all dimE dimensions; only the first dimF take the force,
    // so a dimension being squashed still counts but nobody moves along it.
    for (short i = 0; i < run.nfree; i++) {
        const pair_info_t *row = run.Itable[i];
        const float *pi = w.oldpos[i];
        float *fi = w.force[i];
        for (short j = i + 1; j < run.nloci; j++) {
            pair_force(row[j], pi, w.oldpos[j], t, dimE, repelfactor, repelpower);
            vec_sum(fi, t, fi, dimF);
            if (!run.locus[j].is_fixed) {
                float *fj = w.force[j];
                vec_scale(t, -1.0, dimF);
                vec_sum(fj, t, fj, dimF);
            }
        }
    }
}
