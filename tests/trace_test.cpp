// The GRP and ACE/gr trace files, byte for byte, on small hand-built attempts.
#include <gtest/gtest.h>

#include "test_util.h"
#include <sys/stat.h>

#include "trace/trace.h"
#include "trace_fixture.h"

using GrpTrace = TraceFixture;
using XgrpTrace = TraceFixture;

// Three samples: two in the plane, the last one after the final cooling in
// one dimension, where every y is written as 0.000.
TEST_F(GrpTrace, WritesHeaderSamplesWindowSeriesAndLabels)
{
    make_run({{"D12S1", 4}, {"D12S22", 0}, {"ABC", 17}}, 2);
    place({{0, 0}, {12.5f, -3.25f}, {-50, 30}}, 2);
    print_grp(w);
    place({{1, 2}, {13, -1.5f}, {-49.75f, 0.125f}}, 2);
    print_grp(w);
    place({{2, 0.4f}, {14, -0.2f}, {-48, 0.1f}}, 1);
    print_grp(w);
    finish_grp(w);

    EXPECT_EQ(file("ord0001.grp"),
              "PARMS:L\nKEY:OFF\nTITLE:PELINGAR OUTPUT\nTITLEV:\nTITLEG:\n"
              "TITLEG:D12S1_X\nTITLEG:D12S1_Y\n"
              "TITLEG:D12S22_X\nTITLEG:D12S22_Y\n"
              "TITLEG:ABC_X\nTITLEG:ABC_Y\n"
              "   0.000,   0.000,  12.500,  -3.250, -50.000,  30.000\n"
              "   1.000,   2.000,  13.000,  -1.500, -49.750,   0.125\n"
              "   2.000,   0.000,  14.000,   0.000, -48.000,   0.000\n"
              "MINX:-100\nMAXX:100\nMINY:-60\nMAXY:60\n"
              "DATATYPE:XY1,2,-1\nDATATYPE:XY3,4,-1\nDATATYPE:XY5,6,-1\n"
              "TITLEF:0.5,0.3,0,4\n"
              "TITLEF:0.5625,0.28375,0,0\n"
              "TITLEF:0.25,0.45,0,17\n");
    EXPECT_FALSE(exists("pelingar.grp"));
    EXPECT_FALSE(exists("titles.grp"));
}

// Each attempt starts a fresh trace and writes the next numbered file.
TEST_F(GrpTrace, SecondAttemptWritesItsOwnNumberedFile)
{
    make_run({{"A", 1}, {"B", 2}}, 2);
    place({{10, 20}, {-10, -20}}, 2);
    print_grp(w);
    print_grp(w);
    finish_grp(w);
    const std::string first = file("ord0001.grp");

    w.attempt_no = 2;
    place({{5, 7}, {-5, 7}}, 1);
    print_grp(w);
    finish_grp(w);

    EXPECT_EQ(file("ord0001.grp"), first);
    EXPECT_EQ(file("ord0002.grp"),
              "PARMS:L\nKEY:OFF\nTITLE:PELINGAR OUTPUT\nTITLEV:\nTITLEG:\n"
              "TITLEG:A_X\nTITLEG:A_Y\nTITLEG:B_X\nTITLEG:B_Y\n"
              "   5.000,   0.000,  -5.000,   0.000\n"
              "MINX:-100\nMAXX:100\nMINY:-60\nMAXY:60\n"
              "DATATYPE:XY1,2,-1\nDATATYPE:XY3,4,-1\n"
              // The label keeps element 1 of the vector even though the sample shows 0.
              "TITLEF:0.525,0.335,0,1\nTITLEF:0.475,0.335,0,2\n");
    EXPECT_FALSE(exists("pelingar.grp"));
    EXPECT_FALSE(exists("titles.grp"));
}

