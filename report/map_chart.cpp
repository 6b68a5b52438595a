// The report's map chart: the best orders side by side as vertical bars on
// one cM scale, each locus ticked at its position and labelled beside the
// bar (cM on the left, name on the right), labels spread apart with leader
// lines where loci lie close, and the same locus joined between
// neighbouring bars. Plain SVG 1.1: no scripts, no fonts or files to fetch.
#include <algorithm>
#include <cstring>

#include "report/report.h"
#include "trace/trace_file.h"

namespace {

constexpr double FONT = 10.0;    // label font size (px)
constexpr double CHAR_W = 6.1;   // width of one character of the monospace labels (a little over 0.6 em)
constexpr double PITCH = 11.5;   // least distance between the centres of neighbouring labels
constexpr double BAR_W = 10.0;
constexpr double LEADER = 26.0;  // horizontal room of a leader line between bar and label
constexpr double JOIN = 90.0;    // gap between neighbouring columns, crossed by the joining lines
constexpr double MARGIN = 24.0;
constexpr double HEADER = 64.0;  // chart title and legend
constexpr double TITLE = 50.0;   // title block above each bar
constexpr double TITLE_CHAR_W = 6.4;  // per character of the bar titles (sans-serif, estimate)

std::string escaped(const char *s)
{
    std::string r;
    for (; *s; s++) {
        switch (*s) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        default: r += *s;
        }
    }
    return r;
}

// Label centres as near to `want` (ascending) as they can be with at least
// `pitch` between neighbours, in the least-squares sense: with z = y - k *
// pitch the constraint is z ascending, which pooling adjacent violators
// solves exactly.
std::vector<double> spread_labels(const std::vector<double> &want, double pitch)
{
    struct block_t {
        double sum;
        int count;
        double mean() const { return sum / count; }
    };
    std::vector<block_t> blocks;
    for (size_t k = 0; k < want.size(); k++) {
        blocks.push_back(block_t{want[k] - (double)k * pitch, 1});
        while (blocks.size() > 1 && blocks[blocks.size() - 2].mean() > blocks.back().mean()) {
            blocks[blocks.size() - 2].sum += blocks.back().sum;
            blocks[blocks.size() - 2].count += blocks.back().count;
            blocks.pop_back();
        }
    }
    std::vector<double> y;
    y.reserve(want.size());
    for (const block_t &b : blocks)
        for (int i = 0; i < b.count; i++) y.push_back(b.mean() + (double)y.size() * pitch);
    return y;
}

// One bar of the chart.
struct column_t {
    const report_row_t *row = nullptr;
    std::vector<int> entries;    // locus table entries along the order
    std::vector<float> shown;    // their positions as shown
    std::vector<double> tick_y;  // per locus along the order
    std::vector<double> label_y;
    std::vector<std::string> cm_text;
    double x0 = 0, width = 0;    // the column's extent
    double left = 0;             // where the cM labels may start
    double cm_right = 0, bar_x = 0, names_x = 0, right = 0;
    std::vector<int> place;      // per locus table entry: its place along the order
};

// Loci whose neighbours along `b` are not their neighbours along `a`: where
// the two orders differ.
std::vector<bool> moved_loci(const column_t &a, const column_t &b, int nloci)
{
    auto neighbours = [](const column_t &c, int entry) {
        const int k = c.place[(size_t)entry];
        const int n = (int)c.entries.size();
        int p = k > 0 ? c.entries[(size_t)k - 1] : -1, q = k + 1 < n ? c.entries[(size_t)k + 1] : -1;
        if (p > q) std::swap(p, q);
        return std::make_pair(p, q);
    };
    std::vector<bool> moved((size_t)nloci, false);
    for (int e = 0; e < nloci; e++) moved[(size_t)e] = neighbours(a, e) != neighbours(b, e);
    return moved;
}

void text(std::string &s, double x, double y, const char *anchor, const std::string &body, const char *extra = "")
{
    append_format(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\"%s>%s</text>\n", x, y, anchor, extra,
                  body.c_str());
}

}  // namespace

