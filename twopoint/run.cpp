// The command line and the run: read, choose, estimate, write.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "twopoint/twopoint.h"
#include "file_place.h"
#include "version.h"
#include "whole_file.h"

namespace twopoint {

// Turns the command line into one options_t and then takes one of two paths: genotypes are read,
// selected, estimated pair by pair and formatted, or a pair table is read, checked and formatted
// with the estimates it already holds. Both paths end in the same writer, which sends the text to
// standard output or to named files. The first step that fails sets the shared failure_t and
// returns false, so later steps can rely on the earlier results, and the message is printed once,
// at the outermost call. Data goes to one stream and notes, warnings and errors to another, so
// piped output holds nothing but data.
std::vector<std::string> split_list(const std::string &s)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        size_t e = s.find(',', at);
        std::string p = s.substr(at, e == std::string::npos ? std::string::npos : e - at);
        size_t b = p.find_first_not_of(" \t"), z = p.find_last_not_of(" \t");
        // Empty items keep their place: "A,,B" gives three parts, "A," gives two, and an empty
        // string gives one empty part. Callers that want no empty items have to skip them.
        parts.push_back(b == std::string::npos ? "" : p.substr(b, z - b + 1));
        if (e == std::string::npos) break;
        at = e + 1;
    }
    return parts;
}

namespace {

// The constant false lets a caller set the message and leave in one return statement.
bool bad(failure_t &err, const std::string &what)
{
    err.message = what;
    return false;
}

// Codes go by position and an empty place leaves the current one: "AA,,BB" changes the first and
// third and keeps H, D and C. The limit of five keeps the index inside o.codes.
bool set_codes(const std::string &v, options_t &o, failure_t &err)
{
    std::vector<std::string> parts = split_list(v);
    if (parts.size() > 5) return bad(err, "--genotypes takes at most five codes (A,H,B,D,C): " + v);
    for (size_t k = 0; k < parts.size(); k++)
        if (!parts[k].empty()) o.codes[k] = parts[k];
    return true;
}

// Runs once all arguments are in, because --genotypes and --na may come in either order and
// defaults left in place can clash with given codes. "--genotypes H" yields H,H,B,D,C and fails at
// k = 1, j = 0. The comparison is exact, so "a" and "A" are different codes.
bool check_codes(const options_t &o, failure_t &err)
{
    for (int k = 0; k < 5; k++) {
        for (int j = 0; j < k; j++)
            if (o.codes[j] == o.codes[k])
                return bad(err, "--genotypes: code \"" + o.codes[k] + "\" stands for two genotypes");
        for (const std::string &m : o.na)
            if (m == o.codes[k])
                return bad(err, "code \"" + m + "\" is both a genotype and a missing code (--na)");
    }
    return true;
}

}  // namespace

// The defaults named in this text repeat those of options_t, so the two have to change together.
void print_usage(std::FILE *fp)
{
    std::fprintf(fp,
        "Usage: pelingar-twopoint [options] FILE\n"
        "       pelingar-twopoint [-o FILE] [--rename] --pairs TABLE\n"
        "Estimates the recombination fraction and LOD score of every pair of markers\n"
        "of one chromosome from a genotype table (comma-separated: a row of phenotype\n"
        "and marker names, a row of chromosome names blank under the phenotypes, an\n"
        "optional row of positions, then one row per individual) and writes them as\n"
        "the two-point data file pelingar reads. With --pairs it writes that file from\n"
        "a table of pair estimates instead (tab- or comma-separated, its header naming\n"
        "the columns marker1 (or m1), marker2 (or m2), rf and lod in any order; pairs\n"
        "missing from the table are unlinked).\n"
        "  -o FILE            file to write (default standard output)\n"
        "  --cross TYPE       bc (A/H), f2 (A/H/B, dominant D = not BB, C = not AA),\n"
        "                     dh or riself (A/B); required\n"
        "  --chr NAME         chromosome to write; required when the file holds several\n"
        "  --genotypes LIST   codes of A,H,B,D,C in that order, comma-separated\n"
        "                     (default A,H,B,D,C; omitted ones keep their defaults)\n"
        "  --na LIST          codes of a missing genotype (default -,NA); blank cells are\n"
        "                     missing too\n"
        "  --min-typed N      drop markers typed in fewer than N individuals\n"
        "  --transposed       markers are rows and individuals columns\n"
        "  --rename           write the markers as M001, M002, ... and the names to\n"
        "                     OUTPUT.names.tsv (needs -o)\n"
        "  --pairs TABLE      write the file from a pair table (no --cross needed)\n"
        "  -h, --help         show this text\n"
        "  --version          show the version\n");
}