// A run started in one dimension: one sample, and the labels use 0 for y.
TEST_F(GrpTrace, OneDimensionalRunLabelsAtZeroY)
{
    make_run({{"A", 3}}, 1);
    place({{-25}}, 1);
    print_grp(w);
    finish_grp(w);
    EXPECT_EQ(file("ord0001.grp"),
              "PARMS:L\nKEY:OFF\nTITLE:PELINGAR OUTPUT\nTITLEV:\nTITLEG:\nTITLEG:A_X\nTITLEG:A_Y\n"
              " -25.000,   0.000\n"
              "MINX:-100\nMAXX:100\nMINY:-60\nMAXY:60\nDATATYPE:XY1,2,-1\n"
              "TITLEF:0.375,0.3,0,3\n");
}

// The window comes from the configured constants, and the label fractions follow it.
TEST_F(GrpTrace, WindowAndLabelsFollowTheConfiguredWindow)
{
    struct {
        float minx, maxx, miny, maxy, x, y;
        const char *window, *label;
    } cases[] = {
        {0, 50, -10, 10, 12.5f, 5, "MINX:0\nMAXX:50\nMINY:-10\nMAXY:10\n", "TITLEF:0.25,0.45,0,9\n"},
        {-100, 100, -60, 60.5f, -100, -60, "MINX:-100\nMAXX:100\nMINY:-60\nMAXY:60.5\n", "TITLEF:0,0,0,9\n"},
        // Outside the window the fractions leave [0, 1]; nothing clamps them.
        {-1, 1, 0, 2, 3, 4, "MINX:-1\nMAXX:1\nMINY:0\nMAXY:2\n", "TITLEF:2,1.2,0,9\n"},
        // Both quotients in float, the product with 0.6 in double and not rounded:
        // a double quotient, a float product or a rounded product all print
        // differently here.
        {-100, 100, -60, 60, -99.82f, -59.106f, "MINX:-100\nMAXX:100\nMINY:-60\nMAXY:60\n",
         "TITLEF:0.000900001,0.00447,0,9\n"},
    };
    make_run({{"L9", 9}}, 2);
    for (const auto &c : cases) {
        run.MINX = c.minx;
        run.MAXX = c.maxx;
        run.MINY = c.miny;
        run.MAXY = c.maxy;
        place({{c.x, c.y}}, 2);
        print_grp(w);
        finish_grp(w);
        std::string f = file("ord0001.grp");
        EXPECT_NE(f.find(std::string(c.window) + "DATATYPE:XY1,2,-1\n" + c.label), std::string::npos) << f;
    }
}

TEST_F(GrpTrace, UncreatableTraceFileIsFatalAndNamed)
{
    make_run({{"A", 1}}, 2);
    ASSERT_EQ(mkdir("ord0001.grp", 0755), 0);
    print_grp(w);
    finish_grp(w);
    EXPECT_FATAL_EXIT(write_trace_files(w.trace), testing::ExitedWithCode(1), "Could not create trace file ord0001.grp");
}

const char *const XGRP_TITLES_2 =
    "# ACE/gr parameter file\n#\n#\n"
    "@with string\n@string on\n@string loctype world\n"
    "@string 12.500000, -3.250000\n@string rot 0\n@string def \"4\"\n"
    "@with string\n@string on\n@string loctype world\n"
    "@string 0.000000, 40.000000\n@string rot 0\n@string def \"0\"\n"
    "@world xmin -40.000000\n@world xmax 40.000000\n@world ymin -100.000000\n@world ymax 100.000000\n";

// Labels x first, data lines y first with a trailing blank; the last sample,
// taken in one dimension, still stores element 1. The GRP window does not
// reach this file.
TEST_F(XgrpTrace, WritesParameterSectionThenOneDataSetPerLocus)
{
    make_run({{"D12S1", 4}, {"D12S22", 0}}, 2);
    run.MINX = -7;
    run.MAXY = 3;
    place({{12.5f, -3.25f}, {0, 40}}, 2);
    print_xgrp(w);
    EXPECT_EQ(file("xtitles.grp"), XGRP_TITLES_2);  // written at the first sample
    place({{13, -2}, {1, 20}}, 2);
    print_xgrp(w);
    place({{14, -0.5f}, {1.5f, 0.25f}}, 1);
    print_xgrp(w);
    finish_xgrp(w);

    EXPECT_EQ(file("xord0001.grp"), std::string(XGRP_TITLES_2) +
                                        "@WITH G0\n@G0 ON\n"
                                        "@TYPE xy\n"
                                        "-3.250000 12.500000 \n"
                                        "-2.000000 13.000000 \n"
                                        "-0.500000 14.000000 \n"
                                        "&\n"
                                        "@TYPE xy\n"
                                        "40.000000 0.000000 \n"
                                        "20.000000 1.000000 \n"
                                        "0.250000 1.500000 \n"
                                        "&\n");
    EXPECT_EQ(file("xtitles.grp"), XGRP_TITLES_2);
}

