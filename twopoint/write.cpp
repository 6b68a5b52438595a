// The two-point text pelingar reads.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "data/limits.h"
#include "twopoint/twopoint.h"

namespace twopoint {

namespace {

const char *cross_word(cross_t cross)
{
    switch (cross) {
    case CROSS_BC: return "bc";
    case CROSS_F2: return "f2";
    case CROSS_DH: return "dh";
    case CROSS_RISELF: return "riself";
    }
    return "";
}

// A number with `decimals` places, never "-0.00".
std::string fixed(double v, int decimals, int width)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    std::string s = buf;
    size_t minus = s.find('-');
    if (minus != std::string::npos && s.find_first_of("123456789") == std::string::npos) s[minus] = ' ';
    if (width == 0 && !s.empty() && s[0] == ' ') s.erase(0, 1);
    return s;
}

// The reader takes a pair whose LOD reads 0 from its LODs at 0.10 and
// 0.20 as a backcross (data/limits.h). Where the printed values give a
// negative count of recombinants it refuses the file; such a pair carries
// no usable evidence and gets a table of zeros instead.
bool reader_accepts(const std::string &l10, const std::string &l20)
{
    float lod1 = std::strtof(l10.c_str(), nullptr), lod2 = std::strtof(l20.c_str(), nullptr);
    if (lod1 == 0.0f && lod2 == 0.0f) return true;
    return counts_from_lods(lod1, lod2).rec >= 0.0f;
}

// The pair line and its table of LODs at LOD_GRID, `lod_of(r)` giving the
// pair's LOD at fraction r.
void append_pair(std::string &s, const std::string &first, const std::string &second, const estimate_t &e,
                 const std::function<double(double)> &lod_of)
{
    std::string theta = fixed(e.theta, 4, 7), lod = fixed(e.lod, 2, 7);
    std::string table[12];
    bool unlinked = !e.informative || e.unrestricted >= 0.5 || theta == " 0.5000";
    for (int g = 0; g < 12; g++) table[g] = fixed(unlinked ? 0.0 : lod_of(LOD_GRID[g]), 2, 6);
    if (unlinked) {
        theta = fixed(0.5, 4, 7);
        lod = fixed(0.0, 2, 7);
    } else if (lod == "   0.00" && !reader_accepts(table[ZERO_LOD_SCORE_10], table[ZERO_LOD_SCORE_20])) {
        for (std::string &t : table) t = fixed(0.0, 2, 6);
    }
    s += first + "   " + second + "  rec. fracs.= " + theta + ",   lods = " + lod + "\n";
    for (const std::string &t : table) s += " " + t;
    s += "\n\n";
}

// Shown in the preamble only when it cannot be taken for its end.
bool printable_chr(const std::string &chr)
{
    if (chr.size() > 40 || chr.find("use_haps") != std::string::npos) return false;
    for (char ch : chr)
        if ((unsigned char)ch < ' ' || (unsigned char)ch > '~') return false;
    return true;
}

}  // namespace

std::vector<std::string> written_names(const options_t &o, const std::vector<std::string> &names)
{
    if (!o.rename) return names;
    std::vector<std::string> shorts;
    for (size_t k = 0; k < names.size(); k++) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "M%03zu", k + 1);
        shorts.push_back(buf);
    }
    return shorts;
}

std::vector<std::string> written_names(const options_t &o, const std::vector<marker_t> &markers)
{
    std::vector<std::string> names;
    for (const marker_t &m : markers) names.push_back(m.name);
    return written_names(o, names);
}

namespace {

// The name list after the preamble (five names a line, in columns), then
// every pair once, the later name of the list first; `pair(j, i)` appends
// the pair of names j and i.
std::string data_text(const std::string &preamble, const std::vector<std::string> &names,
                      const std::function<void(std::string &, size_t, size_t)> &pair)
{
    std::string s = preamble;
    size_t width = 0;
    for (const std::string &n : names) width = n.size() > width ? n.size() : width;
    width += 2;
    for (size_t k = 0; k < names.size(); k++) {
        bool last_on_line = k % 5 == 4 || k + 1 == names.size();
        s += names[k];
        if (last_on_line) s += "\n";
        else s += std::string(width - names[k].size(), ' ');
    }
    s += "\n";
    for (size_t j = 1; j < names.size(); j++)
        for (size_t i = 0; i < j; i++) pair(s, j, i);
    return s;
}

// log10 L(r) - log10 L(0.5) of n meioses of which a share theta recombine.
double binomial_lod(double n, double theta, double r)
{
    const double linked = theta == 0.0 ? 0.0 : theta * std::log10(r / 0.5);
    const double unlinked = theta == 1.0 ? 0.0 : (1.0 - theta) * std::log10((1.0 - r) / 0.5);
    return n * (linked + unlinked);
}

}  // namespace

std::string two_point_text(const options_t &o, const std::string &chr,
                           const std::vector<std::string> &names, long nind,
                           const std::vector<std::vector<estimate_t>> &est,
                           const std::vector<std::vector<pair_counts_t>> &counts)
{
    std::string s = "\n";
    if (printable_chr(chr)) s += "chromosome " + chr + "\n\n";
    s += "Two-point linkage from genotypes\n\n";
    s += "Current values for parameters:\n\n";
    s += std::string("cross = ") + cross_word(o.cross) + "\n";
    s += "markers = " + std::to_string(names.size()) + "\n";
    s += "individuals = " + std::to_string(nind) + "\n";
    // The phase is read from the genotypes only in a backcross, doubled
    // haploids and RILs; an F2's double heterozygotes leave it open.
    s += std::string("use_haps = ") + (o.cross == CROSS_F2 ? "0" : "1") + "\n\n";
    return data_text(s, names, [&](std::string &out, size_t j, size_t i) {
        append_pair(out, names[j], names[i], est[j][i],
                    [&](double r) { return lod_at(o.cross, counts[j][i], r); });
    });
}

std::string pair_table_text(const std::vector<std::string> &names, const std::vector<std::vector<estimate_t>> &est)
{
    std::string s = "\nTwo-point linkage from a pair table\n\n";
    s += "Current values for parameters:\n\n";
    s += "markers = " + std::to_string(names.size()) + "\n";
    s += "use_haps = 0\n\n";
    return data_text(s, names, [&](std::string &out, size_t j, size_t i) {
        const estimate_t &e = est[j][i];
        // The table gives no likelihood curve: the LODs are those of the
        // backcross whose meioses give the pair's fraction and LOD.
        const double n = e.informative ? e.lod / binomial_lod(1.0, e.theta, e.theta) : 0.0;
        append_pair(out, names[j], names[i], e, [&](double r) { return binomial_lod(n, e.theta, r); });
    });
}

}  // namespace twopoint
