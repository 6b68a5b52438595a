// The course of one run: switches, parameter-file check, configuration,
// the nine questions, data, attempts on the worker threads, kept attempts,
// summary.
#include <cstring>
#include <string>

#include "driver/collector.h"
#include "driver/driver.h"
#include "driver/interrupt.h"
#include "parallel/attempts.h"
#include "report/report.h"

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

int run_program(int argc, char **argv)
{
    install_oom_handler();
    report_full_files();
    static run_t run;  // large; lives for the whole run
    command_line_t cl = read_command_line(run, argc, argv);
    if (cl.finished) return 0;
    check_crimap_file(run);
    apply_config(run);

    std::string results_name;
    FILE *results = ask_questions(run, cl.answers, results_name);
    default_startdim(run);

    collector_t collector(run, run.do_report != 0);
    check_alloc_count(run.startdim);  // the attempts' position tables

    print_consts(run, stdout);
    print_consts(run, results);
    // The settings reach the disk before the first attempt, so even a run
    // killed outright leaves them.
    check_written(results, results_name.c_str());
    check_written(stdout, "standard output");

    catch_interrupts();
    const int threads = worker_count(cl.threads, run.numtries);
    run_attempts(
        run, 1, run.numtries, threads, [&](attempt_result_t &r) { return collector.take(r); },
        [] { return interrupt_signal() != 0; });

    write_outcome(run, collector.outcome, results, stdout);
    const int sig = interrupt_signal();
    if (sig != 0) {
        std::fprintf(results, "Run interrupted after %ld of %d attempts\n", collector.outcome.completed,
                     (int)run.numtries);
        std::printf("Run interrupted after %ld of %d attempts\n", collector.outcome.completed, (int)run.numtries);
    }
    if (run.do_report) write_report(run, collector.outcome.book, results_name, {}, stdout);
    check_written(stdout, "standard output");
    check_written(results, results_name.c_str());
    if (std::fclose(results) != 0) FATAL("Could not write ", results_name.c_str());
    if (cl.answers != stdin) std::fclose(cl.answers);
    return sig == 0 ? 0 : 128 + sig;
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
