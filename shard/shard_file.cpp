// The shard switch, the split of a run's attempts, and the shard file a
// shard run writes.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "memory_stream.h"
#include "results/orders.h"
#include "shard/format.h"
#include "shard/shard.h"
#include "trace/trace.h"
#include "whole_file.h"

// --- Ranges and the switch

attempt_range_t shard_range(long attempts, int i, int n)
{
    // The first `extra` shards take one attempt more, and min(i - 1, extra) counts the longer
    // shards that lie before shard i. With 10 attempts and n = 3, base is 3 and extra is 1, which
    // gives 1..4, 5..7 and 8..10. With n above `attempts`, the later shards would get last = first
    // - 1, an empty range; check_shard_request refuses such a run.
    const long base = attempts / n, extra = attempts % n;
    attempt_range_t r;
    r.first = (long)(i - 1) * base + std::min((long)(i - 1), extra) + 1;
    r.last = r.first + base + (i <= extra ? 1 : 0) - 1;
    return r;
}

attempt_range_t run_range(const run_t &run)
{
    // shard_n == 0 marks a run that is not split; read_shard_switch cannot produce it, since it
    // demands 1 <= i <= n.
    if (run.shard_n == 0) return attempt_range_t{1, run.numtries};
    return shard_range(run.numtries, run.shard_i, run.shard_n);
}

namespace {

[[noreturn]] void bad_shard_switch(const std::string &arg)
{
    FATALF("Bad shard switch: %s (want /s<i>of<n> with 1 <= i <= n <= number of attempts)", arg.c_str());
}

// Leading decimal digits (at most six) into v; false when there are none.
bool take_digits(const char *&s, long &v)
{
    const char *start = s;
    v = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        // A seventh digit is refused, which keeps v at 999999 or below, so the sum cannot overflow
        // and the caller's cast to int is exact.
        if (s - start >= 6) return false;
        v = v * 10 + (*s - '0');
    }
    return s != start;
}

}  // namespace

void read_shard_switch(run_t &run, const char *arg)
{
    // Steps over the two characters "/s", so `arg` must have at least those. take_digits moves `s`
    // past what it read: "/s2of5" gives i = 2, then "of", then n = 5, and a character left over
    // after n makes the switch malformed.
    const char *s = arg + 2;
    long i = 0, n = 0;
    bool ok = take_digits(s, i) && std::strncmp(s, "of", 2) == 0;
    if (ok) {
        s += 2;
        ok = take_digits(s, n) && *s == '\0' && i >= 1 && i <= n;
    }
    if (!ok) bad_shard_switch(arg);
    run.shard_i = (int)i;
    run.shard_n = (int)n;
    run.shard_switch = arg;
}

