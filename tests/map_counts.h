// Code counts of one marker written out by hand, for the tests of
// pelingar-map's marker diagnostics.
#pragma once

#include "map/segregation.h"

namespace maptest {

inline pmap::code_counts_t counts(long a, long h, long b, long d = 0, long c = 0, long missing = 0)
{
    pmap::code_counts_t k{};
    k[twopoint::G_MISSING] = missing;
    k[twopoint::G_A] = a;
    k[twopoint::G_H] = h;
    k[twopoint::G_B] = b;
    k[twopoint::G_D] = d;
    k[twopoint::G_C] = c;
    return k;
}

}  // namespace maptest
