// A small parallel loop for independent jobs: each job writes only its own
// result, so the results never depend on which worker ran which job or on
// how many workers there were.
#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

// Calls job(index, worker) for every index in 0 .. count - 1 on up to
// `threads` workers (the calling thread is worker 0; fewer than 1 means 1).
// Workers take the next index in turn; when the system gives fewer threads,
// fewer workers run. The first exception a job throws is
// rethrown here once every worker has stopped; the jobs not started by then
// are skipped.
template <class Job>
void parallel_for(int count, int threads, Job job)
{
    const int workers = std::max(1, std::min(threads, count));
    if (workers == 1) {
        for (int i = 0; i < count; i++) job(i, 0);
        return;
    }
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> errors((size_t)workers);
    auto work = [&](int worker) {
        try {
            for (int i = next++; i < count && !failed; i = next++) job(i, worker);
        } catch (...) {
            errors[(size_t)worker] = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> pool;
    pool.reserve((size_t)workers - 1);
    try {
        for (int t = 1; t < workers; t++) pool.emplace_back(work, t);
    } catch (...) {
        // No more threads to be had: the workers started and this one share
        // the jobs, with the same results.
    }
    work(0);
    for (auto &t : pool) t.join();
    for (auto &e : errors)
        if (e) std::rethrow_exception(e);
}