void check_shard_request(const run_t &run, const std::string &shard_name)
{
    if (run.shard_n <= run.numtries) return;
    // The shard file is not emptied before every answer is accepted: an
    // empty one is the one just created for this run.
    struct stat st;
    // Size 0 is the sign that the file holds no earlier shard's results; the regular-file test
    // keeps a device, which may also report size 0, from being removed.
    if (stat(shard_name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        std::remove(shard_name.c_str());
    bad_shard_switch(run.shard_switch);
}

std::string shard_file_name(const run_t &run)
{
    // Results file "out.txt" with shard 2 of 5 gives "out.txt.shard2of5".
    return run.results_file + ".shard" + std::to_string(run.shard_i) + "of" + std::to_string(run.shard_n);
}

// --- Text forms

uint64_t fnv1a(uint64_t h, const char *data, size_t n)
{
    // The state after one block is the start for the next, so hashing a file piece by piece gives
    // the same value as hashing it at once. The writer and the reader depend on this, as they cut
    // the bytes differently. The cast to unsigned char keeps bytes from 0x80 up from being
    // sign-extended into the high bits, and the product wraps modulo 2^64.
    for (size_t k = 0; k < n; k++) {
        h ^= (unsigned char)data[k];
        h *= 1099511628211ull;
    }
    return h;
}

std::string hash_text(uint64_t h)
{
    char buf[24];
    // Padding with zeros to 16 digits gives the end line the fixed length that checked_body tests
    // for.
    std::snprintf(buf, sizeof buf, "%016" PRIx64, h);
    return buf;
}

std::string file_checksum(const char *name)
{
    FILE *f = std::fopen(name, "rb");
    if (!f) return "none";
    uint64_t h = FNV_START;
    long long size = 0;
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
        h = fnv1a(h, buf, got);
        size += (long long)got;
    }
    // fread returns 0 both at the end of the file and on an error, so the error flag must be
    // looked at, and before fclose, or a partial read would pass as the checksum of a shorter
    // file.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) FATAL("Could not read ", name);
    return "fnv1a64:" + hash_text(h) + ":" + std::to_string(size);
}

std::string float_text(float v)
{
    char buf[48];
    // Nine significant digits are enough to tell any two floats apart: 0.1f is written as
    // 0.100000001 and reads back to the same bits.
    std::snprintf(buf, sizeof buf, "%.9g", (double)v);
    return buf;
}

bool read_float(const std::string &word, float &v)
{
    if (word.empty()) return false;
    char *end = nullptr;
    // strtof also takes "inf" and "nan" and turns an overflow into infinity, so callers that need
    // a finite value test for it themselves. `v` is overwritten even when the result is false.
    v = std::strtof(word.c_str(), &end);
    return *end == '\0';
}

bool read_long(const std::string &word, long long &v)
{
    if (word.empty()) return false;
    char *end = nullptr;
    // strtoll reports overflow only through errno and does not clear it on success, so a value
    // left by an earlier call would otherwise refuse a good number.
    errno = 0;
    v = std::strtoll(word.c_str(), &end, 10);
    return *end == '\0' && errno == 0;
}

std::string escape_text(const std::string &s)
{
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        // A space is escaped too, so an escaped string stays one word when the reader splits a
        // line at spaces: "a b%" becomes "a%20b%25". Reading the bytes as unsigned makes those
        // from 0x80 up exactly two hex digits, which is what `buf` has room for.
        if (c > ' ' && c <= '~' && c != '%') {
            out += (char)c;
        } else {
            std::snprintf(buf, sizeof buf, "%%%02X", (unsigned)c);
            out += buf;
        }
    }
    return out;
}

bool unescape_text(const std::string &s, std::string &out)
{
    out.clear();
    for (size_t k = 0; k < s.size(); k++) {
        const unsigned char c = (unsigned char)s[k];
        if (c != '%') {
            // A raw byte that escape_text would have escaped is refused. On a false result `out`
            // holds the part decoded so far.
            if (c <= ' ' || c > '~') return false;
            out += (char)c;
            continue;
        }
        // Both hex digits must be there: in "%41" k + 2 is 2 and the size 3, which passes, while
        // "%4" has size 2 and fails.
        if (k + 2 >= s.size()) return false;
        const std::string hex = s.substr(k + 1, 2);
        if (!std::isxdigit((unsigned char)hex[0]) || !std::isxdigit((unsigned char)hex[1]))
            return false;
        out += (char)std::strtol(hex.c_str(), nullptr, 16);
        // Skips the two digits; the loop's own k++ then steps past the '%'.
        k += 2;
    }
    return true;
}

// --- The settings

namespace {

// The member pointer is a template argument, so each instance is an ordinary function that fits
// the function pointers of shard_setting_t.
template <short run_t::*M>
std::string get_short(const run_t &r)
{
    return std::to_string((int)(r.*M));
}
// A whole number from lo to hi: the values a run can have.
template <short run_t::*M, int lo, int hi>
bool set_short(run_t &r, const std::string &v)
{
    long long x;
    // The range is tested on the long long, before the cast to short could wrap a large value into
    // a valid one. A refused value leaves the field as it was.
    if (!read_long(v, x) || x < lo || x > hi) return false;
    r.*M = (short)x;
    return true;
}
template <float run_t::*M>
std::string get_float(const run_t &r)
{
    return float_text(r.*M);
}
template <float run_t::*M>
bool set_float(run_t &r, const std::string &v)
{
    // The field is written before the finite test, so after a false result it may hold the refused
    // value.
    return read_float(v, r.*M) && std::isfinite(r.*M);
}
template <std::string run_t::*M>
std::string get_string(const run_t &r)
{
    return escape_text(r.*M);
}
template <std::string run_t::*M>
bool set_string(run_t &r, const std::string &v)
{
    // An empty string is refused here; crimap_chr, which may be empty, has its own setter below.
    return unescape_text(v, r.*M) && !(r.*M).empty();
}

// compare() with a value shorter than 8 bytes simply finds it unequal, so short text needs no
// separate length test.
bool is_checksum(const std::string &v) { return v == "none" || v.compare(0, 8, "fnv1a64:") == 0; }

#define SHORT_SETTING(name, field, lo, hi) {name, get_short<&run_t::field>, set_short<&run_t::field, lo, hi>}
#define SWITCH_SETTING(name, field) SHORT_SETTING(name, field, 0, 1)
// The setting's name is the field's own name, so renaming such a field in run_t changes the shard
// file format.
#define FLOAT_SETTING(field) {#field, get_float<&run_t::field>, set_float<&run_t::field>}

}  // namespace

