// Shared by the fuzz harnesses: the fuzzer's bytes as an open file, and a
// check that stops the run (libFuzzer then saves the input) when an
// invariant fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The bytes as a file open for reading (fmemopen; /dev/null when empty).
inline FILE *bytes_file(const uint8_t *data, size_t size)
{
    if (size == 0) return std::fopen("/dev/null", "r");
    return fmemopen(const_cast<uint8_t *>(data), size, "r");
}

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "invariant failed at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)
