// Formatting into string buffers and writing finished trace files.
#include "trace/trace_file.h"

#include <cstdarg>
#include <cstdio>

void append_format(std::string &s, const char *fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) FATAL("Could not format trace text: ", fmt);
    if ((size_t)n < sizeof buf) {
        s.append(buf, (size_t)n);
        return;
    }
    // Longer than the stack buffer (a huge coordinate): format again at full size.
    std::string big((size_t)n + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(&big[0], big.size(), fmt, ap);
    va_end(ap);
    s.append(big, 0, (size_t)n);
}

void write_whole_file(const char *name, const std::string &bytes)
{
    FILE *f = std::fopen(name, "wb");
    if (!f) FATAL("Could not create trace file ", name);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) FATAL("Could not write trace file ", name);
}

void write_trace_files(trace_t &t)
{
    std::vector<std::pair<std::string, std::string>> files;
    files.swap(t.files);
    for (const auto &f : files) write_whole_file(f.first.c_str(), f.second);
}
