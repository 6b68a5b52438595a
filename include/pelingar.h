// Shared records, the run's read-only data, one attempt's working state,
// the fatal error reporter and the random generator.
//
// A run is split in two kinds of state:
//   run_t   - everything settled before the first attempt (locus and pair
//             tables, tuning constants, switches, sizes); read-only while
//             attempts run.
//   work_t  - everything one attempt changes (position tables, dimE, dimF,
//             repelfactor, newfact, its evaluation count, its generator,
//             its trace buffers).
// Attempts are independent given their seeds, so several work_t can later
// run side by side on threads over one const run_t.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

constexpr int MAXLOCI = 100;       // size of the locus table
constexpr int LINE_LEN = 250;      // answer and file line buffers (249 chars + NUL)
constexpr float UNFILLED_E = 1e28f; // unfilled kept-attempt slot; also "infinite" energy
constexpr float NO_STARTPOS = 9999.0f;

struct locus_t {
    char name[20];   // at most 19 visible characters
    float pos;       // fixed locus: given position; in an attempt list: final position
    float startpos;  // requested start of a free locus; NO_STARTPOS means none
    short num;       // 0-based place in the data file's name list
    char use_me;     // selected for the run
    char is_fixed;   // held at pos throughout
};

struct pair_info_t {
    float loglikemax; // log10 likelihood at the best recombination fraction
    float thetamax;   // best recombination fraction
    float nmeioses;   // implied informative meioses; 0 = no data for the pair
};

// One finished attempt. Passed by value; the list is shared by all copies.
struct attempt_t {
    float lowE;
    locus_t *locus;  // nloci records
};

// Square, symmetric pair table stored flat: Itable[i][j] is row i, column j.
struct pair_table_t {
    std::vector<pair_info_t> cells;
    int n = 0;
    pair_info_t *operator[](int i) { return cells.data() + (size_t)i * n; }
    const pair_info_t *operator[](int i) const { return cells.data() + (size_t)i * n; }
};

// One vector of `dim` floats per locus, stored flat: v[i][k] is component k
// of locus i. Vectors start as zeros.
struct vec_table_t {
    std::vector<float> cells;
    int dim = 0;
    float *operator[](int i) { return cells.data() + (size_t)i * dim; }
    const float *operator[](int i) const { return cells.data() + (size_t)i * dim; }
};

// Everything fixed before the first attempt.
struct run_t {
    // Tuning constants (pelingar.cfg sets the first twelve).
    float REPELCONST = 0.5f;
    float REPELPOWER = 0.5f;
    float HOWFARTOGO = 1.0f;
    float LINTOLE = 1.0f;
    float TOLE = 0.1f;
    float LASTFACT = 0.1f;
    float BRENTTOL = 0.1f;
    float DISPLACEMENT = 5.0f;
    float MINX = -100.0f;
    float MAXX = 100.0f;
    float MINY = -60.0f;
    float MAXY = 60.0f;
    // Fixed constants.
    float MAXTHICK = 1.0f;
    float XMINX = -40.0f;
    float XMAXX = 40.0f;
    float XMINY = -100.0f;
    float XMAXY = 100.0f;

    // Switches.
    short debug = 0;      // /d
    short o_debug = 0;    // /o
    short do_grp = 0;     // /g
    short do_xgrp = 0;    // /x
    short do_genmap = 0;  // /m
    short minimiser = 0;  // /f<n>
    short do_crimap = 0;  // /c<name>
    short polish_window = 0;  // /p<w>: window of the polish after the attempts; 0 = no polish
    short do_report = 0;  // /r
    char crimap_filename[20] = "";
    char crimap_chr[10] = "";
    // "/s<i>of<n>": the run performs only shard i of n of its attempts and
    // writes a shard file instead of the results file (0 of 0: the whole run).
    int shard_i = 0;
    int shard_n = 0;
    std::string shard_switch;  // the switch as given, for messages

    // Loci and pairs.
    locus_t locus[MAXLOCI] = {};
    pair_table_t Itable;
    short nloci = 0;
    short nfree = 0;
    char any_fixed = 0;
    char all_loci = 0;    // answer 1 was ALL: every locus of the data file

