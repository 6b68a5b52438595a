// pelingar-twopoint: two-point linkage estimates from a genotype table,
// written as the two-point data file pelingar reads.
//
// The genotype table is a comma-separated file: a row of phenotype and
// marker names, a row of chromosome names (blank under the phenotypes), an
// optional row of positions (blank under the phenotypes), then one row per
// individual; or the same table with markers as rows (--transposed).
//
// Errors travel back to main as values: every function that can fail
// returns false and leaves its message in an failure_t.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace twopoint {

struct failure_t {
    std::string message;  // complete, e.g. "geno.csv, line 4: ..."
};

enum cross_t { CROSS_BC, CROSS_F2, CROSS_DH, CROSS_RISELF };

// Genotype codes of a marker in one individual, as stored after reading.
enum code_t : signed char {
    G_MISSING = 0,
    G_A = 1,  // homozygous for the first parent's allele (AA)
    G_H = 2,  // heterozygous
    G_B = 3,  // homozygous for the second parent's allele (BB)
    G_D = 4,  // not BB (AA or heterozygous): dominant
    G_C = 5,  // not AA (heterozygous or BB): dominant
};
constexpr int NCODES = 6;

struct options_t {
    std::string input;
    std::string pairs;          // --pairs: a table of pair estimates instead of genotypes
    std::string output;         // empty: standard output
    cross_t cross = CROSS_BC;
    bool cross_given = false;
    std::string chr;            // empty: the file's only chromosome
    // Texts of A, H, B, D, C, in that order.
    std::string codes[5] = {"A", "H", "B", "D", "C"};
    std::vector<std::string> na = {"-", "NA"};
    long min_typed = 0;
    bool transposed = false;
    // On a chromosome named X or x of a backcross, take the code B as well:
    // the males there are hemizygous, typed A or B (pelingar-map reads B as
    // the backcross's second genotype).
    bool hemizygous_x = false;
    bool rename = false;
    bool help = false;
    bool version = false;
};

// The items of a comma-separated option value, each trimmed of blanks and tabs.
std::vector<std::string> split_list(const std::string &s);

// Reads the command line (without the program name). False on a bad option.
bool parse_options(const std::vector<std::string> &args, options_t &o, failure_t &err);
void print_usage(std::FILE *fp);

struct marker_t {
    std::string name;
    std::string chr;
    std::string where;             // "line L, column C" of the marker's name
    std::vector<signed char> geno; // one code_t per individual
};

struct table_t {
    std::vector<marker_t> markers;  // in file order
    long nind = 0;
};

// Appends the whole file at `path` to `text`; false with "cannot open
// PATH: reason" or "cannot read PATH".
bool read_text_file(const std::string &path, std::string &text, failure_t &err);

// Splits one line of the file into trimmed cells at each `sep` (double
// quotes group a cell and "" stands for one quote).
std::vector<std::string> split_csv_line(const std::string &line, char sep = ',');

// The file's rows as it holds them: every line that is neither blank nor a
// '#' comment, split by split_csv_line; line[k] is the file line of
// rows[k]. Every row has as many cells as the first.
struct table_rows_t {
    std::vector<std::vector<std::string>> rows;
    std::vector<long> line;
};

// Reads the rows of `text` (the whole file; `file` names it in messages):
// false on an empty table or a row of another length than the first.
bool read_rows(const std::string &text, const std::string &file, table_rows_t &t, failure_t &err);

// Reads the genotype table from `text` (the whole file); `file` names it in
// messages. Codes allowed depend on the cross.
bool read_table(const std::string &text, const std::string &file, const options_t &o,
                table_t &t, failure_t &err);
// The same from the rows read_rows read.
bool read_table(const table_rows_t &rows, const std::string &file, const options_t &o, table_t &t,
                failure_t &err);

// The markers of the chromosome to write, after --chr, --min-typed and the
// checks of names and counts. `notes` collects the lines for the console.
bool select_markers(const table_t &t, const std::string &file, const options_t &o,
                    std::vector<marker_t> &out, std::vector<std::string> &notes, failure_t &err);

// A marker name pelingar's data file can hold (not too long, no blank);
// otherwise false with a message naming `where` in `file`.
bool is_plain_marker_name(const std::string &name, const std::string &file, const std::string &where,
                          failure_t &err);

