// Reading the genotype table and choosing the markers to write.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "data/limits.h"
#include "twopoint/twopoint.h"

namespace twopoint {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) b++;
    while (e > b && is_space(s[e - 1])) e--;
    return s.substr(b, e - b);
}

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

// The table's cells, rows as in the file; with --transposed, read across.
struct grid_t {
    const std::vector<std::vector<std::string>> &rows;
    const std::vector<long> &line;  // file line of each row of the file
    bool transposed = false;

    size_t nrows() const { return transposed ? rows[0].size() : rows.size(); }
    size_t ncols() const { return transposed ? rows.size() : rows[0].size(); }
    const std::string &at(size_t r, size_t c) const { return transposed ? rows[c][r] : rows[r][c]; }
    std::string where(size_t r, size_t c) const
    {
        size_t fr = transposed ? c : r, fc = transposed ? r : c;
        return "line " + std::to_string(line[fr]) + ", column " + std::to_string(fc + 1);
    }
};

bool fail(failure_t &err, const std::string &file, const std::string &where, const std::string &what)
{
    err.message = file + (where.empty() ? "" : ", " + where) + ": " + what;
    return false;
}

const char *const CODE_LETTER[5] = {"A", "H", "B", "D", "C"};

bool code_allowed(cross_t cross, int code)
{
    switch (cross) {
    case CROSS_F2: return true;
    case CROSS_BC: return code == G_A || code == G_H;
    case CROSS_DH:
    case CROSS_RISELF: return code == G_A || code == G_B;
    }
    return false;
}

const char *cross_name(cross_t cross)
{
    switch (cross) {
    case CROSS_BC: return "a backcross (bc)";
    case CROSS_F2: return "an F2 intercross (f2)";
    case CROSS_DH: return "doubled haploids (dh)";
    case CROSS_RISELF: return "RILs by selfing (riself)";
    }
    return "";
}

std::string allowed_codes(const options_t &o)
{
    std::string s;
    for (int k = 0; k < 5; k++) {
        if (!code_allowed(o.cross, k + 1)) continue;
        if (!s.empty()) s += ", ";
        s += quoted(o.codes[k]);
    }
    return s;
}

std::string missing_codes(const options_t &o)
{
    std::string s;
    for (const std::string &m : o.na) s += (s.empty() ? "" : ", ") + quoted(m);
    return s.empty() ? "blank" : s + " or blank";
}

// a == b, compared in line: cells and codes are a few characters long, too
// short to pay for a call.
bool same_text(const std::string &a, const std::string &b)
{
    const size_t n = a.size();
    if (n != b.size()) return false;
    for (size_t k = 0; k < n; k++)
        if (a[k] != b[k]) return false;
    return true;
}

// Decodes one trimmed cell: false (with the message) on a code not known or
// not allowed in the cross.
bool decode(const std::string &cell, const options_t &o, bool b_allowed, signed char &g, std::string &what)
{
    g = G_MISSING;
    if (cell.empty()) return true;
    for (const std::string &m : o.na)
        if (same_text(cell, m)) return true;
    for (int k = 0; k < 5; k++) {
        if (!same_text(cell, o.codes[k])) continue;
        if (!code_allowed(o.cross, k + 1) && !(b_allowed && k + 1 == G_B)) {
            what = "genotype " + quoted(cell) + " (code " + CODE_LETTER[k] + ") does not occur in " +
                   cross_name(o.cross) + ": codes " + allowed_codes(o) + ", missing " + missing_codes(o);
            return false;
        }
        g = (signed char)(k + 1);
        return true;
    }
    what = "unknown genotype code " + quoted(cell) + ": codes " + allowed_codes(o) + ", missing " +
           missing_codes(o);
    return false;
}

}  // namespace

