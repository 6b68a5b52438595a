// The worker pool and the in-order collector.
//
// Workers take attempt numbers in increasing order from a shared counter,
// but never more than `window` ahead of the collector, so the text held in
// memory stays bounded however long the run. Finished results wait in a map
// keyed by attempt number until the collector takes them, all those that
// follow on in one go.
//
// Only threads that can act are woken: the collector when the attempt it
// waits for arrives (or the run halts), an idle worker when a place opens in
// the window that the workers still running will not take. A worker hands in
// its result and takes its next attempt under one lock.
#include "parallel/attempts.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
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

// Waking a thread costs some microseconds of system time. Attempts shorter
// than SHORT_ATTEMPT (a run with every locus fixed takes microseconds) are
// not worth a wake-up each: the window then widens to SHORT_WINDOW (such
// attempts leave little text), and an idle worker is woken only for a
// batch of places that takes it about SHORT_ATTEMPT to work through.
constexpr std::chrono::nanoseconds SHORT_ATTEMPT = std::chrono::microseconds(200);
constexpr long SHORT_WINDOW = 256;

struct pool_t {
    const run_t &run;
    long next, last;
    long window;
    int threads;
    const std::function<bool()> &stop;
    std::mutex m;
    std::condition_variable ready;  // the collector's attempt arrived, or the run halted
    std::condition_variable room;   // an idle worker is asked to take an attempt
    std::map<long, attempt_result_t> done;
    long delivered;                 // attempts taken by the collector so far (numbers below this)
    long started_until;             // one past the highest attempt started
    bool halt = false;              // no attempt is to be started any more
    int running = 0;
    int idle = 0;                   // workers waiting for room, not yet asked to take one
    int asked = 0;                  // idle workers woken to take an attempt, not yet back
    long awaited = 0;               // the attempt the collector waits for; 0 when it is not waiting
    // The time an attempt takes, averaged over the last few finished.
    std::chrono::nanoseconds attempt_time = SHORT_ATTEMPT;

    pool_t(const run_t &r, long first, long l, int t, const std::function<bool()> &s)
        : run(r), next(first), last(l), window(2L * t), threads(t), stop(s), delivered(first), started_until(first) {}

    bool short_attempts() const { return attempt_time < SHORT_ATTEMPT; }
    long window_now() const { return short_attempts() ? std::max(window, SHORT_WINDOW) : window; }
    // The places an idle worker is woken for.
    long batch() const
    {
        if (!short_attempts()) return 1;
        const long worth = (long)(SHORT_ATTEMPT / std::max(attempt_time, std::chrono::nanoseconds(1)));
        return std::min(worth, window_now() / 2);
    }
    bool has_room() const { return next < delivered + window_now(); }

    // Files a finished attempt (lock held).
    void file(attempt_result_t &&r, std::chrono::steady_clock::duration took)
    {
        if (r.failed) halt = true;  // nothing after a failure is ever shown
        running--;
        attempt_time = (7 * attempt_time + std::chrono::duration_cast<std::chrono::nanoseconds>(took)) / 8;
        const bool awaited_now = r.attempt_no == awaited || (halt && running == 0 && awaited != 0);
        done.emplace(r.attempt_no, std::move(r));
        if (awaited_now) ready.notify_one();
        if (halt) room.notify_all();
    }

    // Next attempt number for a worker, or 0 when there is none to run
    // (lock held). A worker that finds the window full waits until it is
    // asked (wake_idle).
    long take(std::unique_lock<std::mutex> &lock)
    {
        while (!halt && next <= last && !has_room()) {
            idle++;
            room.wait(lock, [&] { return halt || next > last || asked > 0; });
            if (asked > 0) asked--;  // wake_idle counted this worker out of `idle`
            else idle--;
        }
        if (halt || next > last) return 0;
        if (stop && stop()) {
            halt = true;
            if (awaited != 0 && running == 0) ready.notify_one();
            room.notify_all();
            return 0;
        }
        running++;
        started_until = next + 1;
        return next++;
    }

    // After the collector moved on (lock held): wakes idle workers while
    // there is a place in the window that the workers still running will
    // not take; each of them takes one place when it comes back. With short
    // attempts each worker awake counts for a whole batch of places, since
    // it takes many in turn, and an idle one is woken only for a batch.
    void wake_idle()
    {
        if (halt || next > last) return;
        const long places = std::min(delivered + window_now(), last + 1) - next;
        // Never more than the attempts left, so the last ones are started.
        const long need = std::min(batch(), last + 1 - next);
        // Those coming back (threads - idle): running, or woken and on their way.
        while (idle > 0 && places >= (threads - idle + 1) * need) {
            idle--;
            asked++;
            room.notify_one();
        }
    }

    void work()
    {
        std::unique_lock<std::mutex> lock(m);
        for (long k; (k = take(lock)) != 0;) {
            lock.unlock();
            const auto start = std::chrono::steady_clock::now();
            attempt_result_t r = perform_attempt(run, k);
            const auto took = std::chrono::steady_clock::now() - start;
            lock.lock();
            file(std::move(r), took);
        }
    }

    // The collector: waits for attempt k and takes it with every finished
    // attempt that follows on; none when the run stopped before k started.
    std::vector<attempt_result_t> receive(long k)
    {
        std::vector<attempt_result_t> got;
        std::unique_lock<std::mutex> lock(m);
        awaited = k;
        ready.wait(lock, [&] { return done.count(k) || (halt && running == 0 && k >= started_until); });
        awaited = 0;
        for (auto it = done.find(k); it != done.end() && it->first == k; it = done.erase(it), k++)
            got.push_back(std::move(it->second));
        delivered = k;
        wake_idle();
        return got;
    }

    // The collector declines further attempts.
    void end()
    {
        std::lock_guard<std::mutex> lock(m);
        halt = true;
        room.notify_all();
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

// Hands results first..last to `collect` in order until it declines, one
// fails or the pool stops starting attempts.
void collect_in_order(pool_t &pool, long first, long last, bool no_workers, const collect_fn &collect)
{
    if (no_workers) {
        // The collector performs each attempt itself.
        for (long k = first; k <= last; k++) {
            if (pool.stop && pool.stop()) return;
            attempt_result_t r = perform_attempt(pool.run, k);
            if (!collect(r) || r.failed) return;
        }
        return;
    }
    for (long k = first; k <= last;) {
        std::vector<attempt_result_t> got = pool.receive(k);
        if (got.empty()) return;  // the run stopped before attempt k started
        for (attempt_result_t &r : got) {
            if (!collect(r) || r.failed) {
                pool.end();
                return;
            }
            k++;
        }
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
    std::vector<std::thread> workers;
    pool_t pool(run, first, last, threads, stop);
    if (threads > 1) {
        try {
            for (int t = 0; t < threads; t++) workers.emplace_back([&pool] { pool.work(); });
        } catch (const std::system_error &) {
            // No more threads to be had: those started do the work, with the
            // same results (none: the collector performs each attempt itself).
            std::lock_guard<std::mutex> lock(pool.m);
            pool.threads = std::max(1, (int)workers.size());
        }
    }
    try {
        collect_in_order(pool, first, last, workers.empty(), collect);
    } catch (...) {
        halt_and_join(pool, workers);  // a failing collector must not leave workers behind
        throw;
    }
    halt_and_join(pool, workers);
}
