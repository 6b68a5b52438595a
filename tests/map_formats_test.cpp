// map.csv and mapchart.txt: the new map written into the input table reads
// back with the markers in their new order, the positions and the input's
// own cells; a transposed input gives the same file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/formats.h"

using namespace pmap;

namespace {

// Two phenotypes (an id and a cell holding a comma), a positions row, four
// markers on two chromosomes, missing values written two ways.
const char *const TABLE =
    "ID,weight,m1,m2,m3,m4\n"
    ",,A,A,B,B\n"
    ",,1.5,20,0,7\n"
    "# a comment line\n"
    "ind7,\"3,5\",A,H,-,A\n"
    "ind8,,H,H,A,NA\n"
    "ind9,4.25,A,-,H,H\n";

const char *const TRANSPOSED =
    "ID,,,ind7,ind8,ind9\n"
    "weight,,,\"3,5\",,4.25\n"
    "m1,A,1.5,A,H,A\n"
    "m2,A,20,H,H,-\n"
    "m3,B,0,-,A,H\n"
    "m4,B,7,A,NA,H\n";

mapped_marker_t at(const char *name, double cm)
{
    mapped_marker_t m;
    m.name = name;
    m.position_cm = cm;
    return m;
}

// Chromosome A reversed; m3 left out of chromosome B, which is now LG2.
std::vector<mapped_chr_t> new_map()
{
    mapped_chr_t a, b;
    a.name = "A";
    a.markers = {at("m2", 0.0), at("m1", 12.3456789)};
    b.name = "LG2";
    b.markers = {at("m4", 0.0)};
    return {a, b};
}

raw_table_t raw(const std::string &text, bool transposed)
{
    raw_table_t t;
    twopoint::failure_t err;
    EXPECT_TRUE(read_raw_table(text, "in.csv", transposed, t, err)) << err.message;
    return t;
}

std::string map_csv(const std::string &text, bool transposed)
{
    std::string out;
    twopoint::failure_t err;
    EXPECT_TRUE(map_csv_text(raw(text, transposed), new_map(), out, err)) << err.message;
    return out;
}

}  // namespace

TEST(MapFormats, MapCsvReadsBackWithTheNewMap)
{
    const std::string out = map_csv(TABLE, false);
    EXPECT_EQ(out,
              "ID,weight,m2,m1,m4\n"
              ",,A,A,LG2\n"
              ",,0.000000,12.345679,0.000000\n"
              "ind7,\"3,5\",H,A,A\n"
              "ind8,,H,H,NA\n"
              "ind9,4.25,-,A,H\n");

    // The genotype reader takes it, with the new order and chromosome names.
    twopoint::options_t o;
    twopoint::table_t before, after;
    twopoint::failure_t err;
    ASSERT_TRUE(twopoint::read_table(TABLE, "in.csv", o, before, err)) << err.message;
    ASSERT_TRUE(twopoint::read_table(out, "map.csv", o, after, err)) << err.message;
    ASSERT_EQ(after.markers.size(), 3u);
    EXPECT_EQ(after.nind, before.nind);
    const char *const names[] = {"m2", "m1", "m4"};
    const int source[] = {1, 0, 3};
    const char *const chrs[] = {"A", "A", "LG2"};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(after.markers[k].name, names[k]);
        EXPECT_EQ(after.markers[k].chr, chrs[k]);
        EXPECT_EQ(after.markers[k].geno, before.markers[source[k]].geno) << names[k];
    }
    // The positions row is there, and the phenotype cells are the input's.
    const raw_table_t back = raw(out, false);
    EXPECT_EQ(back.first_row, 3u);
    EXPECT_EQ(back.cells[2][3], "12.345679");
    EXPECT_EQ(back.cells[3][1], "3,5");
    EXPECT_EQ(individual_names(back), (std::vector<std::string>{"ind7", "ind8", "ind9"}));
}

TEST(MapFormats, TransposedInputGivesTheSameFile)
{
    EXPECT_EQ(map_csv(TRANSPOSED, true), map_csv(TABLE, false));
}

TEST(MapFormats, PositionsRowAddedAndAwkwardCellsQuoted)
{
    const std::string table = "id,note,m1,m2,m4\n"
                              ",,A,A,B\n"
                              "1,\"#x\",A,H,A\n"
                              "2,\"say \"\"hi\"\"\",H,H,-\n"
                              "3,\" padded \",A,A,H\n";
    const std::string out = map_csv(table, false);
    EXPECT_EQ(out,
              "id,note,m2,m1,m4\n"
              ",,A,A,LG2\n"
              ",,0.000000,12.345679,0.000000\n"
              "1,\"#x\",H,A,A\n"
              "2,\"say \"\"hi\"\"\",H,H,-\n"
              "3,\" padded \",A,A,H\n");
    const raw_table_t back = raw(out, false);
    EXPECT_EQ(back.cells[3][1], "#x");
    EXPECT_EQ(back.cells[4][1], "say \"hi\"");
    EXPECT_EQ(back.cells[5][1], " padded ");
}

TEST(MapFormats, MarkerNotInTheTableIsRefused)
{
    std::vector<mapped_chr_t> chrs = new_map();
    chrs[1].markers.push_back(at("m9", 3.0));
    std::string out;
    twopoint::failure_t err;
    EXPECT_FALSE(map_csv_text(raw(TABLE, false), chrs, out, err));
    EXPECT_EQ(err.message, "map.csv: marker m9 is not in the table");
}

TEST(MapFormats, IndividualsAreNamedByTheirIdOrPlace)
{
    EXPECT_EQ(individual_names(raw(TABLE, false)), (std::vector<std::string>{"ind7", "ind8", "ind9"}));
    const std::string no_id = "weight,m1,m2\n,A,A\n5,A,H\n6,H,H\n";
    EXPECT_EQ(individual_names(raw(no_id, false)), (std::vector<std::string>{"1", "2"}));
    const std::string blank_id = "Id,m1\n,A\nx1,A\n,H\nx3,H\n";
    EXPECT_EQ(individual_names(raw(blank_id, false)), (std::vector<std::string>{"x1", "2", "x3"}));
}

TEST(MapFormats, MapChart)
{
    EXPECT_EQ(mapchart_text(new_map()),
              "group A\n"
              "m2\t0.000000\n"
              "m1\t12.345679\n"
              "group LG2\n"
              "m4\t0.000000\n");
}
