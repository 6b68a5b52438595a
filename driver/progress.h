// The progress line: while the attempts run, one line on standard error,
// when it is a terminal, says how many attempts are completed of all, the
// time elapsed and an estimate of the time left. It is drawn when the first
// attempt ends, redrawn in place at most ten times a second and ended by a
// newline. When standard error is no terminal nothing is written, so pipes
// and files see exactly what they would without it.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// "Attempts 12 of 100 completed, 0:03 elapsed, about 0:22 left"; without
// the estimate when every attempt is completed (or none is). Times are
// m:ss, or h:mm:ss from an hour on.
std::string progress_text(long completed, long total, double elapsed_seconds);

class progress_line {
public:
    using clock = std::chrono::steady_clock;
    static constexpr clock::duration MIN_REDRAW = std::chrono::milliseconds(100);

    // Shown on `err` only when `on_terminal`; `console_on_terminal` says the
    // console text goes to the same terminal, so the line is taken away
    // before it is written. `columns` (0: not known) is the terminal's
    // width: the line is cut to fit, since "\r" cannot go back over a
    // line that wrapped.
    progress_line(FILE *err, long total, bool on_terminal, bool console_on_terminal, int columns = 0);
    // For standard error and output as the program has them.
    static progress_line for_stderr(long total);
    progress_line(const progress_line &) = delete;
    progress_line &operator=(const progress_line &) = delete;
    ~progress_line();  // ends a drawn line, also when an error unwinds the run

    // Before the collector writes console text.
    void before_console();
    // After the collector counted an attempt (at `now`).
    void attempt_completed(clock::time_point now = clock::now());
    // Draws the final count and ends the line (once).
    void finish();

private:
    void draw(clock::time_point now);
    void put(const std::string &bytes);

    FILE *err_;
    long total_;
    bool shown_;
    bool console_on_terminal_;
    int columns_;
    long completed_ = 0;
    clock::time_point start_, last_draw_;
    bool drawn_ = false;    // drawn at least once and not yet ended
    bool visible_ = false;  // on the screen now
    size_t width_ = 0;      // characters of the line on the screen
};
