// pelingar-merge: the shard files of one run, checked to belong together
// and to cover every attempt once, replayed in attempt order into the
// results file (and console text) the whole run would have written.
#include <algorithm>
#include <cstring>

#include "data/data.h"
#include "driver/driver.h"
#include "driver/interrupt.h"
#include "driver/merge.h"
#include "file_place.h"
#include "memory_stream.h"
#include "parallel/attempts.h"
#include "results/orders.h"
#include "shard/shard.h"
#include "trace/trace.h"
#include "whole_file.h"

namespace {

const char *const USAGE = "Usage: pelingar-merge [-o OUT] [--console FILE] SHARDFILE...";

const char *const HELP =
    "Merges the shard files of a run split with /s<i>of<n> (each shard file from\n"
    "any directory, named in any order) into the results file the whole run would\n"
    "have written; with /r or /p the merge also writes the report or polishes, and\n"
    "with /c or /p it reads the run's data file and pelingar.cfg from the working\n"
    "directory.\n"
    "  -o OUT          the results file to write (default: the run's, from answer 5)\n"
    "  --console FILE  also write the console text of the whole run to FILE\n"
    "  -h, --help      show this text\n"
    "  --version       show the version\n"
    "Exit status: 0 merged (also --help, --version); 1 an error, reported on\n"
    "standard error.\n";

struct merge_args_t {
    std::string out;      // empty: the run's results file
    std::string console;  // empty: no console text
    std::vector<std::string> shards;
    bool finished = false;  // help or version printed
};

// Answers --help, -h or --version when one is anywhere on the line.
bool print_help_or_version(int argc, char **argv)
{
    for (int k = 1; k < argc; k++) {
        const std::string arg = argv[k];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n%s", USAGE, HELP);
        } else if (arg == "--version") {
            print_version(stdout);
        } else {
            continue;
        }
        check_written(stdout, "standard output");
        return true;
    }
    return false;
}

merge_args_t read_args(int argc, char **argv)
{
    merge_args_t a;
    if (print_help_or_version(argc, argv)) {
        a.finished = true;
        return a;
    }
    for (int k = 1; k < argc; k++) {
        const std::string arg = argv[k];
        if (arg == "-o" || arg == "--console") {
            if (k + 1 >= argc || argv[k + 1][0] == '\0') FATALF("%s", USAGE);
            (arg == "-o" ? a.out : a.console) = argv[++k];
        } else if (arg.size() > 1 && arg[0] == '-') {
            FATALF("Unknown option %s: %s", arg.c_str(), USAGE);
        } else {
            a.shards.push_back(arg);
        }
    }
    if (a.shards.empty()) FATALF("%s", USAGE);
    return a;
}

std::string range_text(attempt_range_t r) { return std::to_string(r.first) + " to " + std::to_string(r.last); }

std::string shard_text(int i, int n) { return "shard " + std::to_string(i) + " of " + std::to_string(n); }

// Every shard has the first one's settings and locus table.
void check_one_run(const std::vector<shard_file_t> &shards)
{
    const shard_file_t &a = shards[0];
    for (const shard_file_t &b : shards)
        for (size_t k = 0; k < a.identity.size(); k++) {
            if (a.identity[k] == b.identity[k]) continue;
            FATALF("Shard files of different runs: %s and %s differ in %s (%s against %s)", a.name.c_str(),
                   b.name.c_str(), a.identity[k].first.c_str(), a.identity[k].second.c_str(),
                   b.identity[k].second.c_str());
        }
}

// Each shard holds its whole range, and the range its place in the split gives.
void check_each_shard(const std::vector<shard_file_t> &shards, long attempts)
{
    for (const shard_file_t &s : shards) {
        const attempt_range_t want = shard_range(attempts, s.i, s.n);
        if (s.n > attempts || s.range.first != want.first || s.range.last != want.last)
            FATALF("Inconsistent shard file %s: it is %s of a run of %ld attempts but says it holds attempts %s",
                   s.name.c_str(), shard_text(s.i, s.n).c_str(), attempts, range_text(s.range).c_str());
        const long held = (long)s.attempts.size();
        if (held != s.range.last - s.range.first + 1) {
            const std::string got =
                held == 0 ? "none" : "attempts " + range_text({s.range.first, s.range.first + held - 1});
            FATALF("Incomplete shard file %s: it holds %s of its attempts %s (its shard run was interrupted or failed)",
                   s.name.c_str(), got.c_str(), range_text(s.range).c_str());
        }
        int64_t sum = 0;
        for (const shard_attempt_t &a : s.attempts) sum += a.nevals;
        if (sum != s.nevals)
            FATALF("Damaged shard file %s: its evaluation total is not the sum of its attempts'", s.name.c_str());
    }
}

