// Runs every one of the 2^32 float inputs through each exact call of the
// energy (energy/exact_math.h) and through the C library, and counts the
// results whose bits differ:
//   exp(d / 25) for d = float,          as get_total_E and set_gradient use it,
//   exp(d / 25) for d = float + 0.1,    the forward difference of set_gradient,
//   log10(x)    for x = float widened,  both logarithms of the likelihood.
// Every count must be 0. Not part of the test suite (it takes a while);
// the suite runs a fixed sample (tests/exact_math_test.cpp).
//
//   build-bench/bench/exact_math_verify [threads [lanes]]
// threads: default all cores; lanes: the most lanes of the vector path to
// check (8, the default, for AVX-512 where the processor has it; 4 for AVX2).
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "energy/exact_math.h"

namespace {

constexpr int CHUNK = 1 << 16;  // inputs per piece of work
constexpr uint64_t ALL = 1ULL << 32;

enum Call { EXP_FLOAT, EXP_FLOAT_PLUS_TENTH, LOG10_FLOAT, NCALLS };
const char *const NAMES[NCALLS] = {"exp(d / 25), d a float", "exp(d / 25), d a float + 0.1",
                                   "log10(x), x a float"};

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

double input_of(Call call, uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return call == EXP_FLOAT_PLUS_TENTH ? (double)f + 0.1 : (double)f;
}

double library(Call call, double x) { return call == LOG10_FLOAT ? std::log10(x) : std::exp(x / 25.0); }

// Differences in inputs [first, first + CHUNK); the first few are printed.
uint64_t differences(Call call, uint64_t first, std::vector<double> &in, std::vector<double> &out)
{
    for (int q = 0; q < CHUNK; q++) in[q] = input_of(call, (uint32_t)(first + q));
    if (call == LOG10_FLOAT) exact_math::log10_of(in.data(), out.data(), CHUNK);
    else exact_math::exp_over_25(in.data(), out.data(), CHUNK);
    uint64_t n = 0;
    for (int q = 0; q < CHUNK; q++)
        if (!same_bits(out[q], library(call, in[q]))) {
            if (n++ < 3) std::fprintf(stderr, "%s: input %a gives %a, the library %a\n", NAMES[call], in[q], out[q],
                                      library(call, in[q]));
        }
    return n;
}

}  // namespace

int main(int argc, char **argv)
{
    const unsigned nthreads = argc > 1 ? (unsigned)std::atoi(argv[1]) : std::thread::hardware_concurrency();
    exact_math::limit_lanes(argc > 2 ? std::atoi(argv[2]) : 8);
    if (!exact_math::vector_path()) {
        std::printf("the vector path is not in use on this machine: every value is the library call\n");
        return 0;
    }
    int status = 0;
    for (int c = 0; c < NCALLS; c++) {
        const Call call = (Call)c;
        const auto start = std::chrono::steady_clock::now();
        std::atomic<uint64_t> next{0}, diffs{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < nthreads; t++)
            pool.emplace_back([&] {
                std::vector<double> in(CHUNK), out(CHUNK);
                for (uint64_t first; (first = next.fetch_add(CHUNK)) < ALL;) diffs += differences(call, first, in, out);
            });
        for (std::thread &th : pool) th.join();
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-30s 2^32 inputs, %d lanes: %llu differences, %.1f s on %u threads\n", NAMES[call],
                    exact_math::vector_lanes(), (unsigned long long)diffs.load(), secs, nthreads);
        if (diffs.load() != 0) status = 1;
    }
    return status;
}
