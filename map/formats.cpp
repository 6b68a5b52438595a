// map.csv and mapchart.txt.
#include "map/formats.h"

#include <cctype>
#include <cstdio>
#include <map>

namespace pmap {

namespace {

// Takes a genotype table apart into cells and writes it back with a new map, or writes the map
// alone for MapChart. read_raw_table splits the text into rows, then raw_table_of_rows turns them
// if needed and finds where phenotypes end and individuals begin. individual_names and
// map_csv_text index the cells by those two bounds, so they need a table that was read
// successfully. Functions that can fail return false with the message in `err`.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The size test comes first, so line[k] is read only when a character is left. A # after other
// text does not make the line a comment.
bool blank_or_comment(const std::string &line)
{
    size_t k = 0;
    while (k < line.size() && is_space(line[k])) k++;
    return k == line.size() || line[k] == '#';
}

bool fail(twopoint::failure_t &err, const std::string &what)
{
    err.message = what;
    return false;
}

// The rows of the file, each split into cells; all rows as long as the first.
bool file_rows(const std::string &text, const std::string &file, std::vector<std::vector<std::string>> &rows,
               twopoint::failure_t &err)
{
    // Skipped lines are counted too, so the number in a message is the line's place in the file
    // itself.
    long lineno = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t e = text.find('\n', at);
        // A last line without a newline ends at the end of the text; `at` then moves past it and
        // the loop stops.
        if (e == std::string::npos) e = text.size();
        const std::string line = text.substr(at, e - at);
        at = e + 1;
        lineno++;
        if (blank_or_comment(line)) continue;
        rows.push_back(twopoint::split_csv_line(line));
        // Equal widths are what let the later code index a cell by row and column without checking
        // each row's length.
        if (rows.back().size() != rows[0].size())
            return fail(err, file + ", line " + std::to_string(lineno) + ": " + std::to_string(rows.back().size()) +
                                 " cells where the first row has " + std::to_string(rows[0].size()));
    }
    if (rows.empty()) return fail(err, file + ", line 1: empty file: no genotype table");
    return true;
}

// Needs at least one row, and none longer than the first: 3 rows of 5 cells become 5 rows of 3.
std::vector<std::vector<std::string>> turned(const std::vector<std::vector<std::string>> &rows)
{
    std::vector<std::vector<std::string>> t(rows[0].size(), std::vector<std::string>(rows.size()));
    for (size_t r = 0; r < rows.size(); r++)
        for (size_t c = 0; c < rows[r].size(); c++) t[c][r] = rows[r][c];
    return t;
}

}  // namespace

bool read_raw_table(const std::string &text, const std::string &file, bool transposed, raw_table_t &t,
                    twopoint::failure_t &err)
{
    std::vector<std::vector<std::string>> rows;
    return file_rows(text, file, rows, err) && raw_table_of_rows(std::move(rows), file, transposed, t, err);
}

bool raw_table_of_rows(std::vector<std::vector<std::string>> rows, const std::string &file, bool transposed,
                       raw_table_t &t, twopoint::failure_t &err)
{
    t.cells = transposed ? turned(rows) : std::move(rows);
    if (t.cells.size() < 2) return fail(err, file + ": no chromosome names after the names");
    const std::vector<std::string> &chr = t.cells[1];
    // Counts the leading blanks of the chromosome row: "", "", "1", "1", "2" gives 2. No blank
    // means no phenotype column, and nothing but blanks means no chromosome name; both are
    // refused.
    t.nphe = 0;
    while (t.nphe < chr.size() && chr[t.nphe].empty()) t.nphe++;
    if (t.nphe == 0 || t.nphe == chr.size())
        return fail(err, file + ": the chromosome names must follow the phenotypes, blank under them");
    t.first_row = 2;
    if (t.cells.size() > 2) {
        // One filled phenotype cell makes the third row the first individual instead of a
        // positions row. There is at least one phenotype column by now, so the test never passes
        // for want of cells to look at.
        bool blank = true;
        for (size_t c = 0; c < t.nphe; c++) blank = blank && t.cells[2][c].empty();
        if (blank) t.first_row = 3;
    }
    return true;
}

