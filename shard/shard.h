// A run split into shards that run anywhere ("/s<i>of<n>"): the split, and
// the shard file a shard writes and the merge (driver/merge.h) reads.
//
// A shard performs a contiguous range of the run's attempts with the seeds
// they have in the whole run, and writes a shard file instead of the
// results file: the run's settings, every attempt it performed (final
// energy, order, positions, evaluations, console text) and its evaluation
// total. The merge replays the attempts in attempt order into a run outcome
// and writes the results file and the console text of the whole run.
//
// The shard file (text; every number in C notation, floats with "%.9g" so
// that they read back to the same float):
//
//   pelingar shard file 1
//   shard <i> of <n>
//   attempts <first> to <last>
//   setting <name> <value>                    one line per setting
//   locus <num> <fixed> <pos> <startpos> <name>   one line per locus table entry
//   attempt <k> energy <E> evaluations <count>    for each attempt, in order:
//   order <locus numbers along the line, as the summary compares them>
//   positions <final position of each locus table entry>
//   console <bytes> forces_at <offset>
//   <exactly <bytes> bytes of console text>, then a line end
//   forces <the force table the shard's last attempt left>   (only with /d)
//   evaluations <the shard's total>
//   end <FNV-1a 64-bit hash of every byte before this line, 16 hex digits>
//
// Strings (file names, locus names, the chromosome name) are written with
// every byte outside '!'..'~' and every '%' as %XX. The "setting" and
// "locus" lines identify the run: they are the same in every shard of it.
// An attempt's console text is what the whole run prints for it, except
// that with /d the first attempt of a shard leaves out its first force
// block (which shows the forces the previous attempt left, in another
// shard); forces_at says where it belongs (-1: nothing left out).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "parallel/attempts.h"
#include "pelingar.h"
#include "results/outcome.h"

// Attempts first..last, numbered from 1 as in the whole run.
struct attempt_range_t {
    long first = 1;
    long last = 0;
};
// Shard i of n of a run of `attempts`: n contiguous ranges as even as
// possible, the first ones one attempt longer.
attempt_range_t shard_range(long attempts, int i, int n);
// The attempts this run performs: all of them, or its shard's.
attempt_range_t run_range(const run_t &run);

// "/s<i>of<n>" into run.shard_i and run.shard_n; a malformed switch is fatal.
void read_shard_switch(run_t &run, const char *arg);
// Refuses a shard beyond the number of attempts (right after answer 6,
// before the shard file is emptied); a shard file just created for the run
// (still empty) is removed first, an older one is left as it was.
void check_shard_request(const run_t &run, const std::string &shard_name);
// "<results file>.shard<i>of<n>".
std::string shard_file_name(const run_t &run);

// "fnv1a64:<16 hex digits>:<size>" of a file's bytes, or "none" when it
// cannot be opened.
std::string file_checksum(const char *name);

// --- Writing a shard file (the shard run)

struct shard_writer_t {
    const run_t *run = nullptr;
    FILE *f = nullptr;
    std::string name;
    uint64_t hash = 0;
    attempt_range_t range;
    std::vector<float> last_force;  // with /d: what the latest attempt left
};

// The header: format, shard, range, settings and locus table.
void begin_shard_file(shard_writer_t &w, const run_t &run, FILE *f, const std::string &name);
// One attempt, given the text the collector printed for it.
void write_shard_attempt(shard_writer_t &w, const attempt_result_t &r, const std::string &text);
// The trailer; the shard's closing line goes to `console`.
void end_shard_file(shard_writer_t &w, const run_outcome_t &o, FILE *console);

// --- Reading a shard file (the merge)

struct shard_attempt_t {
    long attempt_no = 0;
    float E = 0.0f;
    int64_t nevals = 0;
    std::vector<short> order;
    std::vector<float> pos;
    long console_at = 0;  // offset of the console text in the file
    size_t console_len = 0;
    long forces_at = -1;
};

struct shard_file_t {
    std::string name;
    std::string text;  // the file's bytes up to its end line, checked against its checksum
    int i = 0, n = 0;
    attempt_range_t range;
    // The lines that identify the run ("setting ..." and "locus ..."), as
    // name and value, in file order.
    std::vector<std::pair<std::string, std::string>> identity;
    std::vector<locus_t> loci;  // the locus table, as the "locus" lines give it
    std::vector<shard_attempt_t> attempts;
    bool has_forces = false;
    std::vector<float> last_force;
    int64_t nevals = 0;
};

// Reads and checks a whole shard file; any damage is fatal, named by file
// and line.
shard_file_t read_shard_file(const std::string &name);
// The same on the file's bytes `text`, read from the file `name`.
shard_file_t read_shard_text(const std::string &name, const std::string &text);
// The run's settings and locus table from a shard's identity lines.
void run_from_shard(const shard_file_t &s, run_t &run);
// The value of setting `name` (empty when absent).
std::string shard_setting(const shard_file_t &s, const std::string &name);
