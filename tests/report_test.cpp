// The report of /r: its tables read back as R or a spreadsheet would, the
// map chart rendered by a real SVG renderer, the console digest, and help
// and version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "driver/polish_step.h"
#include "report/map_chart.h"
#include "report/report.h"
#include "test_util.h"

namespace {

using namespace testutil;

// The header has no line end, so it can be compared with a line already split off; tests that
// expect a whole table add "\n" themselves.
const char HEADER[] = "rank\tenergy\tdelta\tattempts\tfraction\tfirst_attempt\torder\tsource";

// Empty parts are kept: n separators give n + 1 parts, and an empty string gives one empty part.
// An empty field therefore still counts when the readers below check the number of columns.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t p; (p = s.find(sep, start)) != std::string::npos; start = p + 1) parts.push_back(s.substr(start, p - start));
    parts.push_back(s.substr(start));
    return parts;
}

// The lines of a file that ends with a line end.
std::vector<std::string> lines_of(const std::string &s)
{
    EXPECT_FALSE(s.empty());
    EXPECT_EQ(s.back(), '\n');
    std::vector<std::string> l = split(s, '\n');
    // The text "a\nb\n" splits into "a", "b" and an empty part behind the last line end; that last
    // part is not a line.
    l.pop_back();
    return l;
}

// `err` is exactly the fatal reporter's report of `message`.
bool is_report(const std::string &err, const std::string &message)
{
    // The tail begins with the colon that closes the first line. The first line end in err must be
    // the one right after this colon, so nothing can stand between the "Error on line" text and
    // the message, and nothing may follow the message.
    const std::string tail = ":\n " + message + "\n\n";
    return err.rfind("Error on line ", 0) == 0 && err.find('\n') == err.size() - tail.size() + 1 &&
           err.compare(err.size() - tail.size(), tail.size(), tail) == 0;
}

// Energies are kept as floats, because the tests compare delta exactly with the difference of two
// energies. The order is split into locus names, and source tells whether attempts, the polish or
// both reached the order.
struct tsv_row {
    long rank;
    float energy, delta;
    long attempts;
    double fraction;
    long first_attempt;
    std::vector<std::string> order;
    std::string source;
};

// Reads the ranked table back as a program reading tab-separated values
// does: one header line, then rows of exactly eight fields.
std::vector<tsv_row> read_orders(const std::string &text)
{
    std::vector<std::string> lines = lines_of(text);
    EXPECT_FALSE(lines.empty());
    // EXPECT only records a failure and goes on, so this return is what keeps lines[0] from being
    // read in an empty list.
    if (lines.empty()) return {};
    EXPECT_EQ(lines[0], HEADER);
    std::vector<tsv_row> rows;
    for (size_t k = 1; k < lines.size(); k++) {
        std::vector<std::string> f = split(lines[k], '\t');
        EXPECT_EQ(f.size(), 8u) << lines[k];
        // A row of the wrong width is reported once and left out, so the fields below are all
        // there when they are read. The caller then sees fewer rows.
        if (f.size() != 8) continue;
        rows.push_back(tsv_row{std::stol(f[0]), std::strtof(f[1].c_str(), nullptr),
                               std::strtof(f[2].c_str(), nullptr), std::stol(f[3]), std::stod(f[4]), std::stol(f[5]),
                               split(f[6], ' '), f[7]});
    }
    return rows;
}

// One locus of one ranked order. The number is the one the answers use for the locus, which is how
// the fixed loci are found again.
struct position_row {
    long rank;
    std::string locus;
    int number;
    float position;
};

std::vector<position_row> read_positions(const std::string &text)
{
    std::vector<std::string> lines = lines_of(text);
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return {};
    EXPECT_EQ(lines[0], "rank\tlocus\tnumber\tposition");
    std::vector<position_row> rows;
    for (size_t k = 1; k < lines.size(); k++) {
        std::vector<std::string> f = split(lines[k], '\t');
        EXPECT_EQ(f.size(), 4u) << lines[k];
        // As in read_orders, a row with missing or extra columns is reported and skipped before
        // its fields are used.
        if (f.size() != 4) continue;
        rows.push_back(position_row{std::stol(f[0]), f[1], std::stoi(f[2]), std::strtof(f[3].c_str(), nullptr)});
    }
    return rows;
}

// A block of the results file's summary: energy, names and positions in the order listed.
struct summary_block {
    double energy;
    std::vector<std::string> names;
    std::vector<double> positions;
};

// A small state machine over the results file: lines before "Summary:" are passed over, an energy
// line opens a block, and the lines after it that hold a colon and a blank add a locus to the
// newest block.
std::vector<summary_block> read_summary(const std::string &results)
{
    std::vector<summary_block> blocks;
    bool in_summary = false;
    for (const std::string &l : split(results, '\n')) {
        if (l == "Summary:") in_summary = true;
        if (!in_summary) continue;
        if (l.rfind("\"Energy\" = ", 0) == 0) {
            // The prefix `"Energy" = ` with its quotes is 11 characters long, so the number starts
            // there.
            blocks.push_back(summary_block{std::stod(l.substr(11)), {}, {}});
            continue;
        }
        const size_t colon = l.find(": ");
        // Lines of totals also hold a colon but name no locus. Before the first block there is
        // nothing to add a locus to.
        if (blocks.empty() || colon == std::string::npos || l.rfind("Total", 0) == 0) continue;
        // Blanks in front of a name are padding and are dropped, so the names compare equal with
        // those of the table.
        size_t start = l.find_first_not_of(' ');
        blocks.back().names.push_back(l.substr(start, colon - start));
        blocks.back().positions.push_back(std::stod(l.substr(colon + 2)));
    }
    return blocks;
}

// What one run left behind: its exit status and console text, the results file and the three files
// of the report. A run without /r is expected to give empty strings for the last three.
struct report_run {
    run_result run;
    std::string results, tsv, positions, svg;
};

// A run of pelingar in a fresh directory holding the ten-locus data file.
report_run run_in_fresh_dir(const std::vector<std::string> &args, const std::string &answers)
{
    const std::string dir = make_temp_dir();
    write_file(dir + "/tenloci.txt", read_file(golden_dir() + "tenloci.txt"));
    write_file(dir + "/answers", answers);
    std::vector<std::string> all = args;
    // The answers file is the last argument, after the switches.
    all.push_back("answers");
    report_run r;
    r.run = run_pelingar(dir, all);
    r.results = read_file(dir + "/out.txt");
    r.tsv = read_file(dir + "/out.txt.tsv");
    r.positions = read_file(dir + "/out.txt.positions.tsv");
    r.svg = read_file(dir + "/out.txt.svg");
    // The table must not leave its temporary file next to the finished one.
    EXPECT_FALSE(file_exists(dir + "/out.txt.tsv.tmp"));
    return r;
}