// The position in this table is part of the format: begin_shard_file writes the settings in this
// order, read_identity expects the same order, and run_from_shard pairs entry k with identity line
// k. Adding, moving or renaming an entry makes the reader refuse files written before.
const shard_setting_t SHARD_SETTINGS[] = {
    SHORT_SETTING("attempts", numtries, 1, 32767),
    SHORT_SETTING("keep", numkept, 1, 32767),
    SHORT_SETTING("dimensions", startdim, 1, 32767),
    SHORT_SETTING("seed", seed, -32768, 32767),
    {"results", get_string<&run_t::results_file>, set_string<&run_t::results_file>},
    {"data", get_string<&run_t::data_file>, set_string<&run_t::data_file>},
    {"data_checksum", [](const run_t &r) { return file_checksum(r.data_file.c_str()); },
     [](run_t &, const std::string &v) { return is_checksum(v); }},
    {"cfg_checksum", [](const run_t &) { return file_checksum("pelingar.cfg"); },
     [](run_t &, const std::string &v) { return is_checksum(v); }},
    SHORT_SETTING("loci", nloci, 1, MAXLOCI),
    SHORT_SETTING("free", nfree, 0, MAXLOCI),
    {"any_fixed", [](const run_t &r) { return std::to_string((int)r.any_fixed); },
     [](run_t &r, const std::string &v) {
         r.any_fixed = v == "1";
         return v == "0" || v == "1";
     }},
    SWITCH_SETTING("switch_d", debug),
    SWITCH_SETTING("switch_o", o_debug),
    SWITCH_SETTING("switch_g", do_grp),
    SWITCH_SETTING("switch_x", do_xgrp),
    SWITCH_SETTING("switch_m", do_genmap),
    SHORT_SETTING("function", minimiser, 0, 3),
    SWITCH_SETTING("switch_c", do_crimap),
    SHORT_SETTING("switch_p", polish_window, 0, 32767),
    SWITCH_SETTING("switch_r", do_report),
    {"crimap_chr", [](const run_t &r) { return escape_text(r.crimap_chr); },
     [](run_t &r, const std::string &v) {
         std::string chr;
         // The >= leaves room for the terminating zero, so the copy below cannot cut the name
         // short.
         if (!unescape_text(v, chr) || chr.size() >= sizeof r.crimap_chr) return false;
         std::snprintf(r.crimap_chr, sizeof r.crimap_chr, "%s", chr.c_str());
         // The file name is not a setting of its own; it is rebuilt from the chromosome, "7"
         // giving "chr7.par".
         std::snprintf(r.crimap_filename, sizeof r.crimap_filename, "chr%s.par", chr.c_str());
         return true;
     }},
    FLOAT_SETTING(REPELCONST),
    FLOAT_SETTING(REPELPOWER),
    FLOAT_SETTING(HOWFARTOGO),
    FLOAT_SETTING(LINTOLE),
    FLOAT_SETTING(TOLE),
    FLOAT_SETTING(LASTFACT),
    FLOAT_SETTING(BRENTTOL),
    FLOAT_SETTING(DISPLACEMENT),
    FLOAT_SETTING(MINX),
    FLOAT_SETTING(MAXX),
    FLOAT_SETTING(MINY),
    FLOAT_SETTING(MAXY),
};
// The count has to be taken here, where the array's size is known; the header declares it without
// one.
const size_t SHARD_SETTING_COUNT = sizeof SHARD_SETTINGS / sizeof SHARD_SETTINGS[0];

// --- The writer

