// Inside the engine: the model of a cross laid out as tables for one order,
// and the small steps of the forward and backward passes that every
// routine shares. The passes are templates on the number of states, so
// that their inner loops unroll.
#pragma once

#include <cmath>
#include <type_traits>
#include <vector>

#include "multipoint/multipoint.h"

namespace multipoint {
namespace detail {

struct tables_t {
    twopoint::cross_t cross = twopoint::CROSS_BC;
    int ns = 2;
    double init[MAX_STATES] = {};
    // emit[code * ns + s]: the chance of the code from state s (the same at
    // every marker).
    double emit[twopoint::NCODES * MAX_STATES] = {};
    // Per place of the order, its marker's codes (one per individual, or
    // one per individual of `inds` once packed).
    std::vector<const signed char *> codes;
    std::vector<int> inds;            // after pack_informative: the individuals kept
    std::vector<signed char> packed;  // their codes, place by place
    // trans[(k * ns + s) * ns + t]: the step from state s at place k to t
    // at place k + 1.
    std::vector<double> trans;
};

// The initial chances and emissions of the cross at error probability e,
// and the codes of the markers of `order`.
void set_model(tables_t &tb, const geno_data_t &d, const std::vector<int> &order, double e);
// Keeps only the individuals typed at two places or more (in individual
// order) and packs their codes, so that the passes run over them alone. The
// others need no pass: one typed nowhere has likelihood 1, one typed at a
// single place the chance of that code, and the expected share of
// recombinations of either in an interval is its fraction. typed_once gets
// the code of each individual typed at one place (G_MISSING for the rest).
void pack_informative(tables_t &tb, int nind, std::vector<signed char> *typed_once = nullptr);
// A fraction held in [RF_MIN, RF_MAX] (NaN reads as RF_MIN).
inline double clamp_rf(double r)
{
    return !(r >= RF_MIN) ? RF_MIN : r > RF_MAX ? RF_MAX : r;
}

// The step matrices of the intervals with meiosis fractions rf[0..n), each
// held in [RF_MIN, RF_MAX].
void set_transitions(tables_t &tb, const double *rf, size_t n);
// One step matrix into out[ns * ns].
void transition_matrix(twopoint::cross_t cross, int ns, double r, double *out);

// Unnormalised forward and backward vectors are scaled up by SCALE_UP
// when their sum falls below SCALE_FLOOR; each time adds SCALE_LOG10 to the
// log10 that the vector's sum is below its true value.
constexpr double SCALE_FLOOR = 1e-150;
constexpr double SCALE_UP = 1e150;
constexpr double SCALE_LOG10 = 150.0;

template <int NS>
inline bool rescale(double *v, double sum)
{
    if (sum >= SCALE_FLOOR) return false;
    for (int s = 0; s < NS; s++) v[s] *= SCALE_UP;
    return true;
}

// A product of scale factors kept as mantissa and a log10, so that the
// passes take a logarithm only when the product gets small. Each factor
// must be at least 1e-100, so that the product cannot underflow.
struct scale_t {
    double prod = 1.0;
    double log10 = 0.0;
    void times(double f)
    {
        prod *= f;
        if (prod < 1e-200) {
            log10 += std::log10(prod);
            prod = 1.0;
        }
    }
    double total() const { return log10 + std::log10(prod); }
};

// out[t] = E[t] * sum_s a[s] T[s][t]; returns sum_t out[t].
template <int NS>
inline double step_forward(const double *a, const double *T, const double *E, double *out)
{
    double sum = 0.0;
#pragma GCC unroll 4
    for (int t = 0; t < NS; t++) {
        double v = a[0] * T[t];
#pragma GCC unroll 4
        for (int s = 1; s < NS; s++) v += a[s] * T[s * NS + t];
        v *= E[t];
        out[t] = v;
        sum += v;
    }
    return sum;
}

// out[s] = sum_t T[s][t] E[t] b[t]; returns sum_s out[s].
template <int NS>
inline double step_backward(const double *b, const double *T, const double *E, double *out)
{
    double eb[NS];
    for (int t = 0; t < NS; t++) eb[t] = E[t] * b[t];
    double sum = 0.0;
#pragma GCC unroll 4
    for (int s = 0; s < NS; s++) {
        double v = T[s * NS] * eb[0];
#pragma GCC unroll 4
        for (int t = 1; t < NS; t++) v += T[s * NS + t] * eb[t];
        out[s] = v;
        sum += v;
    }
    return sum;
}

// out[s] = init[s] E[s]; returns the sum.
template <int NS>
inline double start_forward(const double *init, const double *E, double *out)
{
    double sum = 0.0;
    for (int s = 0; s < NS; s++) {
        out[s] = init[s] * E[s];
        sum += out[s];
    }
    return sum;
}

template <int NS>
inline void divide(double *v, double sum)
{
    double inv = 1.0 / sum;
    for (int s = 0; s < NS; s++) v[s] *= inv;
}

// f(std::integral_constant<int, NS>()) with NS the number of states.
template <class F>
auto with_states(int ns, F &&f)
{
    if (ns == 3) return f(std::integral_constant<int, 3>());
    return f(std::integral_constant<int, 2>());
}

}  // namespace detail
}  // namespace multipoint