// All loci, none fixed, and 16 attempts. The tests count on that 16, both in the sum of the
// attempts column and in the texts of the digest.
const std::string FREE_ANSWERS = "ALL\n\n\ntenloci.txt\nout.txt\n16\n4\n0\n7\n";
// Loci 2 and 5 fixed at 10.5 and 30 cM.
const std::string FIXED_ANSWERS = "0 1 2 3 5 6 7 8 9\n2 10.5 5 30\n\ntenloci.txt\nout.txt\n8\n3\n0\n21\n";

}  // namespace

TEST(ReportRun, RanksEveryOrderOfAllAttemptsAndAgreesWithTheSummary)
{
    const report_run r = run_in_fresh_dir({"/r", "/j1"}, FREE_ANSWERS);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const std::vector<tsv_row> rows = read_orders(r.tsv);
    // With a single order the checks of ranking, delta and mirror images below would have nothing
    // to compare.
    ASSERT_GE(rows.size(), 2u) << "the case should reach more than one order";

    long sum = 0;
    std::set<std::vector<std::string>> seen;
    for (size_t k = 0; k < rows.size(); k++) {
        const tsv_row &row = rows[k];
        EXPECT_EQ(row.rank, (long)k + 1);
        if (k > 0) {
            EXPECT_LE(rows[k - 1].energy, row.energy);
        }
        // The comparison is exact: the table must show energies with enough digits to read back as
        // the same floats, and delta as their float difference.
        EXPECT_EQ(row.delta, row.energy - rows[0].energy);
        EXPECT_GE(row.attempts, 1);
        // An order reached by 3 of the 16 attempts has the fraction 0.1875.
        EXPECT_NEAR(row.fraction, row.attempts / 16.0, 1e-9);
        EXPECT_GE(row.first_attempt, 1);
        EXPECT_LE(row.first_attempt, 16);
        EXPECT_EQ(row.source, "attempts");
        EXPECT_EQ(row.order.size(), 10u);
        EXPECT_EQ(std::set<std::string>(row.order.begin(), row.order.end()).size(), 10u);
        std::vector<std::string> mirror(row.order.rbegin(), row.order.rend());
        // Both reading directions of an order go into the set, so a later row with the same order
        // or its mirror image fails to insert. Ten different names cannot equal their own reverse,
        // so the second insert of a new order succeeds.
        EXPECT_TRUE(seen.insert(row.order).second && seen.insert(mirror).second) << "order listed twice";
        sum += row.attempts;
    }
    EXPECT_EQ(sum, 16) << "every attempt is counted once";

    // The best order is the summary's lowest-energy group (an order and its
    // mirror image are one group).
    const std::vector<summary_block> summary = read_summary(r.results);
    ASSERT_FALSE(summary.empty());
    const summary_block *best = &summary[0];
    for (const summary_block &b : summary)
        if (b.energy < best->energy) best = &b;
    std::vector<std::string> mirror(best->names.rbegin(), best->names.rend());
    // The summary may list the group in the other direction than the table does.
    EXPECT_TRUE(rows[0].order == best->names || rows[0].order == mirror);
    // The summary's energy has the six digits of %g while the table shows more, so the table's
    // value is rounded the same way before the two are compared.
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", (double)rows[0].energy);
    EXPECT_EQ(std::stod(shown), best->energy);

    // Positions of the top orders along each order, from its first locus;
    // the best one spans what the summary shows.
    const std::vector<position_row> pos = read_positions(r.positions);
    // Positions are listed for at most ten orders. With ten loci in each, line k belongs to row k
    // / 10 and to place k % 10 in that row's order, and the loop below relies on this.
    const size_t top = std::min<size_t>(rows.size(), 10);
    ASSERT_EQ(pos.size(), top * 10);
    std::map<std::string, int> number_of;
    for (size_t k = 0; k < pos.size(); k++) {
        const tsv_row &row = rows[k / 10];
        EXPECT_EQ(pos[k].rank, row.rank);
        EXPECT_EQ(pos[k].locus, row.order[k % 10]);
        // emplace keeps the number first seen for a name, so a different number on a later line
        // shows up as a mismatch.
        const auto named = number_of.emplace(pos[k].locus, pos[k].number).first;
        EXPECT_EQ(named->second, pos[k].number) << "one number per name";
        // Nothing is fixed in this run, so the first locus of an order stands at 0; from there
        // positions may stay equal but not fall.
        if (k % 10 == 0) {
            EXPECT_EQ(pos[k].position, 0.0f);
        } else {
            EXPECT_GE(pos[k].position, pos[k - 1].position);
        }
    }
    // The last position along the best order is its whole length, which is the same from either
    // end. The tolerance covers the digits the summary leaves out.
    EXPECT_NEAR(pos[9].position, best->positions.back(), 1e-3);

    // The console: the run's text as without /r, then the digest.
    const report_run plain = run_in_fresh_dir({"/j1"}, FREE_ANSWERS);
    EXPECT_EQ(plain.results, r.results);
    ASSERT_EQ(r.run.out.compare(0, plain.run.out.size(), plain.run.out), 0);
    const std::string digest = r.run.out.substr(plain.run.out.size());
    char best_line[160];
    std::snprintf(best_line, sizeof best_line, "  best order: energy %g, reached by %ld of 16 attempts\n",
                  (double)rows[0].energy, rows[0].attempts);
    EXPECT_EQ(digest.rfind("\nReport:\n", 0), 0u) << digest;
    EXPECT_NE(digest.find(best_line), std::string::npos) << digest;
    EXPECT_NE(digest.find("files written: out.txt.tsv out.txt.positions.tsv out.txt.svg\n"), std::string::npos);
    EXPECT_TRUE(plain.tsv.empty() && plain.positions.empty() && plain.svg.empty()) << "written without /r";

    // Every locus is named once on each bar of the chart.
    for (const std::string &name : rows[0].order) {
        size_t times = 0;
        // The ">" and "</text>" around the name keep a name from matching inside a longer one.
        for (size_t p = 0; (p = r.svg.find(">" + name + "</text>", p)) != std::string::npos; p++) times++;
        EXPECT_EQ(times, std::min<size_t>(rows.size(), 5)) << name;
    }
    EXPECT_EQ(r.run.err, "");
}

