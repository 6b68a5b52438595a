// The ACE/gr trace is read by a real plotting program: Grace's batch
// renderer must accept the file without complaint and draw its data sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "trace/trace.h"
#include "trace_fixture.h"

namespace {

bool have_gracebat() { return std::system("command -v gracebat >/dev/null 2>&1") == 0; }

// Renders `file` with gracebat; returns what Grace wrote on its error stream.
std::string render(const std::string &file, const std::string &device, const std::string &image,
                   const std::string &extra = "")
{
    std::string cmd = "gracebat " + extra + " -hardcopy -hdevice " + device + " -printfile " + image + " " + file +
                      " > grace.out 2> grace.err";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return testutil::read_file("grace.err") + testutil::read_file("grace.out");
}

// Grace's notices about page layout, not about the file: labels placed
// outside an autoscaled plot are clipped, and a fixed window gets automatic
// ticks. Any other message (a syntax error, an unreadable file) fails.
std::vector<std::string> complaints(const std::string &messages)
{
    std::vector<std::string> bad;
    std::istringstream in(messages);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.find("Output is truncated") == 0 || line.find("Too many ticks") == 0) continue;
        bad.push_back(line);
    }
    return bad;
}

uint32_t be32(const std::string &s, size_t at)
{
    return (uint32_t)(unsigned char)s[at] << 24 | (uint32_t)(unsigned char)s[at + 1] << 16 |
           (uint32_t)(unsigned char)s[at + 2] << 8 | (uint32_t)(unsigned char)s[at + 3];
}

// Pixels of a binary PNM image that are not white.
long inked_pixels(const std::string &pnm)
{
    std::istringstream in(pnm);
    std::string magic, tok;
    in >> magic;
    std::vector<long> dims;
    while (dims.size() < 3 && in >> tok) {
        if (tok[0] == '#') {
            std::getline(in, tok);
            continue;
        }
        dims.push_back(std::stol(tok));
    }
    if (magic != "P6" || dims.size() < 3) return -1;
    in.get();
    const size_t start = (size_t)in.tellg();
    long inked = 0;
    for (size_t p = start; p + 2 < pnm.size(); p += 3)
        if ((unsigned char)pnm[p] != 255 || (unsigned char)pnm[p + 1] != 255 || (unsigned char)pnm[p + 2] != 255)
            inked++;
    return inked;
}

}  // namespace

using GraceRender = TraceFixture;

// A trace shaped like the last condensation stage: eight loci spread in the
// plane, pressed flat by halving the second coordinate, then a final sample.
TEST_F(GraceRender, RendersTraceFileToImage)
{
    if (!have_gracebat()) GTEST_SKIP() << "gracebat is not installed";
    make_run({{"D12S1", 0}, {"D12S2", 1}, {"D12S3", 2}, {"D12S4", 3},
              {"D12S5", 4}, {"D12S6", 5}, {"D12S7", 6}, {"D12S8", 7}}, 2);
    const float x0[] = {-31.2f, -22.5f, -9.75f, -3.1f, 4.4f, 13.9f, 21.0f, 33.3f};
    const float y0[] = {8.5f, -12.25f, 6.0f, -2.5f, 14.75f, -7.0f, 3.25f, -10.5f};
    for (int s = 0; s < 6; s++) {
        std::vector<std::vector<float>> pos;
        for (int i = 0; i < 8; i++) pos.push_back({x0[i] * (1.0f + 0.02f * s), y0[i] / (float)(1 << s)});
        place(pos, s < 5 ? 2 : 1);
        print_xgrp(w);
    }
    finish_xgrp(w);

    std::string messages = render("xord0001.grp", "PNG", "trace.png");
    EXPECT_EQ(complaints(messages), std::vector<std::string>{}) << messages;
    const std::string png = testutil::read_file("trace.png");
    ASSERT_GT(png.size(), 24u) << "no image";
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_GT(be32(png, 16), 0u);
    EXPECT_GT(be32(png, 20), 0u);

    // In the file's own window, the data sets add ink to what the parameter
    // section alone draws (axes and labels).
    messages = render("xord0001.grp", "PNM", "trace.pnm", "-autoscale none");
    messages += render("xtitles.grp", "PNM", "titles.pnm", "-autoscale none");
    EXPECT_EQ(complaints(messages), std::vector<std::string>{}) << messages;
    long with_data = inked_pixels(testutil::read_file("trace.pnm"));
    long titles_only = inked_pixels(testutil::read_file("titles.pnm"));
    ASSERT_GT(titles_only, 0);
    EXPECT_GT(with_data, titles_only + 100);
}
