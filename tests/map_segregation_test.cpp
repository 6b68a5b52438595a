// Segregation p-values: counts worked by hand for every case of the test,
// and values from R/qtl's geno.table.
#include <gtest/gtest.h>

#include <cmath>

#include "map/segregation.h"

using namespace pmap;
using namespace twopoint;

namespace {

code_counts_t counts(long a, long h, long b, long d = 0, long c = 0, long missing = 0)
{
    code_counts_t k{};
    k[G_MISSING] = missing;
    k[G_A] = a;
    k[G_H] = h;
    k[G_B] = b;
    k[G_D] = d;
    k[G_C] = c;
    return k;
}

}  // namespace

TEST(MapSegregation, ChiSquareUpperTail)
{
    // The 5% points of chi-square with 1 and 2 degrees of freedom.
    EXPECT_NEAR(chisq_upper(3.841458820694124, 1), 0.05, 1e-15);
    EXPECT_NEAR(chisq_upper(5.991464547107979, 2), 0.05, 1e-15);
    EXPECT_EQ(chisq_upper(0.0, 1), 1.0);
    EXPECT_EQ(chisq_upper(0.0, 2), 1.0);
}

TEST(MapSegregation, HandWorkedCounts)
{
    struct case_t {
        const char *what;
        cross_t cross;
        code_counts_t c;
        double p;
        bool x_chromosome = false;
    };
    const case_t cases[] = {
        // 60:40 against 50:50: X = 2 * 10^2 / 50 = 4, 1 df.
        {"bc 1:1", CROSS_BC, counts(60, 40, 0, 0, 0, 7), std::erfc(std::sqrt(2.0))},
        {"dh 1:1", CROSS_DH, counts(40, 0, 60), std::erfc(std::sqrt(2.0))},
        {"riself 1:1, balanced", CROSS_RISELF, counts(50, 0, 50), 1.0},
        // 30:40:30 against 25:50:25: X = 1 + 2 + 1 = 4, 2 df.
        {"f2 1:2:1", CROSS_F2, counts(30, 40, 30), std::exp(-2.0)},
        // 31:69 against 25:75: X = 36/25 + 36/75 = 1.92, 1 df.
        {"f2 A against C", CROSS_F2, counts(31, 0, 0, 0, 69), std::erfc(std::sqrt(0.96))},
        {"f2 B against D", CROSS_F2, counts(0, 0, 31, 69, 0), std::erfc(std::sqrt(0.96))},
        // A and H calls only are still tested 1:2:1: 50:50:0 against
        // 25:50:25 gives X = 25 + 0 + 25 = 50.
        {"f2 with no B", CROSS_F2, counts(50, 50, 0), std::exp(-25.0)},
        // The X chromosome: A against the rest, 1:1.
        {"f2 X", CROSS_F2, counts(60, 40, 0), std::erfc(std::sqrt(2.0)), true},
    };
    for (const case_t &c : cases)
        EXPECT_NEAR(segregation_p(c.cross, c.c, c.x_chromosome), c.p, 1e-14 * c.p) << c.what;
}

// From R/qtl 1.58: geno.table(...)$P.value on data(listeria) with the first
// markers of chromosome 1 changed by hand (one with dominant calls mixed in,
// one with only AA and not-AA calls, one with only BB and not-BB calls), and
// on data(hyper).
TEST(MapSegregation, AgreesWithRqtlGenoTable)
{
    struct case_t {
        cross_t cross;
        code_counts_t c;
        double p;
    };
    const case_t cases[] = {
        {CROSS_F2, counts(14, 26, 15, 26, 20, 19), 0.295987014379655},  // codominant and dominant together
        {CROSS_F2, counts(26, 0, 0, 0, 91, 3), 0.487752031649034},
        {CROSS_F2, counts(0, 0, 29, 67, 0, 24), 0.238592829316436},
        {CROSS_BC, counts(37, 55, 0, 0, 0, 158), 0.0605688602026574},  // hyper D1Mit296
        {CROSS_BC, counts(127, 122, 0, 0, 0, 1), 0.751348221922745},   // hyper D1Mit19
    };
    for (const case_t &c : cases) EXPECT_NEAR(segregation_p(c.cross, c.c), c.p, 1e-9 * c.p);
}

TEST(MapSegregation, TypedInNobodyIsNaN)
{
    EXPECT_TRUE(std::isnan(segregation_p(CROSS_BC, counts(0, 0, 0, 0, 0, 120))));
    EXPECT_TRUE(std::isnan(segregation_p(CROSS_F2, counts(0, 0, 0))));
}
