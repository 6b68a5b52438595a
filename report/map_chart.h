// The map chart from plain data: orders of loci as vertical bars side by
// side on one cM scale, each locus ticked at its position and labelled
// beside its bar (cM on the left, name on the right), and the same locus
// joined between neighbouring bars. It knows nothing of a run: the report
// (map_svg) and any other program that has names and positions draw with it.
#pragma once

#include <string>
#include <vector>

// A locus as the chart names it.
struct chart_locus_t {
    std::string name;
    bool bold = false;  // drawn in bold (the report: a fixed locus)
};

// One bar: loci along an order with their positions.
struct chart_bar_t {
    std::vector<int> loci;           // indices into map_chart_t::loci, first to last along the bar
    std::vector<float> pos;          // position of each in cM, not decreasing along the bar
    std::vector<std::string> title;  // lines above the bar (up to three; the first in bold)
};

// What the chart shows. Texts are plain: the drawing escapes them.
struct map_chart_t {
    std::string heading;   // the chart's first line, e.g. "Map chart of chr7.out"
    std::string subtitle;  // the line under it
    std::vector<chart_locus_t> loci;
    std::vector<chart_bar_t> bars;  // from left to right; each holds a locus at most once
};

// Neighbouring loci further apart than this (cM) are drawn with a break in
// the bar and the gap's length beside it, so that long gaps do not set the
// scale of the linked stretches.
constexpr double CHART_GAP_BREAK = 50.0;

// A long gap of a bar, drawn as a break.
struct chart_break_t {
    size_t after = 0;     // the place along the bar (from 0) of the locus before it
    double cm = 0.0;      // its length
    std::string text;     // written beside it, e.g. "1240.5 cM"
    double label_y = 0;   // centre of the text
};

// Where everything of one bar goes (y before the chart's downward shift).
struct bar_layout_t {
    std::vector<double> tick_y;   // per locus along the bar
    std::vector<double> label_y;  // its labels' centre, spread where ticks lie close
    std::vector<std::string> cm_text;
    std::vector<chart_break_t> breaks;  // along the bar
    std::vector<int> place;       // per chart locus: its place along the bar, or -1
    double x0 = 0, width = 0;     // the column's extent
    double left = 0;              // where the cM labels may start
    double cm_right = 0, bar_x = 0, names_x = 0, right = 0;
};

struct chart_layout_t {
    std::vector<bar_layout_t> bars;
    double titles_top = 0, map_top = 0;
    double shift = 0;  // added to every y: labels spread above the first tick push the map down
    double width = 0, height = 0;
};

// The geometry of the chart: one cM scale for every bar, set by the linked
// stretches (a break takes a fixed height whatever its length), labels
// spread (nearest to their ticks, with a least pitch between neighbours and
// room for each break's text), columns from left to right.
chart_layout_t lay_out_map_chart(const map_chart_t &chart);

// Label centres as near to `want` (ascending) as they can be with at least
// `pitch` between neighbours, nearest in the least-squares sense: the
// spreading of every chart's labels.
std::vector<double> spread_labels(const std::vector<double> &want, double pitch);

// The chart as a plain SVG 1.1 document (no scripts, fonts or files to fetch).
std::string draw_map_chart(const map_chart_t &chart);
