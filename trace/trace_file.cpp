// Writing finished trace files.
#include "trace/trace_file.h"

#include <cstdio>

// Drains an attempt's in-memory trace list to disk, opening, writing and closing one file before
// the next.
void write_whole_file(const char *name, const std::string &bytes)
{
    FILE *f = std::fopen(name, "wb");
    if (!f) FATAL("Could not create trace file ", name);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that a short write still closes the file; buffered bytes may fail
    // only here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) FATAL("Could not write trace file ", name);
}

void write_trace_files(trace_t &t)
{
    std::vector<std::pair<std::string, std::string>> files;
    files.swap(t.files);
    for (const auto &f : files) write_whole_file(f.first.c_str(), f.second);
}
