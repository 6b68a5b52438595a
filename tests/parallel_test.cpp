// The worker pool in process: results reach the collector in attempt order
// whatever the number of threads, a stop request delivers only a complete
// prefix of attempts, and a failure ends delivery after the failed attempt.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "data/data.h"
#include "driver/driver.h"
#include "parallel/attempts.h"
#include "test_util.h"

namespace {

using namespace testutil;

// A run on the pinned runs' data file: the loci `chosen` (answer 1), those
// `fixed` (answer 2), `startdim` dimensions to start with.
std::unique_ptr<run_t> tenloci_run(std::string chosen, std::string fixed, short startdim, short seed)
{
    auto run = std::make_unique<run_t>();
    select_loci(*run, chosen.data());
    select_fixed(*run, fixed.data());
    FILE *f = text_file(read_file(std::string(PELINGAR_SOURCE_DIR) + "/tests/golden/tenloci.txt"));
    input_data(*run, f);
    std::fclose(f);
    run->startdim = startdim;
    run->seed = seed;
    return run;
}

// All ten loci, 3 dimensions to start with.
std::unique_ptr<run_t> ten_loci_run() { return tenloci_run("ALL", "", 3, 17); }

// Loci 0 and 2, both fixed: each attempt is one evaluation, far shorter
// than waking a thread.
std::unique_ptr<run_t> fixed_loci_run() { return tenloci_run("0 2", "0 0 2 10", 1, 5); }

struct delivered {
    std::vector<int> numbers;
    std::vector<std::string> texts;
    std::vector<float> energies;
};

delivered run_on(const run_t &run, long attempts, int threads, const std::function<bool()> &stop = nullptr)
{
    delivered d;
    run_attempts(
        run, 1, attempts, threads,
        [&](attempt_result_t &r) {
            d.numbers.push_back(r.attempt_no);
            d.texts.push_back(r.console);
            d.energies.push_back(r.E);
            return true;
        },
        stop);
    return d;
}

}  // namespace

TEST(WorkerPool, DeliversInAttemptOrderOnAnyNumberOfThreads)
{
    auto run = ten_loci_run();
    const delivered serial = run_on(*run, 12, 1);
    ASSERT_EQ(serial.numbers.size(), 12u);
    for (int k = 0; k < 12; k++) {
        EXPECT_EQ(serial.numbers[(size_t)k], k + 1);
        // Attempt k draws from the seed + k - 1 and says which seed follows.
        EXPECT_EQ(serial.texts[(size_t)k].rfind("Next seed: " + std::to_string(17 + k + 1) + "\n", 0), 0u);
    }
    for (int threads : {2, 3, 12}) {
        const delivered d = run_on(*run, 12, threads);
        EXPECT_EQ(d.numbers, serial.numbers) << threads;
        EXPECT_EQ(d.texts, serial.texts) << threads;
        EXPECT_EQ(d.energies, serial.energies) << threads;
    }
}

TEST(WorkerPool, AStopDeliversACompletePrefix)
{
    auto run = ten_loci_run();
    for (int threads : {1, 4}) {
        std::atomic<int> polls{0};
        const delivered d = run_on(*run, 40, threads, [&] { return ++polls > 6; });
        ASSERT_GE(d.numbers.size(), 6u) << threads;
        ASSERT_LT(d.numbers.size(), 40u) << threads;
        for (size_t k = 0; k < d.numbers.size(); k++) EXPECT_EQ(d.numbers[k], (int)k + 1);
    }
}

TEST(WorkerPool, NothingAfterAFailedAttemptIsDelivered)
{
    auto run = ten_loci_run();
    run->minimiser = 9;  // every attempt fails in its first cooling
    for (int threads : {1, 5}) {
        std::vector<int> seen;
        run_attempts(*run, 1, 20, threads, [&](attempt_result_t &r) {
            seen.push_back(r.attempt_no);
            EXPECT_TRUE(r.failed);
            EXPECT_EQ(r.error.message, "Bad value for minimising function");
            EXPECT_NE(r.console.find("Original energy"), std::string::npos);
            return true;
        });
        EXPECT_EQ(seen, std::vector<int>{1}) << threads;
    }
}

TEST(WorkerPool, WorkerCountFollowsTheRequestAndTheAttempts)
{
    EXPECT_EQ(worker_count(1, 100), 1);
    EXPECT_EQ(worker_count(8, 3), 3);
    EXPECT_EQ(worker_count(8, 0), 1);
    EXPECT_GE(worker_count(0, 1000), 1);
    EXPECT_EQ(worker_count(0, 1), 1);
}

// Thousands of attempts far shorter than a wake-up: the pool then works in
// a wider window and wakes idle workers by batches. Every attempt still
// arrives once and in order, the end of the run (fewer attempts left than a
// batch) is reached, the attempts started stay within a bounded distance of
// the collector, and a collector that declines ends the delivery there.
TEST(WorkerPool, ShortAttemptsArriveInOrderWithinABoundedWindow)
{
    auto run = fixed_loci_run();
    const long attempts = 3001;
    const delivered serial = run_on(*run, attempts, 1);
    ASSERT_EQ(serial.numbers.size(), (size_t)attempts);
    for (int threads : {2, 15}) {
        SCOPED_TRACE(threads);
        std::atomic<long> started{0};
        long farthest_ahead = 0, seen = 0;
        std::vector<int> numbers;
        std::vector<std::string> texts;
        run_attempts(
            *run, 1, attempts, threads,
            [&](attempt_result_t &r) {
                numbers.push_back(r.attempt_no);
                texts.push_back(r.console);
                farthest_ahead = std::max(farthest_ahead, started.load() - ++seen);
                return true;
            },
            [&] {
                started++;
                return false;
            });
        EXPECT_EQ(numbers, serial.numbers);
        EXPECT_EQ(texts, serial.texts);
        // The window (at most 256 attempts here) and the results the
        // collector took in one go, at most a window's worth.
        EXPECT_LE(farthest_ahead, 2 * 256);

        numbers.clear();
        run_attempts(*run, 1, attempts, threads, [&](attempt_result_t &r) {
            numbers.push_back(r.attempt_no);
            return r.attempt_no < 1000;
        });
        ASSERT_EQ(numbers.size(), 1000u);
        EXPECT_EQ(numbers.back(), 1000);
    }
}
