// The shared generator and the fatal error reporter.
#include <gtest/gtest.h>

#include "test_util.h"

#include "pelingar.h"

TEST(Generator, FollowsTheLinearCongruentialSequence)
{
    uint32_t st;
    rng_seed(st, 1);
    EXPECT_EQ(rng_draw(st), 16838);
    EXPECT_EQ(rng_draw(st), 5758);
    EXPECT_EQ(rng_draw(st), 10113);
    // Seeding keeps only the low 16 bits of the seed.
    rng_seed(st, -1);
    EXPECT_EQ(st, 65535u);
}

TEST(ErrorFunc, WritesTheReportAndExitsWithStatus1)
{
    EXPECT_FATAL_EXIT(error_func(12, "file.cpp", "Could not open ", "x.dat"), testing::ExitedWithCode(1),
                "^Error on line 12 of source file file.cpp:\n Could not open x.dat\n\n$");
}

TEST(ErrorFunc, ZeroSizedRequestIsOutOfMemory)
{
    EXPECT_FATAL_EXIT(check_alloc_count(0), testing::ExitedWithCode(1), "Out of memory \\(malloc failed\\)");
}