namespace {

// The orders of the chart's bars, left to right: the name labels of each
// bar (by their x) from top to bottom.
std::vector<std::vector<std::string>> chart_bar_orders(const std::string &svg)
{
    // Sorted by x and then y, the maps give the bars from left to right and the labels from top to
    // bottom, since y grows downwards in SVG. The order in which the file draws them does not
    // matter.
    std::map<double, std::map<double, std::string>> bars;
    for (size_t p = 0; (p = svg.find("<text x=\"", p)) != std::string::npos; p++) {
        const size_t open_end = svg.find('>', p), close = svg.find("</text>", p);
        const std::string tag = svg.substr(p, open_end - p);
        // Name labels start at their x and carry no font size of their own; other texts of the
        // chart fail one of these two tests.
        if (tag.find("text-anchor=\"start\"") == std::string::npos || tag.find("font-size") != std::string::npos)
            continue;  // not a name label
        char *end = nullptr;
        // `<text x="` is 9 characters long. strtod stops at the closing quote, and `" y="`, 5
        // characters more, leads to the second number.
        const double x = std::strtod(svg.c_str() + p + 9, &end);
        const double y = std::strtod(end + 5, nullptr);
        bars[x][y] = svg.substr(open_end + 1, close - open_end - 1);
    }
    std::vector<std::vector<std::string>> orders;
    for (const auto &bar : bars) {
        orders.emplace_back();
        for (const auto &label : bar.second) orders.back().push_back(label.second);
    }
    return orders;
}

bool same_or_mirror(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    return a == b || a == std::vector<std::string>(b.rbegin(), b.rend());
}

}  // namespace

TEST(ReportRun, PolishedOrdersJoinTheAttemptsRowsAndEachOrderIsShownOnce)
{
    // Sixteen attempts reach eleven orders; the polish takes the best five,
    // and some of them end on orders the attempts reached, some read
    // backwards against the summary's way.
    const report_run r = run_in_fresh_dir({"/r", "/p", "/j2"}, FREE_ANSWERS);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const std::vector<tsv_row> rows = read_orders(r.tsv);
    // Five rows for the chart alone would not show that it leaves out the rest, nor that rows
    // outside the polish stay in the table.
    ASSERT_GE(rows.size(), 7u);

    // The polish: the best five orders of the attempts, no more.
    const std::string &out = r.run.out;
    for (int i = 1; i <= 5; i++)
        EXPECT_NE(out.find("\nOrder " + std::to_string(i) + ": energy"), std::string::npos) << i;
    EXPECT_EQ(out.find("\nOrder 6: energy"), std::string::npos);

    // Each order once in the table; the joined rows keep the attempts' counts.
    long sum = 0, joined = 0, polished_only = 0;
    for (size_t k = 0; k < rows.size(); k++) {
        // The earlier rows are compared in both directions, because a polished order may come back
        // as the mirror image of one the attempts found.
        for (size_t j = 0; j < k; j++) EXPECT_FALSE(same_or_mirror(rows[j].order, rows[k].order)) << k << " " << j;
        sum += rows[k].attempts;
        if (rows[k].source == "attempts,polished") {
            joined++;
            EXPECT_GE(rows[k].attempts, 1);
            EXPECT_GE(rows[k].first_attempt, 1);
        } else if (rows[k].source == "polished") {
            polished_only++;
            // An order only the polish reached counts no attempt, which leaves the sum below at
            // 16.
            EXPECT_EQ(rows[k].attempts, 0);
        } else {
            EXPECT_EQ(rows[k].source, "attempts");
        }
    }
    EXPECT_EQ(sum, 16);
    EXPECT_GE(joined, 1);
    // Five orders were polished, and two of them may end on the same order, so five is an upper
    // limit and not the expected number.
    EXPECT_LE(joined + polished_only, 5);
    // The digest line and the chart title expected below have the best order as polished, so the
    // test stops here if it is not.
    ASSERT_EQ(rows[0].source, "attempts,polished") << "the polish improved an order the attempts reached";
    // Nothing fixed: every order is turned so that the table's first locus
    // (number 0) comes before its second (number 1).
    std::map<int, std::string> name_of;
    // The name behind each number is taken from the positions file, as the ranked table shows
    // names only.
    for (const position_row &p : read_positions(r.positions)) name_of[p.number] = p.locus;
    for (const tsv_row &row : rows) {
        const auto first = std::find(row.order.begin(), row.order.end(), name_of[0]);
        const auto second = std::find(row.order.begin(), row.order.end(), name_of[1]);
        EXPECT_LT(first, second) << row.rank;
    }

    // The digest: the next order is another order.
    char best[160], next[160];
    std::snprintf(best, sizeof best, "  best order: energy %g (polished), reached by %ld of 16 attempts\n",
                  (double)rows[0].energy, rows[0].attempts);
    std::snprintf(next, sizeof next, "  next distinct order: energy %g, delta %g\n", (double)rows[1].energy,
                  (double)(rows[1].energy - rows[0].energy));
    EXPECT_NE(out.find(best), std::string::npos) << out.substr(out.find("Report:"));
    EXPECT_NE(out.find(next), std::string::npos) << out.substr(out.find("Report:"));
    // The warning belongs to a best order reached by a single attempt and must stay away here.
    EXPECT_EQ(out.find("run more attempts"), std::string::npos);

    // The chart: the first five rows, each order once, the way the table has them.
    const std::vector<std::vector<std::string>> bars = chart_bar_orders(r.svg);
    // The bars are used as indexes into the rows below, so a wrong count ends the test.
    ASSERT_EQ(bars.size(), 5u);
    for (size_t b = 0; b < bars.size(); b++) {
        EXPECT_EQ(bars[b], rows[b].order) << "bar " << b + 1;
        for (size_t c = 0; c < b; c++) EXPECT_FALSE(same_or_mirror(bars[b], bars[c])) << b << " " << c;
    }
    char title[80];
    // The title of the best bar must give the attempts of the joined row and also say that it was
    // polished.
    std::snprintf(title, sizeof title, ">polished, %ld of 16 attempts</text>", rows[0].attempts);
    EXPECT_NE(r.svg.find(title), std::string::npos);
}

TEST(ReportRun, IsTheSameOnAnyNumberOfThreads)
{
    // The run on one thread is the reference. Threads may finish attempts in another order, yet
    // the tables, the chart and the console text have to be equal byte for byte.
    const report_run one = run_in_fresh_dir({"/r", "/j1"}, FREE_ANSWERS);
    // Sixteen attempts divide evenly among eight threads but not among three.
    for (const char *threads : {"/j3", "/j8"}) {
        SCOPED_TRACE(threads);
        const report_run more = run_in_fresh_dir({"/r", threads}, FREE_ANSWERS);
        EXPECT_EQ(more.run.status, 0);
        EXPECT_EQ(more.tsv, one.tsv);
        EXPECT_EQ(more.positions, one.positions);
        EXPECT_EQ(more.svg, one.svg);
        EXPECT_EQ(more.run.out, one.run.out);
    }
}