// Arguments are taken left to right and a repeated single-valued option overwrites the earlier
// one. Checks that involve several options wait until after the loop, so order on the command line
// doesn't matter to them.
bool parse_options(const std::vector<std::string> &args, options_t &o, failure_t &err)
{
    for (size_t k = 0; k < args.size(); k++) {
        std::string a = args[k], v;
        bool has_value = false;
        size_t eq = a.find('=');
        // The split is at the first '=', so "--chr=a=b" gives the value "a=b". It applies to long
        // options alone: "-o=x" stays whole and is refused as unknown. has_value is kept apart
        // from v so that "--na=" counts as an empty value given and doesn't swallow the next
        // argument.
        if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            v = a.substr(eq + 1);
            a = a.substr(0, eq);
            has_value = true;
        }
        // Returning here skips the checks for required options, so --help works without a file or
        // a cross; a bad option before it is still reported first.
        if (a == "--help" || a == "-h") { o.help = true; return true; }
        if (a == "--version") { o.version = true; return true; }
        if (a == "--transposed" || a == "--rename") {
            if (has_value) return bad(err, a + " takes no value");
            (a == "--transposed" ? o.transposed : o.rename) = true;
            continue;
        }
        if (a == "-o" || a == "--cross" || a == "--chr" || a == "--genotypes" || a == "--na" ||
            a == "--min-typed" || a == "--pairs") {
            if (!has_value) {
                if (k + 1 >= args.size()) return bad(err, a + " needs a value");
                // The next argument is taken as it stands, even with a leading dash, which "--na
                // -,NA" depends on.
                v = args[++k];
            }
            if (a == "-o" || a == "--pairs") {
                if (v.empty()) return bad(err, a + " needs a file name");
                (a == "-o" ? o.output : o.pairs) = v;
            } else if (a == "--cross") {
                if (v == "bc") o.cross = CROSS_BC;
                else if (v == "f2") o.cross = CROSS_F2;
                else if (v == "dh") o.cross = CROSS_DH;
                else if (v == "riself") o.cross = CROSS_RISELF;
                else return bad(err, "--cross takes bc, f2, dh or riself, not \"" + v + "\"");
                o.cross_given = true;
            } else if (a == "--chr") {
                if (v.empty()) return bad(err, "--chr needs a chromosome name");
                o.chr = v;
            } else if (a == "--genotypes") {
                if (!set_codes(v, o, err)) return false;
            } else if (a == "--na") {
                // The list replaces the default codes instead of adding to them; "--na=" leaves
                // the list empty.
                o.na.clear();
                for (const std::string &m : split_list(v))
                    if (!m.empty()) o.na.push_back(m);
            } else {
                char *end;
                // strtol reports overflow through errno but doesn't reset it on success, so it is
                // cleared first. The empty value needs its own test below, since there strtol
                // returns 0 with end already at the terminator.
                errno = 0;
                long n = std::strtol(v.c_str(), &end, 10);
                if (v.empty() || *end != '\0' || errno != 0 || n < 0)
                    return bad(err, "--min-typed takes a whole number of individuals, not \"" + v + "\"");
                o.min_typed = n;
            }
            continue;
        }
        // A lone "-" passes this test and is taken as a file name.
        if (a.size() > 1 && a[0] == '-') return bad(err, "unknown option " + args[k]);
        if (!o.input.empty()) return bad(err, "one genotype file only: " + o.input + " and " + a);
        o.input = a;
    }
    if (o.rename && o.output.empty()) return bad(err, "--rename needs -o (the names go to OUTPUT.names.tsv)");
    // A pair table needs neither a cross nor genotype codes, so this path returns before those
    // checks; the --rename check above holds for both.
    if (!o.pairs.empty()) {
        if (!o.input.empty()) return bad(err, "--pairs reads a pair table instead of a genotype file: " + o.input);
        return true;
    }
    if (o.input.empty()) return bad(err, "no genotype file given");
    if (!o.cross_given) return bad(err, "--cross is required (bc, f2, dh or riself)");
    return check_codes(o, err);
}

bool read_text_file(const std::string &path, std::string &text, failure_t &err)
{
    std::FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp) return bad(err, "cannot open " + path + ": " + std::strerror(errno));
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
    // fread returns 0 at the end of the file and on an error alike, so the stream is asked which
    // it was before it is closed. On failure text may already hold part of the file.
    bool ok = !std::ferror(fp);
    std::fclose(fp);
    if (!ok) return bad(err, "cannot read " + path);
    return true;
}

