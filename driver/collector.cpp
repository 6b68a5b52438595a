// The in-order collector of the attempts.
#include "driver/collector.h"

#include "memory_stream.h"
#include "trace/trace.h"
#include "trace/trace_file.h"

collector_t::collector_t(const run_t &r, bool use_book) : run(r)
{
    check_alloc_count(run.nloci);  // the per-locus lists
    start_outcome(outcome, run, use_book);
    scratch.assign(run.locus, run.locus + run.nloci);
    if (run.debug) alloc_vec_table(last_force, run.nloci, run.startdim);
}

namespace {

// The attempt's text with the force block of its first listing put back:
// in a run on one thread that block shows what the previous attempt left.
std::string restore_forces(const attempt_result_t &r, const vec_table_t &last_force, const run_t &run)
{
    if (r.forces_at < 0) return r.console;
    memory_stream block;
    print_force_block(block.f, last_force, run.nloci, run.startdim);
    std::string text = r.console.substr(0, (size_t)r.forces_at);
    text += block.take();
    text.append(r.console, (size_t)r.forces_at, std::string::npos);
    return text;
}

void write_text(const std::string &text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) FATAL("Could not write ", "standard output");
}

}  // namespace

bool collector_t::take(attempt_result_t &r)
{
    // The attempt made its trace files before its block was printed.
    std::string text = restore_forces(r, last_force, run);
    write_text(text);
    for (const auto &f : r.files) write_whole_file(f.first.c_str(), f.second);
    if (r.failed) throw r.error;

    if (run.debug) last_force.cells = r.final_force;
    for (int j = 0; j < run.nloci; j++) {
        scratch[(size_t)j] = run.locus[j];
        scratch[(size_t)j].pos = r.pos[(size_t)j];
    }
    memory_stream block;
    print_attempt(run, attempt_t{r.E, scratch.data()}, block.f);
    std::fprintf(block.f, "\nCompleted %ld attempts\n\n", (long)r.attempt_no);
    const std::string tail = block.take();
    write_text(tail);
    check_written(stdout, "standard output");

    count_attempt(outcome, run, r.attempt_no, r.E, r.pos, r.nevals);
    if (on_attempt) on_attempt(r, text + tail);
    return true;
}
