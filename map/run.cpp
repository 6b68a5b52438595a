// pelingar-map's course: options, the table, the plan (the chromosomes to
// map, their markers, the orders given), every chromosome mapped in turn on
// all worker threads, then every file made in memory and written whole.
#include "map/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>

#include "file_place.h"
#include "map/chromosome.h"
#include "map/diagnostics.h"
#include "map/formats.h"
#include "map/genome_svg.h"
#include "map/options.h"
#include "map/outputs.h"
#include "map/plan.h"
#include "map/progress.h"
#include "parallel/attempts.h"
#include "version.h"
#include "whole_file.h"

namespace pmap {

namespace {

using twopoint::failure_t;
using twopoint::marker_t;

// An existing OUTDIR must be a folder; a missing one is made at the end.
bool check_outdir(const std::string &dir, failure_t &err)
{
    struct stat st;
    // A failing stat counts as "not there yet"; if there is another cause, make_outdir meets it
    // later and reports it.
    if (stat(dir.c_str(), &st) != 0) return true;
    if (!S_ISDIR(st.st_mode)) return fail_with(err, "-o " + dir + ": a file of that name exists; OUTDIR must be a folder");
    return true;
}

bool make_outdir(const std::string &dir, failure_t &err)
{
    // Makes the path one folder at a time, like mkdir -p: "out/a" tries "out", then "out/a".
    // Starting at 1 steps over a leading '/', so no empty path is tried.
    for (size_t at = 1; at <= dir.size(); at++) {
        if (at < dir.size() && dir[at] != '/') continue;
        const std::string part = dir.substr(0, at);
        struct stat st;
        if (stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return fail_with(err, "cannot make folder " + dir + ": " + part + " is a file");
            continue;
        }
        // EEXIST is no failure: another process may have made the folder between the stat and the
        // mkdir.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return fail_with(err, "cannot make folder " + part + ": " + std::strerror(errno));
    }
    return true;
}

void print_summary(std::FILE *out, const chr_map_t &c, double seconds)
{
    const mapped_chr_t &m = c.mapped;
    std::fprintf(out, "chromosome %s: %zu markers, %d individuals, log10 likelihood %.4f, length %.2f cM, ",
                 m.name.c_str(), m.markers.size(), m.individuals, m.log10_likelihood, m.length_cm);
    // NaN in lod_next stands for no second order to compare with; the tables show it as NA.
    if (std::isnan(m.lod_next)) std::fprintf(out, "no next order");
    else std::fprintf(out, "LOD to the next order %.4f", m.lod_next);
    std::fprintf(out, ", error probability %.6g, %.2f s\n", m.error_prob, seconds);
}

std::string genome_title(const options_t &o)
{
    std::string input = o.table.input;
    // Keeps what follows the last '/': "data/cross.csv" gives "Genome map of cross.csv".
    const size_t slash = input.find_last_of('/');
    if (slash != std::string::npos) input = input.substr(slash + 1);
    return "Genome map of " + input + (o.group ? ", linkage groups" : "");
}

// The order matters: run_files pairs paths and contents by position, so a name added here needs
// its text at the same place in `bytes`.
const char *const RUN_FILES[] = {"map.tsv", "map.csv", "mapchart.txt", "summary.tsv", "diagnostics.tsv",
                                 "errors.tsv", "genome.svg"};
// The same holds for these endings and the three texts run_files adds for each chromosome.
const char *const CHR_FILES[] = {".orders.tsv", ".map.tsv", ".svg"};

// The paths the run writes, in the order run_files makes them: the run's
// files, then each chromosome's. False when two would be one file.
bool output_paths(const options_t &o, const std::vector<job_t> &jobs, std::vector<std::string> &paths,
                  failure_t &err)
{
    const std::string dir = o.outdir + (o.outdir.back() == '/' ? "" : "/");
    std::map<std::string, std::string> owner;  // file name -> whose it is
    // Records the name under its owner; when the name is already taken, the message can tell both
    // owners.
    auto add = [&](const std::string &name, const std::string &whose) {
        auto it = owner.emplace(name, whose);
        if (!it.second) return fail_with(err, whose + " and " + it.first->second + " would both be written to " + dir + name);
        paths.push_back(dir + name);
        return true;
    };
    for (const char *f : RUN_FILES)
        if (!add(f, "the run")) return false;
    // Clashes come about in two ways: chromosomes "1 a" and "1_a" share the stem "1_a", and a
    // chromosome called "genome" would write the run's own genome.svg.
    for (const job_t &j : jobs)
        for (const char *f : CHR_FILES)
            if (!add(file_stem(j.name) + f, "chromosome " + j.name)) return false;
    return true;
}

// Every file of the run, made in memory, at `paths` (output_paths).
std::vector<out_file_t> run_files(const options_t &o, const raw_table_t &raw, const std::vector<chr_map_t> &maps,
                                  const plan_t &plan, const std::vector<std::string> &paths, failure_t &err)
{
    std::vector<mapped_chr_t> mapped;
    std::vector<chr_error_lods_t> lods;
    for (const chr_map_t &c : maps) {
        mapped.push_back(c.mapped);
        chr_error_lods_t l;
        l.chr = c.name;
        for (const mapped_marker_t &m : c.mapped.markers) l.markers.push_back(m.name);
        l.lods = c.error_lods;
        lods.push_back(std::move(l));
    }
    std::string csv;
    // An empty list is how the caller learns of failure; a successful run has at least the run's
    // own files in it.
    if (!map_csv_text(raw, mapped, csv, err)) return {};
    diag_settings_t ds;
    ds.min_typed = o.table.min_typed;
    ds.distortion_p = o.distortion_p;
    // In the order of RUN_FILES.
    std::vector<std::string> bytes = {genome_map_tsv(maps),
                                      csv,
                                      mapchart_text(mapped),
                                      summary_tsv(maps),
                                      diagnostics_tsv(o.table.cross, plan.diag, ds),
                                      errors_tsv(lods, individual_names(raw)),
                                      genome_svg(mapped, genome_title(o))};
    // In the order of CHR_FILES, and the maps in the order of the jobs the paths were made from.
    for (const chr_map_t &c : maps) {
        bytes.push_back(orders_tsv(c));
        bytes.push_back(map_tsv(c));
        bytes.push_back(chr_svg(c, o.map_function));
    }
    std::vector<out_file_t> files;
    // Position k ties a path to its text. Two chromosomes give 7 + 2 * 3 = 13 of each.
    for (size_t k = 0; k < paths.size(); k++) files.push_back({paths[k], std::move(bytes[k])});
    return files;
}

// No file written may be one the run read (the table or the orders), by
// what the file is rather than how it is named.
bool refuse_inputs(const options_t &o, const std::vector<std::string> &paths, failure_t &err)
{
    // The order file is an input too, but exists only when --order was given.
    std::vector<std::string> inputs = {o.table.input};
    if (!o.order_file.empty()) inputs.push_back(o.order_file);
    for (const std::string &in : inputs) {
        const file_place_t read = place_of(in);
        for (const std::string &p : paths)
            if (read.same(place_of(p))) return fail_with(err, "writing " + p + " would overwrite the input " + in);
    }
    return true;
}

// Everything that can be refused beforehand is checked before the mapping, which may take long:
// options, folder, table, plan, orders, output names. Files are written after the last chromosome,
// so an error on the way leaves none behind.
bool run_checked(const std::vector<std::string> &args, std::FILE *out, std::FILE *msg, failure_t &err)
{
    options_t o;
    if (!parse_options(args, o, err)) {
        err.message += "\n(pelingar-map --help lists the options)";
        return false;
    }
    if (o.help || o.version) {
        if (o.help) pmap::print_usage(out);
        else ::print_version(out);
        // Output is buffered, so a write error such as a full disk may show only at the flush; its
        // result decides the exit status.
        return std::fflush(out) == 0 || fail_with(err, "cannot write standard output");
    }
    if (!check_outdir(o.outdir, err)) return false;
    std::string text;
    if (!twopoint::read_text_file(o.table.input, text, err)) return false;
    twopoint::table_rows_t rows;
    twopoint::table_t table;
    if (!twopoint::read_rows(text, o.table.input, rows, err) || !twopoint::read_table(rows, o.table.input, o.table, table, err))
        return false;
    // Must come before plan_run, which reads the genotypes. It changes `table` alone; `rows`, from
    // which the raw table is made below, keeps the codes as typed.
    if (o.table.cross == twopoint::CROSS_BC) recode_hemizygous_x(table);
    const int threads = worker_count(o.threads, MAX_WORKERS);
    plan_t plan;
    if (!plan_run(table, o, threads, plan, err)) return false;
    if (!o.order_file.empty() && !assign_orders(table, o, plan, err)) return false;
    if (plan.jobs.empty()) return fail_with(err, o.table.input + ": no chromosome with two or more markers to map");
    std::vector<std::string> paths;
    // Both checks need the job names but no map, so a clash of names or an input about to be
    // overwritten is found before any mapping.
    if (!output_paths(o, plan.jobs, paths, err) || !refuse_inputs(o, paths, err)) return false;
    raw_table_t raw;
    // rows.rows is moved from here and must not be read afterwards; `table` was filled earlier.
    if (!raw_table_of_rows(std::move(rows.rows), o.table.input, o.table.transposed, raw, err)) return false;
    for (const std::string &w : plan.warnings) std::fprintf(msg, "%s\n", w.c_str());
    for (const std::string &n : plan.notes) std::fprintf(out, "%s\n", n.c_str());
    std::fflush(out);

    progress_t progress(msg, plan.jobs.size());
    // Sized in advance: maps[k] belongs to plan.jobs[k], the order in which run_files expects
    // them.
    std::vector<chr_map_t> maps(plan.jobs.size());
    for (size_t k = 0; k < plan.jobs.size(); k++) {
        const job_t &j = plan.jobs[k];
        chr_input_t in;
        in.name = j.name;
        in.cross = j.cross;
        for (int p : j.markers) in.markers.push_back(table.markers[(size_t)p]);
        in.nind = table.nind;
        // `in` only borrows the orders and the pairs, so plan.jobs must stay unchanged while the
        // chromosome is mapped. A null pointer means that there are none.
        in.given = o.order_file.empty() ? nullptr : &j.given;
        in.pairs = j.pairs.get();
        const auto t0 = std::chrono::steady_clock::now();
        progress.begin(j.name);
        if (!map_chromosome(in, o, threads, [&](const char *stage) { progress.stage(stage); }, maps[k], err))
            return false;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Comes before the summary, since it clears the terminal's progress line that the summary
        // would otherwise run into.
        progress.end(j.name);
        print_summary(out, maps[k], seconds);
        std::fflush(out);
    }
    progress.finish();

    // All texts are complete in memory before the folder is made, so a failure in making them
    // leaves the disk as it was.
    const std::vector<out_file_t> files = run_files(o, raw, maps, plan, paths, err);
    if (files.empty()) return false;
    if (!make_outdir(o.outdir, err)) return false;
    write_failure_t wf;
    if (!write_files_whole(files, wf)) return fail_with(err, "cannot write " + wf.path + ": " + wf.reason);
    std::fprintf(out, "%zu chromosome(s) mapped; files written to %s\n", maps.size(), o.outdir.c_str());
    return std::fflush(out) == 0 || fail_with(err, "cannot write standard output");
}

}  // namespace

// The one place where a failure becomes a message and an exit status; the functions above just
// fill `err` and return false.
int run(const std::vector<std::string> &args, std::FILE *out, std::FILE *msg)
{
    failure_t err;
    if (run_checked(args, out, msg, err)) return 0;
    std::fprintf(msg, "pelingar-map: %s\n", err.message.c_str());
    return 1;
}

}  // namespace pmap
