// Reading a shard file back, with every part of it checked: a file cut
// short, changed or not written by a shard run is refused by name and line.
#include <cmath>
#include <cstring>

#include "shard/format.h"
#include "shard/shard.h"
#include "run_rules.h"

namespace {

// Turns the bytes of a shard file into a shard_file_t and ends in a fatal error at the first thing
// that does not fit. checked_body compares the hash first; then a cursor_t walks the remaining
// text in the order the writer used: header, settings, locus table, attempts, forces, evaluation
// total. The settings must be read before the rest, because the number of loci and dimensions in
// them fixes how long the later lines have to be. run_from_shard and shard_setting work on the
// identity lines kept from that reading.
[[noreturn]] void damaged(const std::string &name, const std::string &what)
{
    FATALF("Damaged shard file %s: %s", name.c_str(), what.c_str());
}

std::vector<std::string> split_words(const std::string &line)
{
    std::vector<std::string> w;
    size_t at = 0;
    // The <= yields a last empty word after a trailing space, and one empty word for an empty
    // line, so the result has at least one element and expect() may look at w[0]. Two spaces in a
    // row give an empty word between them, which upsets the field count instead of being
    // overlooked.
    while (at <= line.size()) {
        size_t sp = line.find(' ', at);
        if (sp == std::string::npos) sp = line.size();
        w.push_back(line.substr(at, sp - at));
        at = sp + 1;
    }
    return w;
}

// A reading position in the text. `at` is the offset of the next unread byte and `line` the number
// of the line last begun, used in messages. Both strings are held by reference and must outlive
// the cursor.
struct cursor_t {
    const std::string &text;  // the file without its end line
    const std::string &name;
    size_t at = 0;
    int line = 0;

    [[noreturn]] void fail(const std::string &what) const { damaged(name, "line " + std::to_string(line) + ": " + what); }
    bool done() const { return at >= text.size(); }
    bool starts(const char *key) const { return text.compare(at, std::strlen(key), key) == 0; }
    std::string next_line()
    {
        // Counted before the checks, so that a failure names the line that was wanted.
        line++;
        if (done()) fail("the file ends here");
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) fail("no line end");
        std::string l = text.substr(at, nl - at);
        at = nl + 1;
        return l;
    }
    // The next line as words, its first being `key` and with `count` words in all (0: any number).
    std::vector<std::string> expect(const char *key, size_t count)
    {
        std::vector<std::string> w = split_words(next_line());
        if (w[0] != key) fail(std::string("expected \"") + key + "\"");
        if (count && w.size() != count) fail(std::string("the \"") + key + "\" line does not have its " + std::to_string(count) + " fields");
        return w;
    }
    long long number(const std::string &word, long long lo, long long hi)
    {
        long long v;
        // Callers narrow the result to short, char or int, so `lo` and `hi` must lie within the
        // type they cast to.
        if (!read_long(word, v) || v < lo || v > hi) fail("not a valid number: " + word);
        return v;
    }
    // A finite float: every value a run records is one.
    float real(const std::string &word)
    {
        float v;
        if (!read_float(word, v) || !std::isfinite(v)) fail("not a valid number: " + word);
        return v;
    }
    std::vector<float> reals(const std::vector<std::string> &w, size_t count)
    {
        // The extra word is the keyword at the front of the line.
        if (w.size() != count + 1) fail("the \"" + w[0] + "\" line does not have " + std::to_string(count) + " numbers");
        std::vector<float> v;
        for (size_t k = 1; k < w.size(); k++) v.push_back(real(w[k]));
        return v;
    }
};

std::string read_whole(const std::string &name)
{
    // Binary mode keeps the bytes as they were written; the hash and the console offsets count on
    // it.
    FILE *f = std::fopen(name.c_str(), "rb");
    if (!f) FATAL("Could not open shard file ", name.c_str());
    std::string text;
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) FATAL("Could not read shard file ", name.c_str());
    return text;
}