// Sorts the shards into attempt order and refuses duplicates, overlaps and gaps.
void check_coverage(std::vector<shard_file_t> &shards, long attempts)
{
    std::stable_sort(shards.begin(), shards.end(),
                     [](const shard_file_t &a, const shard_file_t &b) { return a.range.first < b.range.first; });
    for (size_t k = 1; k < shards.size(); k++) {
        const shard_file_t &a = shards[k - 1], &b = shards[k];
        if (a.i == b.i && a.n == b.n)
            FATALF("Shard %d of %d given twice: %s and %s", a.i, a.n, a.name.c_str(), b.name.c_str());
    }
    bool one_split = true;
    for (const shard_file_t &s : shards) one_split = one_split && s.n == shards[0].n;

    std::vector<attempt_range_t> missing;
    long next = 1;
    const shard_file_t *prev = nullptr;
    for (const shard_file_t &s : shards) {
        if (s.range.first > next) missing.push_back({next, s.range.first - 1});
        if (s.range.first < next)
            FATALF("Attempts in more than one shard file: attempts %s are in both %s and %s",
                   range_text({s.range.first, std::min(next - 1, s.range.last)}).c_str(), prev->name.c_str(),
                   s.name.c_str());
        next = s.range.last + 1;
        prev = &s;
    }
    if (next <= attempts) missing.push_back({next, attempts});
    if (missing.empty()) return;

    std::string what;
    for (const attempt_range_t &m : missing) {
        if (!one_split) {
            what += (what.empty() ? "attempts " : ", ") + range_text(m);
            continue;
        }
        const int n = shards[0].n;
        for (int i = 1; i <= n; i++) {
            const attempt_range_t r = shard_range(attempts, i, n);
            if (r.first >= m.first && r.last <= m.last)
                what += (what.empty() ? "" : ", ") + shard_text(i, n) + " (attempts " + range_text(r) + ")";
        }
    }
    FATAL("Missing ", what.c_str());
}

// What runs at the merge and needs the run's files: the CRI-MAP scoring.
bool needs_working_directory(const run_t &run) { return run.do_crimap != 0 || run.polish_window > 0; }

// The data file and pelingar.cfg of the working directory must be those the
// shards were run on; the pair table is read again from the data file.
void rebuild_from_working_directory(run_t &run, const shard_file_t &s)
{
    const char *why = run.do_crimap ? " (the merge scores the orders with CRI-MAP there)"
                                    : " (the merge polishes the best orders there)";
    const std::string data_sum = file_checksum(run.data_file.c_str());
    if (data_sum == "none")
        FATALF("The run's data file is not in the working directory%s: %s", why, run.data_file.c_str());
    if (data_sum != shard_setting(s, "data_checksum"))
        FATAL("The data file in the working directory is not the one the shards were run on: ",
              run.data_file.c_str());
    if (file_checksum("pelingar.cfg") != shard_setting(s, "cfg_checksum"))
        FATALF("pelingar.cfg in the working directory is not the one the shards were run on");
    if (run.do_crimap) {
        FILE *par = std::fopen(run.crimap_filename, "r");
        if (!par) FATAL("Could not open CRI-MAP file ", run.crimap_filename);
        std::fclose(par);
    }

    run_t again;  // the locus selection as the answers left it, then the data
    for (locus_t &l : again.locus) l.startpos = NO_STARTPOS;
    for (const locus_t &l : s.loci) {
        locus_t &e = again.locus[l.num];
        e = l;
        e.name[0] = '\0';
    }
    FILE *data = std::fopen(run.data_file.c_str(), "r");
    if (!data) FATAL("Could not open ", run.data_file.c_str());
    input_data(again, data);
    std::fclose(data);
    bool same = again.nloci == run.nloci;
    for (int j = 0; same && j < run.nloci; j++) {
        const locus_t &a = again.locus[j], &b = run.locus[j];
        same = std::strcmp(a.name, b.name) == 0 && a.num == b.num && a.is_fixed == b.is_fixed &&
               std::memcmp(&a.pos, &b.pos, sizeof a.pos) == 0;
    }
    if (!same) FATAL("The loci read from the data file differ from the shards' locus table: ", run.data_file.c_str());
    run.Itable = again.Itable;
}

// --- Outputs that may not overwrite what the run needs

// `name` as the shard run saw it, from the folder of shard file `shard`.
std::string beside(const std::string &shard, const std::string &name)
{
    const size_t slash = shard.rfind('/');
    if (name.empty() || name[0] == '/' || slash == std::string::npos) return name;
    return shard.substr(0, slash + 1) + name;
}

struct named_place_t {
    std::string what;  // as the refusal names it
    file_place_t place;
};

// The files the merge reads or the run needs: the data file, pelingar.cfg
// and the parameter file, in the working directory and in each shard
// file's folder, and the shard files themselves.
std::vector<named_place_t> protected_files(const run_t &run, const merge_args_t &args)
{
    std::vector<named_place_t> kept;
    std::vector<std::string> folders = {""};
    for (const std::string &shard : args.shards) folders.push_back(shard);
    for (const std::string &shard : folders) {
        const std::string at = shard.empty() ? "" : " beside " + shard;
        kept.push_back({"the data file " + beside(shard, run.data_file) + at, place_of(beside(shard, run.data_file))});
        kept.push_back({"pelingar.cfg" + at, place_of(beside(shard, "pelingar.cfg"))});
        if (run.do_crimap)
            kept.push_back({std::string("the parameter file ") + run.crimap_filename + at,
                            place_of(beside(shard, run.crimap_filename))});
    }
    for (const std::string &shard : args.shards) kept.push_back({"the shard file " + shard, place_of(shard)});
    return kept;
}

