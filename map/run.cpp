// pelingar-map's course: options, the table, the chromosomes to map and
// their markers, the orders given, every chromosome mapped in turn on all
// worker threads, then every file made in memory and written whole.
#include "map/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "version.h"
#include "map/chromosome.h"
#include "map/diagnostics.h"
#include "map/formats.h"
#include "map/genome_svg.h"
#include "map/groups.h"
#include "map/linkage.h"
#include "map/options.h"
#include "map/order_file.h"
#include "map/outputs.h"
#include "map/progress.h"
#include "parallel/attempts.h"
#include "file_place.h"
#include "whole_file.h"

namespace pmap {

namespace {

using twopoint::failure_t;
using twopoint::marker_t;

bool bad(failure_t &err, const std::string &what)
{
    err.message = what;
    return false;
}

bool slurp(const std::string &path, std::string &text, failure_t &err)
{
    std::FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp) return bad(err, "cannot open " + path + ": " + std::strerror(errno));
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
    bool ok = !std::ferror(fp);
    std::fclose(fp);
    if (!ok) return bad(err, "cannot read " + path);
    return true;
}

// An existing OUTDIR must be a folder; a missing one is made at the end.
bool check_outdir(const std::string &dir, failure_t &err)
{
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return true;
    if (!S_ISDIR(st.st_mode)) return bad(err, "-o " + dir + ": a file of that name exists; OUTDIR must be a folder");
    return true;
}

bool make_outdir(const std::string &dir, failure_t &err)
{
    for (size_t at = 1; at <= dir.size(); at++) {
        if (at < dir.size() && dir[at] != '/') continue;
        const std::string part = dir.substr(0, at);
        struct stat st;
        if (stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return bad(err, "cannot make folder " + dir + ": " + part + " is a file");
            continue;
        }
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return bad(err, "cannot make folder " + part + ": " + std::strerror(errno));
    }
    return true;
}

// A chromosome (or linkage group) to map: its markers, as places in the table.
struct job_t {
    std::string name;
    std::vector<int> markers;
    std::vector<std::vector<int>> given;  // with --order: orders as places in `markers`
    std::shared_ptr<pair_tables_t> pairs;  // the pairs of `markers`, when kept from the check
};

// Everything the run learns before mapping: the jobs, the markers left
// out, the diagnostics rows (one per marker of the table, in file order).
struct plan_t {
    std::vector<job_t> jobs;
    std::vector<marker_diag_t> diag;
    std::vector<std::string> notes;     // for standard output
    std::vector<std::string> warnings;  // for standard error
};

std::vector<std::string> chromosome_names(const twopoint::table_t &t)
{
    std::vector<std::string> chrs;
    std::map<std::string, bool> seen;
    for (const marker_t &m : t.markers)
        if (seen.emplace(m.chr, true).second) chrs.push_back(m.chr);
    return chrs;
}

std::string joined(const std::vector<std::string> &v)
{
    std::string s;
    for (const std::string &x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
}

// The pairs of a chromosome of at most this many markers are kept from its
// check for its attempts (which take at most this many).
constexpr size_t KEPT_PAIRS_MAX = 100;

// The groups of the markers `places` and their notes in the diagnostics:
// the linkage-group labels, "unlinked", "alleles potentially switched";
// without --group, a chromosome that splits is named in a warning.
linkage_groups_t check_places(const twopoint::table_t &t, const options_t &o, const std::vector<int> &places,
                              const std::string &chr, int threads, plan_t &plan,
                              std::shared_ptr<pair_tables_t> *keep = nullptr)
{
    std::vector<marker_t> ms;
    std::vector<std::string> names;
    for (int p : places) {
        ms.push_back(t.markers[(size_t)p]);
        names.push_back(t.markers[(size_t)p].name);
    }
    linkage_check_t c;
    if (keep && places.size() <= KEPT_PAIRS_MAX) {
        // Few enough markers to keep every pair for the attempts.
        *keep = std::make_shared<pair_tables_t>();
        twopoint::estimate_all(o.table.cross, ms, (*keep)->counts, (*keep)->est);
        c.groups = form_groups(o.table.cross, (*keep)->est, o.max_rf, o.min_lod);
        c.switched = twopoint::switched_markers((*keep)->est);
    } else {
        c = check_linkage(o.table.cross, ms, o.max_rf, o.min_lod, threads);
    }
    const linkage_groups_t &g = c.groups;
    const std::vector<std::string> labels = o.group ? lg_labels(g) : chr_group_labels(chr, g);
    for (size_t k = 0; k < places.size(); k++) {
        marker_diag_t &d = plan.diag[(size_t)places[k]];
        d.group = labels[k];
        d.unlinked = g.group_of[k] < 0;
    }
    for (int k : c.switched) plan.diag[(size_t)places[(size_t)k]].switched = true;
    if (!o.group) {
        std::string w = split_warning(chr, g, names, threshold_text(o.max_rf), threshold_text(o.min_lod));
        if (!w.empty()) plan.warnings.push_back(w);
    }
    return g;
}

bool plan_run(const twopoint::table_t &t, const options_t &o, int threads, plan_t &plan, failure_t &err)
{
    const std::vector<std::string> all = chromosome_names(t);
    std::vector<std::string> chosen = o.chrs.empty() ? all : o.chrs;
    for (const std::string &c : o.chrs) {
        bool found = false;
        for (const std::string &a : all) found = found || a == c;
        if (!found)
            return bad(err, o.table.input + ": no chromosome \"" + c + "\" in the file (it holds " + joined(all) + ")");
    }
    std::map<std::string, bool> wanted;
    for (const std::string &c : chosen) wanted[c] = true;

    // Every marker of the chromosomes mapped gets a row; those typed too
    // rarely are left out with a note.
    plan.diag.resize(t.markers.size());
    std::map<std::string, std::vector<int>> kept;
    std::vector<int> kept_all;
    for (size_t k = 0; k < t.markers.size(); k++) {
        const marker_t &m = t.markers[k];
        marker_diag_t &d = plan.diag[k];
        d = diagnose_marker(o.table.cross, m);
        if (!o.group && !wanted.count(m.chr)) continue;
        const long typed = typed_count(d.counts);
        if (typed == 0 || typed < o.table.min_typed) {
            d.dropped = true;
            plan.notes.push_back("note: marker " + m.name + " (chromosome " + m.chr + ") is typed in " +
                                 std::to_string(typed) + " individuals: left out");
            continue;
        }
        kept[m.chr].push_back((int)k);
        kept_all.push_back((int)k);
    }

    if (o.group) {
        const linkage_groups_t g = check_places(t, o, kept_all, "", threads, plan);
        for (size_t k = 0; k < g.groups.size(); k++) {
            job_t j;
            j.name = "LG" + std::to_string(k + 1);
            for (int p : g.groups[k]) j.markers.push_back(kept_all[(size_t)p]);
            plan.jobs.push_back(j);
        }
        if (!g.unlinked.empty()) {
            std::vector<std::string> names;
            for (int k : g.unlinked) names.push_back(t.markers[(size_t)kept_all[(size_t)k]].name);
            plan.notes.push_back("note: " + std::to_string(g.unlinked.size()) +
                                 " marker(s) in no linkage group, not mapped: " + joined(names));
        }
        return true;
    }
    // The jobs in the file's chromosome order.
    for (const std::string &c : all) {
        if (!wanted.count(c)) continue;
        job_t j;
        j.name = c;
        j.markers = kept[c];
        if (j.markers.size() < 2) {
            plan.notes.push_back("note: chromosome " + c + " has " + std::to_string(j.markers.size()) +
                                 " marker(s) to map: not mapped");
            continue;
        }
        if (o.table.cross == twopoint::CROSS_F2 && (c == "X" || c == "x"))
            plan.warnings.push_back("warning: chromosome " + c +
                                    " is mapped as an autosome (the sexes and cross directions are not told apart)");
        check_places(t, o, j.markers, c, threads, plan, &j.pairs);
        plan.jobs.push_back(j);
    }
    return true;
}

// Each order of --order goes to the chromosome of its first marker; every
// chromosome mapped needs at least one.
bool assign_orders(const twopoint::table_t &t, const options_t &o, plan_t &plan, failure_t &err)
{
    std::string text;
    if (!slurp(o.order_file, text, err)) return false;
    std::vector<given_order_t> orders;
    if (!read_order_file(text, o.order_file, orders, err)) return false;
    std::map<std::string, size_t> job_of;
    for (size_t j = 0; j < plan.jobs.size(); j++)
        for (int p : plan.jobs[j].markers) job_of[t.markers[(size_t)p].name] = j;
    for (const given_order_t &g : orders) {
        auto it = job_of.find(g.names[0]);
        if (it == job_of.end())
            return bad(err, o.order_file + ", line " + std::to_string(g.line) + ": marker " + g.names[0] +
                                " is not one of the markers mapped");
        job_t &j = plan.jobs[it->second];
        std::vector<std::string> names;
        for (int p : j.markers) names.push_back(t.markers[(size_t)p].name);
        std::vector<int> order;
        if (!order_places(g, names, j.name, o.order_file, order, err)) return false;
        j.given.push_back(order);
    }
    for (const job_t &j : plan.jobs)
        if (j.given.empty()) return bad(err, o.order_file + ": no order for chromosome " + j.name);
    return true;
}

std::string summary_tsv(const std::vector<chr_map_t> &maps)
{
    std::string s = "chr\tmarkers\tindividuals\tlength_cM\tlog10_likelihood\tlod_next\tattempts_best\terror_prob\n";
    for (const chr_map_t &c : maps) {
        const mapped_chr_t &m = c.mapped;
        char ep[32];
        std::snprintf(ep, sizeof ep, "%.6g", m.error_prob);
        s += m.name + "\t" + std::to_string(m.markers.size()) + "\t" + std::to_string(m.individuals) + "\t" +
             fixed6(m.length_cm) + "\t" + fixed6(m.log10_likelihood) + "\t" + fixed6(m.lod_next) + "\t" +
             std::to_string(m.attempts_best) + "\t" + ep + "\n";
    }
    return s;
}

std::string genome_map_tsv(const std::vector<chr_map_t> &maps)
{
    std::string s = "chr\tmarker\tposition_cM\tinterval_cM\tlod_swap\n";
    for (const chr_map_t &c : maps)
        for (const mapped_marker_t &m : c.mapped.markers)
            s += c.name + "\t" + m.name + "\t" + fixed6(m.position_cm) + "\t" + fixed6(m.interval_cm) + "\t" +
                 fixed6(m.lod_swap) + "\n";
    return s;
}

void print_summary(std::FILE *out, const chr_map_t &c, double seconds)
{
    const mapped_chr_t &m = c.mapped;
    std::fprintf(out, "chromosome %s: %zu markers, %d individuals, log10 likelihood %.4f, length %.2f cM, ",
                 m.name.c_str(), m.markers.size(), m.individuals, m.log10_likelihood, m.length_cm);
    if (std::isnan(m.lod_next)) std::fprintf(out, "no next order");
    else std::fprintf(out, "LOD to the next order %.4f", m.lod_next);
    std::fprintf(out, ", error probability %.6g, %.2f s\n", m.error_prob, seconds);
}

std::string genome_title(const options_t &o)
{
    std::string input = o.table.input;
    const size_t slash = input.find_last_of('/');
    if (slash != std::string::npos) input = input.substr(slash + 1);
    return "Genome map of " + input + (o.group ? ", linkage groups" : "");
}

const char *const RUN_FILES[] = {"map.tsv", "map.csv", "mapchart.txt", "summary.tsv", "diagnostics.tsv",
                                 "errors.tsv", "genome.svg"};
const char *const CHR_FILES[] = {".orders.tsv", ".map.tsv", ".svg"};

// The paths the run writes, in the order run_files makes them: the run's
// files, then each chromosome's. False when two would be one file.
bool output_paths(const options_t &o, const std::vector<job_t> &jobs, std::vector<std::string> &paths,
                  failure_t &err)
{
    const std::string dir = o.outdir + (o.outdir.back() == '/' ? "" : "/");
    std::map<std::string, std::string> owner;  // file name -> whose it is
    auto add = [&](const std::string &name, const std::string &whose) {
        auto it = owner.emplace(name, whose);
        if (!it.second) return bad(err, whose + " and " + it.first->second + " would both be written to " + dir + name);
        paths.push_back(dir + name);
        return true;
    };
    for (const char *f : RUN_FILES)
        if (!add(f, "the run")) return false;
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
    if (!map_csv_text(raw, mapped, csv, err)) return {};
    diag_settings_t ds;
    ds.min_typed = o.table.min_typed;
    ds.distortion_p = o.distortion_p;
    std::vector<std::string> bytes = {genome_map_tsv(maps),
                                      csv,
                                      mapchart_text(mapped),
                                      summary_tsv(maps),
                                      diagnostics_tsv(o.table.cross, plan.diag, ds),
                                      errors_tsv(lods, individual_names(raw)),
                                      genome_svg(mapped, genome_title(o))};
    for (const chr_map_t &c : maps) {
        bytes.push_back(orders_tsv(c));
        bytes.push_back(map_tsv(c));
        bytes.push_back(chr_svg(c, o.map_function));
    }
    std::vector<out_file_t> files;
    for (size_t k = 0; k < paths.size(); k++) files.push_back({paths[k], std::move(bytes[k])});
    return files;
}

// No file written may be one the run read (the table or the orders), by
// what the file is rather than how it is named.
bool refuse_inputs(const options_t &o, const std::vector<std::string> &paths, failure_t &err)
{
    std::vector<std::string> inputs = {o.table.input};
    if (!o.order_file.empty()) inputs.push_back(o.order_file);
    for (const std::string &in : inputs) {
        const file_place_t read = place_of(in);
        for (const std::string &p : paths)
            if (read.same(place_of(p))) return bad(err, "writing " + p + " would overwrite the input " + in);
    }
    return true;
}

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
        return std::fflush(out) == 0 || bad(err, "cannot write standard output");
    }
    if (!check_outdir(o.outdir, err)) return false;
    std::string text;
    if (!slurp(o.table.input, text, err)) return false;
    twopoint::table_t table;
    if (!twopoint::read_table(text, o.table.input, o.table, table, err)) return false;
    const int threads = worker_count(o.threads, MAX_WORKERS);
    plan_t plan;
    if (!plan_run(table, o, threads, plan, err)) return false;
    if (!o.order_file.empty() && !assign_orders(table, o, plan, err)) return false;
    if (plan.jobs.empty()) return bad(err, o.table.input + ": no chromosome with two or more markers to map");
    std::vector<std::string> paths;
    if (!output_paths(o, plan.jobs, paths, err) || !refuse_inputs(o, paths, err)) return false;
    raw_table_t raw;
    if (!read_raw_table(text, o.table.input, o.table.transposed, raw, err)) return false;
    for (const std::string &w : plan.warnings) std::fprintf(msg, "%s\n", w.c_str());
    for (const std::string &n : plan.notes) std::fprintf(out, "%s\n", n.c_str());
    std::fflush(out);

