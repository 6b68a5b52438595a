// Cost per pair of the total energy and the total force, beside a baseline
// that makes only the library calls a pair needs (the square root of the
// distance, the exponential of the map function and the two log10 of the
// likelihood) on the same inputs. Whatever the energy code adds on top of
// the baseline is its own overhead. The `lanes` argument holds the exact
// vector maths (energy/exact_math.h) to 8 lanes, 4, or 0 (the library calls,
// as the energy made them before the vector path); BM_exact_calls makes the
// baseline's calls through the vector path.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "energy/energy.h"
#include "energy/exact_math.h"
#include "simulated_map.h"

namespace {

// A run over the simulated chromosome of `nloci` loci (simulated_map.h),
// with random positions in `dim` dimensions.
struct Setup {
    run_t run;
    work_t w;
    Setup(int nloci, int dim)
    {
        uint32_t rng;
        rng_seed(rng, (short)(nloci * 31 + dim));
        simulate_map_pairs(run, nloci, rng);

        w.run = &run;
        alloc_vec_table(w.oldpos, nloci, dim);
        alloc_vec_table(w.force, nloci, dim);
        w.dimE = w.dimF = (short)dim;
        for (int i = 0; i < nloci; i++) {
            w.oldpos[i][0] = draw(rng, run.MINX, run.MAXX);
            for (int k = 1; k < dim; k++)
                w.oldpos[i][k] = dim == 2 ? draw(rng, run.MINY, run.MAXY) : draw(rng, -50.0f, 50.0f);
        }
    }
    long pairs() const { return (long)run.nloci * (run.nloci - 1) / 2; }
};

// The arguments of each pair's library calls, computed once beforehand.
struct CallArgs {
    std::vector<double> sumsq, dist_over_25, one_minus_r, r;
};

CallArgs call_args(const Setup &s)
{
    CallArgs a;
    const short dim = s.w.dimE;
    for (int i = 0; i < s.run.nloci; i++) {
        for (int j = i + 1; j < s.run.nloci; j++) {
            float sum = 0.0f;
            for (short k = 0; k < dim; k++) {
                float d = s.w.oldpos[i][k] - s.w.oldpos[j][k];
                sum += d * d;
            }
            double dist = (double)(float)std::sqrt((double)sum);
            float r = anti_kosambi(dist);
            a.sumsq.push_back(sum);
            a.dist_over_25.push_back(dist / 25.0);
            a.one_minus_r.push_back((double)(1.0f - r));
            a.r.push_back(r);
        }
    }
    return a;
}

void report_per_pair(benchmark::State &state, long pairs)
{
    state.counters["per_pair"] =
        benchmark::Counter((double)pairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_baseline(benchmark::State &state)
{
    Setup s((int)state.range(0), (int)state.range(1));
    CallArgs a = call_args(s);
    const size_t n = a.sumsq.size();
    for (auto _ : state) {
        double acc = 0.0;
        for (size_t p = 0; p < n; p++) {
            double x = std::sqrt(a.sumsq[p]) + std::exp(a.dist_over_25[p]) + std::log10(a.one_minus_r[p]) +
                       std::log10(a.r[p]);
            acc += x;
        }
        benchmark::DoNotOptimize(acc);
    }
    report_per_pair(state, s.pairs());
}

// The vector path at most state.range(2) lanes wide for the benchmark's
// duration; reports the lanes in use.
struct Lanes {
    explicit Lanes(benchmark::State &state)
    {
        exact_math::limit_lanes((int)state.range(2));
        state.counters["lanes"] = exact_math::vector_lanes();
    }
    ~Lanes() { exact_math::limit_lanes(8); }
};

void BM_exact_calls(benchmark::State &state)
{
    Setup s((int)state.range(0), (int)state.range(1));
    CallArgs a = call_args(s);
    const int n = (int)a.sumsq.size();
    std::vector<double> dist(n), e(n), l1(n), l2(n);
    Lanes lanes(state);
    for (auto _ : state) {
        for (int p = 0; p < n; p++) dist[p] = std::sqrt(a.sumsq[p]);
        exact_math::exp_over_25(a.dist_over_25.data(), e.data(), n);  // the argument stands in for d
        exact_math::log10_of(a.one_minus_r.data(), l1.data(), n);
        exact_math::log10_of(a.r.data(), l2.data(), n);
        benchmark::DoNotOptimize(dist.data());
        benchmark::DoNotOptimize(e.data());
        benchmark::DoNotOptimize(l1.data());
        benchmark::DoNotOptimize(l2.data());
        benchmark::ClobberMemory();
    }
    report_per_pair(state, s.pairs());
}

void BM_get_total_E(benchmark::State &state)
{
    Setup s((int)state.range(0), (int)state.range(1));
    Lanes lanes(state);
    for (auto _ : state) {
        double E = get_total_E(s.w, s.w.oldpos, s.run.nloci, s.run.nloci, s.w.dimE);
        benchmark::DoNotOptimize(E);
    }
    report_per_pair(state, s.pairs());
}

// The two-dimensional stage adds a power per pair for the repulsion.
void BM_get_total_E_repelled(benchmark::State &state)
{
    Setup s((int)state.range(0), (int)state.range(1));
    Lanes lanes(state);
    s.w.repelfactor = 3.0f;
    for (auto _ : state) {
        double E = get_total_E(s.w, s.w.oldpos, s.run.nloci, s.run.nloci, s.w.dimE);
        benchmark::DoNotOptimize(E);
    }
    report_per_pair(state, s.pairs());
}

void BM_set_gradient(benchmark::State &state)
{
    Setup s((int)state.range(0), (int)state.range(1));
    Lanes lanes(state);
    for (auto _ : state) {
        set_gradient(s.w);
        benchmark::DoNotOptimize(s.w.force.cells.data());
        benchmark::ClobberMemory();
    }
    report_per_pair(state, s.pairs());
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int dim : {2, 10})
        for (int n : {20, 50, 100}) b->Args({n, dim});
    b->ArgNames({"loci", "dim"});
}

void sizes_and_lanes(benchmark::internal::Benchmark *b)
{
    for (int dim : {2, 10})
        for (int n : {20, 50, 100})
            for (int lanes : {8, 4, 0}) b->Args({n, dim, lanes});
    b->ArgNames({"loci", "dim", "lanes"});
}

}  // namespace

BENCHMARK(BM_baseline)->Apply(sizes);
BENCHMARK(BM_exact_calls)->Apply(sizes_and_lanes);
BENCHMARK(BM_get_total_E)->Apply(sizes_and_lanes);
BENCHMARK(BM_set_gradient)->Apply(sizes_and_lanes);
BENCHMARK(BM_get_total_E_repelled)
    ->ArgsProduct({{20, 50, 100}, {2}, {8, 4, 0}})
    ->ArgNames({"loci", "dim", "lanes"});

BENCHMARK_MAIN();
