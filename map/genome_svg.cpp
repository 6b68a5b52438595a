// The genome picture.
#include "map/genome_svg.h"

#include <algorithm>
#include <cmath>

#include "report/map_chart.h"
#include "trace/trace_file.h"

namespace pmap {

namespace {

// Draws the chromosomes as vertical bars side by side, on one shared cM scale, and returns the SVG
// as a string. genome_svg first lays out every column, recording tick and label heights, the
// horizontal places and how far the labels reach. Only then are the downward shift and the size of
// the canvas known, and the second part writes the elements. The stored heights are without the
// shift, so whatever draws from them must add it.
constexpr double FONT = 10.0;      // marker names (px)
constexpr double CHAR_W = 6.1;     // one character of the monospace names
constexpr double CAPTION_CHAR_W = 7.2;  // one character of the bold captions (sans-serif, estimate)
constexpr double TITLE_CHAR_W = 10.4;   // one character of the title (bold, 16 px)
constexpr double SUBTITLE_CHAR_W = 7.8; // one character of the subtitle (12 px)
constexpr double PITCH = 11.5;     // least distance between the centres of neighbouring names
constexpr double BAR_W = 10.0;
constexpr double LEADER = 26.0;    // room of the leader lines between bar and names
constexpr double GAP = 18.0;       // between a chromosome's names and the next bar
constexpr double MARGIN = 24.0;
constexpr double HEADER = 52.0;    // title and subtitle
constexpr double RULER_W = 56.0;   // the ruler's labels and ticks
constexpr double CAPTION = 40.0;   // name and length under the bars
// Limits only the height asked for by the densest bar. The room for the most markers on one bar
// may exceed it: 200 markers take 11.5 * 201 = 2311.5 px.
constexpr double MAX_MAP_H = 1600.0;

// Goes through the input once, so the & of an entity just written is not escaped again: a<b
// becomes a&lt;b.
std::string escaped(const std::string &text)
{
    std::string r;
    for (char c : text) {
        switch (c) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        default: r += c;
        }
    }
    return r;
}

// The ruler's step: 1, 2 or 5 times a power of ten, at most 12 steps.
double ruler_step(double length)
{
    // For 130, steps 1, 2 and 5 give too many parts and so does 10 (13), so the result is 20
    // (6.5). Lengths up to 12 keep step 1; it never goes below that.
    double step = 1.0;
    while (length / step > 12.0) {
        if (length / (step * 2.0) <= 12.0) return step * 2.0;
        if (length / (step * 5.0) <= 12.0) return step * 5.0;
        step *= 10.0;
    }
    return step;
}

// Layout of one chromosome, filled in the first pass and read in the second. tick_y holds the true
// places on the bar and label_y the spread places of the names, both by marker index.
struct column_t {
    std::vector<double> tick_y, label_y;
    double bar_x = 0, names_x = 0, length = 0;
    std::string length_text;
};

// Takes the furthest marker into account as well as length_cm, so no tick falls beyond the scale
// when the stored length is shorter.
double chr_length(const mapped_chr_t &c)
{
    double len = std::max(0.0, c.length_cm);
    for (const mapped_marker_t &m : c.markers) len = std::max(len, m.position_cm);
    return len;
}

}  // namespace

