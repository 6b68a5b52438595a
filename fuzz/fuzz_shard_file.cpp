// The shard file reader on any bytes. With the first byte odd the rest is
// the file without its end line, and the harness adds the end line with the
// right checksum, so that the fuzzer reaches past the checksum; with it even
// the rest is the whole file. A refusal must name the file; an accepted file
// must hold a shard of a run, its attempts in order within its range, each
// with an order and positions of every locus and its console text inside
// the file. The bytes go to the reader as the file's text (read_shard_file
// only reads the file before it), so no file is written.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_util.h"
#include "shard/format.h"
#include "shard/shard.h"

namespace {

const std::string shard_path = "shards/out.txt.shard1of2";  // only named, never opened

// The end line's checksum (FNV-1a, as fnv1a) of `text`, outside the
// coverage the fuzzer follows: its loop over every byte would only slow it.
__attribute__((no_sanitize("coverage"))) uint64_t body_hash(const std::string &text)
{
    uint64_t h = FNV_START;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

void check_accepted(const shard_file_t &s, const std::string &text)
{
    FUZZ_CHECK(s.name == shard_path);
    FUZZ_CHECK(1 <= s.i && s.i <= s.n && s.n <= 32767);
    FUZZ_CHECK(1 <= s.range.first && s.range.first <= s.range.last && s.range.last <= 32767);
    const size_t nloci = s.loci.size();
    FUZZ_CHECK(nloci >= 1 && nloci <= (size_t)MAXLOCI);
    FUZZ_CHECK(s.identity.size() == SHARD_SETTING_COUNT + nloci);
    for (size_t k = 0; k < SHARD_SETTING_COUNT; k++) FUZZ_CHECK(s.identity[k].first == SHARD_SETTINGS[k].name);
    for (const locus_t &l : s.loci) {
        FUZZ_CHECK(l.num >= 0 && l.num < MAXLOCI);
        FUZZ_CHECK(l.is_fixed == 0 || l.is_fixed == 1);
        FUZZ_CHECK(strnlen(l.name, sizeof l.name) < sizeof l.name);
    }

    // The settings give back the run the shard belongs to.
    static run_t run;
    run = run_t();
    run_from_shard(s, run);
    FUZZ_CHECK((size_t)run.nloci == nloci && run.startdim >= 1);

    for (size_t k = 0; k < s.attempts.size(); k++) {
        const shard_attempt_t &a = s.attempts[k];
        FUZZ_CHECK(a.attempt_no == s.range.first + (long)k);
        FUZZ_CHECK(a.attempt_no <= s.range.last);
        FUZZ_CHECK(a.order.size() == nloci && a.pos.size() == nloci);
        for (short num : a.order) FUZZ_CHECK(num >= 0 && num < MAXLOCI);
        FUZZ_CHECK(a.nevals >= 0);
        FUZZ_CHECK(a.forces_at >= -1 && a.forces_at <= (long)a.console_len);
        // The console text lies in the file, followed by its line end.
        FUZZ_CHECK(a.console_at > 0 && (size_t)a.console_at + a.console_len < text.size());
        FUZZ_CHECK(text[(size_t)a.console_at + a.console_len] == '\n');
        FUZZ_CHECK(text[(size_t)a.console_at - 1] == '\n');
    }
    if (s.has_forces) FUZZ_CHECK(s.last_force.size() == nloci * (size_t)run.startdim);
    else FUZZ_CHECK(s.last_force.empty());
    FUZZ_CHECK(s.nevals >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    std::string text((const char *)data + 1, size - 1);
    if (data[0] & 1) text += "end " + hash_text(body_hash(text)) + "\n";

    shard_file_t s;
    try {
        s = read_shard_text(shard_path, text);
    } catch (const fatal_error &e) {
        FUZZ_CHECK(e.message.find(shard_path) != std::string::npos);
        return 0;
    }
    check_accepted(s, text);
    return 0;
}