// The file without its end line, once the end line's hash matches.
std::string checked_body(const std::string &name, const std::string &text)
{
    const std::string magic = std::string(SHARD_MAGIC) + "\n";
    // Tested before the end line, so that a file of another kind is reported as such and not as a
    // damaged shard file.
    if (text.compare(0, magic.size(), magic) != 0) FATAL("Not a shard file of pelingar: ", name.c_str());
    const char *cut = "it has no end line (cut short, or its shard run did not finish)";
    if (text.size() < 2 || text.back() != '\n') damaged(name, cut);
    // The search starts before the final line end and finds the one that closes the line above, so
    // `start` is the first byte of the last line.
    const size_t start = text.rfind('\n', text.size() - 2) + 1;
    const std::string last = text.substr(start, text.size() - 1 - start);
    // "end " and 16 hex digits make 20 characters.
    if (last.size() != 20 || last.compare(0, 4, "end ") != 0) damaged(name, cut);
    // Covers the bytes before the end line, the same ones the writer passed through put().
    if (last.substr(4) != hash_text(fnv1a(FNV_START, text.data(), start)))
        damaged(name, "its contents do not match its checksum (changed after the shard run wrote it)");
    return text.substr(0, start);
}

void read_identity(cursor_t &c, shard_file_t &s, run_t &run)
{
    for (size_t k = 0; k < SHARD_SETTING_COUNT; k++) {
        const std::string line = c.next_line();
        // The space at the end keeps one name from matching the start of a longer one: "setting
        // data " does not fit a "setting data_checksum" line.
        const std::string key = std::string("setting ") + SHARD_SETTINGS[k].name + " ";
        if (line.compare(0, key.size(), key) != 0) c.fail(std::string("expected setting ") + SHARD_SETTINGS[k].name);
        // The value is the rest of the line and not a split word, so an empty chromosome name is
        // read as an empty value.
        const std::string value = line.substr(key.size());
        if (!SHARD_SETTINGS[k].set(run, value)) c.fail(std::string("bad value of ") + SHARD_SETTINGS[k].name);
        s.identity.emplace_back(SHARD_SETTINGS[k].name, value);
    }
    const std::string why = consts_problem(run);
    if (!why.empty()) damaged(c.name, "its settings are ones a run refuses (" + why + ")");
    // A chromosome that is given must be a plain name, as it becomes part of a file name; one that
    // is not given is accepted only when do_crimap is off.
    if (run.crimap_chr[0] != '\0' ? !is_plain_name(run.crimap_chr) : run.do_crimap != 0)
        damaged(c.name, "its CRI-MAP chromosome is not a plain name");
    bool listed[MAXLOCI] = {};
    int free_loci = 0;
    for (int j = 0; j < run.nloci; j++) {
        std::vector<std::string> w = c.expect("locus", 6);
        locus_t l = {};
        l.num = (short)c.number(w[1], 0, MAXLOCI - 1);
        l.is_fixed = (char)c.number(w[2], 0, 1);
        l.pos = c.real(w[3]);
        l.startpos = c.real(w[4]);
        // NO_STARTPOS is exempt from the bound, since it is a marker and not a position.
        if (!(std::fabs(l.pos) <= MAX_POSITION) || (l.startpos != NO_STARTPOS && !(std::fabs(l.startpos) <= MAX_POSITION)))
            c.fail("a position beyond " + std::to_string((long)MAX_POSITION) + " cM");
        l.use_me = 1;
        std::string locus_name;
        if (!unescape_text(w[5], locus_name) || locus_name.empty() || locus_name.size() >= sizeof l.name)
            c.fail("bad locus name");
        if (listed[l.num]) c.fail("locus " + w[1] + " listed twice");
        // number() has limited l.num to 0..MAXLOCI - 1, which keeps this index inside the array.
        listed[l.num] = true;
        free_loci += !l.is_fixed;
        std::snprintf(l.name, sizeof l.name, "%s", locus_name.c_str());
        s.loci.push_back(l);
        // The key is the place in the table, not the locus number. The value keeps the file's own
        // words, and these entries follow the settings, whose places run_from_shard relies on.
        s.identity.emplace_back("locus " + std::to_string(j), w[1] + " " + w[2] + " " + w[3] + " " + w[4] + " " + w[5]);
    }
    if (free_loci != run.nfree)
        damaged(c.name, "its locus table does not hold the run's " + std::to_string(run.nfree) + " free loci");
}