TEST(ReportRun, FixedLociKeepTheirPositions)
{
    const report_run r = run_in_fresh_dir({"/r"}, FIXED_ANSWERS);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const std::vector<position_row> pos = read_positions(r.positions);
    ASSERT_FALSE(pos.empty());
    int fixed_seen = 0;
    for (size_t k = 0; k < pos.size(); k++) {
        // Positions rise only within one order; at the first line of the next rank they begin
        // again.
        if (k > 0 && pos[k].rank == pos[k - 1].rank) {
            EXPECT_GE(pos[k].position, pos[k - 1].position);
        }
        // The two fixed loci are known by number, 2 at 10.5 and 5 at 30, and -1 marks a free
        // locus. Both values are exact in a float, so they can be compared for equality.
        const float fixed_at = pos[k].number == 2 ? 10.5f : pos[k].number == 5 ? 30.0f : -1.0f;
        if (fixed_at >= 0.0f) {
            EXPECT_EQ(pos[k].position, fixed_at);
            fixed_seen++;
        }
    }
    // The last rank is the number of orders listed, and each order must show both fixed loci:
    // three orders would give six.
    EXPECT_EQ(fixed_seen, 2 * (int)pos.back().rank);
    EXPECT_NE(r.svg.find("font-weight=\"bold\">D1M"), std::string::npos) << "fixed loci are marked";
}

TEST(ReportRun, WithoutAttemptsOrWithAFailedWrite)
{
    // No attempt: the tables have their headers only.
    const report_run none = run_in_fresh_dir({"/r"}, "ALL\n\n\ntenloci.txt\nout.txt\n0\n4\n0\n7\n");
    EXPECT_EQ(none.run.status, 0);
    EXPECT_EQ(none.tsv, std::string(HEADER) + "\n");
    EXPECT_EQ(none.positions, "rank\tlocus\tnumber\tposition\n");
    EXPECT_NE(none.run.out.find("no attempt completed"), std::string::npos);

    // A table that cannot replace what stands in its way: the run says so,
    // after the whole results file is written.
    const std::string dir = make_temp_dir();
    write_file(dir + "/tenloci.txt", read_file(golden_dir() + "tenloci.txt"));
    write_file(dir + "/answers", FREE_ANSWERS);
    // A directory holding a file stands where the table should go. A finished file cannot be
    // renamed over it, and it cannot be removed as an empty directory could.
    std::filesystem::create_directory(dir + "/out.txt.tsv");
    write_file(dir + "/out.txt.tsv/keep", "x");
    const run_result r = run_pelingar(dir, {"/r", "answers"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(is_report(r.err, "Could not write out.txt.tsv")) << r.err;
    // After the failure the temporary table is gone and the file in the directory is untouched.
    EXPECT_FALSE(file_exists(dir + "/out.txt.tsv.tmp"));
    EXPECT_EQ(read_file(dir + "/out.txt.tsv/keep"), "x");
    const std::string results = read_file(dir + "/out.txt");
    EXPECT_NE(results.find("Total number of function evaluations"), std::string::npos);
}

TEST(ReportRun, AnInterruptedRunReportsItsCompletedAttempts)
{
    const std::string dir = make_temp_dir();
    write_file(dir + "/tenloci.txt", read_file(golden_dir() + "tenloci.txt"));
    // So many attempts are asked for that the run is still at work when the signal comes.
    write_file(dir + "/answers", "ALL\n\n\ntenloci.txt\nout.txt\n30000\n4\n0\n7\n");
    // Interrupted once its second attempt is on the console.
    const std::string cmd = "cd " + sh_quote(dir) + " && { " + sh_quote(PELINGAR_EXE) +
                            " /r /j2 answers > .stdout 2> .stderr & pid=$!; "
                            "while kill -0 $pid 2> /dev/null && ! grep -q 'Completed 2 attempts' .stdout; do sleep 0.05; done; "
                            "kill -INT $pid; wait $pid; echo $? > .rc; }";
    // The loop also ends when the process is gone, so a run that dies early cannot hang the test.
    // The shell ends with echo and returns 0; the status of the program itself comes from wait and
    // is kept in .rc.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // 130 is 128 plus 2, the number of SIGINT.
    EXPECT_EQ(read_file(dir + "/.rc"), "130\n");
    const std::string out = read_file(dir + "/.stdout");
    const size_t said = out.find("Run interrupted after ");
    ASSERT_NE(said, std::string::npos);
    char *end = nullptr;
    // "Run interrupted after " is 22 characters long, and the number of completed attempts follows
    // it.
    const long completed = std::strtol(out.c_str() + said + 22, &end, 10);
    // The 20 characters are " of 30000 attempts" and two line ends, so the message must close with
    // an empty line.
    EXPECT_EQ(std::string(end, 20), " of 30000 attempts\n\n");
    long sum = 0;
    for (const tsv_row &row : read_orders(read_file(dir + "/out.txt.tsv"))) sum += row.attempts;
    // The table counts exactly the attempts the message calls completed; one cut short by the
    // signal must not appear.
    EXPECT_EQ(sum, completed);
    EXPECT_GT(out.find("\nReport:\n"), out.find("Run interrupted after")) << "the digest comes last";
}

namespace {

// A run of 100 loci set up by hand, and report rows over it.
struct chart_fixture {
    run_t run;
    std::vector<report_row_t> rows;

    // All n loci are free and each locus has its table index as its number, so the orders in the
    // tests can be read as numbers or as indexes. LOC07X is entry 7.
    explicit chart_fixture(int n)
    {
        run.nloci = (short)n;
        run.nfree = (short)n;
        for (int i = 0; i < n; i++) {
            std::snprintf(run.locus[i].name, sizeof run.locus[i].name, "LOC%02dX", i);
            run.locus[i].num = (short)i;
        }
    }

    // A row with positions in tight clusters (ten loci within 0.9 cM) so
    // that the labels must spread.
    void add_row(float energy, long attempts, const std::vector<int> &order)
    {
        report_row_t r;
        r.energy = energy;
        r.attempts = attempts;
        // Rows are numbered in the order they are added, the first as attempt 1, and rank_rows can
        // use that number between equal energies.
        r.first_attempt = r.best_attempt = (long)rows.size() + 1;
        r.pos.assign((size_t)run.nloci, 0.0f);
        // order gives the table entry at place k, while pos is indexed by table entry. Place 13
        // gets 1 * 12.0 + 3 * 0.1 = 12.3 cM, so a cluster of ten spans 0.9 cM and the next starts
        // 12 cM after it.
        for (size_t k = 0; k < order.size(); k++) r.pos[(size_t)order[k]] = (float)(k / 10) * 12.0f + (float)(k % 10) * 0.1f;
        r.order = order_id(run, order);
        rows.push_back(std::move(r));
    }
};

std::vector<int> identity_order(int n)
{
    std::vector<int> o((size_t)n);
    for (int i = 0; i < n; i++) o[(size_t)i] = i;
    return o;
}

// Asks the shell whether the renderer is on the path, so that the test using it can be skipped
// where it is not.
bool have_rsvg()
{
    return std::system("command -v rsvg-convert > /dev/null 2>&1") == 0;
}

}  // namespace

TEST(ChartDrawing, LabelsNeverOverlapAndEachBarNamesEveryLocus)
{
    chart_fixture f(100);
    std::vector<int> order = identity_order(100);
    for (int b = 0; b < 6; b++) {
        f.add_row(100.0f + (float)b, 6 - b, order);
        // The swap follows add_row, so the first row is the plain order and each later one has one
        // more pair exchanged than the row before. Entries 3 and 40 go first, then 10 and 47.
        std::swap(order[(size_t)(7 * b + 3)], order[(size_t)(7 * b + 40)]);
    }
    // The title holds characters that XML reserves; they must appear escaped further down, or the
    // chart would not be well-formed.
    const std::string svg = map_svg(f.run, f.rows, 21, "chart & <test>");

    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"", 0), 0u);
    // The chart has to stand on its own: no script, no style sheet and no reference to anything
    // outside it.
    for (const char *banned : {"<script", "href", "@import", "url(", "<style"})
        EXPECT_EQ(svg.find(banned), std::string::npos) << banned;
    EXPECT_NE(svg.find("chart &amp; &lt;test&gt;"), std::string::npos);

    // Name labels: x, y of each, by bar (their x).
    std::map<double, std::vector<double>> label_y;
    std::map<std::string, int> times;
    for (size_t p = 0; (p = svg.find("<text x=\"", p)) != std::string::npos; p++) {
        const size_t open_end = svg.find('>', p), close = svg.find("</text>", p);
        const std::string body = svg.substr(open_end + 1, close - open_end - 1);
        const std::string tag = svg.substr(p, open_end - p);
        // Titles and distances are left out by the anchor or because they do not begin as the
        // loci's names do.
        if (tag.find("text-anchor=\"start\"") == std::string::npos || body.rfind("LOC", 0) != 0) continue;
        char *end = nullptr;
        const double x = std::strtod(svg.c_str() + p + 9, &end);
        // The second number is read at a fixed distance behind the first, which holds only if y
        // follows x directly.
        ASSERT_EQ(std::string(end, 5), "\" y=\"");
        label_y[x].push_back(std::strtod(end + 5, nullptr));
        times[body]++;
    }
    // Six rows went in, and the sixth gets no bar.
    EXPECT_EQ(label_y.size(), 5u) << "the best order and the next four";
    EXPECT_EQ(times.size(), 100u);
    for (const auto &t : times) EXPECT_EQ(t.second, 5) << t.first;
    for (auto &bar : label_y) {
        std::vector<double> y = bar.second;
        // Sorted by height, the closest labels are neighbours, so one pass over the bar finds an
        // overlap of any two.
        std::sort(y.begin(), y.end());
        for (size_t k = 1; k < y.size(); k++) EXPECT_GE(y[k] - y[k - 1], 10.9) << "labels overlap at " << y[k];
    }
}

