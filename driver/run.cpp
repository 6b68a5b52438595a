// The course of one run: switches, parameter-file check, configuration,
// the nine questions, data, attempts on the worker threads, kept attempts,
// summary.
#include <cstring>
#include <string>

#include "driver/driver.h"
#include "parallel/attempts.h"
#include "results/results.h"
#include "trace/trace.h"
#include "trace/trace_file.h"

namespace {

void check_crimap_file(const run_t &run)
{
    if (!run.do_crimap) return;
    FILE *f = std::fopen(run.crimap_filename, "r");
    if (!f) FATAL("Could not open CRI-MAP file ", run.crimap_filename);
    std::fclose(f);
}

void apply_config(run_t &run)
{
    FILE *f = std::fopen("pelingar.cfg", "r");
    if (f) {
        do_cfg(run, f);
        std::fclose(f);
    }
    check_consts(run);
}

void default_startdim(run_t &run)
{
    if (run.startdim < 1) run.startdim = run.any_fixed ? (short)(run.nfree + 1) : (short)(run.nloci - 1);
}

// Receives the attempts in order and writes everything they leave: their
// console text, their trace files, the attempt block, and their offer to
// the kept table. It alone writes, so the output of a run on any number of
// threads is that of a run on one.
struct collector_t {
    const run_t &run;
    kept_t kept;
    std::vector<locus_t> scratch;  // the attempt block's locus list
    vec_table_t last_force;        // with /d: the forces the previous attempt left
    int64_t nevals = 0;
    long completed = 0;

    explicit collector_t(const run_t &r) : run(r)
    {
        check_alloc_count(run.nloci);  // the per-locus lists
        alloc_kept(kept, run);
        scratch.assign(run.locus, run.locus + run.nloci);
        if (run.debug) alloc_vec_table(last_force, run.nloci, run.startdim);
    }

    void write_console(const attempt_result_t &r)
    {
        const std::string &c = r.console;
        if (r.forces_at < 0) {
            std::fwrite(c.data(), 1, c.size(), stdout);
            return;
        }
        std::fwrite(c.data(), 1, (size_t)r.forces_at, stdout);
        print_force_block(stdout, last_force, run.nloci, run.startdim);
        std::fwrite(c.data() + r.forces_at, 1, c.size() - (size_t)r.forces_at, stdout);
    }

    bool take(attempt_result_t &r)
    {
        write_console(r);
        for (const auto &f : r.files) write_whole_file(f.first.c_str(), f.second);
        if (r.failed) throw r.error;
        nevals += r.nevals;
        if (run.debug) last_force.cells = r.final_force;

        for (int j = 0; j < run.nloci; j++) {
            scratch[(size_t)j] = run.locus[j];
            scratch[(size_t)j].pos = r.pos[(size_t)j];
        }
        print_attempt(run, attempt_t{r.E, scratch.data()}, stdout);
        vec_table_t line;
        line.cells = r.pos;
        line.dim = 1;
        keep_attempt(kept, run, r.E, line);
        completed = r.attempt_no;
        std::fprintf(stdout, "\nCompleted %ld attempts\n\n", completed);
        return true;
    }
};

int run_program(int argc, char **argv)
{
    install_oom_handler();
    static run_t run;  // large; lives for the whole run
    command_line_t cl = read_command_line(run, argc, argv);
    check_crimap_file(run);
    apply_config(run);

    FILE *results = ask_questions(run, cl);
    default_startdim(run);

    collector_t collector(run);
    check_alloc_count(run.startdim);  // the attempts' position tables

    print_consts(run, stdout);
    print_consts(run, results);

    const int threads = worker_count(cl.threads, run.numtries);
    run_attempts(run, 1, run.numtries, threads, [&](attempt_result_t &r) { return collector.take(r); });

    write_kept(run, collector.kept, results);
    write_summary(run, collector.kept, results);

    std::fputs("END\n", results);
    std::fprintf(results, "Total number of function evaluations: %ld\n", (long)collector.nevals);
    std::printf("Total number of function evaluations: %ld\n", (long)collector.nevals);
    std::fclose(results);
    if (cl.answers != stdin) std::fclose(cl.answers);
    return 0;
}

}  // namespace

int pelingar_main(int argc, char **argv)
{
    try {
        return run_program(argc, argv);
    } catch (const fatal_error &e) {
        report_fatal(e);
        return 1;
    }
}
