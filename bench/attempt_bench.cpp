// Cost of one attempt (start, condensation, coolings) on 20, 50 and 100
// loci: time per attempt, energy evaluations per attempt and time per
// evaluation, with the exact vector maths at most `lanes` wide (0: the
// library calls, as the energy made them before the vector path).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "energy/exact_math.h"
#include "search/search.h"
#include "tests/ideal_cross.h"

namespace {

// A run of n free loci 5 cM apart, entered in a scrambled order, with the
// pair data of an ideal cross of 120 meioses; default start dimension n - 1.
std::unique_ptr<run_t> simulated_run(int n)
{
    auto run = std::make_unique<run_t>();
    run->nloci = run->nfree = (short)n;
    run->startdim = (short)(n - 1);
    std::vector<double> map(n);
    for (int e = 0; e < n; e++) {
        locus_t &l = run->locus[e];
        std::snprintf(l.name, sizeof l.name, "M%d", e);
        l.num = (short)e;
        l.use_me = 1;
        l.startpos = NO_STARTPOS;
        map[e] = 5.0 * ((e * 37) % n);  // 37 is prime to 20, 50 and 100
    }
    fill_ideal_cross(run->Itable, map, 120.0);
    return run;
}

void BM_Attempt(benchmark::State &state)
{
    const int n = (int)state.range(0);
    exact_math::limit_lanes((int)state.range(1));
    state.counters["lanes"] = exact_math::vector_lanes();
    auto run = simulated_run(n);
    work_t w;
    alloc_work(w, *run);
    w.out = std::fopen("/dev/null", "w");
    w.seed = 1;
    rng_seed(w.rng, w.seed);

    int64_t attempts = 0;
    for (auto _ : state) {
        w.attempt_no = (int)++attempts;
        benchmark::DoNotOptimize(do_attempt(w));
    }
    std::fclose(w.out);
    exact_math::limit_lanes(8);

    state.counters["evals_per_attempt"] = benchmark::Counter((double)w.nevals / (double)attempts);
    state.counters["time_per_eval"] =
        benchmark::Counter((double)w.nevals, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Attempt)
    ->ArgsProduct({{20, 50, 100}, {8, 4, 0}})
    ->ArgNames({"loci", "lanes"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