TEST(ChartDrawing, RendersToAPictureThatIsNotBlank)
{
    if (!have_rsvg()) GTEST_SKIP() << "rsvg-convert is not installed";
    const std::string dir = make_temp_dir();
    chart_fixture f(20);
    f.add_row(11.0f, 3, identity_order(20));
    std::vector<int> second = identity_order(20);
    std::swap(second[4], second[5]);
    f.add_row(12.5f, 1, second);
    f.add_row(13.0f, 1, identity_order(20));
    // Locus 19 is moved far away from locus 18, which stands at 12.8 cM: 1600 - 12.8 gives the
    // 1587.2 cM written at the break.
    f.rows.back().pos[19] = 1600.0f;  // drawn with a break
    const std::string svg = map_svg(f.run, f.rows, 5, "out.txt");
    EXPECT_NE(svg.find(">1587.2 cM</text>"), std::string::npos);
    write_file(dir + "/chart.svg", svg);

    // The same canvas with nothing drawn on it, for comparison.
    const size_t rect_end = svg.find('\n', svg.find("<rect "));
    ASSERT_NE(rect_end, std::string::npos);
    write_file(dir + "/blank.svg", svg.substr(0, rect_end + 1) + "</svg>\n");

    auto render = [&](const std::string &name) {
        const std::string cmd = "cd " + sh_quote(dir) + " && rsvg-convert " + name + ".svg -o " + name +
                                ".png 2> " + name + ".err";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(dir + "/" + name + ".err");
        // Whatever the renderer writes to its error output, a warning too, fails the test.
        EXPECT_EQ(read_file(dir + "/" + name + ".err"), "");
        return read_file(dir + "/" + name + ".png");
    };
    const std::string png = render("chart"), blank = render("blank");
    // Bytes up to 24 are read below; an empty or broken picture has to stop the test before that.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // A PNG starts with 8 signature bytes and a length of 4. The next 12 hold the name IHDR, the
    // width and the height.
    EXPECT_EQ(png.substr(12, 12), blank.substr(12, 12)) << "same size and kind of image";
    // A white canvas packs to almost nothing; bars, lines and text do not.
    EXPECT_GT(png.size(), 4 * blank.size());
}

namespace {

// A chart from plain data: loci L0, L1, ... and one bar per order, each
// locus at the position given along it.
struct plain_bar {
    // loci and pos run side by side: the locus at place k of the bar stands at pos[k], so both
    // need the same length.
    std::vector<int> loci;
    std::vector<float> pos;
};

// Builds the chart's input without a run or report rows, which lets the tests set orders and
// positions that no attempt has to reach. Locus i is named "L" and its number, and all bars share
// the same three title lines.
map_chart_t plain_chart(int nloci, const std::vector<plain_bar> &bars)
{
    map_chart_t chart;
    chart.heading = "Map chart of plain data";
    chart.subtitle = "test";
    for (int i = 0; i < nloci; i++) chart.loci.push_back(chart_locus_t{"L" + std::to_string(i), false});
    for (const plain_bar &b : bars) chart.bars.push_back(chart_bar_t{b.loci, b.pos, {"title", "second", "third"}});
    return chart;
}

// The colours of the joining lines, in the order drawn (bar by bar, locus by locus).
std::vector<std::string> join_colours(const std::string &svg)
{
    std::vector<std::string> colours;
    const size_t start = svg.find("<g fill=\"none\" stroke-linecap=\"round\">"), end = svg.find("</g>", start);
    // The search stays within the group that holds the joining lines. When no stroke is left, find
    // gives npos, which is above any end, and the loop stops.
    for (size_t p = svg.find("stroke=\"#", start); p < end; p = svg.find("stroke=\"#", p + 1))
        colours.push_back(svg.substr(p + 8, 7) == "#c62828" ? "red" : "grey");
    return colours;
}

}  // namespace

