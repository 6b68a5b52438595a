// The working state of attempts in a test: progress lines and listings go
// nowhere, and the generator starts from the given seed.
#pragma once

#include <cstdio>
#include <stdexcept>

#include "pelingar.h"

struct quiet_work {
    work_t w;
    quiet_work(const run_t &run, short seed)
    {
        alloc_work(w, run);
        w.out = std::fopen("/dev/null", "w");
        if (!w.out) throw std::runtime_error("cannot open /dev/null");
        w.seed = seed;
        rng_seed(w.rng, seed);
    }
    ~quiet_work() { std::fclose(w.out); }
    quiet_work(const quiet_work &) = delete;
    quiet_work &operator=(const quiet_work &) = delete;
};
