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

// The printf-style form carries the line, the file and the formatted text; a
// text longer than the formatter's stack buffer (256 bytes) arrives whole.
TEST(ErrorFunc, FormattedMessageArrivesWhole)
{
    const std::string name(300, 'n');
    const auto raised = [](auto raise) {
        try {
            raise();
        } catch (const fatal_error &e) {
            return e;
        }
        return fatal_error{};
    };
    fatal_error e = raised([&] { FATALF("Could not open %s: %d%%", name.c_str(), 7); });
    EXPECT_EQ(e.message, "Could not open " + name + ": 7%");
    EXPECT_EQ(e.file, "core_test.cpp");
    EXPECT_EQ(e.line, (unsigned short)(__LINE__ - 3));
    e = raised([] { FATALF("No loci selected"); });
    EXPECT_EQ(e.message, "No loci selected");

    std::string text = "x";
    append_format(text, "%s|%5.2f", name.c_str(), 1.5);
    EXPECT_EQ(text, "x" + name + "| 1.50");
}

TEST(ErrorFunc, ZeroSizedRequestIsOutOfMemory)
{
    EXPECT_FATAL_EXIT(check_alloc_count(0), testing::ExitedWithCode(1), "Out of memory \\(malloc failed\\)");
}