TEST(ChartDrawing, LabelsStayOnTheirTicksWhereNothingNeedsToMove)
{
    // Five loci 10 cM apart: every tick has room for its labels.
    const map_chart_t chart = plain_chart(5, {{{0, 1, 2, 3, 4}, {0, 10, 20, 30, 40}}});
    const chart_layout_t lay = lay_out_map_chart(chart);
    ASSERT_EQ(lay.bars.size(), 1u);
    EXPECT_EQ(lay.bars[0].label_y, lay.bars[0].tick_y);
    // With room at each tick, neither single labels nor the bar as a whole may move.
    EXPECT_EQ(lay.shift, 0.0);
    for (size_t k = 1; k < 5; k++)
        EXPECT_DOUBLE_EQ(lay.bars[0].tick_y[k] - lay.bars[0].tick_y[k - 1], lay.bars[0].tick_y[1] - lay.bars[0].tick_y[0]);
    EXPECT_TRUE(lay.bars[0].breaks.empty());

    // As drawn: each leader line runs level from its tick, and each name
    // sits on its leader line.
    const std::string svg = draw_map_chart(chart);
    // The two groups catch the height where a leader leaves its tick and the height where it
    // reaches the label. They are compared as printed text, so even a small slope would show.
    const std::regex leader(R"re(<path d="M[-\d.]+ ([-\d.]+)H[-\d.]+L[-\d.]+ ([-\d.]+)H)re");
    std::set<double> ticks;
    for (std::sregex_iterator m(svg.begin(), svg.end(), leader), end; m != end; ++m) {
        EXPECT_EQ((*m)[1], (*m)[2]);
        ticks.insert(std::stod((*m)[1]));
    }
    // The set holds a height once however many leaders start there, so five heights mean five
    // ticks.
    EXPECT_EQ(ticks.size(), 5u);
    const std::regex name(R"re(<text x="[-\d.]+" y="([-\d.]+)" text-anchor="start">L\d</text>)re");
    // The baseline of a name lies 3.5 below its leader line, which centres the letters on it.
    // Taking 3.5 off must give one of the tick heights found above.
    size_t names = 0;
    for (std::sregex_iterator m(svg.begin(), svg.end(), name), end; m != end; ++m, ++names)
        EXPECT_EQ(ticks.count(std::stod((*m)[1]) - 3.5), 1u) << (*m)[0];
    EXPECT_EQ(names, 5u);
}

TEST(ChartDrawing, RedWhereALocusHasOtherNeighboursThanToItsLeft)
{
    // L2..L4 reversed: L1, L2, L4 and L5 get a new neighbour; L0 and the
    // middle of the stretch, L3, keep theirs. Then L0 moved to the end.
    const std::vector<float> pos = {0, 10, 20, 30, 40, 50};
    // Neighbours are compared without regard to direction, so L3 between L4 and L2 is unchanged.
    // In the last bar L0 and L5 have become neighbours and L1 has lost L0, which makes three red
    // lines; L2, L3 and L4 moved up a place but kept both neighbours and stay grey.
    const std::string svg = draw_map_chart(
        plain_chart(6, {{{0, 1, 2, 3, 4, 5}, pos}, {{0, 1, 4, 3, 2, 5}, pos}, {{1, 4, 3, 2, 5, 0}, pos}}));
    EXPECT_EQ(join_colours(svg), (std::vector<std::string>{"grey", "red", "red", "grey", "red", "red",  //
                                                           "red", "red", "grey", "grey", "grey", "red"}));
}

TEST(ChartDrawing, ALongGapIsABreakAndTheLinkedStretchesSetTheScale)
{
    struct gap_case {
        const char *what;
        std::vector<float> pos;   // of the first bar; the second is the same loci 10 cM apart
        size_t breaks;
        const char *text;         // of the first break
    };
    // The first two cases lie on either side of the limit: from 20 to 70 is exactly 50 cM and is
    // drawn to scale, from 20 to 70.5 is 50.5 cM and becomes a break.
    const gap_case cases[] = {
        {"no gap above 50 cM", {0, 10, 20, 70, 80}, 0, ""},
        {"a gap just above 50 cM", {0, 10, 20, 70.5f, 80.5f}, 1, "50.5 cM"},
        {"a gap of 1600 cM", {0, 10, 20, 1620, 1630}, 1, "1600.0 cM"},
        {"two gaps", {0, 300, 310, 320, 900}, 2, "300.0 cM"},
    };
    for (const gap_case &c : cases) {
        SCOPED_TRACE(c.what);
        const map_chart_t chart = plain_chart(5, {{{0, 1, 2, 3, 4}, c.pos}, {{0, 1, 2, 3, 4}, {0, 10, 20, 30, 40}}});
        const chart_layout_t lay = lay_out_map_chart(chart);
        const bar_layout_t &gapped = lay.bars[0], &even = lay.bars[1];
        ASSERT_EQ(gapped.breaks.size(), c.breaks);
        // A bar without a break leaves nothing to check below, and breaks[0] would not exist.
        if (c.breaks == 0) continue;
        const chart_break_t &br = gapped.breaks[0];
        EXPECT_EQ(br.text, c.text);
        // The break lies between places k and k + 1 of the bar.
        const size_t k = br.after;
        EXPECT_NEAR(br.cm, (double)c.pos[k + 1] - (double)c.pos[k], 1e-9);
        // The break is short, its text lies within it, and a linked stretch
        // of the gapped bar is drawn at the scale of the even bar.
        EXPECT_LT(gapped.tick_y[k + 1] - gapped.tick_y[k], 60.0);
        EXPECT_GT(br.label_y, gapped.tick_y[k]);
        EXPECT_LT(br.label_y, gapped.tick_y[k + 1]);
        // The second bar has no break and steps of 10 cM, so its first step gives the scale of the
        // chart. A gap of 1600 cM in the other bar must not shrink it.
        const double px_per_cm = (even.tick_y[1] - even.tick_y[0]) / 10.0;
        EXPECT_GT(px_per_cm * 40.0, 250.0) << "the linked stretches fill the map";
        for (size_t j = 1; j < 5; j++) {
            const double cm = (double)c.pos[j] - (double)c.pos[j - 1];
            // Steps across a break are left out, as these are the ones not drawn to scale.
            if (cm <= CHART_GAP_BREAK) {
                EXPECT_NEAR(gapped.tick_y[j] - gapped.tick_y[j - 1], cm * px_per_cm, 1e-6) << j;
            }
        }
        const std::string svg = draw_map_chart(chart);
        EXPECT_NE(svg.find(std::string(">") + c.text + "</text>"), std::string::npos);
        size_t rects = 0;
        for (size_t p = svg.find("<rect "); p != std::string::npos; p = svg.find("<rect ", p + 1)) rects++;
        // One break cuts the bar in two, for 1 + 2 + 1 = 4 rectangles; two breaks give 5.
        EXPECT_EQ(rects, 1 + (c.breaks + 1) + 1) << "the canvas, the stretches of the gapped bar, the even bar";
    }
}