std::string genome_svg(const std::vector<mapped_chr_t> &chrs, const std::string &title)
{
    double longest = 0.0;
    size_t most = 0, markers = 0;
    for (const mapped_chr_t &c : chrs) {
        longest = std::max(longest, chr_length(c));
        most = std::max(most, c.markers.size());
        markers += c.markers.size();
    }
    // Avoids a division by zero in y_of when there is no chromosome or all have length 0.
    const double span = longest > 0 ? longest : 1.0;
    // Tall enough for the names of the most markers on one bar and, up to
    // MAX_MAP_H, for those of the densest bar within its own length, so
    // that few names fan out beyond their bar's ends.
    double dense = 0.0;
    // A bar gets only length / span of the map's height, so the height its names need is scaled up
    // by the inverse. 40 markers on 50 cM beside a longest chromosome of 100 cM ask for 11.5 * 40
    // * 2 = 920 px. Chromosomes of length 0 would divide by zero and are passed over.
    for (const mapped_chr_t &c : chrs)
        if (chr_length(c) > 0) dense = std::max(dense, PITCH * (double)c.markers.size() * span / chr_length(c));
    const double map_h = std::max({420.0, PITCH * (double)(most + 1), std::min(dense, MAX_MAP_H)});
    const double map_top = MARGIN + HEADER + 16.0;
    // map_top is 24 + 52 + 16 = 92, so with a span of 100 cM and a height of 920 px, 50 cM lies at
    // 92 + 460 = 552.
    auto y_of = [&](double cm) { return map_top + cm / span * map_h; };

    // Columns from left to right, each wide enough for its names and caption.
    std::vector<column_t> cols(chrs.size());
    // y_min and y_max start at the ends of the scale and can only widen, so the shift below is
    // never negative and the captions never rise above the scale's lower end.
    double x = MARGIN + RULER_W + 12.0, y_min = map_top, y_max = map_top + map_h;
    for (size_t k = 0; k < chrs.size(); k++) {
        const mapped_chr_t &c = chrs[k];
        column_t &col = cols[k];
        col.length = chr_length(c);
        append_format(col.length_text, "%.1f cM", col.length);
        // Starts at 1 so that a chromosome without markers still gets some width for names. size()
        // counts bytes, so a name with multibyte characters reserves more room than it shows.
        size_t name_chars = 1;
        for (const mapped_marker_t &m : c.markers) {
            col.tick_y.push_back(y_of(m.position_cm));
            name_chars = std::max(name_chars, m.name.size());
        }
        col.label_y = spread_labels(col.tick_y, PITCH);
        for (double y : col.label_y) {
            y_min = std::min(y_min, y);
            y_max = std::max(y_max, y);
        }
        // The caption is centred on the bar, so a wide one needs room to the left too. "100.0 cM"
        // has 8 characters, 57.6 px; half of it, less half the bar and 4 px, moves the bar 19.8 px
        // to the right.
        const double caption_w = CAPTION_CHAR_W * (double)std::max(c.name.size(), col.length_text.size());
        const double pad = std::max(0.0, caption_w / 2 - BAR_W / 2 - 4);
        col.bar_x = x + pad;
        col.names_x = col.bar_x + BAR_W + LEADER + 4;
        const double names_right = col.names_x + (double)name_chars * CHAR_W;
        // The next column begins after whichever reaches further right, the names or the caption.
        x = std::max(names_right, col.bar_x + BAR_W / 2 + caption_w / 2) + GAP;
    }
    // Names spread above the first tick push everything down.
    const double shift = map_top - y_min;
    std::string subtitle;
    append_format(subtitle, "%zu chromosome%s, %zu markers; cM from each chromosome's first marker", chrs.size(),
                  chrs.size() == 1 ? "" : "s", markers);
    // x already includes a GAP after the last column, which is taken off again. The title and
    // subtitle are measured too, since a few narrow columns could be shorter than the text.
    const double width = std::max({x - GAP + MARGIN, 480.0, 2 * MARGIN + TITLE_CHAR_W * (double)title.size(),
                                   2 * MARGIN + SUBTITLE_CHAR_W * (double)subtitle.size()});
    // Measured from the lowest label, not the end of the scale, so names fanned out below a bar
    // stay clear of the captions.
    const double captions_y = y_max + shift + 22.0;
    const double height = captions_y + CAPTION + MARGIN;

    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    append_format(s,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\">\n",
                  width, height, width, height);
    append_format(s, "<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n", width, height);
    s += "<g font-family=\"sans-serif\" fill=\"#000000\">\n";
    append_format(s, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"16\" font-weight=\"bold\">%s</text>\n", MARGIN,
                  MARGIN + 14, escaped(title).c_str());
    append_format(s, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%s</text>\n", MARGIN, MARGIN + 34,
                  subtitle.c_str());
    s += "</g>\n";

    // The ruler, and faint lines across the picture at its ticks.
    const double step = ruler_step(span);
    const double axis_x = MARGIN + RULER_W;
    s += "<g font-family=\"sans-serif\" font-size=\"11\" fill=\"#000000\" stroke-width=\"1\">\n";
    append_format(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">cM</text>\n", axis_x, y_of(0) + shift - 10);
    // Each tick is computed from k, so rounding does not build up, and the small tolerance keeps a
    // tick that falls on the end of the scale. A span of 130 with step 20 gives 7 ticks, 0 to 120.
    // SVG paints in document order, so the bars written later cover the faint lines.
    for (int k = 0; k * step <= span + 1e-9; k++) {
        const double y = y_of(k * step) + shift;
        append_format(s, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>\n", axis_x, y,
                      width - MARGIN, y);
        append_format(s, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000000\"/>\n", axis_x - 6,
                      y, axis_x, y);
        append_format(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%g</text>\n", axis_x - 9, y + 4,
                      k * step);
    }
    append_format(s, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000000\"/>\n", axis_x,
                  y_of(0) + shift, axis_x, y_of(span) + shift);
    s += "</g>\n";

    for (size_t k = 0; k < chrs.size(); k++) {
        const mapped_chr_t &c = chrs[k];
        const column_t &col = cols[k];
        const double cx = col.bar_x + BAR_W / 2;
        // Guards front() and back(), which are undefined on empty lists.
        if (!c.markers.empty()) {
            // Relies on the markers being in map order, so that the first and last ticks are the
            // ends. The bar reaches 4 px past each, which leaves a chromosome with a single marker
            // a visible bar of 8 px.
            const double top = col.tick_y.front() + shift, bottom = col.tick_y.back() + shift;
            append_format(s,
                          "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"4\" fill=\"#dfe8f3\" "
                          "stroke=\"#30506e\" stroke-width=\"1\"/>\n",
                          col.bar_x, top - 4, BAR_W, bottom - top + 8);
            s += "<g fill=\"none\" stroke=\"#30506e\" stroke-width=\"0.8\">\n";
            for (size_t m = 0; m < c.markers.size(); m++) {
                const double yt = col.tick_y[m] + shift, yl = col.label_y[m] + shift;
                const double bl = col.bar_x, br = col.bar_x + BAR_W;
                // The line crosses the bar level at the tick's height, slants to the label's
                // height between bar_x + 18 and bar_x + 32, then runs level to 2 px before the
                // name.
                append_format(s, "<path d=\"M%.1f %.1fH%.1fL%.1f %.1fH%.1f\"/>\n", bl - 3, yt, br + 8,
                              col.names_x - 8, yl, col.names_x - 2);
            }
            s += "</g>\n";
            append_format(s, "<g font-family=\"monospace\" font-size=\"%.0f\" fill=\"#000000\">\n", FONT);
            // SVG places text by its baseline, so it is lowered by 0.35 of the font size, 3.5 px,
            // to centre the name on its leader line.
            for (size_t m = 0; m < c.markers.size(); m++)
                append_format(s, "<text x=\"%.1f\" y=\"%.1f\">%s</text>\n", col.names_x,
                              col.label_y[m] + shift + FONT * 0.35, escaped(c.markers[m].name).c_str());
            s += "</g>\n";
        }
        // Outside the marker test, so a chromosome without markers still shows its name and length
        // though it has no bar.
        s += "<g font-family=\"sans-serif\" fill=\"#000000\" text-anchor=\"middle\">\n";
        append_format(s, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\" font-weight=\"bold\">%s</text>\n", cx,
                      captions_y, escaped(c.name).c_str());
        append_format(s, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\">%s</text>\n", cx, captions_y + 16,
                      col.length_text.c_str());
        s += "</g>\n";
    }
    s += "</svg>\n";
    return s;
}

}  // namespace pmap
