// What the shard file writer and reader share: the table of the run's
// settings, and the text forms of floats, strings and the content hash.
#pragma once

#include <cstdint>
#include <string>

#include "pelingar.h"

constexpr const char *SHARD_MAGIC = "pelingar shard file 1";

// One setting of the run: its name in the shard file, and how it is read
// from and put into the run's settings.
struct shard_setting_t {
    const char *name;
    std::string (*get)(const run_t &run);
    bool (*set)(run_t &run, const std::string &value);  // false: not a valid value
};
// Every setting of a run that changes what it writes, in file order.
// (The checksums of the data file and pelingar.cfg are settings too; their
// `set` only checks the form.)
extern const shard_setting_t SHARD_SETTINGS[];
extern const size_t SHARD_SETTING_COUNT;

// Floats with enough digits to read back to the same float.
std::string float_text(float v);
bool read_float(const std::string &word, float &v);
bool read_long(const std::string &word, long long &v);

// Strings with bytes outside '!'..'~' and '%' as %XX, and back.
std::string escape_text(const std::string &s);
bool unescape_text(const std::string &s, std::string &out);

// FNV-1a, 64 bits, continued from `h` (start with FNV_START).
constexpr uint64_t FNV_START = 14695981039346656037ull;
uint64_t fnv1a(uint64_t h, const char *data, size_t n);
std::string hash_text(uint64_t h);