namespace {

// The cell from b to e trimmed of blanks at both ends.
void push_trimmed(std::vector<std::string> &cells, const char *b, const char *e)
{
    while (b < e && is_space(*b)) b++;
    while (e > b && is_space(e[-1])) e--;
    cells.emplace_back(b, e);
}

// The cells of line[0..n) into `cells` (cleared first). A line without a
// quote is cut at each separator with no copy but the cells'; one with
// quotes is read character by character.
void split_line(const char *line, size_t n, char sep, std::vector<std::string> &cells)
{
    cells.clear();
    const char *end = line + n;
    if (!std::memchr(line, '"', n)) {
        // Cells are a few characters long: a plain scan beats a call per cell.
        const char *b = line;
        for (const char *p = line; p < end; p++)
            if (*p == sep) {
                push_trimmed(cells, b, p);
                b = p + 1;
            }
        push_trimmed(cells, b, end);
        return;
    }
    std::string cell;
    bool in_quotes = false, was_quoted = false;
    for (size_t i = 0; i < n; i++) {
        char ch = line[i];
        if (in_quotes) {
            if (ch != '"') cell += ch;
            else if (i + 1 < n && line[i + 1] == '"') cell += line[++i];
            else in_quotes = false;
        } else if (ch == '"') {
            // A quote opens a quoted part anywhere; blanks around it are trimmed.
            if (!was_quoted) cell = trim(cell);
            in_quotes = was_quoted = true;
        } else if (ch == sep) {
            cells.push_back(was_quoted ? cell : trim(cell));
            cell.clear();
            was_quoted = false;
        } else if (!(was_quoted && is_space(ch))) {
            cell += ch;
        }
    }
    cells.push_back(was_quoted ? cell : trim(cell));
}

// True for a line of blanks only or whose first other character is '#'.
bool blank_or_comment(const char *b, const char *e)
{
    while (b < e && is_space(*b)) b++;
    return b == e || *b == '#';
}

}  // namespace

std::vector<std::string> split_csv_line(const std::string &line, char sep)
{
    std::vector<std::string> cells;
    split_line(line.data(), line.size(), sep, cells);
    return cells;
}

namespace {

// The cells of up to seven characters that decode accepts, found by their
// bytes: most tables spell every genotype in a character or two, and a
// table holds tens of thousands of them. Anything else goes to decode.
struct short_codes_t {
    std::vector<uint64_t> keys;
    std::vector<signed char> codes;

    static bool key_of(const std::string &cell, uint64_t &key)
    {
        if (cell.size() > 7) return false;
        key = (uint64_t)cell.size() << 56;
        for (size_t k = 0; k < cell.size(); k++) key |= (uint64_t)(unsigned char)cell[k] << (8 * k);
        return true;
    }

    explicit short_codes_t(const options_t &o)
    {
        // In decode's order, so that the first text to match wins as there.
        std::vector<std::pair<std::string, signed char>> known;
        for (const std::string &m : o.na) known.push_back({m, G_MISSING});
        for (int k = 0; k < 5; k++)
            if (code_allowed(o.cross, k + 1)) known.push_back({o.codes[k], (signed char)(k + 1)});
            else known.push_back({o.codes[k], (signed char)-1});  // refused: decode says why
        for (const auto &c : known) {
            uint64_t key;
            if (c.first.empty() || !key_of(c.first, key)) continue;
            keys.push_back(key);
            codes.push_back(c.second);
        }
    }

    // True with the code when the cell is one of the short ones accepted.
    bool find(const std::string &cell, signed char &g) const
    {
        uint64_t key;
        if (!key_of(cell, key)) return false;
        for (size_t k = 0; k < keys.size(); k++)
            if (keys[k] == key) {
                g = codes[k];
                return g >= 0;
            }
        return false;
    }
};

}  // namespace

namespace {

// The code of every genotype cell into codes[marker][individual], read in
// the file's order (row by row, where the cells lie together); false when
// some cell is not one of the short codes accepted, left for decode.
bool decode_all(const grid_t &g, const short_codes_t &known, size_t nphe, size_t first,
                std::vector<std::vector<signed char>> &codes)
{
    const size_t nrows = g.nrows(), ncols = g.ncols();
    codes.assign(ncols - nphe, std::vector<signed char>(nrows - first, G_MISSING));
    auto one = [&](size_t r, size_t c) {
        const std::string &cell = g.at(r, c);
        return cell.empty() || known.find(cell, codes[c - nphe][r - first]);
    };
    if (!g.transposed) {
        for (size_t r = first; r < nrows; r++)
            for (size_t c = nphe; c < ncols; c++)
                if (!one(r, c)) return false;
    } else {
        for (size_t c = nphe; c < ncols; c++)
            for (size_t r = first; r < nrows; r++)
                if (!one(r, c)) return false;
    }
    return true;
}

}  // namespace