void read_attempt(cursor_t &c, shard_file_t &s, const run_t &run)
{
    std::vector<std::string> w = c.expect("attempt", 6);
    shard_attempt_t a;
    a.attempt_no = (long)c.number(w[1], 1, 32767);
    // The attempts must follow one another without gap or repeat: when the range starts at 5 and
    // two have been read, this one has to be 7.
    const long want = s.range.first + (long)s.attempts.size();
    if (w[2] != "energy" || w[4] != "evaluations") c.fail("bad \"attempt\" line");
    if (a.attempt_no != want) c.fail("attempt " + w[1] + " where attempt " + std::to_string(want) + " belongs");
    if (a.attempt_no > s.range.last) c.fail("attempt " + w[1] + " outside the shard's attempts");
    a.E = c.real(w[3]);
    a.nevals = (int64_t)c.number(w[5], 0, INT64_MAX);
    w = c.expect("order", (size_t)run.nloci + 1);
    for (size_t k = 1; k < w.size(); k++) a.order.push_back((short)c.number(w[k], 0, MAXLOCI - 1));
    a.pos = c.reals(c.expect("positions", 0), (size_t)run.nloci);
    w = c.expect("console", 4);
    if (w[2] != "forces_at") c.fail("bad \"console\" line");
    // Limited to the bytes left in the text, so that the jump below cannot pass its end.
    a.console_len = (size_t)c.number(w[1], 0, (long long)(c.text.size() - c.at));
    a.forces_at = (long)c.number(w[3], -1, (long long)a.console_len);
    a.console_at = (long)c.at;
    // The console text is skipped by length and not searched, since it may itself hold lines that
    // look like the file's own.
    c.at += a.console_len;
    // Counts the line ends that were jumped over, so that later messages still name the right
    // line.
    for (size_t k = (size_t)a.console_at; k < c.at; k++)
        if (c.text[k] == '\n') c.line++;
    // What is left of this line is the line end the writer adds after the text, which reads as an
    // empty line.
    if (c.next_line() != "") c.fail("the console text is not followed by a line end");
    s.attempts.push_back(std::move(a));
}

}  // namespace

shard_file_t read_shard_file(const std::string &name) { return read_shard_text(name, read_whole(name)); }

shard_file_t read_shard_text(const std::string &name, const std::string &text)
{
    shard_file_t s;
    s.name = name;
    s.text = checked_body(name, text);
    // The cursor refers to s.text, so that string must stay unchanged while the rest is read.
    cursor_t c{s.text, name};
    c.next_line();  // the format line, checked with the end line
    std::vector<std::string> w = c.expect("shard", 4);
    if (w[2] != "of") c.fail("bad \"shard\" line");
    s.i = (int)c.number(w[1], 1, 32767);
    // Taking s.i as the lower limit enforces i <= n; the range below is held to first <= last in
    // the same way.
    s.n = (int)c.number(w[3], s.i, 32767);
    w = c.expect("attempts", 4);
    if (w[2] != "to") c.fail("bad \"attempts\" line");
    s.range.first = (long)c.number(w[1], 1, 32767);
    s.range.last = (long)c.number(w[3], s.range.first, 32767);

    run_t run;  // the settings, read to check them
    read_identity(c, s, run);
    while (c.starts("attempt ")) read_attempt(c, s, run);
    // The line is optional, as the writer leaves it out without /d. It holds one number for each
    // locus and dimension.
    if (c.starts("forces ")) {
        s.has_forces = true;
        s.last_force = c.reals(c.expect("forces", 0), (size_t)run.nloci * (size_t)run.startdim);
    }
    w = c.expect("evaluations", 2);
    s.nevals = (int64_t)c.number(w[1], 0, INT64_MAX);
    if (!c.done()) {
        // next_line() is not called here, so the line is counted by hand for the message.
        c.line++;
        c.fail("unexpected text after the evaluation count");
    }
    return s;
}

void run_from_shard(const shard_file_t &s, run_t &run)
{
    // The results of `set` can be ignored because read_identity has accepted the same values. This
    // needs an `s` filled by read_shard_text, where identity entry k belongs to setting k.
    for (size_t k = 0; k < SHARD_SETTING_COUNT; k++) SHARD_SETTINGS[k].set(run, s.identity[k].second);
    for (size_t j = 0; j < s.loci.size(); j++) run.locus[j] = s.loci[j];
}

std::string shard_setting(const shard_file_t &s, const std::string &name)
{
    // The value comes back as it stands in the file, so strings are still escaped.
    for (const auto &p : s.identity)
        if (p.first == name) return p.second;
    return "";
}
