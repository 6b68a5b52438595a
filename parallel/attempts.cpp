// The worker pool and the in-order collector.
//
// Workers take attempt numbers in increasing order from a shared counter,
// but never more than `window` ahead of the collector, so the text held in
// memory stays bounded however long the run. Finished results wait in a map
// keyed by attempt number until the collector reaches them.
#include "parallel/attempts.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "memory_stream.h"
#include "search/search.h"

namespace {

void attempt_body(const run_t &run, work_t &w, attempt_result_t &r)
{
    try {
        alloc_work(w, run);
        r.E = do_attempt(w);
        r.pos.resize((size_t)run.nloci);
        for (int j = 0; j < run.nloci; j++) r.pos[(size_t)j] = w.oldpos[j][0];
        if (run.debug) r.final_force = w.force.cells;
    } catch (const fatal_error &e) {
        r.failed = true;
        r.error = e;
    } catch (const std::bad_alloc &) {
        r.failed = true;
        r.error = fatal_error{__LINE__, source_basename(__FILE__), OOM_MSG};
    } catch (...) {
        // Nothing else is thrown inside an attempt; should it be, the run
        // still ends through the collector rather than on a worker thread.
        r.failed = true;
        r.error = fatal_error{__LINE__, source_basename(__FILE__),
                              "Attempt " + std::to_string(r.attempt_no) + " stopped on an unexpected error"};
    }
}

struct pool_t {
    const run_t &run;
    long next, last;
    long window;
    const std::function<bool()> &stop;
    std::mutex m;
    std::condition_variable ready;  // a result arrived
    std::condition_variable room;   // the collector moved on
    std::map<long, attempt_result_t> done;
    long delivered;                 // attempts handed to the collector so far (numbers below this)
    long started_until;             // one past the highest attempt started
    bool halt = false;              // no attempt is to be started any more
    int running = 0;

    pool_t(const run_t &r, long first, long l, long win, const std::function<bool()> &s)
        : run(r), next(first), last(l), window(win), stop(s), delivered(first), started_until(first) {}

    // Next attempt number for a worker, or 0 when there is none to run.
    long take()
    {
        std::unique_lock<std::mutex> lock(m);
        room.wait(lock, [&] { return halt || next > last || next < delivered + window; });
        if (halt || next > last) return 0;
        if (stop && stop()) {
            halt = true;
            ready.notify_all();
            return 0;
        }
        running++;
        started_until = next + 1;
        return next++;
    }

    void give(attempt_result_t &&r)
    {
        std::lock_guard<std::mutex> lock(m);
        if (r.failed) halt = true;  // nothing after a failure is ever shown
        running--;
        done.emplace(r.attempt_no, std::move(r));
        ready.notify_all();
        room.notify_all();
    }

    void work()
    {
        for (long k; (k = take()) != 0;) give(perform_attempt(run, k));
    }
};

}  // namespace

int worker_count(int requested, long attempts)
{
    long n = requested;
    if (n <= 0) n = std::max(1u, std::thread::hardware_concurrency());
    n = std::min(n, std::max(attempts, 1L));
    return (int)n;
}

attempt_result_t perform_attempt(const run_t &run, long attempt_no)
{
    attempt_result_t r;
    r.attempt_no = (int)attempt_no;
    memory_stream text;
    work_t w;
    w.out = text.f;
    w.attempt_no = (int)attempt_no;
    w.seed = (short)(run.seed + attempt_no - 1);
    rng_seed(w.rng, w.seed);
    w.forces_pending = run.debug != 0;
    attempt_body(run, w, r);
    r.forces_at = w.forces_at;
    r.nevals = w.nevals;
    r.files = std::move(w.trace.files);
    r.console = text.take();
    return r;
}

namespace {

// Hands results 1..last to `collect` in order until it declines, one fails
// or the pool stops starting attempts.
void collect_in_order(pool_t &pool, long first, long last, int threads, const collect_fn &collect)
{
    for (long k = first; k <= last; k++) {
        attempt_result_t r;
        if (threads > 1) {
            std::unique_lock<std::mutex> lock(pool.m);
            pool.ready.wait(lock, [&] {
                return pool.done.count(k) || (pool.halt && pool.running == 0 && k >= pool.started_until);
            });
            auto it = pool.done.find(k);
            if (it == pool.done.end()) return;  // the run stopped before this attempt started
            r = std::move(it->second);
            pool.done.erase(it);
        } else {
            if (pool.stop && pool.stop()) return;
            r = perform_attempt(pool.run, k);
        }
        const bool go_on = collect(r) && !r.failed;
        {
            std::lock_guard<std::mutex> lock(pool.m);
            pool.delivered = k + 1;
            if (!go_on) pool.halt = true;
        }
        pool.room.notify_all();
        if (!go_on) return;
    }
}

void halt_and_join(pool_t &pool, std::vector<std::thread> &workers)
{
    {
        std::lock_guard<std::mutex> lock(pool.m);
        pool.halt = true;
    }
    pool.room.notify_all();
    for (std::thread &t : workers) t.join();
}

}  // namespace

void run_attempts(const run_t &run, long first, long last, int threads, const collect_fn &collect,
                  const std::function<bool()> &stop)
{
    if (first > last) return;
    pool_t pool(run, first, last, 2L * threads, stop);
    std::vector<std::thread> workers;
    // With one thread the collector performs each attempt itself.
    if (threads > 1)
        for (int t = 0; t < threads; t++) workers.emplace_back([&pool] { pool.work(); });
    try {
        collect_in_order(pool, first, last, threads, collect);
    } catch (...) {
        halt_and_join(pool, workers);  // a failing collector must not leave workers behind
        throw;
    }
    halt_and_join(pool, workers);
}
