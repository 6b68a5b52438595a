// The progress of a run on standard error: on a terminal one line redrawn
// in place (chromosomes done of all, the current one and its stage, the
// time elapsed); otherwise one line per finished chromosome.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace pmap {

class progress_t {
public:
    progress_t(std::FILE *f, size_t total);
    void begin(const std::string &chr);
    void stage(const char *what);  // may be called from any thread
    void end(const std::string &chr);
    void finish();                 // ends the terminal's line

private:
    void draw();
    double elapsed() const;

    std::FILE *f_;
    bool tty_;
    size_t total_, done_ = 0;
    std::string chr_, stage_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::mutex m_;
};

}  // namespace pmap
