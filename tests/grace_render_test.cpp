// The ACE/gr trace is read by a real plotting program: Grace's batch
// renderer must accept the file without complaint and draw its data sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

bool have_gracebat() { return std::system("command -v gracebat >/dev/null 2>&1") == 0; }

// Renders `file` in directory `dir` with gracebat; returns what Grace wrote
// on its output streams.
std::string render(const std::string &dir, const std::string &file, const std::string &device,
                   const std::string &image, const std::string &extra = "")
{
    std::string cmd = "cd " + testutil::sh_quote(dir) + " && gracebat " + extra + " -hardcopy -hdevice " + device +
                      " -printfile " + image + " " + file + " > grace.out 2> grace.err";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return testutil::read_file(dir + "/grace.err") + testutil::read_file(dir + "/grace.out");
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

// The trace of a real run: the ten loci of the end-to-end data, one attempt
// condensed from nine dimensions with /x.
TEST(GraceRender, RendersTraceFileOfARunToImage)
{
    if (!have_gracebat()) GTEST_SKIP() << "gracebat is not installed";
    const std::string dir = testutil::make_temp_dir();
    testutil::write_file(dir + "/tenloci.txt",
                         testutil::read_file(std::string(PELINGAR_SOURCE_DIR) + "/tests/golden/tenloci.txt"));
    testutil::write_file(dir + "/answers", "ALL\n\n\ntenloci.txt\nout.txt\n1\n1\n0\n7\n");
    testutil::run_result r = testutil::run_pelingar(dir, {"/x", "answers"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(testutil::file_exists(dir + "/xord0001.grp"));

    std::string messages = render(dir, "xord0001.grp", "PNG", "trace.png");
    EXPECT_EQ(complaints(messages), std::vector<std::string>{}) << messages;
    const std::string png = testutil::read_file(dir + "/trace.png");
    ASSERT_GT(png.size(), 24u) << "no image";
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_GT(be32(png, 16), 0u);
    EXPECT_GT(be32(png, 20), 0u);

    // In the file's own window, the data sets add ink to what the parameter
    // section alone draws (axes and labels).
    messages = render(dir, "xord0001.grp", "PNM", "trace.pnm", "-autoscale none");
    messages += render(dir, "xtitles.grp", "PNM", "titles.pnm", "-autoscale none");
    EXPECT_EQ(complaints(messages), std::vector<std::string>{}) << messages;
    long with_data = inked_pixels(testutil::read_file(dir + "/trace.pnm"));
    long titles_only = inked_pixels(testutil::read_file(dir + "/titles.pnm"));
    ASSERT_GT(titles_only, 0);
    EXPECT_GT(with_data, titles_only + 100);
}
