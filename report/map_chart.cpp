// The map chart: its layout (scale, labels spread apart with leader lines
// where loci lie close, columns) and its drawing, and the report's chart of
// its best orders made from it.
#include "report/map_chart.h"

#include <algorithm>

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
constexpr double BREAK_H = 36.0;      // height of a break in a bar

std::string escaped(const std::string &text)
{
    std::string r;
    for (const char *s = text.c_str(); *s; s++) {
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

}  // namespace

// With z = y - k * pitch the constraint is z ascending, which pooling
// adjacent violators solves exactly (in the least-squares sense).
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

namespace {

// The lowest position of any bar: the top of the map.
float lowest_position(const map_chart_t &chart)
{
    float lo = 0.0f;
    bool first = true;
    for (const chart_bar_t &bar : chart.bars)
        for (float p : bar.pos) {
            if (first || p < lo) lo = p;
            first = false;
        }
    return lo;
}

// Where a bar's long gaps are: per place, the cM of the breaks before it
// and their number. A bar that starts far below the top of the map (with
// absolute positions) starts after a break too, which is left blank.
struct bar_gaps_t {
    std::vector<double> cut;
    std::vector<int> breaks;
};

bar_gaps_t find_gaps(const chart_bar_t &bar, float lo)
{
    bar_gaps_t g;
    double cut = 0.0;
    int breaks = 0;
    for (size_t k = 0; k < bar.pos.size(); k++) {
        const double gap = (double)bar.pos[k] - (k > 0 ? (double)bar.pos[k - 1] : (double)lo);
        if (gap > CHART_GAP_BREAK) {
            cut += gap;
            breaks++;
        }
        g.cut.push_back(cut);
        g.breaks.push_back(breaks);
    }
    return g;
}

// One cM scale for all bars: from the top of the map, over the longest
// linked extent (a bar's extent without its breaks).
struct scale_t {
    float lo = 0.0f;
    double span = 1.0;  // cM drawn over the linked height
    double linked_h = 0.0;  // px: the longest linked extent
    double map_h = 0.0;     // px: the tallest bar with its breaks
};

scale_t common_scale(const map_chart_t &chart, float lo, const std::vector<bar_gaps_t> &gaps)
{
    scale_t sc;
    sc.lo = lo;
    auto linked = [&](size_t b) { return (double)chart.bars[b].pos.back() - (double)lo - gaps[b].cut.back(); };
    double span = 0.0;
    for (size_t b = 0; b < chart.bars.size(); b++)
        if (!chart.bars[b].pos.empty()) span = std::max(span, linked(b));
    sc.span = span > 0.0 ? span : 1.0;
    sc.linked_h = std::max(320.0, PITCH * (double)chart.loci.size());
    // As tall as the tallest bar with its breaks.
    sc.map_h = sc.linked_h;
    for (size_t b = 0; b < chart.bars.size(); b++)
        if (!chart.bars[b].pos.empty())
            sc.map_h = std::max(sc.map_h, linked(b) / sc.span * sc.linked_h + gaps[b].breaks.back() * BREAK_H);
    return sc;
}

size_t longest_name(const map_chart_t &chart)
{
    size_t chars = 1;
    for (const chart_locus_t &l : chart.loci) chars = std::max(chars, l.name.size());
    return chars;
}

// The ticks of one bar, its breaks, and its labels spread about them (each
// break's text takes a place among the labels); returns the width of its
// widest cM label or break text.
size_t lay_out_ticks(const map_chart_t &chart, const chart_bar_t &bar, const bar_gaps_t &gaps, const scale_t &sc,
                     double map_top, bar_layout_t &c)
{
    size_t cm_chars = 1;
    c.place.assign(chart.loci.size(), -1);
    std::vector<double> want;
    for (size_t k = 0; k < bar.pos.size(); k++) {
        std::string t;
        append_format(t, "%.1f", (double)bar.pos[k]);
        cm_chars = std::max(cm_chars, t.size());
        c.cm_text.push_back(t);
        const double y = map_top + ((double)bar.pos[k] - (double)sc.lo - gaps.cut[k]) / sc.span * sc.linked_h +
                         gaps.breaks[k] * BREAK_H;
        if (k > 0 && gaps.breaks[k] > gaps.breaks[k - 1]) {
            chart_break_t br;
            br.after = k - 1;
            br.cm = (double)bar.pos[k] - (double)bar.pos[k - 1];
            append_format(br.text, "%.1f cM", br.cm);
            cm_chars = std::max(cm_chars, br.text.size());
            c.breaks.push_back(br);
            want.push_back((c.tick_y.back() + y) / 2);
        }
        c.tick_y.push_back(y);
        want.push_back(y);
        c.place[(size_t)bar.loci[k]] = (int)k;
    }
    const std::vector<double> spread = spread_labels(want, PITCH);
    size_t next = 0, brk = 0;
    for (size_t k = 0; k < bar.pos.size(); k++) {
        if (brk < c.breaks.size() && c.breaks[brk].after + 1 == k) c.breaks[brk++].label_y = spread[next++];
        c.label_y.push_back(spread[next++]);
    }
    return cm_chars;
}

// The column's extent from `x`: cM labels, leader lines, the bar, leader
// lines, names; centred under its title when that is wider.
void lay_out_column(bar_layout_t &c, double x, size_t cm_chars, size_t name_chars)
{
    const double content = cm_chars * CHAR_W + 4 + LEADER + BAR_W + LEADER + 4 + name_chars * CHAR_W;
    const double title_w = 26 * TITLE_CHAR_W;
    c.x0 = x;
    c.width = std::max(content, title_w);
    c.left = x + (c.width - content) / 2;
    c.cm_right = c.left + cm_chars * CHAR_W;
    c.bar_x = c.cm_right + 4 + LEADER;
    c.names_x = c.bar_x + BAR_W + LEADER + 4;
    c.right = c.names_x + name_chars * CHAR_W + 4;
}

// Loci whose neighbours along `b` are not their neighbours along `a`: where
// the two orders differ.
std::vector<bool> moved_loci(const chart_bar_t &a, const bar_layout_t &la, const chart_bar_t &b,
                             const bar_layout_t &lb)
{
    auto neighbours = [](const chart_bar_t &bar, const bar_layout_t &l, size_t locus) {
        const int k = l.place[locus];
        const int n = (int)bar.loci.size();
        int p = k > 0 ? bar.loci[(size_t)k - 1] : -1, q = k + 1 < n ? bar.loci[(size_t)k + 1] : -1;
        if (p > q) std::swap(p, q);
        return std::make_pair(p, q);
    };
    std::vector<bool> moved(la.place.size(), false);
    for (size_t e = 0; e < moved.size(); e++) moved[e] = neighbours(a, la, e) != neighbours(b, lb, e);
    return moved;
}

void text(std::string &s, double x, double y, const char *anchor, const std::string &body, const char *extra = "")
{
    append_format(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\"%s>%s</text>\n", x, y, anchor, extra,
                  body.c_str());
}

// The document's start, its white canvas, the heading, the subtitle and,
// with several bars, the legend of the joining lines.
void draw_header(std::string &s, const map_chart_t &chart, const chart_layout_t &lay)
{
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    append_format(s,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\">\n",
                  lay.width, lay.height, lay.width, lay.height);
    append_format(s, "<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n", lay.width,
                  lay.height);
    s += "<g font-family=\"sans-serif\" fill=\"#000000\">\n";
    text(s, MARGIN, MARGIN + 14, "start", escaped(chart.heading), " font-size=\"16\" font-weight=\"bold\"");
    text(s, MARGIN, MARGIN + 34, "start", escaped(chart.subtitle), " font-size=\"12\"");
    if (chart.bars.size() > 1) {
        const double ly = MARGIN + 52;
        append_format(s,
                      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#c62828\" "
                      "stroke-width=\"1.6\"/>\n",
                      MARGIN, ly - 4, MARGIN + 28, ly - 4);
        text(s, MARGIN + 34, ly, "start", "a locus whose neighbours differ from those in the bar to its left",
             " font-size=\"12\"");
    }
    s += "</g>\n";
}

// The lines joining each locus between neighbouring bars, red where its
// neighbours differ; drawn first, so that bars and labels lie on top.
void draw_joins(std::string &s, const map_chart_t &chart, const chart_layout_t &lay)
{
    s += "<g fill=\"none\" stroke-linecap=\"round\">\n";
    for (size_t b = 0; b + 1 < chart.bars.size(); b++) {
        const bar_layout_t &a = lay.bars[b], &c = lay.bars[b + 1];
        const std::vector<bool> moved = moved_loci(chart.bars[b], a, chart.bars[b + 1], c);
        const double x2 = c.left - 4, bend = (x2 - a.right) / 2;
        for (size_t e = 0; e < chart.loci.size(); e++) {
            if (a.place[e] < 0 || c.place[e] < 0) continue;
            // From the end of the name to the start of the cM label: the
            // labels are monospace, so their widths are known.
            const size_t ka = (size_t)a.place[e], kc = (size_t)c.place[e];
            const double x1 = a.names_x + (double)chart.loci[e].name.size() * CHAR_W + 4;
            const double x3 = c.cm_right - (double)c.cm_text[kc].size() * CHAR_W - 4;
            const double y1 = a.label_y[ka] + lay.shift, y2 = c.label_y[kc] + lay.shift;
            append_format(s,
                          "<path d=\"M%.1f %.1fH%.1fC%.1f %.1f %.1f %.1f %.1f %.1fH%.1f\" stroke=\"%s\" "
                          "stroke-width=\"%s\"/>\n",
                          x1, y1, a.right, a.right + bend, y1, x2 - bend, y2, x2, y2, x3,
                          moved[e] ? "#c62828" : "#a0a0a0", moved[e] ? "1.4" : "0.8");
        }
    }
    s += "</g>\n";
}

void draw_bar_title(std::string &s, const chart_bar_t &bar, const bar_layout_t &c, double titles_top)
{
    static const char *const look[] = {" font-size=\"13\" font-weight=\"bold\"", " font-size=\"11.5\"",
                                       " font-size=\"11.5\""};
    static const double line_y[] = {14, 30, 45};
    const double cx = c.x0 + c.width / 2;
    s += "<g font-family=\"sans-serif\" fill=\"#000000\">\n";
    for (size_t k = 0; k < bar.title.size() && k < 3; k++)
        text(s, cx, titles_top + line_y[k], "middle", escaped(bar.title[k]), look[k]);
    s += "</g>\n";
}

// The bar, one stretch between breaks at a time, a dashed line across each
// break, its ticks and the leader lines from each tick to its labels.
void draw_bar(std::string &s, const bar_layout_t &c, double map_top, double shift)
{
    size_t first = 0;
    for (size_t b = 0; b <= c.breaks.size(); b++) {
        const size_t last = b < c.breaks.size() ? c.breaks[b].after : c.tick_y.size() - 1;
        const double top = c.tick_y.empty() ? map_top : c.tick_y[first];
        const double bottom = c.tick_y.empty() ? map_top : c.tick_y[last];
        append_format(s,
                      "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"4\" fill=\"#dfe8f3\" "
                      "stroke=\"#30506e\" stroke-width=\"1\"/>\n",
                      c.bar_x, top + shift - 4, BAR_W, bottom - top + 8);
        if (b < c.breaks.size()) {
            const double cx = c.bar_x + BAR_W / 2;
            append_format(s,
                          "<path d=\"M%.1f %.1fV%.1f\" fill=\"none\" stroke=\"#30506e\" stroke-width=\"1.2\" "
                          "stroke-dasharray=\"2 3\"/>\n",
                          cx, bottom + shift + 7, c.tick_y[last + 1] + shift - 7);
        }
        first = last + 1;
    }
    s += "<g fill=\"none\" stroke=\"#30506e\" stroke-width=\"0.8\">\n";
    for (size_t k = 0; k < c.tick_y.size(); k++) {
        const double yt = c.tick_y[k] + shift, yl = c.label_y[k] + shift;
        const double bl = c.bar_x, br = c.bar_x + BAR_W;
        append_format(s, "<path d=\"M%.1f %.1fH%.1fL%.1f %.1fH%.1f", br + 4, yt, br + 8, c.names_x - 8, yl,
                      c.names_x - 2);
        append_format(s, "M%.1f %.1fH%.1fL%.1f %.1fH%.1f", bl - 4, yt, bl - 8, c.cm_right + 8, yl, c.cm_right + 2);
        append_format(s, "M%.1f %.1fH%.1f\"/>\n", bl - 4, yt, br + 4);
    }
    s += "</g>\n";
}

// The labels: cM on the left, names on the right.
void draw_labels(std::string &s, const map_chart_t &chart, const chart_bar_t &bar, const bar_layout_t &c,
                 double shift)
{
    append_format(s, "<g font-family=\"monospace\" font-size=\"%.0f\" fill=\"#000000\">\n", FONT);
    for (size_t k = 0; k < bar.loci.size(); k++) {
        const chart_locus_t &l = chart.loci[(size_t)bar.loci[k]];
        const double yl = c.label_y[k] + shift + FONT * 0.35;
        text(s, c.cm_right, yl, "end", c.cm_text[k]);
        text(s, c.names_x, yl, "start", escaped(l.name), l.bold ? " font-weight=\"bold\"" : "");
    }
    for (const chart_break_t &br : c.breaks)
        text(s, c.cm_right, br.label_y + shift + FONT * 0.35, "end", br.text, " font-style=\"italic\" fill=\"#555555\"");
    s += "</g>\n";
}

}  // namespace

chart_layout_t lay_out_map_chart(const map_chart_t &chart)
{
    chart_layout_t lay;
    const size_t nbars = chart.bars.size();
    lay.bars.resize(nbars);
    const float lo = lowest_position(chart);
    std::vector<bar_gaps_t> gaps;
    for (const chart_bar_t &bar : chart.bars) gaps.push_back(find_gaps(bar, lo));
    const scale_t sc = common_scale(chart, lo, gaps);
    lay.titles_top = MARGIN + HEADER;
    lay.map_top = lay.titles_top + TITLE + FONT;

    const size_t name_chars = longest_name(chart);
    double x = MARGIN, y_min = lay.map_top, y_max = lay.map_top + sc.map_h;
    for (size_t b = 0; b < nbars; b++) {
        bar_layout_t &c = lay.bars[b];
        const size_t cm_chars = lay_out_ticks(chart, chart.bars[b], gaps[b], sc, lay.map_top, c);
        for (double y : c.label_y) {
            y_min = std::min(y_min, y);
            y_max = std::max(y_max, y);
        }
        for (const chart_break_t &br : c.breaks) {
            y_min = std::min(y_min, br.label_y);
            y_max = std::max(y_max, br.label_y);
        }
        lay_out_column(c, x, cm_chars, name_chars);
        x += c.width + JOIN;
    }
    lay.shift = lay.map_top - y_min;
    lay.width = nbars > 0 ? x - JOIN + MARGIN : 480.0;
    lay.height = y_max + lay.shift + FONT + MARGIN;
    return lay;
}

std::string draw_map_chart(const map_chart_t &chart)
{
    const chart_layout_t lay = lay_out_map_chart(chart);
    std::string s;
    draw_header(s, chart, lay);
    draw_joins(s, chart, lay);
    for (size_t b = 0; b < chart.bars.size(); b++) {
        draw_bar_title(s, chart.bars[b], lay.bars[b], lay.titles_top);
        draw_bar(s, lay.bars[b], lay.map_top, lay.shift);
        draw_labels(s, chart, chart.bars[b], lay.bars[b], lay.shift);
    }
    s += "</svg>\n";
    return s;
}

namespace {

// The three title lines of a report row's bar: its rank and energy, its
// delta, and how many attempts reached it with the other steps that did.
std::vector<std::string> bar_title(const report_row_t &r, size_t rank, float best, long attempts)
{
    std::string t1, t2, t3;
    append_format(t1, "#%zu  energy %g", rank, (double)r.energy);
    append_format(t2, "delta %g", (double)(r.energy - best));
    const std::string others = other_sources(r);
    if (r.attempts == 0)
        t3 = r.source;
    else if (others.empty())
        append_format(t3, "%ld of %ld attempts", r.attempts, attempts);
    else
        append_format(t3, "%s, %ld of %ld attempts", others.c_str(), r.attempts, attempts);
    return {t1, t2, t3};
}

std::string chart_subtitle(const run_t &run, size_t orders, size_t nbars, long attempts)
{
    if (nbars == 0) return "No attempt completed: no order to show.";
    std::string sub;
    append_format(sub, "%d loci; %zu distinct order%s from %ld attempts", (int)run.nloci, orders,
                  orders > 1 ? "s" : "", attempts);
    if (nbars > 1) append_format(sub, ": the best and the next %zu", nbars - 1);
    sub += ". ";
    sub += run.any_fixed ? "Positions in cM (fixed loci in bold)." : "Positions in cM from the first locus.";
    return sub;
}

}  // namespace

std::string map_svg(const run_t &run, const std::vector<report_row_t> &ranked, long attempts,
                    const std::string &title, size_t bars)
{
    map_chart_t chart;
    chart.heading = "Map chart of " + title;
    for (int i = 0; i < run.nloci; i++) chart.loci.push_back(chart_locus_t{run.locus[i].name, run.locus[i].is_fixed != 0});
    const size_t nbars = std::min(bars, ranked.size());
    for (size_t b = 0; b < nbars; b++) {
        chart_bar_t bar;
        bar.loci = order_entries(run, ranked[b].order);
        bar.pos = shown_positions(run, ranked[b]);
        bar.title = bar_title(ranked[b], b + 1, ranked.front().energy, attempts);
        chart.bars.push_back(std::move(bar));
    }
    chart.subtitle = chart_subtitle(run, ranked.size(), nbars, attempts);
    return draw_map_chart(chart);
}
