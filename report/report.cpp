// The report's rows, its two tables, the console digest and the writing of
// its files.
#include "report/report.h"

#include <algorithm>

#include "trace/trace_file.h"
#include "whole_file.h"

// Each group of the book becomes one row, in the book's order and not yet ranked. The energy and
// the positions both come from the group's best map, so they belong together; `source` keeps its
// default "attempts", which other_sources later relies on.
std::vector<report_row_t> attempt_rows(const order_book_t &book)
{
    std::vector<report_row_t> rows;
    rows.reserve(book.groups.size());
    for (const order_group_t &g : book.groups) {
        report_row_t r;
        r.order = g.order;
        r.energy = g.bestE;
        r.attempts = g.count;
        r.first_attempt = g.first_attempt;
        r.best_attempt = g.best_attempt;
        r.pos = g.best_pos;
        rows.push_back(std::move(r));
    }
    return rows;
}

namespace {

// The counts and attempt numbers of `row` stay even when the energy comes from `other`, so
// `best_attempt` may then belong to a higher energy than the row shows.
void join_row(report_row_t &row, const report_row_t &other)
{
    // Commas around both sides make only a whole list item match: ",polished," is found in
    // ",attempts,polished,", while a source "polish" would not be. A source already listed is not
    // added twice.
    if (("," + row.source + ",").find("," + other.source + ",") == std::string::npos)
        row.source += "," + other.source;
    // Energy and positions change together; the strict comparison keeps the first map on a tie.
    if (other.energy < row.energy) {
        row.energy = other.energy;
        row.pos = other.pos;
    }
}

}  // namespace

std::vector<report_row_t> join_rows(std::vector<report_row_t> rows, const std::vector<report_row_t> &others)
{
    for (const report_row_t &o : others) {
        // The search also covers rows appended by earlier passes, so two entries of `others` with
        // the same order end up in one row.
        auto same = std::find_if(rows.begin(), rows.end(), [&](const report_row_t &r) { return r.order == o.order; });
        if (same != rows.end())
            join_row(*same, o);
        else
            rows.push_back(o);
    }
    return rows;
}

std::vector<report_row_t> rank_rows(std::vector<report_row_t> rows)
{
    // Stability matters: rows of equal energy that no attempt reached compare as equal, and only a
    // stable sort keeps them in the order given.
    std::stable_sort(rows.begin(), rows.end(), [](const report_row_t &a, const report_row_t &b) {
        if (a.energy != b.energy) return a.energy < b.energy;
        const bool a_reached = a.attempts > 0, b_reached = b.attempts > 0;
        if (a_reached != b_reached) return a_reached;
        // With both rows unreached this is false either way round, so their `best_attempt` of 0 is
        // never compared.
        return a_reached && a.best_attempt < b.best_attempt;
    });
    return rows;
}

// `row.pos` is indexed by locus table entry, but the result by place along the order: shown[k]
// belongs to entries[k].
std::vector<float> shown_positions(const run_t &run, const report_row_t &row)
{
    const std::vector<int> entries = order_entries(run, row.order);
    std::vector<float> shown(entries.size());
    // front() and back() below need at least one entry.
    if (entries.empty()) return shown;
    if (run.any_fixed) {
        for (size_t k = 0; k < entries.size(); k++) shown[k] = row.pos[(size_t)entries[k]];
        return shown;
    }
    // The same float differences as the results file's listing.
    const float base = row.pos[(size_t)entries.front()];
    // Positions 30, 10, 0 along the order have base 30 and a last value below it, so they are
    // shown as 0, 20, 30. Swapping the operands rather than negating the difference keeps the
    // first one 0 and not -0.
    const bool backwards = row.pos[(size_t)entries.back()] < base;
    for (size_t k = 0; k < entries.size(); k++) {
        const float p = row.pos[(size_t)entries[k]];
        shown[k] = backwards ? base - p : p - base;
    }
    return shown;
}