std::vector<std::string> individual_names(const raw_table_t &t)
{
    // A value of nphe stands for "no id column"; the loop condition also uses it to stop at the
    // first match.
    size_t id = t.nphe;
    for (size_t c = 0; c < t.nphe && id == t.nphe; c++) {
        const std::string &name = t.cells[0][c];
        if (name.size() == 2 && std::tolower((unsigned char)name[0]) == 'i' &&
            std::tolower((unsigned char)name[1]) == 'd')
            id = c;
    }
    std::vector<std::string> names;
    for (size_t r = t.first_row; r < t.cells.size(); r++) {
        const bool has_id = id < t.nphe && !t.cells[r][id].empty();
        // With first_row 3, a blank id in row 5 gives "3".
        names.push_back(has_id ? t.cells[r][id] : std::to_string(r - t.first_row + 1));
    }
    return names;
}

namespace {

// The cell as a csv field that twopoint::split_csv_line and R read back as
// the same text.
std::string csv_field(const std::string &cell)
{
    bool quote = !cell.empty() && (is_space(cell.front()) || is_space(cell.back()) || cell.front() == '#');
    for (char ch : cell) quote = quote || ch == ',' || ch == '"';
    if (!quote) return cell;
    std::string s = "\"";
    // A quote inside the field is doubled, so a"b is written as "a""b".
    for (char ch : cell) s += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return s + "\"";
}

std::string position_text(double cm)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", cm);
    return buf;
}

void append_row(std::string &out, const std::vector<std::string> &cells)
{
    for (size_t k = 0; k < cells.size(); k++) out += (k ? "," : "") + csv_field(cells[k]);
    out += "\n";
}

}  // namespace

bool map_csv_text(const raw_table_t &t, const std::vector<mapped_chr_t> &chrs, std::string &out,
                  twopoint::failure_t &err)
{
    // Only marker columns are entered, so a phenotype with a marker's name is not taken for it.
    // emplace keeps the first column when a name is repeated.
    std::map<std::string, size_t> column_of;
    for (size_t c = t.nphe; c < t.cells[0].size(); c++) column_of.emplace(t.cells[0][c], c);

    // These four lists grow together: entry k of each describes column k of the output. The blanks
    // under the phenotypes in the chromosome and positions rows are what mark those columns when
    // the file is read again.
    std::vector<size_t> columns;
    std::vector<std::string> names, chr_row, positions;
    for (size_t c = 0; c < t.nphe; c++) {
        columns.push_back(c);
        names.push_back(t.cells[0][c]);
        chr_row.emplace_back();
        positions.emplace_back();
    }
    for (const mapped_chr_t &chr : chrs)
        for (const mapped_marker_t &m : chr.markers) {
            auto it = column_of.find(m.name);
            if (it == column_of.end()) return fail(err, "map.csv: marker " + m.name + " is not in the table");
            columns.push_back(it->second);
            names.push_back(m.name);
            chr_row.push_back(chr.name);
            positions.push_back(position_text(m.position_cm));
        }

    // Reached only when every marker was found, so a failure leaves `out` as the caller passed it.
    out.clear();
    append_row(out, names);
    append_row(out, chr_row);
    append_row(out, positions);
    std::vector<std::string> row(columns.size());
    // Starting at first_row leaves out the input's positions row, which the new one has replaced.
    for (size_t r = t.first_row; r < t.cells.size(); r++) {
        for (size_t k = 0; k < columns.size(); k++) row[k] = t.cells[r][columns[k]];
        append_row(out, row);
    }
    return true;
}

// A chromosome without markers still gets its group line.
std::string mapchart_text(const std::vector<mapped_chr_t> &chrs)
{
    std::string out;
    for (const mapped_chr_t &chr : chrs) {
        out += "group " + chr.name + "\n";
        for (const mapped_marker_t &m : chr.markers) out += m.name + "\t" + position_text(m.position_cm) + "\n";
    }
    return out;
}

}  // namespace pmap
