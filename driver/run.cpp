// The course of one run: switches, parameter-file check, configuration,
// the nine questions, data, attempts on the worker threads, kept attempts,
// summary.
#include <cstring>
#include <string>

#include "driver/collector.h"
#include "driver/driver.h"
#include "driver/interrupt.h"
#include "driver/polish_step.h"
#include "driver/progress.h"
#include "parallel/attempts.h"
#include "report/report.h"
#include "shard/shard.h"

namespace {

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

int run_program(int argc, char **argv)
{
    install_oom_handler();
    report_full_files();
    static run_t run;  // large; lives for the whole run
    command_line_t cl = read_command_line(run, argc, argv);
    if (cl.finished) return 0;
    if (!run.shard_n) check_crimap_setup(run);  // a split run scores its orders at the merge
    apply_config(run);

    std::string results_name;
    FILE *results = ask_questions(run, cl, results_name);
    default_startdim(run);

    collector_t collector(run, needs_order_book(run));
    check_alloc_count(run.startdim);  // the attempts' position tables

    print_consts(run, stdout);
    shard_writer_t shard;
    if (run.shard_n) {
        begin_shard_file(shard, run, results, results_name);
        collector.on_attempt = [&](const attempt_result_t &r, const std::string &text) {
            write_shard_attempt(shard, r, text);
        };
    } else {
        print_consts(run, results);
    }
    // The settings reach the disk before the first attempt, so even a run
    // killed outright leaves them.
    check_written(results, results_name.c_str());
    check_written(stdout, "standard output");

    catch_interrupts(results_name);
    const attempt_range_t range = run_range(run);
    const int threads = worker_count(cl.threads, range.last - range.first + 1);
    progress_line progress = progress_line::for_stderr(range.last - range.first + 1);
    run_attempts(
        run, range.first, range.last, threads,
        [&](attempt_result_t &r) {
            progress.before_console();
            const bool go_on = collector.take(r);
            progress.attempt_completed();
            return go_on;
        },
        [] { return interrupt_signal() != 0; });
    progress.finish();

    if (run.shard_n) end_shard_file(shard, collector.outcome, stdout);
    else finish_outcome(run, collector.outcome, results, stdout);
    const int sig = interrupt_signal();
    if (sig != 0) {
        if (!run.shard_n)  // a shard file ends with its end line
            std::fprintf(results, "Run interrupted after %ld of %d attempts\n", collector.outcome.completed,
                         (int)run.numtries);
        std::printf("Run interrupted after %ld of %d attempts\n", collector.outcome.completed, (int)run.numtries);
    }
    // An interrupted run skips the polish: the user asked it to end.
    if (sig != 0) run.polish_window = 0;
    if (!run.shard_n) after_outcome(run, collector.outcome, results_name, stdout, worker_count(cl.threads, MAX_WORKERS));
    check_written(stdout, "standard output");
    check_written(results, results_name.c_str());
    if (std::fclose(results) != 0) FATAL("Could not write ", results_name.c_str());
    if (cl.answers != stdin) std::fclose(cl.answers);
    return sig == 0 ? 0 : 128 + sig;
}

}  // namespace

void finish_outcome(const run_t &run, run_outcome_t &o, FILE *results, FILE *console)
{
    write_outcome(run, o, results, console);
}

void after_outcome(const run_t &run, const run_outcome_t &o, const std::string &results_name, FILE *console,
                   int threads)
{
    std::vector<polish_result_t> polished;
    if (run.polish_window > 0) polished = polish_best_orders(run, o.book, threads);
    if (run.do_report) write_report(run, o.book, results_name, polished_rows(run, polished), console);
    if (run.polish_window > 0) report_polish(run, polished, console);
}

int pelingar_main(int argc, char **argv) { return run_reporting_errors(run_program, argc, argv); }