bool read_rows(const std::string &text, const std::string &file, table_rows_t &t, failure_t &err)
{
    t.rows.clear();
    t.line.clear();
    long lineno = 0;
    size_t at = 0;
    std::vector<std::string> cells;
    while (at < text.size()) {
        size_t e = text.find('\n', at);
        if (e == std::string::npos) e = text.size();
        const char *b = text.data() + at;
        const size_t n = e - at;
        at = e + 1;
        lineno++;
        if (blank_or_comment(b, b + n)) continue;  // blank lines and comments
        if (!t.rows.empty()) cells.reserve(t.rows[0].size());
        split_line(b, n, ',', cells);
        if (!t.rows.empty() && cells.size() != t.rows[0].size())
            return fail(err, file, "line " + std::to_string(lineno),
                        std::to_string(cells.size()) + " cells where the first row (line " +
                            std::to_string(t.line[0]) + ") has " + std::to_string(t.rows[0].size()));
        t.rows.push_back(std::move(cells));
        cells = {};
        t.line.push_back(lineno);
    }
    if (t.rows.empty()) return fail(err, file, "line 1", "empty file: no genotype table");
    return true;
}

bool read_table(const std::string &text, const std::string &file, const options_t &o,
                table_t &t, failure_t &err)
{
    table_rows_t rows;
    return read_rows(text, file, rows, err) && read_table(rows, file, o, t, err);
}

bool read_table(const table_rows_t &rows, const std::string &file, const options_t &o, table_t &t,
                failure_t &err)
{
    grid_t g{rows.rows, rows.line, o.transposed};
    const char *row = o.transposed ? "column" : "row";
    if (g.nrows() < 2)
        return fail(err, file, g.where(0, 0),
                    std::string("no ") + row + " of chromosome names after the " + row + " of names");

    // Phenotype columns come first, blank in the chromosome row.
    size_t nphe = 0, ncols = g.ncols();
    while (nphe < ncols && g.at(1, nphe).empty()) nphe++;
    if (nphe == 0)
        return fail(err, file, g.where(1, 0),
                    std::string("the chromosome ") + row + " must be blank under the phenotypes, "
                    "which come first (at least one, such as the individuals' ids)");
    if (nphe == ncols) return fail(err, file, g.where(1, 0), "no markers: every chromosome cell is blank");

    // An optional row of positions, blank under the phenotypes.
    size_t first = 2;
    if (g.nrows() > 2) {
        bool blank = true;
        for (size_t c = 0; c < nphe; c++) blank = blank && g.at(2, c).empty();
        if (blank) first = 3;
    }
    t.nind = (long)(g.nrows() - first);
    if (t.nind == 0) return fail(err, file, g.where(first - 1, 0), "no individuals in the table");

    const short_codes_t known(o);
    std::vector<std::vector<signed char>> codes;
    const bool clean = decode_all(g, known, nphe, first, codes);
    std::map<std::string, size_t> seen;
    t.markers.clear();
    for (size_t c = nphe; c < ncols; c++) {
        marker_t m;
        m.name = g.at(0, c);
        m.chr = g.at(1, c);
        m.where = g.where(0, c);
        if (m.name.empty()) return fail(err, file, m.where, "a marker without a name");
        if (m.chr.empty())
            return fail(err, file, g.where(1, c), "marker " + quoted(m.name) + " has no chromosome name");
        auto dup = seen.find(m.name);
        if (dup != seen.end())
            return fail(err, file, m.where,
                        "duplicate marker name " + quoted(m.name) + " (also at " +
                            t.markers[dup->second].where + ")");
        seen[m.name] = t.markers.size();
        if (clean) {
            m.geno = std::move(codes[c - nphe]);
            t.markers.push_back(std::move(m));
            continue;
        }
        // Some cell is refused: read again marker by marker, so that the
        // message names the first refused cell of the first marker with one.
        m.geno.resize((size_t)t.nind);
        const bool b_allowed = o.hemizygous_x && o.cross == CROSS_BC && (m.chr == "X" || m.chr == "x");
        std::string what;
        for (size_t r = first; r < g.nrows(); r++) {
            const std::string &cell = g.at(r, c);
            if (cell.empty()) {
                m.geno[r - first] = G_MISSING;
                continue;
            }
            if (known.find(cell, m.geno[r - first])) continue;
            if (!decode(cell, o, b_allowed, m.geno[r - first], what))
                return fail(err, file, g.where(r, c), what + " (marker " + quoted(m.name) + ")");
        }
        t.markers.push_back(std::move(m));
    }
    return true;
}

