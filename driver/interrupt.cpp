// Signal handlers that only record the request: the collector looks at it
// between attempts, so no attempt is ever half counted.
#include "driver/interrupt.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<int> requested{0};

void on_signal(int sig)
{
    int expected = 0;
    if (!requested.compare_exchange_strong(expected, sig)) {
        // The second signal: end now, with the status the signal gives.
        signal(sig, SIG_DFL);
        raise(sig);
    }
}

}  // namespace

void catch_interrupts()
{
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int interrupt_signal() { return requested.load(); }

void report_full_files()
{
    // A file that reaches the size limit then fails its write like a full
    // disk, and the run reports it, instead of the process being killed.
    signal(SIGXFSZ, SIG_IGN);
}