std::string orders_tsv(const run_t &run, const std::vector<report_row_t> &ranked, long attempts)
{
    std::string s = "rank\tenergy\tdelta\tattempts\tfraction\tfirst_attempt\torder\tsource\n";
    // The deltas are taken from the first row, so `ranked` must already be sorted by energy.
    const float best = ranked.empty() ? 0.0f : ranked.front().energy;
    for (size_t k = 0; k < ranked.size(); k++) {
        const report_row_t &r = ranked[k];
        const float delta = r.energy - best;
        const double fraction = attempts > 0 ? (double)r.attempts / (double)attempts : 0.0;
        // Nine significant digits are enough to read a float back exactly. Rows of equal energy
        // still get different ranks, as the rank is just the place in the list.
        append_format(s, "%zu\t%.9g\t%.9g\t%ld\t%.9g\t%ld\t", k + 1, (double)r.energy, (double)delta, r.attempts,
                      fraction, r.first_attempt);
        const std::vector<int> entries = order_entries(run, r.order);
        for (size_t j = 0; j < entries.size(); j++) {
            if (j > 0) s += ' ';
            s += run.locus[entries[j]].name;
        }
        s += '\t';
        s += r.source;
        s += '\n';
    }
    return s;
}

std::string positions_tsv(const run_t &run, const std::vector<report_row_t> &ranked, size_t top)
{
    std::string s = "rank\tlocus\tnumber\tposition\n";
    for (size_t k = 0; k < ranked.size() && k < top; k++) {
        const std::vector<int> entries = order_entries(run, ranked[k].order);
        // Both lists follow the same order, so index j means the same locus in each.
        const std::vector<float> shown = shown_positions(run, ranked[k]);
        for (size_t j = 0; j < entries.size(); j++) {
            const locus_t &l = run.locus[entries[j]];
            append_format(s, "%zu\t%s\t%d\t%.9g\n", k + 1, l.name, (int)l.num, (double)shown[j]);
        }
    }
    return s;
}

std::string other_sources(const report_row_t &r)
{
    if (r.source == "attempts") return "";
    // rfind from position 0 tests only the start of the text, and 9 is the length of "attempts,":
    // "attempts,polished" gives "polished". This needs "attempts" to come first, as it does when
    // the attempts' rows are the ones joined to.
    if (r.source.rfind("attempts,", 0) == 0) return r.source.substr(9);
    return r.source;
}

std::string report_digest(const std::vector<report_row_t> &ranked, long attempts,
                          const std::vector<std::string> &files)
{
    std::string s = "\nReport:\n";
    // Stays 0 when there are no rows, which also keeps the closing warning away.
    long reached = 0;
    if (ranked.empty()) {
        s += "  no attempt completed: no order to report\n";
    } else {
        const report_row_t &best = ranked.front();
        const std::string others = other_sources(best);
        reached = best.attempts;
        // No other source means that attempts alone reached the order. Otherwise the other steps
        // are named, and a count of 0 gets its own wording.
        if (others.empty())
            append_format(s, "  best order: energy %g, reached by %ld of %ld attempts\n", (double)best.energy,
                          reached, attempts);
        else if (reached > 0)
            append_format(s, "  best order: energy %g (%s), reached by %ld of %ld attempts\n",
                          (double)best.energy, others.c_str(), reached, attempts);
        else
            append_format(s, "  best order: energy %g (%s), reached by no attempt\n", (double)best.energy,
                          others.c_str());
        if (ranked.size() > 1) {
            const report_row_t &next = ranked[1];
            // Subtracted as floats before widening, like the delta column of the table.
            append_format(s, "  next distinct order: energy %g, delta %g\n", (double)next.energy,
                          (double)(next.energy - best.energy));
        } else {
            s += "  next distinct order: none\n";
        }
    }
    s += "  files written:";
    for (const std::string &f : files) s += " " + f;
    s += "\n";
    if (reached == 1)
        append_format(s, "reached by 1 of %ld attempts: run more attempts to be confident\n", attempts);
    return s;
}

void write_report(const run_t &run, const order_book_t &book, const std::string &results_name,
                  const std::vector<report_row_t> &extra, FILE *console)
{
    // The book's rows go first, so a joined row keeps their counts; joining comes before ranking
    // because it can lower an energy.
    const std::vector<report_row_t> ranked = rank_rows(join_rows(attempt_rows(book), extra));

    // Everything is made before the first file is touched.
    const std::vector<std::string> names = {results_name + ".tsv", results_name + ".positions.tsv",
                                            results_name + ".svg"};
    write_files_or_fail({{names[0], orders_tsv(run, ranked, book.attempts)},
                         {names[1], positions_tsv(run, ranked)},
                         {names[2], map_svg(run, ranked, book.attempts, results_name)}});
    // The digest is passed as plain text, not as a format, so a % in a file name prints as it is.
    std::fputs(report_digest(ranked, book.attempts, names).c_str(), console);
}