namespace {

// The data file (and with --rename the names) to -o, or the data file to
// standard output; `what` says on `msg` what was written.
bool write_outputs(const options_t &o, const std::vector<std::string> &own_names,
                   const std::vector<std::string> &names, const std::string &data, const std::string &what,
                   std::FILE *out, std::FILE *msg, failure_t &err)
{
    if (o.output.empty()) {
        // Without the flush, an error such as a full disk could surface only after success had
        // been reported.
        if (std::fwrite(data.data(), 1, data.size(), out) != data.size() || std::fflush(out) != 0)
            return bad(err, "cannot write standard output");
        return true;
    }
    std::vector<out_file_t> files;
    if (o.rename) {
        std::string tsv = "short\tname\n";
        // names and own_names run in parallel, so both must have the same length and order.
        for (size_t k = 0; k < names.size(); k++) tsv += names[k] + "\t" + own_names[k] + "\n";
        files.push_back({o.output + ".names.tsv", tsv});
    }
    files.push_back({o.output, data});
    const std::string &input = o.pairs.empty() ? o.input : o.pairs;
    // Every output is compared with the input before anything is written. With "-o geno --rename"
    // the names file is geno.names.tsv, which could itself be the input.
    for (const out_file_t &f : files)
        if (place_of(f.path).same(place_of(input))) return bad(err, f.path + " would overwrite the input " + input);
    write_failure_t failure;
    if (!write_files_whole(files, failure)) return bad(err, "cannot write " + failure.path + ": " + failure.reason);
    std::fprintf(msg, "%s, written to %s\n", what.c_str(), o.output.c_str());
    return true;
}

bool run_genotypes(const options_t &o, std::FILE *out, std::FILE *msg, failure_t &err)
{
    std::string text;
    if (!read_text_file(o.input, text, err)) return false;
    table_t table;
    if (!read_table(text, o.input, o, table, err)) return false;
    std::vector<marker_t> markers;
    std::vector<std::string> notes;
    if (!select_markers(table, o.input, o, markers, notes, err)) return false;
    for (const std::string &n : notes) std::fprintf(msg, "%s\n", n.c_str());

    const size_t n = markers.size();
    std::vector<std::vector<pair_counts_t>> counts;
    std::vector<std::vector<estimate_t>> est;
    estimate_all(o.cross, markers, counts, est);
    // The warning changes nothing: the estimates are written as they are. It uses the markers' own
    // names, as the user knows them, even under --rename.
    std::vector<int> switched = switched_markers(est);
    if (!switched.empty()) {
        std::string list;
        for (int k : switched) list += " " + markers[(size_t)k].name;
        std::fprintf(msg, "warning: alleles potentially switched at markers%s "
                          "(their estimates with well-linked markers exceed 0.5)\n", list.c_str());
    }

    std::vector<std::string> own_names;
    for (const marker_t &m : markers) own_names.push_back(m.name);
    const std::vector<std::string> names = written_names(o, own_names);
    // This needs at least one marker in the selection, and takes the first one's chromosome to
    // stand for all.
    const std::string chr = markers[0].chr;
    const std::string data = two_point_text(o, chr, names, table.nind, est, counts);
    return write_outputs(o, own_names, names, data,
                         std::to_string(n) + " markers of chromosome " + chr + ", " +
                             std::to_string(n * (n - 1) / 2) + " pairs",
                         out, msg, err);
}

bool run_pairs(const options_t &o, std::FILE *out, std::FILE *msg, failure_t &err)
{
    std::string text;
    if (!read_text_file(o.pairs, text, err)) return false;
    pair_rows_t table;
    // The check runs only if the reading succeeded, so err keeps the message of the first failure.
    if (!read_pair_table(text, o.pairs, table, err) || !check_pair_table(table, o.pairs, o, err)) return false;
    const std::vector<std::vector<estimate_t>> est = estimates_from_pairs(table);
    size_t linked = 0;
    // Row j holds the j pairs with earlier markers, so each pair is counted once. Three markers
    // with one pair at fraction 0.10 and LOD 5 and another at 0.50 report 1 of their 3 pairs
    // linked.
    for (const auto &row : est)
        for (const estimate_t &e : row) linked += e.informative;
    const size_t n = table.names.size();
    const std::vector<std::string> names = written_names(o, table.names);
    return write_outputs(o, table.names, names, pair_table_text(names, est),
                         std::to_string(n) + " markers, " + std::to_string(linked) + " of their " +
                             std::to_string(n * (n - 1) / 2) + " pairs linked in " + o.pairs,
                         out, msg, err);
}

bool run_checked(const std::vector<std::string> &args, std::FILE *out, std::FILE *msg, failure_t &err)
{
    options_t o;
    if (!parse_options(args, o, err)) {
        // The hint is added to command-line errors alone; failures in reading or writing keep
        // their message unchanged.
        err.message += "\n(pelingar-twopoint --help lists the options)";
        return false;
    }
    // At most one of the two is set, because parsing stops at whichever comes first.
    if (o.help || o.version) {
        if (o.help) print_usage(out);
        else print_version(out);
        return std::fflush(out) == 0 || bad(err, "cannot write standard output");
    }
    return o.pairs.empty() ? run_genotypes(o, out, msg, err) : run_pairs(o, out, msg, err);
}

}  // namespace

int run(const std::vector<std::string> &args, std::FILE *out, std::FILE *msg)
{
    failure_t err;
    if (run_checked(args, out, msg, err)) return 0;
    std::fprintf(msg, "pelingar-twopoint: %s\n", err.message.c_str());
    return 1;
}

}  // namespace twopoint
