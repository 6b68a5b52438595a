// pelingar-merge: the shard files of one run, checked to belong together
// and to cover every attempt once, replayed in attempt order into the
// results file (and console text) the whole run would have written.
#include <algorithm>
#include <cstring>

#include "data/data.h"
#include "driver/driver.h"
#include "driver/merge.h"
#include "memory_stream.h"
#include "parallel/attempts.h"
#include "results/orders.h"
#include "shard/shard.h"
#include "trace/trace.h"

namespace {

const char *const USAGE = "Usage: pelingar-merge [-o OUT] [--console FILE] SHARDFILE...";

struct merge_args_t {
    std::string out;      // empty: the run's results file
    std::string console;  // empty: no console text
    std::vector<std::string> shards;
};

merge_args_t read_args(int argc, char **argv)
{
    merge_args_t a;
    for (int k = 1; k < argc; k++) {
        const std::string arg = argv[k];
        if (arg == "-o" || arg == "--console") {
            if (k + 1 >= argc) FATAL(USAGE, "");
            (arg == "-o" ? a.out : a.console) = argv[++k];
        } else if (arg.size() > 1 && arg[0] == '-') {
            FATAL(("Unknown option " + arg + ": ").c_str(), USAGE);
        } else {
            a.shards.push_back(arg);
        }
    }
    if (a.shards.empty()) FATAL(USAGE, "");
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
            FATAL("Shard files of different runs: ", (a.name + " and " + b.name + " differ in " + a.identity[k].first +
                                                      " (" + a.identity[k].second + " against " +
                                                      b.identity[k].second + ")")
                                                         .c_str());
        }
}

