// A FILE* that writes into memory: text made by the printing functions can
// be held back and written later, in the order the run needs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

struct memory_stream {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = nullptr;

    memory_stream()
    {
        f = open_memstream(&buf, &len);
        if (!f) throw std::bad_alloc();
    }
    memory_stream(const memory_stream &) = delete;
    memory_stream &operator=(const memory_stream &) = delete;
    // Ends the stream and returns everything written to it.
    std::string take()
    {
        if (std::fclose(f) != 0) throw std::bad_alloc();  // the buffer could not grow
        f = nullptr;
        std::string s(buf, len);
        std::free(buf);
        buf = nullptr;
        return s;
    }
    ~memory_stream()
    {
        if (f) std::fclose(f);
        std::free(buf);
    }
};
