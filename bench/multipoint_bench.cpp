// Cost of the multipoint engine on a simulated chromosome: one EM fit of
// the true order (fractions from markers 5 cM apart to convergence), one
// full likelihood evaluation, and the chain the splices start from. 100
// markers about 1.5 cM apart, 250 individuals, 1% errors, 5% missing, fixed
// seed. Reports `iterations` (EM iterations of the fit) and
// `per_iteration`.
#include <benchmark/benchmark.h>

#include <vector>

#include "multipoint/multipoint.h"
#include "multipoint/simulate.h"

namespace {

struct chromosome_t {
    multipoint::geno_data_t d;
    std::vector<int> order;
    std::vector<double> rf;
};

const chromosome_t &chromosome(twopoint::cross_t cross)
{
    static chromosome_t c[4];
    chromosome_t &x = c[cross];
    if (x.order.empty()) {
        std::vector<double> rf(99, 0.015);
        x.d = multipoint::simulate_genotypes(cross, rf, 250, 0.01, 0.05, 20261225);
        for (int k = 0; k < 100; k++) x.order.push_back(k);
        x.rf = multipoint::fit_map(x.d, x.order, 0.01).rf;
    }
    return x;
}

twopoint::cross_t cross_of(const benchmark::State &state)
{
    return state.range(0) == 0 ? twopoint::CROSS_BC : twopoint::CROSS_F2;
}

void BM_fit_map(benchmark::State &state)
{
    const chromosome_t &c = chromosome(cross_of(state));
    int iterations = 0;
    for (auto _ : state) {
        multipoint::map_fit_t fit = multipoint::fit_map(c.d, c.order, 0.01);
        iterations = fit.iterations;
        benchmark::DoNotOptimize(fit.log10_like);
    }
    state.counters["iterations"] = iterations;
    state.counters["per_iteration"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * iterations,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(cross_of(state) == twopoint::CROSS_BC ? "bc" : "f2");
}

void BM_log10_likelihood(benchmark::State &state)
{
    const chromosome_t &c = chromosome(cross_of(state));
    for (auto _ : state) benchmark::DoNotOptimize(multipoint::log10_likelihood(c.d, c.order, c.rf, 0.01));
    state.SetLabel(cross_of(state) == twopoint::CROSS_BC ? "bc" : "f2");
}

void BM_compute_chain(benchmark::State &state)
{
    const chromosome_t &c = chromosome(cross_of(state));
    multipoint::chain_t chain;
    for (auto _ : state) {
        multipoint::compute_chain(c.d, c.order, c.rf, 0.01, chain);
        benchmark::DoNotOptimize(chain.fwd.data());
    }
    state.SetLabel(cross_of(state) == twopoint::CROSS_BC ? "bc" : "f2");
}

// A reversal of four markers in the middle, scored by splicing.
void BM_spliced_reversal(benchmark::State &state)
{
    const chromosome_t &c = chromosome(cross_of(state));
    multipoint::chain_t chain;
    multipoint::compute_chain(c.d, c.order, c.rf, 0.01, chain);
    std::vector<int> mid = {53, 52, 51, 50};
    std::vector<double> mid_rf = {c.rf[49], c.rf[52], c.rf[51], c.rf[50], c.rf[53]};
    for (auto _ : state)
        benchmark::DoNotOptimize(multipoint::spliced_log10_likelihood(c.d, chain, 49, mid, mid_rf, 54, 0.01));
    state.SetLabel(cross_of(state) == twopoint::CROSS_BC ? "bc" : "f2");
}

}  // namespace

BENCHMARK(BM_fit_map)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_log10_likelihood)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_compute_chain)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_spliced_reversal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