    progress_t progress(msg, plan.jobs.size());
    std::vector<chr_map_t> maps(plan.jobs.size());
    for (size_t k = 0; k < plan.jobs.size(); k++) {
        const job_t &j = plan.jobs[k];
        chr_input_t in;
        in.name = j.name;
        for (int p : j.markers) in.markers.push_back(table.markers[(size_t)p]);
        in.nind = table.nind;
        in.given = o.order_file.empty() ? nullptr : &j.given;
        in.pairs = j.pairs.get();
        const auto t0 = std::chrono::steady_clock::now();
        progress.begin(j.name);
        if (!map_chromosome(in, o, threads, [&](const char *stage) { progress.stage(stage); }, maps[k], err))
            return false;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        progress.end(j.name);
        print_summary(out, maps[k], seconds);
        std::fflush(out);
    }
    progress.finish();

    const std::vector<out_file_t> files = run_files(o, raw, maps, plan, paths, err);
    if (files.empty()) return false;
    if (!make_outdir(o.outdir, err)) return false;
    write_failure_t wf;
    if (!write_files_whole(files, wf)) return bad(err, "cannot write " + wf.path + ": " + wf.reason);
    std::fprintf(out, "%zu chromosome(s) mapped; files written to %s\n", maps.size(), o.outdir.c_str());
    return std::fflush(out) == 0 || bad(err, "cannot write standard output");
}

}  // namespace

int run(const std::vector<std::string> &args, std::FILE *out, std::FILE *msg)
{
    failure_t err;
    if (run_checked(args, out, msg, err)) return 0;
    std::fprintf(msg, "pelingar-map: %s\n", err.message.c_str());
    return 1;
}

}  // namespace pmap