// Each shard holds its whole range, and the range its place in the split gives.
void check_each_shard(const std::vector<shard_file_t> &shards, long attempts)
{
    for (const shard_file_t &s : shards) {
        const attempt_range_t want = shard_range(attempts, s.i, s.n);
        if (s.n > attempts || s.range.first != want.first || s.range.last != want.last)
            FATAL("Inconsistent shard file ", (s.name + ": it is " + shard_text(s.i, s.n) + " of a run of " +
                                               std::to_string(attempts) + " attempts but says it holds attempts " +
                                               range_text(s.range))
                                                  .c_str());
        const long held = (long)s.attempts.size();
        if (held != s.range.last - s.range.first + 1)
            FATAL("Incomplete shard file ",
                  (s.name + ": it holds " +
                   (held == 0 ? std::string("none") : "attempts " + range_text({s.range.first, s.range.first + held - 1})) +
                   " of its attempts " + range_text(s.range) + " (its shard run was interrupted or failed)")
                      .c_str());
        int64_t sum = 0;
        for (const shard_attempt_t &a : s.attempts) sum += a.nevals;
        if (sum != s.nevals)
            FATAL("Damaged shard file ", (s.name + ": its evaluation total is not the sum of its attempts'").c_str());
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
            FATAL(("Shard " + std::to_string(a.i) + " of " + std::to_string(a.n) + " given twice: ").c_str(),
                  (a.name + " and " + b.name).c_str());
    }
    bool one_split = true;
    for (const shard_file_t &s : shards) one_split = one_split && s.n == shards[0].n;

    std::vector<attempt_range_t> missing;
    long next = 1;
    const shard_file_t *prev = nullptr;
    for (const shard_file_t &s : shards) {
        if (s.range.first > next) missing.push_back({next, s.range.first - 1});
        if (s.range.first < next)
            FATAL("Attempts in more than one shard file: ",
                  ("attempts " + range_text({s.range.first, std::min(next - 1, s.range.last)}) + " are in both " +
                   prev->name + " and " + s.name)
                      .c_str());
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
        FATAL(("The run's data file is not in the working directory" + std::string(why) + ": ").c_str(),
              run.data_file.c_str());
    if (data_sum != shard_setting(s, "data_checksum"))
        FATAL("The data file in the working directory is not the one the shards were run on: ",
              run.data_file.c_str());
    if (file_checksum("pelingar.cfg") != shard_setting(s, "cfg_checksum"))
        FATAL("pelingar.cfg in the working directory is not the one the shards were run on", "");
    if (run.do_crimap) {
        FILE *par = std::fopen(run.crimap_filename, "r");
        if (!par) FATAL("Could not open CRI-MAP file ", run.crimap_filename);
        std::fclose(par);
    }

    static run_t again;  // the locus selection as the answers left it, then the data
    again = run_t();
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

// An output written under a temporary name and renamed when complete.
struct output_t {
    std::string name, tmp;
    FILE *f = nullptr;
};

void open_output(output_t &o, const std::string &name)
{
    o.name = name;
    o.tmp = name + ".merge-tmp";
    o.f = std::fopen(o.tmp.c_str(), "wb");
    if (!o.f) FATAL("Could not open ", o.tmp.c_str());
}

void close_output(output_t &o)
{
    const bool ok = std::fflush(o.f) == 0 && !std::ferror(o.f);
    const bool closed = std::fclose(o.f) == 0;
    o.f = nullptr;
    if (!ok || !closed) FATAL("Could not write ", o.tmp.c_str());
}

void discard_output(output_t &o)
{
    if (o.f) std::fclose(o.f);
    o.f = nullptr;
    if (!o.tmp.empty()) std::remove(o.tmp.c_str());
}

void put(FILE *f, const std::string &s, const output_t &o)
{
    if (std::fwrite(s.data(), 1, s.size(), f) != s.size()) FATAL("Could not write ", o.tmp.c_str());
}

// The console text of the shard's attempts, each as the whole run shows it,
// after checking that every recorded order is that of its positions.
struct replay_t {
    const run_t &run;
    run_outcome_t &outcome;
    output_t *console;
    std::vector<float> last_force;  // with /d: what the attempt before the next one left
};

void replay_shard(replay_t &rp, const shard_file_t &s)
{
    FILE *f = nullptr;
    if (rp.console) {
        f = std::fopen(s.name.c_str(), "rb");
        if (!f) FATAL("Could not open shard file ", s.name.c_str());
    }
    for (const shard_attempt_t &a : s.attempts) {
        if (canonical_order(rp.run, a.pos) != a.order) {
            if (f) std::fclose(f);
            FATAL("Damaged shard file ", (s.name + ": the order of attempt " + std::to_string(a.attempt_no) +
                                          " is not that of its positions")
                                             .c_str());
        }
        count_attempt(rp.outcome, rp.run, a.attempt_no, a.E, a.pos, a.nevals);
        if (!f) continue;
        std::string text(a.console_len, '\0');
        const bool read = std::fseek(f, a.console_at, SEEK_SET) == 0 &&
                          std::fread(&text[0], 1, a.console_len, f) == a.console_len;
        if (!read) {
            std::fclose(f);
            FATAL("Could not read shard file ", s.name.c_str());
        }
        if (a.forces_at >= 0) {
            vec_table_t force;
            alloc_vec_table(force, rp.run.nloci, rp.run.startdim);
            if (!rp.last_force.empty()) force.cells = rp.last_force;
            memory_stream block;
            print_force_block(block.f, force, rp.run.nloci, rp.run.startdim);
            text.insert((size_t)a.forces_at, block.take());
        }
        put(rp.console->f, text, *rp.console);
    }
    if (f) std::fclose(f);
    if (rp.run.debug) {
        if (!s.has_forces) FATAL("Damaged shard file ", (s.name + ": it has no \"forces\" line, which /d needs").c_str());
        rp.last_force = s.last_force;
    }
}

void write_merge(const merge_args_t &args, run_t &run, const std::vector<shard_file_t> &shards, output_t &results,
                 output_t &console)
{
    open_output(results, args.out.empty() ? run.results_file : args.out);
    if (!args.console.empty()) {
        open_output(console, args.console);
        print_questions(console.f);
        print_consts(run, console.f);
    }
    print_consts(run, results.f);

    run_outcome_t outcome;
    start_outcome(outcome, run, true);
    replay_t rp{run, outcome, args.console.empty() ? nullptr : &console, {}};
    for (const shard_file_t &s : shards) replay_shard(rp, s);
    finish_outcome(run, outcome, results.f, rp.console ? console.f : nullptr);
    after_outcome(run, outcome, results.name, rp.console ? console.f : stdout, worker_count(0, MAX_WORKERS));

    close_output(results);
    if (rp.console) close_output(console);
    if (std::rename(results.tmp.c_str(), results.name.c_str()) != 0) FATAL("Could not write ", results.name.c_str());
    results.tmp.clear();
    if (rp.console && std::rename(console.tmp.c_str(), console.name.c_str()) != 0)
        FATAL("Could not write ", console.name.c_str());
    console.tmp.clear();
}

int merge(int argc, char **argv)
{
    install_oom_handler();
    const merge_args_t args = read_args(argc, argv);
    std::vector<shard_file_t> shards;
    for (const std::string &name : args.shards) shards.push_back(read_shard_file(name));
    check_one_run(shards);

    static run_t run;
    run_from_shard(shards[0], run);
    check_each_shard(shards, run.numtries);
    check_coverage(shards, run.numtries);
    if (needs_working_directory(run)) rebuild_from_working_directory(run, shards[0]);

    output_t results, console;
    try {
        write_merge(args, run, shards, results, console);
    } catch (...) {
        discard_output(results);
        discard_output(console);
        throw;
    }
    return 0;
}

}  // namespace

int merge_main(int argc, char **argv) { return run_reporting_errors(merge, argc, argv); }
