// Writing one chromosome's tables and chart as text.
#include "map/outputs.h"

#include <cmath>
#include <cstdio>

#include "report/map_chart.h"

namespace pmap {

// Tests for NaN before printf sees it, since printf's own spelling of NaN varies between
// platforms.
std::string fixed6(double v)
{
    if (std::isnan(v)) return "NA";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    std::string s = buf;
    // A tiny negative value rounds to zero but keeps its sign: -0.0000004 prints as "-0.000000",
    // and the sign is taken off here.
    if (s == "-0.000000") s = "0.000000";
    return s;
}

std::string file_stem(const std::string &chr)
{
    std::string s;
    for (char ch : chr) {
        bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' ||
                     ch == '-' || ch == '_';
        // Works byte by byte, so a character of several bytes gives several '_'. "chr 1/2" becomes
        // "chr_1_2". Two names can end up with the same stem; output_paths in run.cpp refuses such
        // a run.
        s += plain ? ch : '_';
    }
    // An empty name becomes "_" and ".x" becomes "_.x", so the stem is neither empty nor a hidden
    // file's name.
    if (s.empty() || s[0] == '.') s = "_" + s;
    return s;
}

std::string orders_tsv(const chr_map_t &c)
{
    std::string s = "rank\tlog10_likelihood\tlod\tlength_cM\tenergy\tattempts\tsource\torder\n";
    // Relies on the rows being sorted best first. With a best of -120.5, a second order of -121.75
    // gets the lod -1.250000.
    const double best = c.rows.empty() ? 0.0 : c.rows[0].log10_like;
    for (size_t k = 0; k < c.rows.size(); k++) {
        const order_row_t &r = c.rows[k];
        s += std::to_string(k + 1) + "\t" + fixed6(r.log10_like) + "\t" + fixed6(k == 0 ? 0.0 : r.log10_like - best) +
             "\t" + fixed6(r.length_cm) + "\t" + fixed6(r.energy) + "\t" + std::to_string(r.attempts) + "\t" +
             r.source + "\t";
        // r.order holds places in c.names. Blanks rather than tabs part the names, so the whole
        // order stays in one column.
        for (size_t j = 0; j < r.order.size(); j++) s += (j ? " " : "") + c.names[(size_t)r.order[j]];
        s += "\n";
    }
    return s;
}

std::string map_tsv(const chr_map_t &c)
{
    std::string s = "marker\tposition_cM\tinterval_cM\tlod_swap\tbin\n";
    for (const mapped_marker_t &m : c.mapped.markers)
        s += m.name + "\t" + fixed6(m.position_cm) + "\t" + fixed6(m.interval_cm) + "\t" + fixed6(m.lod_swap) + "\t" +
             m.bin + "\n";
    return s;
}

std::string chr_svg(const chr_map_t &c, multipoint::map_function_t f)
{
    map_chart_t chart;
    chart.heading = "Map chart of chromosome " + c.name;
    char sub[160];
    std::snprintf(sub, sizeof sub, "%zu markers, %d individuals, error probability %.6g; EM positions in cM",
                  c.names.size(), c.mapped.individuals, c.error_prob);
    chart.subtitle = sub;
    // The loci keep the order of c.names, so that r.order can serve as bar.loci below without
    // translation.
    for (const std::string &n : c.names) chart.loci.push_back(chart_locus_t{n, false});
    const double best = c.rows.empty() ? 0.0 : c.rows[0].log10_like;
    for (size_t k = 0; k < c.rows.size() && k < 5; k++) {
        const order_row_t &r = c.rows[k];
        chart_bar_t bar;
        bar.loci = r.order;
        // Each bar's positions are worked out from its own r.rf with f, then narrowed to the float
        // the chart takes.
        for (double p : multipoint::positions_cm(r.rf, f)) bar.pos.push_back((float)p);
        char t1[64], t2[96], t3[96];
        // snprintf cuts a text that is too long for its buffer, so a long source shortens the
        // title instead of overrunning it.
        std::snprintf(t1, sizeof t1, "Order %zu (%s)", k + 1, r.source.c_str());
        std::snprintf(t2, sizeof t2, "log10 L %.2f, LOD %.2f", r.log10_like, r.log10_like - best);
        std::snprintf(t3, sizeof t3, "%.1f cM, %ld attempts", r.length_cm, r.attempts);
        bar.title = {t1, t2, t3};
        chart.bars.push_back(bar);
    }
    return draw_map_chart(chart);
}


std::string summary_tsv(const std::vector<chr_map_t> &maps)
{
    std::string s = "chr\tmarkers\tindividuals\tlength_cM\tlog10_likelihood\tlod_next\tattempts_best\terror_prob\n";
    for (const chr_map_t &c : maps) {
        const mapped_chr_t &m = c.mapped;
        char ep[32];
        // Six significant digits rather than fixed6: 1e-07 stays readable here, where six decimals
        // would show 0.000000.
        std::snprintf(ep, sizeof ep, "%.6g", m.error_prob);
        s += m.name + "\t" + std::to_string(m.markers.size()) + "\t" + std::to_string(m.individuals) + "\t" +
             fixed6(m.length_cm) + "\t" + fixed6(m.log10_likelihood) + "\t" + fixed6(m.lod_next) + "\t" +
             std::to_string(m.attempts_best) + "\t" + ep + "\n";
    }
    return s;
}

std::string genome_map_tsv(const std::vector<chr_map_t> &maps)
{
    std::string s = "chr\tmarker\tposition_cM\tinterval_cM\tlod_swap\tbin\n";
    // The rows of map_tsv with the chromosome in front; a column changed in one of the two belongs
    // in the other as well.
    for (const chr_map_t &c : maps)
        for (const mapped_marker_t &m : c.mapped.markers)
            s += c.name + "\t" + m.name + "\t" + fixed6(m.position_cm) + "\t" + fixed6(m.interval_cm) + "\t" +
                 fixed6(m.lod_swap) + "\t" + m.bin + "\n";
    return s;
}

}  // namespace pmap
