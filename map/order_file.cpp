// Reading the orders of --order and checking them against a chromosome.
#include "map/order_file.h"

#include <map>

namespace pmap {

namespace {

// Returns false so that callers can report and leave in one statement.
bool fail(twopoint::failure_t &err, const std::string &file, long line, const std::string &what)
{
    err.message = file + ", line " + std::to_string(line) + ": " + what;
    return false;
}

// '\r' counts as a blank, so files with CRLF line ends do not get it stuck to the last name. '\n'
// is not needed, as content_lines has already cut the text there.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// A run of blanks separates once, so no word is empty; a blank text gives an empty list.
std::vector<std::string> words(const std::string &s)
{
    std::vector<std::string> w;
    size_t at = 0;
    while (at < s.size()) {
        while (at < s.size() && is_blank(s[at])) at++;
        size_t e = at;
        while (e < s.size() && !is_blank(s[e])) e++;
        // Blanks at the end of the text leave e equal to at, and nothing is added.
        if (e > at) w.push_back(s.substr(at, e - at));
        at = e;
    }
    return w;
}

// Unlike words, keeps empty cells so that column numbers hold: "a", tab, tab, "b" gives three
// cells. An empty text gives one empty cell.
std::vector<std::string> tab_cells(const std::string &s)
{
    std::vector<std::string> cells;
    size_t at = 0;
    for (;;) {
        size_t e = s.find('\t', at);
        std::string c = s.substr(at, e == std::string::npos ? std::string::npos : e - at);
        while (!c.empty() && c.back() == '\r') c.pop_back();
        cells.push_back(c);
        if (e == std::string::npos) break;
        at = e + 1;
    }
    return cells;
}

struct line_t {
    std::string text;
    // Counted from 1 in the file itself, since dropped lines would make the place in the vector
    // wrong for messages.
    long no = 0;
};

// The lines that hold something other than blanks and comments.
std::vector<line_t> content_lines(const std::string &text)
{
    std::vector<line_t> lines;
    long no = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t e = text.find('\n', at);
        // The last line may lack its newline; `at` then moves past the end and stops the loop.
        if (e == std::string::npos) e = text.size();
        std::string line = text.substr(at, e - at);
        at = e + 1;
        no++;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        if (!words(line).empty()) lines.push_back({line, no});
    }
    return lines;
}

// The column named `order` of a tab-separated header, or -1.
long order_column(const std::string &header)
{
    // Without a tab the file is a plain list, even if its first line is the single word "order".
    if (header.find('\t') == std::string::npos) return -1;
    std::vector<std::string> cells = tab_cells(header);
    for (size_t k = 0; k < cells.size(); k++)
        if (cells[k] == "order") return (long)k;
    return -1;
}

}  // namespace

bool read_order_file(const std::string &text, const std::string &file, std::vector<given_order_t> &orders,
                     twopoint::failure_t &err)
{
    orders.clear();
    std::vector<line_t> lines = content_lines(text);
    if (lines.empty()) return fail(err, file, 1, "no order in the file");
    const long column = order_column(lines[0].text);
    if (column < 0) {
        // The first line is an order too here, not a header.
        for (const line_t &l : lines) orders.push_back({words(l.text), l.no});
        return true;
    }
    for (size_t k = 1; k < lines.size(); k++) {
        std::vector<std::string> cells = tab_cells(lines[k].text);
        // Rows may be shorter than the header as long as they reach the order column.
        if ((long)cells.size() <= column)
            return fail(err, file, lines[k].no, "the row has no order cell (column " + std::to_string(column + 1) + ")");
        given_order_t g{words(cells[(size_t)column]), lines[k].no};
        if (g.names.empty()) return fail(err, file, lines[k].no, "the order cell is empty");
        orders.push_back(g);
    }
    if (orders.empty()) return fail(err, file, lines[0].no, "a header line and no order under it");
    return true;
}

// Turns names into indices: with markers A, B, C the order "C A B" gives 2, 0, 1. On false,
// `order` may be partly filled.
bool order_places(const given_order_t &g, const std::vector<std::string> &markers, const std::string &chr,
                  const std::string &file, std::vector<int> &order, twopoint::failure_t &err)
{
    std::map<std::string, int> place;
    // Expects distinct names in `markers`: emplace keeps the first place of a repeated one.
    for (size_t k = 0; k < markers.size(); k++) place.emplace(markers[k], (int)k);
    std::vector<long> seen(markers.size(), 0);
    order.clear();
    for (const std::string &n : g.names) {
        auto it = place.find(n);
        if (it == place.end())
            return fail(err, file, g.line, "marker " + n + " is not one of the markers mapped on chromosome " + chr);
        // Tests the count before raising it, so the first sight passes and the second fails.
        if (seen[(size_t)it->second]++)
            return fail(err, file, g.line, "marker " + n + " is given twice in the order");
        order.push_back(it->second);
    }
    // Names the first missing marker in the order of `markers`.
    for (size_t k = 0; k < markers.size(); k++)
        if (!seen[k])
            return fail(err, file, g.line, "the order of chromosome " + chr + " lacks marker " + markers[k]);
    return true;
}

}  // namespace pmap
