// genome.svg: a well-formed document whose every text lies inside the
// picture, one bar per chromosome, and names spread apart on each bar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "map/genome_svg.h"

using namespace pmap;

namespace {

mapped_marker_t marker(const std::string &name, double cm)
{
    mapped_marker_t m;
    m.name = name;
    m.position_cm = cm;
    return m;
}

struct text_t {
    double x = 0, y = 0, size = 0;
    std::string anchor, body;
};

std::string attribute(const std::string &tag, const std::string &name)
{
    const std::string key = " " + name + "=\"";
    size_t at = tag.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return tag.substr(at, tag.find('"', at) - at);
}

// A minimal check of the markup: every element closed in order, attributes
// quoted; collects the texts, the font sizes they inherit and the root's size.
struct parsed_t {
    bool ok = true;
    std::string error;
    double width = 0, height = 0;
    std::vector<text_t> texts;
    size_t bars = 0;
};

parsed_t parse(const std::string &svg)
{
    parsed_t p;
    std::vector<std::string> open, sizes;
    size_t at = svg.find("<svg");
    while (at != std::string::npos && at < svg.size()) {
        const size_t end = svg.find('>', at);
        if (end == std::string::npos) return p.ok = false, p.error = "tag without end", p;
        const std::string tag = svg.substr(at, end + 1 - at);
        if (tag[1] == '/') {
            const std::string name = tag.substr(2, tag.size() - 3);
            if (open.empty() || open.back() != name) return p.ok = false, p.error = "misnested " + tag, p;
            open.pop_back();
            sizes.pop_back();
        } else {
            const std::string name = tag.substr(1, tag.find_first_of(" />", 1) - 1);
            size_t quotes = 0;
            for (char c : tag) quotes += c == '"';
            if (quotes % 2) return p.ok = false, p.error = "unbalanced quotes in " + tag, p;
            std::string size = attribute(tag, "font-size");
            if (size.empty()) size = sizes.empty() ? "" : sizes.back();
            if (name == "svg") {
                p.width = std::atof(attribute(tag, "width").c_str());
                p.height = std::atof(attribute(tag, "height").c_str());
            }
            if (name == "rect" && attribute(tag, "rx") == "4") p.bars++;
            if (name == "text") {
                text_t t;
                t.x = std::atof(attribute(tag, "x").c_str());
                t.y = std::atof(attribute(tag, "y").c_str());
                t.size = std::atof(size.c_str());
                t.anchor = attribute(tag, "text-anchor");
                const size_t close = svg.find("</text>", end);
                t.body = svg.substr(end + 1, close - end - 1);
                p.texts.push_back(t);
            }
            if (tag[tag.size() - 2] != '/') {
                open.push_back(name);
                sizes.push_back(size);
            }
        }
        at = svg.find('<', end);
    }
    if (!open.empty()) return p.ok = false, p.error = "unclosed <" + open.back() + ">", p;
    return p;
}

// Chromosome k of n: names like D12Mit345, a spread of spacings, a cluster
// of markers at one position on the first.
std::vector<mapped_chr_t> genome(size_t n, size_t most)
{
    std::vector<mapped_chr_t> chrs;
    for (size_t k = 0; k < n; k++) {
        mapped_chr_t c;
        c.name = "LG" + std::to_string(k + 1);
        const size_t markers = k == 0 ? most : 3 + (k * 7) % 25;
        const double length = 40.0 + (double)((k * 37) % 160);
        for (size_t m = 0; m < markers; m++) {
            c.markers.push_back(marker("D" + std::to_string(k + 1) + "Mit" + std::to_string(100 + (m * 13) % 900),
                                       k == 0 && m < most / 2 ? 0.0 : length * (double)m / (double)(markers - 1)));
        }
        c.length_cm = length;
        chrs.push_back(c);
    }
    return chrs;
}

}  // namespace

TEST(MapGenomeSvg, WellFormedWithEveryTextInside)
{
    for (size_t n : {1, 5, 14, 30}) {
        const std::vector<mapped_chr_t> chrs = genome(n, n == 30 ? 100 : 40);
        const parsed_t p = parse(genome_svg(chrs, "Genome map of out"));
        ASSERT_TRUE(p.ok) << n << " chromosomes: " << p.error;
        EXPECT_EQ(p.bars, n);
        size_t names = 0;
        for (const mapped_chr_t &c : chrs) names += c.markers.size();
        EXPECT_GE(p.texts.size(), names + 2 * n);
        for (const text_t &t : p.texts) {
            // Monospace names 0.61 em a character; the sans-serif captions and
            // title a little wider, taken as 0.65 em.
            const double w = t.size * 0.65 * (double)t.body.size();
            const double lo = t.anchor == "end" ? t.x - w : t.anchor == "middle" ? t.x - w / 2 : t.x;
            EXPECT_GE(lo, 0.0) << t.body;
            EXPECT_LE(lo + w, p.width) << t.body;
            EXPECT_GE(t.y - t.size, 0.0) << t.body;
            EXPECT_LE(t.y, p.height) << t.body;
        }
    }
}

TEST(MapGenomeSvg, NamesOfOneBarDoNotOverlap)
{
    // 100 markers, half of them at one position.
    const parsed_t p = parse(genome_svg(genome(3, 100), "t"));
    ASSERT_TRUE(p.ok) << p.error;
    std::map<double, std::vector<double>> rows_at_x;  // names of one bar share their x
    for (const text_t &t : p.texts)
        if (t.body.find("Mit") != std::string::npos) rows_at_x[t.x].push_back(t.y);
    ASSERT_EQ(rows_at_x.size(), 3u);
    for (const auto &bar : rows_at_x)
        for (size_t k = 1; k < bar.second.size(); k++) EXPECT_GE(bar.second[k] - bar.second[k - 1], 11.0);
}

TEST(MapGenomeSvg, EscapesNamesAndDrawsEmptyAndSingleMarkerChromosomes)
{
    mapped_chr_t odd, single, empty;
    odd.name = "A&B";
    odd.markers = {marker("m<1>", 0.0), marker("m\"2\"", 12.5)};
    odd.length_cm = 12.5;
    single.name = "S";
    single.markers = {marker("only", 0.0)};
    empty.name = "E";
    const std::string svg = genome_svg({odd, single, empty}, "x & y");
    const parsed_t p = parse(svg);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.bars, 2u);
    EXPECT_NE(svg.find(">A&amp;B<"), std::string::npos);
    EXPECT_NE(svg.find(">m&lt;1&gt;<"), std::string::npos);
    EXPECT_NE(svg.find(">m&quot;2&quot;<"), std::string::npos);
    EXPECT_NE(svg.find(">12.5 cM<"), std::string::npos);
    EXPECT_NE(svg.find(">0.0 cM<"), std::string::npos);
}