TEST(ReportRows, RankingTablesAndDigest)
{
    chart_fixture f(3);
    f.add_row(5.0f, 3, {0, 1, 2});
    f.add_row(5.5f, 1, {1, 0, 2});
    // The copy becomes a row only the polish reached: no attempts, and an order that neither other
    // row has.
    report_row_t polished = f.rows[1];
    polished.attempts = polished.first_attempt = polished.best_attempt = 0;
    polished.source = "polished";
    polished.energy = 5.0f;  // as good as the best: the attempts' row stays first
    polished.order = order_id(f.run, {0, 2, 1});
    std::vector<report_row_t> rows = f.rows;
    // The polished row goes in first, so a ranking that merely kept the input order for equal
    // energies would fail.
    rows.insert(rows.begin(), polished);
    const std::vector<report_row_t> ranked = rank_rows(rows);
    EXPECT_EQ(ranked[0].source, "attempts");
    EXPECT_EQ(ranked[1].source, "polished");
    // 3 of 4 attempts give 0.75. The third order went in as 1 0 2 and is shown from its other end,
    // so that LOC00X comes before LOC01X.
    EXPECT_EQ(orders_tsv(f.run, ranked, 4), std::string(HEADER) +
                                                "\n1\t5\t0\t3\t0.75\t1\tLOC00X LOC01X LOC02X\tattempts\n"
                                                "2\t5\t0\t0\t0\t0\tLOC00X LOC02X LOC01X\tpolished\n"
                                                "3\t5.5\t0.5\t1\t0.25\t2\tLOC02X LOC00X LOC01X\tattempts\n");
    EXPECT_EQ(report_digest(ranked, 4, {"a.tsv", "a.svg"}),
              "\nReport:\n  best order: energy 5, reached by 3 of 4 attempts\n"
              "  next distinct order: energy 5, delta 0\n  files written: a.tsv a.svg\n");
    // With a single row there is no next order, and a best order reached by one attempt adds the
    // closing advice.
    EXPECT_EQ(report_digest({f.rows[1]}, 7, {"a.tsv"}),
              "\nReport:\n  best order: energy 5.5, reached by 1 of 7 attempts\n  next distinct order: none\n"
              "  files written: a.tsv\nreached by 1 of 7 attempts: run more attempts to be confident\n");
}

TEST(ReportRows, AnOrderFromTwoSourcesIsOneRow)
{
    chart_fixture f(4);
    f.add_row(5.0f, 3, {0, 1, 2, 3});
    f.add_row(5.5f, 1, {1, 0, 2, 3});
    // The shift gives each polished row its own positions, so the joined row shows which of them
    // it took.
    auto polished = [&](float energy, const std::vector<int> &entries, float shift) {
        report_row_t r;
        r.order = order_id(f.run, entries);
        r.energy = energy;
        r.pos = {shift, 1 + shift, 2 + shift, 3 + shift};
        r.source = "polished";
        return r;
    };
    // The first order as a mirror image, lower; a new order; the first again, higher.
    const std::vector<report_row_t> joined = join_rows(
        f.rows, {polished(4.75f, {3, 2, 1, 0}, 10.0f), polished(6.0f, {0, 2, 1, 3}, 20.0f), polished(4.8f, {0, 1, 2, 3}, 30.0f)});
    // Two of the three polished rows fall on the first order, which leaves two attempts' rows and
    // one new one.
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[0].source, "attempts,polished");
    EXPECT_EQ(joined[0].energy, 4.75f);
    // The energy goes from 5 to 4.75 with its positions 10 to 13. The later 4.8 is below the
    // attempts' 5 but not below 4.75, so its positions 30 to 33 must not appear.
    EXPECT_EQ(joined[0].pos, (std::vector<float>{10, 11, 12, 13})) << "the positions of the lower energy";
    // The polish lends its energy and positions to the row but does not count as an attempt.
    EXPECT_EQ(joined[0].attempts, 3);
    EXPECT_EQ(joined[0].first_attempt, 1);
    EXPECT_EQ(joined[1].source, "attempts");
    EXPECT_EQ(joined[2].source, "polished");
    EXPECT_EQ(orders_tsv(f.run, rank_rows(joined), 4),
              std::string(HEADER) + "\n1\t4.75\t0\t3\t0.75\t1\tLOC00X LOC01X LOC02X LOC03X\tattempts,polished\n"
                                    "2\t5.5\t0.75\t1\t0.25\t2\tLOC03X LOC02X LOC00X LOC01X\tattempts\n"
                                    "3\t6\t1.25\t0\t0\t0\tLOC00X LOC02X LOC01X LOC03X\tpolished\n");
}

TEST(ReportRows, EqualEnergiesAndTheDigestsWarning)
{
    chart_fixture f(3);
    // Builds a row with only the fields that ranking and digest are tested on; first and best
    // attempt are the same here.
    auto row = [&](float energy, long attempts, long best_attempt, const std::vector<int> &entries,
                   const char *source) {
        report_row_t r;
        r.order = order_id(f.run, entries);
        r.energy = energy;
        r.attempts = attempts;
        r.first_attempt = r.best_attempt = best_attempt;
        r.pos = {0, 1, 2};
        r.source = source;
        return r;
    };
    // Equal energies: rows the attempts reached first, the earlier best attempt first.
    const std::vector<report_row_t> ranked = rank_rows({row(2.0f, 0, 0, {0, 2, 1}, "polished"),
                                                        row(2.0f, 1, 5, {0, 1, 2}, "attempts"),
                                                        row(2.0f, 2, 2, {2, 0, 1}, "attempts,polished")});
    // The row with best attempt 2 was passed in last and still comes first. The polished row has
    // best attempt 0, the smallest, but goes behind both because no attempt reached it.
    EXPECT_EQ(ranked[0].best_attempt, 2);
    EXPECT_EQ(ranked[1].best_attempt, 5);
    EXPECT_EQ(ranked[2].source, "polished");

    struct digest_case {
        const char *what;
        report_row_t best;
        const char *line;  // the digest's line of the best order
        bool warns;
    };
    // The warning goes by the attempts alone: it comes at exactly one, polished or not, and stays
    // away at two and at none.
    const digest_case cases[] = {
        {"reached by one attempt", row(1.5f, 1, 3, {0, 1, 2}, "attempts"),
         "  best order: energy 1.5, reached by 1 of 7 attempts\n", true},
        {"polished, reached by one attempt", row(1.5f, 1, 3, {0, 1, 2}, "attempts,polished"),
         "  best order: energy 1.5 (polished), reached by 1 of 7 attempts\n", true},
        {"polished, reached by two attempts", row(1.5f, 2, 3, {0, 1, 2}, "attempts,polished"),
         "  best order: energy 1.5 (polished), reached by 2 of 7 attempts\n", false},
        {"polished, reached by no attempt", row(1.5f, 0, 0, {0, 1, 2}, "polished"),
         "  best order: energy 1.5 (polished), reached by no attempt\n", false},
    };
    for (const digest_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The second row is the same in all cases, so the next order is at 2 with delta 0.5
        // throughout.
        const std::string digest = report_digest({c.best, row(2.0f, 6, 1, {0, 2, 1}, "attempts")}, 7, {"a.tsv"});
        EXPECT_NE(digest.find(c.line), std::string::npos) << digest;
        EXPECT_NE(digest.find("  next distinct order: energy 2, delta 0.5\n"), std::string::npos) << digest;
        EXPECT_EQ(digest.find("run more attempts") != std::string::npos, c.warns) << digest;
    }
}

