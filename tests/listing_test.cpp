// The position listing of the debug switch: forces, positions, distances.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "energy/energy.h"
#include "trace/trace.h"
#include "trace_fixture.h"

namespace {

// Runs print_all into a memory stream and returns its text.
std::string listing(work_t &w)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *mem = open_memstream(&buf, &len);
    w.out = mem;
    print_all(w);
    std::fclose(mem);
    w.out = stdout;
    std::string s(buf, len);
    std::free(buf);
    return s;
}

}  // namespace

class PositionListing : public TraceFixture {};

// Every starting dimension is listed and measured, also those already
// squashed out of the energy (dimE is 1 here).
TEST_F(PositionListing, ListsAllStartingDimensions)
{
    make_run({{"A", 0}, {"B", 1}, {"C", 2}}, 3);
    place({{3, -4, 0}, {0, 0, 0}, {0, 0, 2}}, 1);
    w.force[0][0] = 0.5f;
    w.force[0][1] = -1;
    w.force[2][0] = 1e-5f;
    w.force[2][2] = 2;
    EXPECT_EQ(listing(w),
              "0.5,-1,0\n0,0,0\n1e-05,0,2\n\n"
              "3,-4,0\n0,0,0\n0,0,2\n\n"
              "   5.000     5.385 \n"
              "   2.000 \n\n");
}

TEST_F(PositionListing, OneLocusHasNoDistanceRows)
{
    make_run({{"A", 0}}, 2);
    place({{1.5f, -2}}, 2);
    EXPECT_EQ(listing(w), "0,0\n\n1.5,-2\n\n\n");
}