std::string map_svg(const run_t &run, const std::vector<report_row_t> &ranked, long attempts,
                    const std::string &title, size_t bars)
{
    const size_t nbars = std::min(bars, ranked.size());
    std::vector<column_t> cols(nbars);

    // One cM scale for all bars.
    float lo = 0.0f, hi = 0.0f;
    bool first = true;
    for (size_t b = 0; b < nbars; b++) {
        column_t &c = cols[b];
        c.row = &ranked[b];
        c.entries = order_entries(run, *c.row);
        c.shown = shown_positions(run, *c.row);
        for (float p : c.shown) {
            if (first || p < lo) lo = p;
            if (first || p > hi) hi = p;
            first = false;
        }
    }
    const double span = hi > lo ? (double)hi - (double)lo : 1.0;
    const double map_h = std::max(320.0, PITCH * run.nloci);
    const double titles_top = MARGIN + HEADER;
    const double map_top = titles_top + TITLE + FONT;

    size_t name_chars = 1;
    for (int i = 0; i < run.nloci; i++) name_chars = std::max(name_chars, std::strlen(run.locus[i].name));

    // Columns from left to right; labels spread about their ticks.
    double x = MARGIN, y_min = map_top, y_max = map_top + map_h;
    for (size_t b = 0; b < nbars; b++) {
        column_t &c = cols[b];
        size_t cm_chars = 1;
        c.place.assign((size_t)run.nloci, 0);
        for (size_t k = 0; k < c.shown.size(); k++) {
            std::string t;
            append_format(t, "%.1f", (double)c.shown[k]);
            cm_chars = std::max(cm_chars, t.size());
            c.cm_text.push_back(t);
            c.tick_y.push_back(map_top + ((double)c.shown[k] - (double)lo) / span * map_h);
            c.place[(size_t)c.entries[k]] = (int)k;
        }
        c.label_y = spread_labels(c.tick_y, PITCH);
        for (double y : c.label_y) {
            y_min = std::min(y_min, y);
            y_max = std::max(y_max, y);
        }
        const double content = cm_chars * CHAR_W + 4 + LEADER + BAR_W + LEADER + 4 + name_chars * CHAR_W;
        const double title_w = 26 * TITLE_CHAR_W;
        c.x0 = x;
        c.width = std::max(content, title_w);
        c.left = x + (c.width - content) / 2;
        c.cm_right = c.left + cm_chars * CHAR_W;
        c.bar_x = c.cm_right + 4 + LEADER;
        c.names_x = c.bar_x + BAR_W + LEADER + 4;
        c.right = c.names_x + name_chars * CHAR_W + 4;
        x += c.width + JOIN;
    }
    // Labels spread above the first tick push the whole map down.
    const double shift = map_top - y_min;
    const double width = nbars > 0 ? x - JOIN + MARGIN : 480.0;
    const double height = y_max + shift + FONT + MARGIN;

    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    append_format(s,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\">\n",
                  width, height, width, height);
    append_format(s, "<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n", width, height);
    s += "<g font-family=\"sans-serif\" fill=\"#000000\">\n";
    text(s, MARGIN, MARGIN + 14, "start", "Map chart of " + escaped(title.c_str()),
         " font-size=\"16\" font-weight=\"bold\"");
    std::string sub;
    if (nbars == 0) {
        sub = "No attempt completed: no order to show.";
    } else {
        append_format(sub, "%d loci; %zu distinct order%s from %ld attempts", (int)run.nloci, ranked.size(),
                      ranked.size() > 1 ? "s" : "", attempts);
        if (nbars > 1) append_format(sub, ": the best and the next %zu", nbars - 1);
        sub += ". ";
        sub += run.any_fixed ? "Positions in cM (fixed loci in bold)." : "Positions in cM from the first locus.";
    }
    text(s, MARGIN, MARGIN + 34, "start", sub, " font-size=\"12\"");
    if (nbars > 1) {
        const double ly = MARGIN + 52;
        append_format(s,
                      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#c62828\" "
                      "stroke-width=\"1.6\"/>\n",
                      MARGIN, ly - 4, MARGIN + 28, ly - 4);
        text(s, MARGIN + 34, ly, "start", "a locus whose neighbours differ from those in the bar to its left",
             " font-size=\"12\"");
    }
    s += "</g>\n";

    // The joining lines first, so that bars and labels lie on top of them.
    s += "<g fill=\"none\" stroke-linecap=\"round\">\n";
    for (size_t b = 0; b + 1 < nbars; b++) {
        const column_t &a = cols[b], &c = cols[b + 1];
        const std::vector<bool> moved = moved_loci(a, c, run.nloci);
        const double x2 = c.left - 4, bend = (x2 - a.right) / 2;
        for (int e = 0; e < run.nloci; e++) {
            // From the end of the name to the start of the cM label: the
            // labels are monospace, so their widths are known.
            const size_t ka = (size_t)a.place[(size_t)e], kc = (size_t)c.place[(size_t)e];
            const double x1 = a.names_x + (double)std::strlen(run.locus[e].name) * CHAR_W + 4;
            const double x3 = c.cm_right - (double)c.cm_text[kc].size() * CHAR_W - 4;
            const double y1 = a.label_y[ka] + shift, y2 = c.label_y[kc] + shift;
            append_format(s,
                          "<path d=\"M%.1f %.1fH%.1fC%.1f %.1f %.1f %.1f %.1f %.1fH%.1f\" stroke=\"%s\" "
                          "stroke-width=\"%s\"/>\n",
                          x1, y1, a.right, a.right + bend, y1, x2 - bend, y2, x2, y2, x3,
                          moved[(size_t)e] ? "#c62828" : "#a0a0a0", moved[(size_t)e] ? "1.4" : "0.8");
        }
    }
    s += "</g>\n";

    for (size_t b = 0; b < nbars; b++) {
        const column_t &c = cols[b];
        const report_row_t &r = *c.row;
        const double cx = c.x0 + c.width / 2;
        const double ty = titles_top;
        s += "<g font-family=\"sans-serif\" fill=\"#000000\">\n";
        std::string t1, t2, t3;
        append_format(t1, "#%zu  energy %g", b + 1, (double)r.energy);
        append_format(t2, "delta %g", (double)(r.energy - ranked.front().energy));
        if (r.attempts > 0)
            append_format(t3, "%ld of %ld attempts", r.attempts, attempts);
        else
            t3 = escaped(r.source.c_str());
        text(s, cx, ty + 14, "middle", t1, " font-size=\"13\" font-weight=\"bold\"");
        text(s, cx, ty + 30, "middle", t2, " font-size=\"11.5\"");
        text(s, cx, ty + 45, "middle", t3, " font-size=\"11.5\"");
        s += "</g>\n";

        // The bar, its ticks and the leader lines.
        const double top = c.tick_y.empty() ? map_top : c.tick_y.front();
        const double bottom = c.tick_y.empty() ? map_top : c.tick_y.back();
        append_format(s,
                      "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"4\" fill=\"#dfe8f3\" "
                      "stroke=\"#30506e\" stroke-width=\"1\"/>\n",
                      c.bar_x, top + shift - 4, BAR_W, bottom - top + 8);
        s += "<g fill=\"none\" stroke=\"#30506e\" stroke-width=\"0.8\">\n";
        for (size_t k = 0; k < c.entries.size(); k++) {
            const double yt = c.tick_y[k] + shift, yl = c.label_y[k] + shift;
            const double bl = c.bar_x, br = c.bar_x + BAR_W;
            append_format(s, "<path d=\"M%.1f %.1fH%.1fL%.1f %.1fH%.1f", br + 4, yt, br + 8, c.names_x - 8, yl,
                          c.names_x - 2);
            append_format(s, "M%.1f %.1fH%.1fL%.1f %.1fH%.1f", bl - 4, yt, bl - 8, c.cm_right + 8, yl, c.cm_right + 2);
            append_format(s, "M%.1f %.1fH%.1f\"/>\n", bl - 4, yt, br + 4);
        }
        s += "</g>\n";

        // The labels: cM on the left, names on the right.
        append_format(s, "<g font-family=\"monospace\" font-size=\"%.0f\" fill=\"#000000\">\n", FONT);
        for (size_t k = 0; k < c.entries.size(); k++) {
            const locus_t &l = run.locus[c.entries[k]];
            const double yl = c.label_y[k] + shift + FONT * 0.35;
            text(s, c.cm_right, yl, "end", c.cm_text[k]);
            text(s, c.names_x, yl, "start", escaped(l.name), l.is_fixed ? " font-weight=\"bold\"" : "");
        }
        s += "</g>\n";
    }
    s += "</svg>\n";
    return s;
}