TEST(ReportRows, APolishedRowKeepsTheOrderThePolishFound)
{
    // Loci 0 and 1 at one position, in either order: two orders, as the
    // polish left them, not re-sorted by table entry.
    chart_fixture f(3);
    // With a fixed locus the positions are absolute: they are shown as they are and not counted
    // from the first locus.
    f.run.any_fixed = 1;
    std::vector<polish_result_t> results(2);
    // The first list gives the table entries along the line and the second their positions.
    // Entries 0 and 1 both stand at 5, so the order cannot be worked out again from the positions.
    results[0].final = line_order_t{{1, 0, 2}, {5, 5, 9}};
    results[1].final = line_order_t{{0, 1, 2}, {5, 5, 9}};
    results[0].final_E = results[1].final_E = 1.0;
    // There are no attempts' rows to join, so the polished rows must come through as two separate
    // ones.
    const std::vector<report_row_t> rows = join_rows({}, polished_rows(f.run, results));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].order, order_id(f.run, {1, 0, 2}));
    EXPECT_EQ(rows[1].order, order_id(f.run, {0, 1, 2}));
    // In the row the positions are indexed by table entry. The tie makes the list the same for
    // both results.
    EXPECT_EQ(rows[0].pos, (std::vector<float>{5, 5, 9}));
    EXPECT_EQ(positions_tsv(f.run, rows), "rank\tlocus\tnumber\tposition\n1\tLOC01X\t1\t5\n1\tLOC00X\t0\t5\n1\tLOC02X\t2\t9\n"
                                          "2\tLOC00X\t0\t5\n2\tLOC01X\t1\t5\n2\tLOC02X\t2\t9\n");
}

TEST(ReportRows, PositionsAreShownAlongTheOrder)
{
    struct position_case {
        const char *name;
        char any_fixed;
        std::vector<float> pos;  // per table entry
        std::vector<int> order;  // table entries
        std::vector<float> shown;
    };
    // In the second case entry 0 is at 10, entry 1 at 5.5 and entry 2 at 3. Measured from the
    // first locus of the order this gives 0, 4.5 and 7, so the shown positions rise although the
    // stored ones fall.
    const position_case cases[] = {
        {"from the first locus", 0, {3.0f, 5.5f, 10.0f}, {0, 1, 2}, {0.0f, 2.5f, 7.0f}},
        {"an order that reads the line backwards", 0, {10.0f, 5.5f, 3.0f}, {0, 1, 2}, {0.0f, 4.5f, 7.0f}},
        {"fixed loci: as they are", 1, {10.0f, 5.5f, 3.0f}, {2, 1, 0}, {3.0f, 5.5f, 10.0f}},
    };
    for (const position_case &c : cases) {
        SCOPED_TRACE(c.name);
        chart_fixture f(3);
        f.run.any_fixed = c.any_fixed;
        report_row_t r;
        r.pos = c.pos;
        r.order = order_id(f.run, c.order);
        EXPECT_EQ(shown_positions(f.run, r), c.shown);
    }
}

TEST(HelpAndVersion, AnsweredBeforeAnythingElse)
{
    const std::string dir = make_temp_dir();
    // The request counts at any place among the arguments. In two cases missing.txt is named as
    // the answers file, and the empty error output shows that it was not complained about.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"/h"}, {"/?"}, {"missing.txt", "--help"}, {"/r", "/?", "missing.txt"}}) {
        SCOPED_TRACE(args.back());
        const run_result r = run_pelingar(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("Enter numbers"), std::string::npos) << "no question asked";
        // Besides the switches, the help must name the files and the two exit statuses of an
        // interrupted run, 130 for SIGINT and 143 for SIGTERM.
        for (const char *word : {"Usage:", "pelingar [switches] [answers-file]", "/j<n>", "/r ", "/p<w>",
                                 "/s<i>of<n>", "<out>.tsv", "questions", "random number seed", "pelingar.cfg", "Example",
                                 "130", "143"})
            EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    const run_result v = run_pelingar(dir, {"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("pelingar ", 0), 0u);
    // "pelingar " takes 9 characters; from there only digits and dots may stand before the last
    // character, which is the line end.
    EXPECT_EQ(v.out.find_first_not_of("0123456789.", 9), v.out.size() - 1) << v.out;
    EXPECT_EQ(v.out.back(), '\n');

    // Upper case is not a help request; answers from a file bring no hint.
    const run_result upper = run_pelingar(dir, {"/H", "missing.txt"});
    EXPECT_EQ(upper.status, 1);
    // The answers come through a pipe here. is_report accepts nothing in front of the message, so
    // a hint on the error output would fail this check.
    const run_result piped = run_pelingar(dir, {}, "ALL\n\n\nmissing.txt\n");
    EXPECT_TRUE(is_report(piped.err, "Could not open missing.txt")) << piped.err;
}

TEST(HelpAndVersion, ATerminalIsToldOfAnswersFiles)
{
    if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "script is not installed";
    const std::string dir = make_temp_dir();
    write_file(dir + "/answers", "ALL\n\n\nmissing.txt\n");
    // The text is searched for in the whole terminal output, where both output streams of the
    // program end up together.
    const std::string hint =
        "Answering the questions below; or give an answers file: pelingar [switches] answers.txt (pelingar --help)";
    // Standard input and both output streams on a terminal, which gives an
    // end of input at once.
    auto on_terminal = [&](const std::string &args) {
        // script hands its -c argument to a shell of its own, so the path is quoted once for that
        // shell and the whole command again for the outer one. The typescript goes to /dev/null,
        // and what the terminal showed is caught in .tty.
        const std::string cmd = "cd " + sh_quote(dir) + " && script -qec " + sh_quote(sh_quote(PELINGAR_EXE) + args) +
                                " /dev/null < /dev/null > .tty 2>&1";
        // Only a failure to start the shell counts. The program is expected to end with an error
        // in these runs, so its status is not looked at.
        EXPECT_EQ(std::system(cmd.c_str()) != -1, true);
        return read_file(dir + "/.tty");
    };
    EXPECT_NE(on_terminal("").find(hint), std::string::npos);
    // With an answers file the run gets as far as the missing data file, which proves that it was
    // started and that the absent hint is no accident.
    const std::string with_file = on_terminal(" answers");
    EXPECT_NE(with_file.find("Could not open missing.txt"), std::string::npos) << with_file;
    EXPECT_EQ(with_file.find("Answering the questions"), std::string::npos);
}
