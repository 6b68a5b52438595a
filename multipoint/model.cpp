// The model of each cross and the map functions.
//
// States: a backcross has AA and AB, doubled haploids and RILs AA and BB
// (state 0 is the first parent's genotype, state 1 the other one, observed
// as H in a backcross and as B otherwise); an F2 has AA, AB, BB (0, 1, 2).
// The F2's two heterozygous phases behave alike in every step and every
// code, so they are one state.
#include <cmath>
#include <cstring>

#include "multipoint/multipoint.h"

namespace multipoint {

using twopoint::cross_t;

int n_states(cross_t cross)
{
    return cross == twopoint::CROSS_F2 ? 3 : 2;
}

double init_prob(cross_t cross, int s)
{
    if (cross == twopoint::CROSS_F2) return s == 1 ? 0.5 : 0.25;
    return 0.5;
}

namespace {

// The state a fully informative code names; -1 for a dominant or missing
// code, or one that is no code of the cross.
int state_of_code(cross_t cross, int code)
{
    switch (cross) {
    case twopoint::CROSS_F2:
        return code == twopoint::G_A ? 0 : code == twopoint::G_H ? 1 : code == twopoint::G_B ? 2 : -1;
    case twopoint::CROSS_BC:
        return code == twopoint::G_A ? 0 : code == twopoint::G_H ? 1 : -1;
    default:
        return code == twopoint::G_A ? 0 : code == twopoint::G_B ? 1 : -1;
    }
}

}  // namespace

// A code names one state: right with chance 1 - e, each of the n - 1 other
// codes of the cross with chance e / (n - 1). The F2's dominant codes: D
// (not BB) is read with chance 1 - e/2 from AA or AB and e from BB; C (not
// AA) the same way round. Codes that carry nothing (missing, or no code of
// the cross) have chance 1.
double emit_prob(cross_t cross, int code, int s, double e)
{
    if (cross == twopoint::CROSS_F2) {
        if (code == twopoint::G_D) return s == 2 ? e : 1.0 - e / 2.0;
        if (code == twopoint::G_C) return s == 0 ? e : 1.0 - e / 2.0;
    }
    int named = state_of_code(cross, code);
    if (named < 0) return 1.0;
    if (named == s) return 1.0 - e;
    return e / (n_states(cross) - 1);
}

// Meiosis fraction r; RILs by selfing change state with the lines' fraction
// 2r / (1 + 2r). An F2 is two independent meioses.
double step_prob(cross_t cross, int s, int t, double r)
{
    if (cross == twopoint::CROSS_RISELF) r = 2.0 * r / (1.0 + 2.0 * r);
    if (cross != twopoint::CROSS_F2) return s == t ? 1.0 - r : r;
    double q = 1.0 - r;
    if (s == 1 && t == 1) return q * q + r * r;
    if (s == 1 || t == 1) return s == 1 ? r * q : 2.0 * r * q;
    return s == t ? q * q : r * r;
}

bool parse_map_function(const char *name, map_function_t &f)
{
    if (std::strcmp(name, "kosambi") == 0) f = map_function_t::kosambi;
    else if (std::strcmp(name, "haldane") == 0) f = map_function_t::haldane;
    else if (std::strcmp(name, "morgan") == 0) f = map_function_t::morgan;
    else return false;
    return true;
}

// A fraction of 0.5 or more is a distance without bound; it reads as that
// of RF_MAX, so that no distance is infinite.
double rf_to_cm(map_function_t f, double r)
{
    if (!(r < RF_MAX)) r = RF_MAX;
    if (r < 0.0) r = 0.0;
    switch (f) {
    case map_function_t::kosambi: return 25.0 * std::log((1.0 + 2.0 * r) / (1.0 - 2.0 * r));
    case map_function_t::haldane: return -50.0 * std::log(1.0 - 2.0 * r);
    case map_function_t::morgan: break;
    }
    return 100.0 * r;
}

double cm_to_rf(map_function_t f, double cm)
{
    if (!(cm > 0.0)) return 0.0;
    double m = cm / 100.0;
    switch (f) {
    case map_function_t::kosambi: return 0.5 * std::tanh(2.0 * m);
    case map_function_t::haldane: return 0.5 * (1.0 - std::exp(-2.0 * m));
    case map_function_t::morgan: break;
    }
    return m < 0.5 ? m : 0.5;
}

std::vector<double> positions_cm(const std::vector<double> &rf, map_function_t f)
{
    std::vector<double> pos(rf.size() + 1, 0.0);
    for (size_t i = 0; i < rf.size(); i++) pos[i + 1] = pos[i] + rf_to_cm(f, rf[i]);
    return pos;
}

}  // namespace multipoint