// The second attempt starts afresh: its own labels in "xtitles.grp" and
// only its own samples in "xord0002.grp"; the first file stays as it was.
TEST_F(XgrpTrace, SecondAttemptWritesItsOwnNumberedFile)
{
    make_run({{"A", 1}}, 2);
    place({{1, 2}}, 2);
    print_xgrp(w);
    print_xgrp(w);
    finish_xgrp(w);
    const std::string first = file("xord0001.grp");

    w.attempt_no = 2;
    place({{-3, 0.5f}}, 1);
    print_xgrp(w);
    finish_xgrp(w);

    const std::string titles =
        "# ACE/gr parameter file\n#\n#\n"
        "@with string\n@string on\n@string loctype world\n"
        "@string -3.000000, 0.500000\n@string rot 0\n@string def \"1\"\n"
        "@world xmin -40.000000\n@world xmax 40.000000\n@world ymin -100.000000\n@world ymax 100.000000\n";
    EXPECT_EQ(file("xord0001.grp"), first);
    EXPECT_EQ(file("xtitles.grp"), titles);
    EXPECT_EQ(file("xord0002.grp"), titles + "@WITH G0\n@G0 ON\n@TYPE xy\n0.500000 -3.000000 \n&\n");
}

TEST_F(XgrpTrace, OneDimensionalRunUsesZeroForY)
{
    make_run({{"A", 7}}, 1);
    place({{3}}, 1);
    print_xgrp(w);
    finish_xgrp(w);
    std::string f = file("xord0001.grp");
    EXPECT_NE(f.find("@string 3.000000, 0.000000\n"), std::string::npos) << f;
    EXPECT_NE(f.find("@TYPE xy\n0.000000 3.000000 \n&\n"), std::string::npos) << f;
}

TEST_F(XgrpTrace, FiftySamplesFitAndTheFiftyFirstIsFatal)
{
    make_run({{"A", 1}, {"B", 2}}, 2);
    for (int k = 0; k < 50; k++) {
        place({{(float)k, 1}, {-(float)k, 2}}, 2);
        print_xgrp(w);
    }
    EXPECT_FATAL_EXIT(print_xgrp(w), testing::ExitedWithCode(1), "Too many cooling steps for graph\n\n$");

    finish_xgrp(w);
    std::string f = file("xord0001.grp");
    std::string set_b = "@TYPE xy\n";
    for (int k = 0; k < 50; k++) set_b += "2.000000 " + std::to_string(-k) + ".000000 \n";
    set_b.replace(set_b.find("2.000000 0.000000"), 17, "2.000000 -0.000000");  // -(float)0 prints as -0
    EXPECT_NE(f.find(set_b + "&\n"), std::string::npos) << f;
}

TEST_F(XgrpTrace, UncreatableFilesAreFatalAndNamed)
{
    make_run({{"A", 1}}, 2);
    ASSERT_EQ(mkdir("xtitles.grp", 0755), 0);
    print_xgrp(w);
    EXPECT_FATAL_EXIT(write_trace_files(w.trace), testing::ExitedWithCode(1), "Could not create trace file xtitles.grp");

    ASSERT_EQ(rmdir("xtitles.grp"), 0);
    ASSERT_EQ(mkdir("xord0001.grp", 0755), 0);
    print_xgrp(w);
    finish_xgrp(w);
    EXPECT_FATAL_EXIT(write_trace_files(w.trace), testing::ExitedWithCode(1), "Could not create trace file xord0001.grp");
}