    // Answers 4 and 5: the two-point data file and the results file.
    std::string data_file;
    std::string results_file;

    // Answers 6 to 9.
    short numtries = 0;
    short numkept = 0;
    short startdim = 0;
    short seed = 0;
};

// Trace buffers of one attempt (GRP and ACE/gr plots).
struct trace_t {
    short grp_try = 0;          // GRP samples taken this attempt
    std::string grp_main;       // header and sample lines of the GRP trace
    std::string grp_titles;     // window, series and label lines of the GRP trace
    short xgrp_try = 0;         // ACE/gr samples taken this attempt
    std::string xgrp_titles;    // parameter section of the ACE/gr trace ("xtitles.grp")
    std::vector<std::vector<float>> data;  // per locus: x, y of each sample
    // Finished trace files (name, bytes) in the order the attempt made them;
    // written to the working directory by whoever collects the attempt.
    std::vector<std::pair<std::string, std::string>> files;
};

// One attempt's working state.
struct work_t {
    const run_t *run = nullptr;
    vec_table_t oldpos, newpos, force, htemp, gtemp;
    std::vector<float> columns;  // scratch of the energy totals: positions stored component by component
    short dimE = 0;
    short dimF = 0;
    float repelfactor = 0.0f;
    float newfact = 0.0f;
    int64_t nevals = 0;     // total-energy evaluations made with this state
    uint32_t rng = 0;       // generator state
    short seed = 0;         // seed of the next attempt's generator
    int attempt_no = 0;     // 1-based number of the attempt in hand (names trace files)
    FILE *out = stdout;     // progress lines and listings
    // With /d, the attempt's first listing leaves its force block to the
    // collector (it shows what the previous attempt left) and notes here
    // where in `out` it belongs.
    bool forces_pending = false;
    long forces_at = -1;
    trace_t trace;
};

// A fatal error on its way to the one place that reports it: where it was
// raised (source line and file) and the message.
struct fatal_error {
    unsigned short line = 0;
    std::string file;
    std::string message;
};

// Raises a fatal error: throws fatal_error{line, file, s1 + s2}. Only the
// program's entry point (or a worker, which hands the error to the run's
// collector) catches it, so no code path ends the process itself.
[[noreturn]] void error_func(unsigned short line, const char *file, const char *s1, const char *s2);

// Writes the report "Error on line %d of source file %s:\n %s\n\n" on
// standard error after flushing standard output, so a capture of both
// streams shows the report after everything printed before it.
void report_fatal(const fatal_error &e);

// A program's entry point: runs body(argc, argv) and returns its status; a
// fatal error (or a failed allocation) it raises is reported and gives 1.
int run_reporting_errors(int (*body)(int, char **), int argc, char **argv);

// Raises a fatal error whose message is printf-style text: throws
// fatal_error{line, file, the formatted text}.
[[noreturn]] void error_funcf(unsigned short line, const char *file, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

const char *source_basename(const char *path);
#define FATAL(s1, s2) error_func(__LINE__, source_basename(__FILE__), (s1), (s2))
// The message built in one call: FATALF("Could not open %s", name).
#define FATALF(...) error_funcf(__LINE__, source_basename(__FILE__), __VA_ARGS__)

// Appends printf-style text to `s`; a format the C library cannot render is fatal.
void append_format(std::string &s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

constexpr const char *OOM_MSG = "Out of memory (malloc failed)";

// Allocation checks: a request for zero items (or a failed one) is fatal.
void check_alloc_count(long long count);
// Report failed operator new through error_func.
void install_oom_handler();

// Random generator: 32-bit linear congruential state.
inline void rng_seed(uint32_t &state, short s) { state = (uint16_t)s; }
inline int rng_draw(uint32_t &state) {
    state = state * 1103515245u + 12345u;
    return (int)((state >> 16) & 0x7fffu);
}

// Allocate a table of `n` vectors of `dim` zeros (fatal on a zero-size request).
void alloc_vec_table(vec_table_t &t, int n, int dim);
// Ties `w` to `run` and allocates its position, force and scratch vectors:
// one of run.startdim zeros per locus in each table.
void alloc_work(work_t &w, const run_t &run);
