// Cost of one pass of the multipoint polish (window 4, single-marker moves
// to any place) on a simulated backcross of 33 and 100 markers and an F2
// of 33 (`f2:1`), 250
// individuals (1% errors, 5% missing), from the true order with two
// neighbours swapped, on one worker and on all cores. The start's EM fit is
// made once outside the timing, so a pass is: every candidate scored, the
// best move taken and the new order refitted by EM. Reports the time per
// pass, `candidates` (per pass) and `per_candidate` (wall time per
// candidate).
#include <benchmark/benchmark.h>

#include <thread>

#include "multipoint/order_polish.h"
#include "tests/multipoint_order_sim.h"

namespace {

void BM_MultipointPolishPass(benchmark::State &state)
{
    const int markers = (int)state.range(0);
    const int threads = state.range(1) > 0 ? (int)state.range(1) : (int)std::max(1u, std::thread::hardware_concurrency());
    const twopoint::cross_t cross = state.range(2) ? twopoint::CROSS_F2 : twopoint::CROSS_BC;
    const mpsim::sim_t s = mpsim::simulate(cross, markers, 250, markers * 1.5, 0.01, 0.05, 5);
    std::vector<int> start = s.true_order;
    std::swap(start[(size_t)markers / 2], start[(size_t)markers / 2 + 1]);
    const double e = 0.01;
    const multipoint::map_fit_t fit = multipoint::fit_map(s.data, start, e);
    multipoint::polish_options_t opt;
    opt.threads = threads;
    opt.max_passes = 1;
    long long candidates = 0;
    for (auto _ : state) {
        const multipoint::polish_result_t r = multipoint::polish_order(s.data, start, e, opt, &fit.rf);
        candidates += r.candidates;
        benchmark::DoNotOptimize(r.fit.log10_like);
    }
    state.counters["threads"] = threads;
    state.counters["candidates"] = (double)candidates / (double)state.iterations();
    state.counters["per_candidate"] =
        benchmark::Counter((double)candidates, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// Threads 0: all cores.
BENCHMARK(BM_MultipointPolishPass)
    ->Args({33, 1, 0})
    ->Args({33, 0, 0})
    ->Args({33, 1, 1})
    ->Args({33, 0, 1})
    ->Args({100, 1, 0})
    ->Args({100, 0, 0})
    ->ArgNames({"markers", "threads", "f2"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
