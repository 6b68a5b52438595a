// Reading a table of pair estimates (--pairs): one row per pair of markers
// with its recombination fraction and LOD score, as R/qtl's and OneMap's
// users export them.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "data/limits.h"
#include "twopoint/twopoint.h"

namespace twopoint {

namespace {

bool fail(failure_t &err, const std::string &file, const std::string &where, const std::string &what)
{
    err.message = file + (where.empty() ? "" : ", " + where) + ": " + what;
    return false;
}

std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

std::string line_text(long line) { return "line " + std::to_string(line); }

// The columns the header names, by their place in a row.
struct columns_t {
    size_t m1 = 0, m2 = 0, rf = 0, lod = 0;
    size_t count = 0;  // cells in the header
};

bool read_header(const std::vector<std::string> &cells, const std::string &file, long line, columns_t &c,
                 failure_t &err)
{
    struct wanted_t {
        const char *name, *other;
        size_t *at;
        bool seen;
    } wanted[4] = {{"marker1", "m1", &c.m1, false},
                   {"marker2", "m2", &c.m2, false},
                   {"rf", "rf", &c.rf, false},
                   {"lod", "lod", &c.lod, false}};
    for (size_t k = 0; k < cells.size(); k++) {
        const std::string name = lower(cells[k]);
        for (wanted_t &w : wanted) {
            if (name != w.name && name != w.other) continue;
            if (w.seen) return fail(err, file, line_text(line), std::string("two columns named ") + w.name);
            *w.at = k;
            w.seen = true;
        }
    }
    for (const wanted_t &w : wanted)
        if (!w.seen)
            return fail(err, file, line_text(line),
                        std::string("the header names no column ") + w.name +
                            " (a pair table needs marker1 (or m1), marker2 (or m2), rf and lod)");
    c.count = cells.size();
    return true;
}

// A number of the table; false when the cell holds none ("NA" or blank).
// `what` is set when the cell holds something else than a finite number.
bool read_value(const std::string &cell, double &v, std::string &what)
{
    if (cell.empty() || cell == "NA" || cell == "na" || cell == "NaN") return false;
    char *end = nullptr;
    errno = 0;
    v = std::strtod(cell.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) what = "not a number: \"" + cell + "\"";
    return true;
}

size_t marker_index(pair_rows_t &t, const std::string &name, long line)
{
    for (size_t k = 0; k < t.names.size(); k++)
        if (t.names[k] == name) return k;
    t.names.push_back(name);
    t.lines.push_back(line);
    return t.names.size() - 1;
}

// One row of values; rows without a fraction or LOD (NA) only name markers.
bool read_row(const std::vector<std::string> &row, const columns_t &c, const std::string &file, long line,
              pair_rows_t &t, std::map<std::pair<size_t, size_t>, size_t> &seen, failure_t &err)
{
    const std::string &n1 = row[c.m1], &n2 = row[c.m2];
    if (n1.empty() || n2.empty()) return fail(err, file, line_text(line), "a pair without both marker names");
    table_pair_t p;
    p.a = marker_index(t, n1, line);
    p.b = marker_index(t, n2, line);
    p.line = line;
    std::string what;
    const bool has_rf = read_value(row[c.rf], p.rf, what);
    const bool has_lod = read_value(row[c.lod], p.lod, what);
    if (!what.empty()) return fail(err, file, line_text(line), what);
    if (p.a == p.b || !has_rf || !has_lod) return true;  // no estimate: the pair stays unlinked
    if (p.rf < 0.0 || p.rf > 1.0) return fail(err, file, line_text(line), "recombination fraction outside 0 to 1");

    const std::pair<size_t, size_t> key{std::min(p.a, p.b), std::max(p.a, p.b)};
    auto dup = seen.find(key);
    if (dup != seen.end()) {
        const table_pair_t &q = t.pairs[dup->second];
        if (q.rf == p.rf && q.lod == p.lod) return true;
        return fail(err, file, line_text(line),
                    "pair " + n1 + ", " + n2 + " given twice with different values (also at " + line_text(q.line) +
                        ")");
    }
    seen[key] = t.pairs.size();
    t.pairs.push_back(p);
    return true;
}

// Whether pelingar's reader would take the pair, as written (fraction to
// four decimals, LOD to two), for more meioses than any cross has.
bool too_many_meioses(const table_pair_t &p)
{
    if (p.rf >= 0.5 || !(p.lod > 0.0)) return false;  // written as unlinked
    char theta[64], lod[64];
    std::snprintf(theta, sizeof theta, "%.4f", p.rf);
    std::snprintf(lod, sizeof lod, "%.2f", p.lod);
    const float t = std::strtof(theta, nullptr), l = std::strtof(lod, nullptr);
    return t < 0.5f && l > 0.0f && (double)l / lod_per_meiosis(t) > MAX_MEIOSES;
}

}  // namespace

bool read_pair_table(const std::string &text, const std::string &file, pair_rows_t &t, failure_t &err)
{
    t = pair_rows_t();
    columns_t cols;
    bool header = false;
    char sep = ',';
    std::map<std::pair<size_t, size_t>, size_t> seen;
    long lineno = 0;
    for (size_t at = 0; at < text.size();) {
        size_t e = text.find('\n', at);
        if (e == std::string::npos) e = text.size();
        const std::string line = text.substr(at, e - at);
        at = e + 1;
        lineno++;
        const size_t first = line.find_first_not_of(" \t\r\f\v");
        if (first == std::string::npos || line[first] == '#') continue;  // blank lines and comments
        if (!header) {
            sep = line.find('\t') != std::string::npos ? '\t' : ',';
            if (!read_header(split_csv_line(line, sep), file, lineno, cols, err)) return false;
            header = true;
            continue;
        }
        std::vector<std::string> row = split_csv_line(line, sep);
        // A row name before the cells whose header has none (R's write.table).
        if (row.size() == cols.count + 1) row.erase(row.begin());
        if (row.size() != cols.count)
            return fail(err, file, line_text(lineno),
                        std::to_string(row.size()) + " cells where the header has " + std::to_string(cols.count));
        if (!read_row(row, cols, file, lineno, t, seen, err)) return false;
    }
    if (!header) return fail(err, file, "line 1", "empty file: no pair table");
    return true;
}

bool check_pair_table(const pair_rows_t &t, const std::string &file, const options_t &o, failure_t &err)
{
    for (const table_pair_t &p : t.pairs)
        if (too_many_meioses(p))
            return fail(err, file, line_text(p.line),
                        "the pair implies more than " + std::to_string((long)MAX_MEIOSES) +
                            " meioses, which pelingar refuses (a fraction too close to 0.5 for its LOD, or a LOD "
                            "too high)");
    if (t.names.size() < 2)
        return fail(err, file, "", "the table names " + std::to_string(t.names.size()) +
                                       " marker(s); pairs need at least two");
    if (t.names.size() > (size_t)MAX_DATA_LOCI)
        return fail(err, file, "", "the table names " + std::to_string(t.names.size()) +
                                       " markers; pelingar orders at most " + std::to_string(MAX_DATA_LOCI));
    if (o.rename) return true;
    for (size_t k = 0; k < t.names.size(); k++)
        if (!is_plain_marker_name(t.names[k], file, line_text(t.lines[k]), err)) return false;
    return true;
}

std::vector<std::vector<estimate_t>> estimates_from_pairs(const pair_rows_t &t)
{
    std::vector<std::vector<estimate_t>> est(t.names.size());
    for (size_t j = 0; j < t.names.size(); j++) est[j].resize(j);
    for (const table_pair_t &p : t.pairs) {
        estimate_t &e = p.a > p.b ? est[p.a][p.b] : est[p.b][p.a];
        e.unrestricted = p.rf;
        e.lod_unrestricted = p.lod;
        // At or beyond one half, or a likelihood there under that at one
        // half (LOD below 0): no evidence of linkage.
        if (p.rf >= 0.5 || !(p.lod > 0.0)) continue;
        e.informative = true;
        e.theta = p.rf;
        e.lod = p.lod;
    }
    return est;
}

}  // namespace twopoint