// --- A pair table instead of genotypes (--pairs)
//
// A tab- or comma-separated table (tab when the header holds one) whose
// header names the columns marker1 (or m1), marker2 (or m2), rf and lod in
// any order and any case, other columns ignored; then one row per pair.
// A row may start with a row name the header lacks (R's write.table). A
// fraction or LOD of NA (or blank) is no estimate; a pair of a marker with
// itself is passed over; a pair given twice must have the same values.

struct table_pair_t {
    size_t a = 0, b = 0;  // the markers, as places in pair_rows_t::names
    double rf = 0.5, lod = 0.0;
    long line = 0;
};

struct pair_rows_t {
    std::vector<std::string> names;  // every marker named, in order of first appearance
    std::vector<long> lines;         // the line where each first appears
    std::vector<table_pair_t> pairs; // the pairs with an estimate, each once
};

// Reads the table from `text` (the whole file); `file` names it in messages.
bool read_pair_table(const std::string &text, const std::string &file, pair_rows_t &t, failure_t &err);
// The pairs, the markers' number and (without --rename) their names as
// pelingar takes them.
bool check_pair_table(const pair_rows_t &t, const std::string &file, const options_t &o, failure_t &err);

// --- Estimates

// How many individuals of a pair show each combination of codes.
struct pair_counts_t {
    double n[NCODES][NCODES] = {};
    double typed = 0;  // individuals typed at both
};

pair_counts_t count_pair(const marker_t &a, const marker_t &b);

struct estimate_t {
    double theta = 0.5;        // best fraction in [0, 0.5]
    double unrestricted = 0.5; // best fraction in [0, 1]; for RILs by selfing the meiosis
                               // fraction of the lines' best one, which exceeds 1 (up to
                               // infinity) when more than two thirds of them recombine
    double lod = 0.0;          // log10 L(theta) - log10 L(0.5)
    double lod_unrestricted = 0.0;  // the same at `unrestricted`
    bool informative = false;  // some individual typed at both
};

// log10 L(theta) - log10 L(0.5) of the pair's counts, theta in [0, 1].
double lod_at(cross_t cross, const pair_counts_t &c, double theta);

estimate_t estimate_pair(cross_t cross, const pair_counts_t &c);

// The counts and estimates of every pair of `markers`: counts[j][i] and
// est[j][i] for i < j.
void estimate_all(cross_t cross, const std::vector<marker_t> &markers,
                  std::vector<std::vector<pair_counts_t>> &counts, std::vector<std::vector<estimate_t>> &est);

// Recombination fractions of the table of twelve LODs after each pair line.
extern const double LOD_GRID[12];

// Markers whose best estimate with a well-linked marker lies above 0.5: for
// each marker, the highest LOD among its pairs above one half exceeds the
// highest among the others by 5 or more.
std::vector<int> switched_markers(const std::vector<std::vector<estimate_t>> &est);

// The estimates est[j][i] (i < j) a pair table gives: the pairs it lacks,
// those at or beyond one half and those of LOD 0 or less are unlinked.
std::vector<std::vector<estimate_t>> estimates_from_pairs(const pair_rows_t &t);

// --- Output

// The names the markers are written under: their own, or with --rename
// M001, M002, ... in their order.
std::vector<std::string> written_names(const options_t &o, const std::vector<std::string> &names);
std::vector<std::string> written_names(const options_t &o, const std::vector<marker_t> &markers);

// The whole two-point text for the markers `names` (written under these
// names) and their pair estimates est[j][i], i < j.
std::string two_point_text(const options_t &o, const std::string &chr,
                           const std::vector<std::string> &names, long nind,
                           const std::vector<std::vector<estimate_t>> &est,
                           const std::vector<std::vector<pair_counts_t>> &counts);

// The whole two-point text for the markers of a pair table, written under
// `names`, with their estimates est[j][i], i < j; each pair's LODs at the
// grid fractions are those of the backcross that gives its fraction and LOD.
std::string pair_table_text(const std::vector<std::string> &names, const std::vector<std::vector<estimate_t>> &est);

// The whole program after the command line is split; returns the exit status.
int run(const std::vector<std::string> &args, std::FILE *out, std::FILE *msg);

}  // namespace twopoint
