// Cost of one polish pass at window 4 on the simulated chromosome of 100
// loci (simulated_map.h): every move within the window evaluated from the
// true order with its converged positions, on one worker and on all cores.
// Reports the time per pass, `candidates` (orders evaluated per pass),
// `per_candidate` (wall time per candidate) and `threads`.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <numeric>
#include <thread>

#include "polish/polish.h"
#include "simulated_map.h"

namespace {

struct PassSetup {
    run_t run;
    line_order_t line;
    double E = 0.0;
    explicit PassSetup(int nloci)
    {
        uint32_t rng;
        rng_seed(rng, 14);
        const std::vector<double> map = simulate_map_pairs(run, nloci, rng);
        for (int i = 0; i < nloci; i++) {
            locus_t &l = run.locus[i];
            std::snprintf(l.name, sizeof l.name, "M%d", i);
            l.num = (short)i;
            l.use_me = 1;
            l.startpos = NO_STARTPOS;
        }
        std::vector<int> order((size_t)nloci);
        std::iota(order.begin(), order.end(), 0);
        const order_energy_t c = evaluate_order(run, order, map);
        line = line_order_t{order, c.pos};
        E = c.E;
    }
};

void BM_PolishPass(benchmark::State &state)
{
    const int nloci = (int)state.range(0), window = (int)state.range(1);
    const int threads = state.range(2) > 0 ? (int)state.range(2) : (int)std::max(1u, std::thread::hardware_concurrency());
    auto s = std::make_unique<PassSetup>(nloci);
    long long candidates = 0;
    int64_t passes = 0;
    for (auto _ : state) {
        line_order_t current = s->line;
        double E = s->E;
        benchmark::DoNotOptimize(polish_pass(s->run, current, E, window, threads, nullptr, &candidates));
        passes++;
    }
    state.counters["threads"] = threads;
    state.counters["candidates"] = (double)candidates / (double)passes;
    state.counters["per_candidate"] =
        benchmark::Counter((double)candidates, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// Threads 0: all cores.
BENCHMARK(BM_PolishPass)
    ->Args({100, 4, 1})
    ->Args({100, 4, 0})
    ->ArgNames({"loci", "window", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
