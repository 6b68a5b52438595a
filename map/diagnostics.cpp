// diagnostics.tsv and errors.tsv.
#include "map/diagnostics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pmap {

using namespace twopoint;

// Builds the two diagnostic texts from per-marker rows and per-genotype error LODs.
// diagnose_marker starts a row from the marker's codes alone; the caller then sets the group and
// the flags, which must happen before diagnostics_tsv renders the rows, since the notes are made
// from them. errors_tsv works apart from those rows: it gathers the high LODs of the chromosomes,
// sorts them and only then looks up names.
marker_diag_t diagnose_marker(cross_t cross, const marker_t &m)
{
    marker_diag_t d;
    d.chr = m.chr;
    d.marker = m.name;
    d.counts = count_codes(m);
    d.segregation_p = segregation_p(cross, d.counts, m.chr == "X" || m.chr == "x");
    return d;
}

long typed_count(const code_counts_t &c)
{
    long typed = 0;
    // Starts at 1 to leave out code 0, the missing one, so adding a code below NCODES makes it
    // count as typed.
    for (int k = 1; k < NCODES; k++) typed += c[(size_t)k];
    return typed;
}

std::string genotype_counts_text(cross_t cross, const code_counts_t &c)
{
    struct shown_t {
        int code;
        const char *letter;
        bool only_when_seen;
    };
    static const shown_t bc[] = {{G_A, "A", false}, {G_H, "H", false}};
    static const shown_t homozygous[] = {{G_A, "A", false}, {G_B, "B", false}};
    static const shown_t f2[] = {
        {G_A, "A", false}, {G_H, "H", false}, {G_B, "B", false}, {G_D, "D", true}, {G_C, "C", true}};
    const shown_t *shown = cross == CROSS_F2 ? f2 : cross == CROSS_BC ? bc : homozygous;
    // Must match the length of the table picked above: five entries for f2, two for the others.
    const size_t n = cross == CROSS_F2 ? 5 : 2;
    std::string s;
    for (size_t k = 0; k < n; k++) {
        const long count = c[(size_t)shown[k].code];
        // Only D and C can vanish; an A, H or B seen in nobody is still written, as in
        // "A:0,H:52,B:28".
        if (shown[k].only_when_seen && count == 0) continue;
        s += (s.empty() ? "" : ",") + std::string(shown[k].letter) + ":" + std::to_string(count);
    }
    return s;
}

std::string notes_text(const marker_diag_t &d, const diag_settings_t &s)
{
    std::vector<std::string> notes;
    const long typed = typed_count(d.counts);
    // The flag is taken from the caller, not worked out again here. With 3 typed and a minimum of
    // 10 the note reads "dropped: typed in 3 < --min-typed 10"; 0 typed has its own wording, which
    // holds whatever the minimum is.
    if (d.dropped)
        notes.push_back(typed == 0 ? "dropped: typed in 0"
                                   : "dropped: typed in " + std::to_string(typed) + " < --min-typed " +
                                         std::to_string(s.min_typed));
    if (d.unlinked) notes.push_back("unlinked");
    if (d.switched) notes.push_back("alleles potentially switched");
    if (d.segregation_p < s.distortion_p) notes.push_back("distorted");  // false for NaN
    std::string text;
    for (const std::string &n : notes) text += (text.empty() ? "" : "; ") + n;
    return text;
}

namespace {

std::string number_text(const char *format, double x)
{
    if (std::isnan(x)) return "NA";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, x);
    return buf;
}

}  // namespace

std::string diagnostics_tsv(cross_t cross, const std::vector<marker_diag_t> &rows, const diag_settings_t &s)
{
    std::string out = "chr\tmarker\ttyped\tgenotype_counts\tsegregation_p\tgroup\tnote\n";
    for (const marker_diag_t &d : rows) {
        out += d.chr + "\t" + d.marker + "\t" + std::to_string(typed_count(d.counts)) + "\t" +
               genotype_counts_text(cross, d.counts) + "\t" + number_text("%.10g", d.segregation_p) + "\t" +
               d.group + "\t" + notes_text(d, s) + "\n";
    }
    return out;
}

std::string errors_tsv(const std::vector<chr_error_lods_t> &chrs, const std::vector<std::string> &individuals,
                       double min_lod)
{
    struct hit_t {
        size_t chr, place, ind;
        double lod;
    };
    // Filled by chromosome, place and individual, the order that ties keep below. A NaN LOD fails
    // the >= test and never gets in, which the sort relies on for a consistent ordering.
    std::vector<hit_t> hits;
    for (size_t c = 0; c < chrs.size(); c++)
        for (size_t p = 0; p < chrs[c].lods.size(); p++)
            for (size_t i = 0; i < chrs[c].lods[p].size(); i++)
                if (chrs[c].lods[p][i] >= min_lod) hits.push_back({c, p, i, chrs[c].lods[p][i]});
    std::stable_sort(hits.begin(), hits.end(), [](const hit_t &a, const hit_t &b) { return a.lod > b.lod; });

    std::string out = "chr\tmarker\tindividual\terror_lod\n";
    for (const hit_t &h : hits) {
        const chr_error_lods_t &c = chrs[h.chr];
        // An individual beyond the list of names is shown by its place from 1, so index 4 with
        // three names gives "5".
        const std::string who = h.ind < individuals.size() ? individuals[h.ind] : std::to_string(h.ind + 1);
        out += c.chr + "\t" + c.markers[h.place] + "\t" + who + "\t" + number_text("%.6f", h.lod) + "\n";
    }
    return out;
}

}  // namespace pmap
