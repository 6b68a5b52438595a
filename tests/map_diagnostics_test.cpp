// diagnostics.tsv and errors.tsv: the counts, the notes and their order, and
// the genotypes listed as errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "map/diagnostics.h"
#include "map_counts.h"

using namespace pmap;
using namespace twopoint;
using maptest::counts;

namespace {

// Used both as the p-value of a marker with no typed individuals and, in the last test, as an
// error LOD without a value.
const double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(MapDiagnostics, GenotypeCounts)
{
    EXPECT_EQ(genotype_counts_text(CROSS_BC, counts(40, 57, 0, 0, 0, 3)), "A:40,H:57");
    EXPECT_EQ(genotype_counts_text(CROSS_DH, counts(40, 0, 60, 0, 0, 0)), "A:40,B:60");
    // With all nine individuals missing, the two genotypes this cross can show are still listed,
    // at zero; missing codes never appear in the text.
    EXPECT_EQ(genotype_counts_text(CROSS_RISELF, counts(0, 0, 0, 0, 0, 9)), "A:0,B:0");
    EXPECT_EQ(genotype_counts_text(CROSS_F2, counts(28, 52, 40, 0, 0, 1)), "A:28,H:52,B:40");
    // The partly informative codes D and C are listed only when they occur, whereas A, H and B
    // stay even at zero, as the next case shows.
    EXPECT_EQ(genotype_counts_text(CROSS_F2, counts(28, 52, 40, 0, 7, 1)), "A:28,H:52,B:40,C:7");
    EXPECT_EQ(genotype_counts_text(CROSS_F2, counts(28, 0, 0, 5, 7, 1)), "A:28,H:0,B:0,D:5,C:7");
}

TEST(MapDiagnostics, Notes)
{
    diag_settings_t s;
    // Set here so that the expected text "< --min-typed 10" does not rest on the default; the
    // distortion threshold is left at its default.
    s.min_typed = 10;
    struct case_t {
        marker_diag_t d;
        std::string notes;
    };
    auto diag = [](code_counts_t c, double p, bool dropped, bool unlinked, bool switched) {
        marker_diag_t d;
        d.counts = c;
        d.segregation_p = p;
        d.dropped = dropped;
        d.unlinked = unlinked;
        d.switched = switched;
        return d;
    };
    // Typed means the sum of the non-missing counts, so 3 + 2 gives 5; a marker typed in 0 gets
    // the shorter note without the limit. The fifth case sets several conditions at once to pin
    // the order and the "; " separator.
    const case_t cases[] = {
        {diag(counts(0, 0, 0, 0, 0, 120), NaN, true, false, false), "dropped: typed in 0"},
        {diag(counts(3, 2, 0, 0, 0, 115), 0.65, true, false, false), "dropped: typed in 5 < --min-typed 10"},
        {diag(counts(60, 60, 0, 0, 0, 0), 1.0, false, false, false), ""},
        {diag(counts(60, 60, 0, 0, 0, 0), 1e-4, false, false, false), ""},  // at the threshold: not below
        {diag(counts(100, 20, 0, 0, 0, 0), 9.9e-5, false, true, true), "unlinked; alleles potentially switched; distorted"},
        {diag(counts(60, 60, 0, 0, 0, 0), 0.5, false, false, true), "alleles potentially switched"},
    };
    for (const case_t &c : cases) EXPECT_EQ(notes_text(c.d, s), c.notes);
}

TEST(MapDiagnostics, MarkerRowFromItsCodes)
{
    twopoint::marker_t m;
    m.name = "m1";
    m.chr = "X";
    m.geno = {G_A, G_A, G_A, G_H, G_MISSING};
    marker_diag_t d = diagnose_marker(CROSS_F2, m);
    EXPECT_EQ(d.chr, "X");
    EXPECT_EQ(d.marker, "m1");
    EXPECT_EQ(d.counts, counts(3, 1, 0, 0, 0, 1));
    // Four typed individuals give 2 expected in each class, so X = 1/2 + 1/2 = 1, with one degree
    // of freedom.
    EXPECT_DOUBLE_EQ(d.segregation_p, std::erfc(std::sqrt(0.5)));  // 3:1 against 1:1, X = 1
    // Only the chromosome name changes, yet the expected ratio gains a third class; with two
    // degrees of freedom the p-value is exp(-X/2).
    m.chr = "7";
    // 3:1:0 against 1:2:1: X = 4 + 0.5 + 1.
    EXPECT_DOUBLE_EQ(diagnose_marker(CROSS_F2, m).segregation_p, std::exp(-0.5 * 5.5));
}

TEST(MapDiagnostics, DiagnosticsTsv)
{
    marker_diag_t kept, lost;
    kept.chr = "1";
    kept.marker = "PLG178";
    kept.counts = counts(50, 66, 0, 0, 0, 4);
    kept.segregation_p = 0.1385564855265;
    kept.group = "1.1";
    // The group is left unset for this marker and must print as NA, like its NaN p-value.
    lost.chr = "1";
    lost.marker = "KRB706";
    lost.counts = counts(0, 0, 0, 0, 0, 120);
    lost.segregation_p = NaN;
    lost.dropped = true;
    EXPECT_EQ(diagnostics_tsv(CROSS_BC, {kept, lost}, diag_settings_t{}),
              "chr\tmarker\ttyped\tgenotype_counts\tsegregation_p\tgroup\tnote\n"
              "1\tPLG178\t116\tA:50,H:66\t0.1385564855\t1.1\t\n"
              "1\tKRB706\t0\tA:0,H:0\tNA\tNA\tdropped: typed in 0\n");
}

TEST(MapDiagnostics, ErrorsHighestFirstFromFour)
{
    chr_error_lods_t a, b;
    a.chr = "1";
    a.markers = {"m1", "m2"};
    // Rows are markers and columns individuals, so 7.25 belongs to m2 and ind7. The limit is
    // inclusive: 4.0 is listed, 3.999999 is not.
    a.lods = {{0.0, 4.0, 3.999999}, {7.25, 0.1, 4.0}};
    b.chr = "LG2";
    b.markers = {"m9"};
    b.lods = {{5.5, 0.0, 12.0}};
    const std::vector<std::string> ids = {"ind7", "ind8", "ind9"};
    // Ties (4.0 twice) keep chromosome, place and individual order.
    EXPECT_EQ(errors_tsv({a, b}, ids),
              "chr\tmarker\tindividual\terror_lod\n"
              "LG2\tm9\tind9\t12.000000\n"
              "1\tm2\tind7\t7.250000\n"
              "LG2\tm9\tind7\t5.500000\n"
              "1\tm1\tind8\t4.000000\n"
              "1\tm2\tind9\t4.000000\n");
    // Neither 3.9 nor NaN reaches the limit, and with nothing to list the header is still written.
    a.lods = {{0.0, 1.0, 3.9}, {NaN, 0.1, 0.0}};
    EXPECT_EQ(errors_tsv({a}, ids), "chr\tmarker\tindividual\terror_lod\n");
}