// What the merge writes, each named as the refusal shows it.
std::vector<std::pair<std::string, std::string>> merge_outputs(const run_t &run, const merge_args_t &args)
{
    const std::string out = args.out.empty() ? run.results_file : args.out;
    std::vector<std::pair<std::string, std::string>> outputs = {
        {args.out.empty() ? "The results file" : "-o", out}};
    if (!args.console.empty()) outputs.push_back({"--console", args.console});
    if (run.do_report)
        for (const char *ext : {".tsv", ".positions.tsv", ".svg"}) outputs.push_back({"The report file", out + ext});
    return outputs;
}

// Refuses, before anything is written, an output onto a file the run needs
// or onto another output.
void refuse_unsafe_outputs(const run_t &run, const merge_args_t &args)
{
    const std::vector<named_place_t> kept = protected_files(run, args);
    const std::vector<std::pair<std::string, std::string>> outputs = merge_outputs(run, args);
    for (size_t k = 0; k < outputs.size(); k++) {
        const file_place_t at = place_of(outputs[k].second);
        std::string hit;
        for (const named_place_t &p : kept)
            if (hit.empty() && p.place.same(at)) hit = p.what;
        for (size_t j = 0; j < k && hit.empty(); j++)
            if (place_of(outputs[j].second).same(at)) hit = "the output " + outputs[j].second;
        if (!hit.empty())
            FATALF("%s %s would overwrite %s", outputs[k].first.c_str(), outputs[k].second.c_str(), hit.c_str());
    }
}

// --- The replay

// The console text of the shard's attempts, each as the whole run shows it,
// after checking that every recorded order is that of its positions.
struct replay_t {
    const run_t &run;
    run_outcome_t &outcome;
    FILE *console;                  // nullptr: no console text
    std::vector<float> last_force;  // with /d: what the attempt before the next one left
};

void replay_shard(replay_t &rp, const shard_file_t &s)
{
    for (const shard_attempt_t &a : s.attempts) {
        if (canonical_order(rp.run, a.pos) != a.order)
            FATALF("Damaged shard file %s: the order of attempt %ld is not that of its positions", s.name.c_str(),
                   a.attempt_no);
        count_attempt(rp.outcome, rp.run, a.attempt_no, a.E, a.pos, a.nevals);
        if (!rp.console) continue;
        // The console text from the bytes whose checksum was verified.
        std::string text = s.text.substr((size_t)a.console_at, a.console_len);
        if (a.forces_at >= 0) {
            vec_table_t force;
            alloc_vec_table(force, rp.run.nloci, rp.run.startdim);
            if (!rp.last_force.empty()) force.cells = rp.last_force;
            memory_stream block;
            print_force_block(block.f, force, rp.run.nloci, rp.run.startdim);
            text.insert((size_t)a.forces_at, block.take());
        }
        std::fwrite(text.data(), 1, text.size(), rp.console);
    }
    if (rp.run.debug) {
        if (!s.has_forces) FATALF("Damaged shard file %s: it has no \"forces\" line, which /d needs", s.name.c_str());
        rp.last_force = s.last_force;
    }
}

// The results file and the console text are made in memory and written
// whole once everything else (the report, the polish) is done.
void write_merge(const merge_args_t &args, const run_t &run, const std::vector<shard_file_t> &shards)
{
    const std::string results_name = args.out.empty() ? run.results_file : args.out;
    memory_stream results, console;
    const bool with_console = !args.console.empty();
    if (with_console) {
        print_questions(console.f);
        print_consts(run, console.f);
    }
    print_consts(run, results.f);

    run_outcome_t outcome;
    start_outcome(outcome, run, true);
    replay_t rp{run, outcome, with_console ? console.f : nullptr, {}};
    for (const shard_file_t &s : shards) replay_shard(rp, s);
    finish_outcome(run, outcome, results.f, rp.console);
    after_outcome(run, outcome, results_name, with_console ? console.f : stdout, worker_count(0, MAX_WORKERS));

    std::vector<out_file_t> files = {{results_name, results.take()}};
    if (with_console) files.push_back({args.console, console.take()});
    write_files_or_fail(files);
    check_written(stdout, "standard output");
}

int merge(int argc, char **argv)
{
    install_oom_handler();
    report_full_files();
    const merge_args_t args = read_args(argc, argv);
    if (args.finished) return 0;
    std::vector<shard_file_t> shards;
    for (const std::string &name : args.shards) shards.push_back(read_shard_file(name));
    check_one_run(shards);

    run_t run;
    run_from_shard(shards[0], run);
    refuse_unsafe_outputs(run, args);
    check_each_shard(shards, run.numtries);
    check_coverage(shards, run.numtries);
    if (needs_working_directory(run)) rebuild_from_working_directory(run, shards[0]);
    write_merge(args, run, shards);
    return 0;
}

}  // namespace

int merge_main(int argc, char **argv) { return run_reporting_errors(merge, argc, argv); }
