// Signal handlers that only record the request: the collector looks at it
// between attempts, so no attempt is ever half counted. The handler uses
// only async-signal-safe calls (clock_gettime, write, signal, raise) and
// lock-free atomics.
#include "driver/interrupt.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr long long SAME_REQUEST_NS = 1000000000LL;  // a repeat within one second is the same request

std::atomic<int> requested{0};
std::atomic<long long> first_at{0};  // monotonic time of the first signal (ns), 0 before it
std::atomic<bool> error_line_open{false};
// The message of a second signal, made before the handlers are installed.
char incomplete_msg[512];
size_t incomplete_len = 0;

long long now_ns()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    const long long ns = (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
    return ns > 0 ? ns : 1;  // 0 means "no signal yet"
}

void write_all(const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t k = write(STDERR_FILENO, p, n);
        if (k <= 0) return;
        p += k;
        n -= (size_t)k;
    }
}

void on_signal(int sig)
{
    const long long now = now_ns();
    long long first = 0;
    if (first_at.compare_exchange_strong(first, now)) {
        requested.store(sig);
        return;
    }
    if (now - first < SAME_REQUEST_NS) return;
    // A second request: end now, with the status the signal gives.
    if (error_line_open.load()) write_all("\n", 1);
    write_all(incomplete_msg, incomplete_len);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void catch_interrupts(const std::string &results_name)
{
    const int n = std::snprintf(incomplete_msg, sizeof incomplete_msg,
                                "Stopped at once by a second signal: the results file %s is incomplete\n",
                                results_name.c_str());
    incomplete_len = n < 0 ? 0 : std::min((size_t)n, sizeof incomplete_msg - 1);
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    // A write to a slow pipe or terminal goes on after the handler returns
    // instead of failing (which would end the run with "Could not write").
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int interrupt_signal() { return requested.load(); }

void note_open_error_line(bool open) { error_line_open.store(open); }

void report_full_files()
{
    // A file that reaches the size limit then fails its write like a full
    // disk, and the run reports it, instead of the process being killed.
    signal(SIGXFSZ, SIG_IGN);
}