namespace {

void put(shard_writer_t &w, const std::string &s)
{
    // Every byte ahead of the end line must go through put(), because the hash on that line is the
    // one gathered here. Bytes written to w.f directly would make checked_body refuse the file.
    w.hash = fnv1a(w.hash, s.data(), s.size());
    if (std::fwrite(s.data(), 1, s.size(), w.f) != s.size()) FATAL("Could not write ", w.name.c_str());
}

std::string floats_line(const char *key, const std::vector<float> &v)
{
    std::string s = key;
    for (float x : v) s += " " + float_text(x);
    return s + "\n";
}

// The force block a shard's first attempt was shown with: the zeros the
// collector starts from.
std::string zero_force_block(const run_t &run)
{
    // The block is printed by print_force_block with the run's own sizes, so that its text can be
    // compared with, and cut out of, the attempt's text byte for byte.
    vec_table_t zero;
    alloc_vec_table(zero, run.nloci, run.startdim);
    memory_stream b;
    print_force_block(b.f, zero, run.nloci, run.startdim);
    return b.take();
}

}  // namespace

void begin_shard_file(shard_writer_t &w, const run_t &run, FILE *f, const std::string &name)
{
    // The writer keeps a pointer to the run and the open file, so both must last until
    // end_shard_file has returned.
    w.run = &run;
    w.f = f;
    w.name = name;
    w.hash = FNV_START;
    w.range = run_range(run);
    put(w, std::string(SHARD_MAGIC) + "\n");
    put(w, "shard " + std::to_string(run.shard_i) + " of " + std::to_string(run.shard_n) + "\n");
    put(w, "attempts " + std::to_string(w.range.first) + " to " + std::to_string(w.range.last) + "\n");
    for (size_t k = 0; k < SHARD_SETTING_COUNT; k++)
        put(w, std::string("setting ") + SHARD_SETTINGS[k].name + " " + SHARD_SETTINGS[k].get(run) + "\n");
    // The reader takes nloci from the settings above to know how many of these lines to expect, so
    // the settings must come first.
    for (int j = 0; j < run.nloci; j++) {
        const locus_t &l = run.locus[j];
        put(w, "locus " + std::to_string((int)l.num) + " " + std::to_string((int)l.is_fixed) + " " +
                   float_text(l.pos) + " " + float_text(l.startpos) + " " + escape_text(l.name) + "\n");
    }
}

// Must be called after begin_shard_file and in attempt order, since the reader accepts only
// consecutive attempt numbers starting at the range's first.
void write_shard_attempt(shard_writer_t &w, const attempt_result_t &r, const std::string &text)
{
    const run_t &run = *w.run;
    std::string body = text;
    long forces_at = -1;
    if (run.debug && r.attempt_no == w.range.first && r.forces_at >= 0) {
        const std::string block = zero_force_block(run);
        // The text is compared before it is cut, so nothing but the zero block can be removed. For
        // a block of 80 bytes at offset 120 in a text of 500, the file gets 420 bytes of console
        // text and forces_at 120.
        if (body.compare((size_t)r.forces_at, block.size(), block) != 0)
            FATAL("Internal error: the first force block is not in the attempt's text in ", w.name.c_str());
        body.erase((size_t)r.forces_at, block.size());
        forces_at = r.forces_at;
    }
    // Overwritten by each attempt, so that end_shard_file finds the forces of the last one.
    if (run.debug) w.last_force = r.final_force;

    put(w, "attempt " + std::to_string(r.attempt_no) + " energy " + float_text(r.E) + " evaluations " +
               std::to_string((long long)r.nevals) + "\n");
    std::string order = "order";
    for (short num : canonical_order(run, r.pos)) order += " " + std::to_string((int)num);
    put(w, order + "\n");
    put(w, floats_line("positions", r.pos));
    // The length is that of the text after the cut, and it does not count the line end written
    // after the text.
    put(w, "console " + std::to_string(body.size()) + " forces_at " + std::to_string(forces_at) + "\n");
    put(w, body);
    put(w, "\n");
    check_written(w.f, w.name.c_str());
}

void end_shard_file(shard_writer_t &w, const run_outcome_t &o, FILE *console)
{
    if (w.run->debug && !w.last_force.empty()) put(w, floats_line("forces", w.last_force));
    put(w, "evaluations " + std::to_string((long long)o.nevals) + "\n");
    // The end line is written past put(), as it cannot be part of the hash it carries.
    const std::string end = "end " + hash_text(w.hash) + "\n";
    if (std::fwrite(end.data(), 1, end.size(), w.f) != end.size()) FATAL("Could not write ", w.name.c_str());
    std::fprintf(console, "Shard %d of %d (attempts %ld to %ld) written to %s\n", w.run->shard_i, w.run->shard_n,
                 w.range.first, w.range.last, w.name.c_str());
    std::fprintf(console, "Total number of function evaluations: %ld\n", (long)o.nevals);
}
