// The map-drawing file "gmap.dat", compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "results/results.h"
#include "test_util.h"

namespace {

// These tests write the map-drawing file for small hand-built runs and compare its text with
// literals. make_genmap_file puts its output under a fixed name in the current directory, so each
// test first moves into a temporary directory and afterwards returns to the old one. A test builds
// a run with make_run, fills in chosen pairs with set_pair, writes the file and reads it back.
class GenmapFile : public testing::Test {
protected:
    void SetUp() override
    {
        old_cwd = testutil::enter_temp_dir(dir);
    }
    void TearDown() override { ASSERT_EQ(chdir(old_cwd.c_str()), 0); }

    // A run of loci with the given numbers; every pair starts without data.
    static std::unique_ptr<run_t> make_run(const std::vector<short> &nums)
    {
        auto run = std::make_unique<run_t>();
        run->nloci = (short)nums.size();
        for (size_t i = 0; i < nums.size(); i++) run->locus[i].num = nums[i];
        run->Itable.n = run->nloci;
        run->Itable.cells.assign(nums.size() * nums.size(), pair_info_t{0.0f, 0.0f, 0.0f});
        return run;
    }
    // Writes both (i,j) and (j,i), so the table stays symmetric. The log-likelihood is a constant
    // -1 because only the fraction and the meiosis count show up in the expected text.
    static void set_pair(run_t &run, int i, int j, float theta, float nmeioses)
    {
        run.Itable[i][j] = run.Itable[j][i] = pair_info_t{-1.0f, theta, nmeioses};
    }

    std::string old_cwd, dir;
};

TEST_F(GenmapFile, OneLocus)
{
    // The old content is longer than the new file, so a write that failed to truncate would leave
    // a tail of z's.
    testutil::write_file("gmap.dat", std::string(500, 'z'));  // an old file is replaced
    auto run = make_run({7});
    make_genmap_file(*run);
    EXPECT_EQ(testutil::read_file("gmap.dat"),
              "01\n"
              " 1 1 1 0 0 2 0 1 from PELINGAR\n"
              "50.     100.0   20\n"
              "0.0     \n"
              "0.0     \n"
              "   7\n"
              "1\n"
              "1.000000\n"
              "0.0005  0.0001  10");
}

// Capping at 0.49 (also for 0.49 itself, NaN and a pair without data, whose
// leftover thetamax must not show), three-decimal fields, upper triangles.
TEST_F(GenmapFile, SeveralLoci)
{
    auto run = make_run({5, 0, 12, 99});
    set_pair(*run, 0, 1, 0.125f, 40.0f);
    set_pair(*run, 0, 2, 0.5f, 12.5f);
    set_pair(*run, 0, 3, std::nanf(""), 3.0f);
    set_pair(*run, 1, 2, 0.01f, 0.0f);
    set_pair(*run, 1, 3, 0.49f, 100.0f);
    set_pair(*run, 2, 3, 0.3333f, 7.25f);
    make_genmap_file(*run);
    // The first triangle holds the fractions, the second the meiosis counts. Row i lists the pairs
    // with later loci, so the last row is bare. Pair (1,2) has fraction 0.01 but no meioses: it
    // prints as 0.490 above and 0.000 below.
    EXPECT_EQ(testutil::read_file("gmap.dat"),
              "01\n"
              " 4 1 1 0 0 2 0 1 from PELINGAR\n"
              "50.     100.0   20\n"
              "0.0        0.125   0.490   0.490\n"
              "0.0        0.490   0.490\n"
              "0.0        0.333\n"
              "0.0     \n"
              "0.0       40.000  12.500   3.000\n"
              "0.0        0.000 100.000\n"
              "0.0        7.250\n"
              "0.0     \n"
              "   5   0  12  99\n"
              "1111\n"
              "1.0000002.0000003.0000004.000000\n"
              "0.0005  0.0001  10");
}

// Fractions just below the cap are written as they are.
TEST_F(GenmapFile, FractionsBelow049AreNotCapped)
{
    auto run = make_run({0, 1, 2});
    set_pair(*run, 0, 1, 0.48f, 10.0f);
    set_pair(*run, 0, 2, 0.485f, 10.0f);
    set_pair(*run, 1, 2, 0.489f, 10.0f);
    make_genmap_file(*run);
    const std::string s = testutil::read_file("gmap.dat");
    EXPECT_NE(s.find("\n0.0        0.480   0.485\n0.0        0.489\n"), std::string::npos) << s;
}

TEST_F(GenmapFile, HundredLociWidenTheCountAndOrdinals)
{
    std::vector<short> nums;
    for (short i = 0; i < 100; i++) nums.push_back(i);
    auto run = make_run(nums);
    make_genmap_file(*run);
    std::string s = testutil::read_file("gmap.dat");
    EXPECT_EQ(s.compare(0, 36, "01\n100 1 1 0 0 2 0 1 from PELINGAR\n5"), 0) << s.substr(0, 40);
    EXPECT_NE(s.find("\n1.0000002.000000"), std::string::npos);
    // Ordinals have no separator, so 10 simply takes one character more than 9.
    EXPECT_NE(s.find("8.0000009.00000010.00000011.000000"), std::string::npos);
    const std::string tail = "99.000000100.000000\n0.0005  0.0001  10";
    ASSERT_GE(s.size(), tail.size());
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
    // Three header lines, two triangles of 100 rows, then the lines of numbers, ones and ordinals;
    // the last line has no newline.
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 2 * 100 + 6);
}

TEST_F(GenmapFile, UncreatableFileIsFatal)
{
    // A directory of that name makes opening the file for writing fail, even for root.
    ASSERT_EQ(mkdir("gmap.dat", 0755), 0);
    auto run = make_run({1, 2});
    EXPECT_FATAL_EXIT(make_genmap_file(*run), testing::ExitedWithCode(1),
                "^Error on line [0-9]+ of source file genmap.cpp:\n Could not open gmap.dat\n\n$");
}

}  // namespace
