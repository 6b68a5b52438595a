// Whole chromosomes through the order search for many markers, run by hand
// (not a Google Benchmark: one run takes seconds): a simulated backcross
// or F2, its bins, framework, placement and refinement, then the figures
// bench/README.md reports: wall time per stage, peak memory, |Kendall tau|
// to the true order and the map length against the true length.
//
//   multipoint_order_run [--markers N] [--ind M] [--length CM] [--error E]
//       [--missing P] [--seed S] [--threads T] [--framework F] [--cross bc|f2]
//       [--error-prob P (default: estimated)]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "multipoint/order_large.h"
#include "tests/multipoint_order_sim.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv)
{
    int markers = 1000, nind = 200, threads = (int)std::thread::hardware_concurrency(), framework = 100;
    double length = 150.0, error = 0.01, missing = 0.05, error_prob = -1.0;
    unsigned long seed = 1;
    twopoint::cross_t cross = twopoint::CROSS_BC;
    for (int k = 1; k + 1 < argc; k += 2) {
        const std::string a = argv[k];
        const char *v = argv[k + 1];
        if (a == "--markers") markers = std::atoi(v);
        else if (a == "--ind") nind = std::atoi(v);
        else if (a == "--length") length = std::atof(v);
        else if (a == "--error") error = std::atof(v);
        else if (a == "--missing") missing = std::atof(v);
        else if (a == "--seed") seed = std::strtoul(v, nullptr, 10);
        else if (a == "--threads") threads = std::atoi(v);
        else if (a == "--framework") framework = std::atoi(v);
        else if (a == "--error-prob") error_prob = std::atof(v);
        else if (a == "--cross") cross = std::strcmp(v, "f2") == 0 ? twopoint::CROSS_F2 : twopoint::CROSS_BC;
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 1;
        }
    }
    const mpsim::sim_t s = mpsim::simulate(cross, markers, nind, length, error, missing, seed);
    multipoint::large_options_t opt;
    opt.framework = framework;
    opt.error_prob = error_prob;
    opt.polish.threads = threads;

    const auto t0 = std::chrono::steady_clock::now();
    auto last = t0;
    std::string stage = "start";
    auto progress = [&](const char *name, int done, int) {
        if (stage == name) return;
        std::printf("  %-12s %8.3f s\n", stage.c_str(), seconds_since(last));
        last = std::chrono::steady_clock::now();
        stage = name;
        (void)done;
    };
    auto order_framework = [&](const std::vector<int> &frame, double e) {
        return multipoint::order_by_polish(s.data, frame, e, opt.polish);
    };
    const multipoint::large_result_t r = multipoint::order_chromosome(s.data, opt, order_framework, progress);
    std::printf("  %-12s %8.3f s\n", stage.c_str(), seconds_since(last));
    const double wall = seconds_since(t0);

    double len_h = 0.0, len_k = 0.0;
    for (double cm : multipoint::positions_cm(r.fit.rf, multipoint::map_function_t::haldane)) len_h = cm;
    for (double cm : multipoint::positions_cm(r.fit.rf, multipoint::map_function_t::kosambi)) len_k = cm;
    double true_len = 0.0, first = 1e300;
    for (double p : s.pos_cm) true_len = std::max(true_len, p), first = std::min(first, p);
    true_len -= first;
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    std::printf("markers %d individuals %d threads %d bins %zu framework %zu\n", markers, nind, threads,
                r.bins.size(), r.framework.size());
    std::printf("wall %.2f s  peak memory %.1f MB\n", wall, ru.ru_maxrss / 1024.0);
    std::printf("|tau| %.5f  error_prob %.5f  length %.1f cM Haldane (%.1f Kosambi), true %.1f cM\n",
                mpsim::abs_kendall_tau(r.order, s.pos_cm), r.error_prob, len_h, len_k, true_len);
    std::printf("refinement: %d passes, %zu moves, %lld candidates; log10 likelihood %.4f\n", r.refinement.passes,
                r.refinement.moves.size(), r.refinement.candidates, r.fit.log10_like);
    return 0;
}