bool select_markers(const table_t &t, const std::string &file, const options_t &o,
                    std::vector<marker_t> &out, std::vector<std::string> &notes, failure_t &err)
{
    std::vector<std::string> chrs;
    for (const marker_t &m : t.markers) {
        bool known = false;
        for (const std::string &c : chrs) known = known || c == m.chr;
        if (!known) chrs.push_back(m.chr);
    }
    std::string list;
    for (const std::string &c : chrs) list += (list.empty() ? "" : ", ") + c;

    std::string chr = o.chr;
    if (chr.empty()) {
        if (chrs.size() > 1)
            return fail(err, file, "", "the file holds several chromosomes (" + list +
                                           "): choose one with --chr");
        chr = chrs[0];
    } else {
        bool found = false;
        for (const std::string &c : chrs) found = found || c == chr;
        if (!found)
            return fail(err, file, "", "no chromosome " + quoted(chr) + " in the file (it holds " + list + ")");
    }
    if (chr == "X" || chr == "x")
        return fail(err, file, "", "chromosome " + chr +
                                       " is refused in this version: it needs the cross direction and the sexes");

    out.clear();
    for (const marker_t &m : t.markers) {
        if (m.chr != chr) continue;
        long typed = 0;
        for (signed char g : m.geno) typed += g != G_MISSING;
        if (typed < o.min_typed) {
            notes.push_back("note: marker " + m.name + " is typed in " + std::to_string(typed) +
                            " individuals, fewer than --min-typed " + std::to_string(o.min_typed) +
                            ": dropped");
            continue;
        }
        if (typed == 0)
            return fail(err, file, m.where, "marker " + quoted(m.name) +
                                                " is typed in no individual (--min-typed 1 drops such markers)");
        out.push_back(m);
    }
    if (out.size() < 2)
        return fail(err, file, "", "chromosome " + chr + " has " + std::to_string(out.size()) +
                                       " marker(s) to write; pairs need at least two");
    if (out.size() > (size_t)MAX_DATA_LOCI)
        return fail(err, file, "", "chromosome " + chr + " has " + std::to_string(out.size()) +
                                       " markers; pelingar orders at most " + std::to_string(MAX_DATA_LOCI) +
                                       " (--min-typed drops the least typed)");
    if (!o.rename)
        for (const marker_t &m : out)
            if (!is_plain_marker_name(m.name, file, m.where, err)) return false;
    return true;
}

bool is_plain_marker_name(const std::string &name, const std::string &file, const std::string &where,
                          failure_t &err)
{
    bool blank = false;
    for (char ch : name) blank = blank || (unsigned char)ch <= ' ';
    if (name.size() > MAX_LOCUS_NAME_LEN)
        return fail(err, file, where, "marker name " + quoted(name) + " is longer than " +
                                          std::to_string(MAX_LOCUS_NAME_LEN) +
                                          " characters, pelingar's limit (--rename writes short names)");
    if (blank)
        return fail(err, file, where, "marker name " + quoted(name) +
                                          " holds a blank, which would split it in two (--rename writes short names)");
    return true;
}

}  // namespace twopoint
