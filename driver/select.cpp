// The first three answers: which loci take part, which stay fixed where,
// and which free loci start at given positions. Recorded by locus number
// in the 100-entry locus table before the data file is read; the data
// reader refuses the numbers beyond its name list.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/text_scan.h"
#include "driver/driver.h"
#include "run_rules.h"

namespace {

const char *RANGE_MSG = "Locus number out of range: ";
const char *NO_POS_MSG = "Locus number but no position: ";

bool in_table(long n) { return n >= 0 && n < MAXLOCI; }

// A signed decimal integer at the start of s, as a long (saturating), so
// that no locus number wraps into the table. Returns the characters used,
// 0 when there is no integer there.
size_t scan_locus_number(const char *s, long *value)
{
    size_t n = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    size_t d = 0;
    while (s[n + d] >= '0' && s[n + d] <= '9') d++;
    if (d == 0) return 0;
    *value = std::strtol(s, nullptr, 10);
    return n + d;
}

// The answer parsed word by word. A word that begins with a number gives
// that number; the rest of the word is skipped.
struct words_t {
    const char *at;  // start of the next word (or the end of the answer)

    explicit words_t(const char *s) : at(skip_blanks(s)) {}
    bool done() const { return *at == '\0'; }
    void next() { at = skip_blanks(skip_word(at)); }

    bool take_number(long *n)
    {
        if (done() || scan_locus_number(at, n) == 0) return false;
        next();
        return true;
    }

    // The position of locus n: refused when nothing follows the locus
    // number, when the word there is no number, and when the number lies
    // beyond the float range or beyond MAX_POSITION.
    float take_position(long n, const char *rest, const char *answer)
    {
        if (done()) FATAL(NO_POS_MSG, rest);
        bool overflow = false;
        float p;
        if (scan_float(at, &p, &overflow) == 0) {
            FATALF("Position of locus %ld is not a number: %.*s", n, (int)(skip_word(at) - at), at);
        }
        if (overflow) FATAL("Position too large: ", rest);
        if (!(std::fabs(p) <= MAX_POSITION)) FATAL("Position beyond 100000 cM: ", answer);
        next();
        return p;
    }
};

bool is_all(const char *word)
{
    const char *end = skip_word(word);
    size_t len = (size_t)(end - word);
    return len == 3 && (std::strncmp(word, "all", 3) == 0 || std::strncmp(word, "ALL", 3) == 0);
}

enum class pos_kind { fixed, start };

// Shared by the fixed-loci and starting-positions answers: pairs of a locus
// number and a position, up to the end or the first word that is no number.
short select_positions(run_t &run, char *s, pos_kind kind)
{
    words_t w(s);
    if (w.done()) return 0;
    run.any_fixed = 1;  // any word at all, even one that fixes nothing
    while (!w.done()) {
        const char *rest = w.at;
        long n;
        if (!w.take_number(&n)) break;
        float p = w.take_position(n, rest, s);
        if (!in_table(n)) FATAL(RANGE_MSG, rest);
        if (!run.locus[n].use_me) {
            FATALF("Locus %ld is %s but not selected in answer 1", n,
                   kind == pos_kind::fixed ? "fixed" : "given a start");
        }
        if (kind == pos_kind::fixed) {
            run.locus[n].is_fixed = 1;
            run.locus[n].pos = p;
        } else {
            run.locus[n].startpos = p;
        }
    }
    return 1;
}

}  // namespace

bool read_answer(FILE *in, std::string &line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getc(in)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += (char)c;
    }
    return any;
}

short select_loci(run_t &run, char *s)
{
    for (locus_t &l : run.locus) {
        l.use_me = 0;
        l.is_fixed = 0;
        l.startpos = NO_STARTPOS;
    }
    words_t w(s);
    if (w.done()) FATALF("No loci selected");
    run.all_loci = is_all(w.at);
    if (run.all_loci) {
        for (locus_t &l : run.locus) l.use_me = 1;
        return 1;
    }
    bool any = false;
    while (!w.done()) {
        const char *rest = w.at;
        long n;
        if (!w.take_number(&n)) break;
        if (!in_table(n)) FATAL(RANGE_MSG, rest);
        run.locus[n].use_me = 1;
        any = true;
    }
    if (!any) FATAL("No loci selected: ", s);
    return 1;
}

short select_fixed(run_t &run, char *s) { return select_positions(run, s, pos_kind::fixed); }

short select_starting(run_t &run, char *s) { return select_positions(run, s, pos_kind::start); }

short whole_answer(const std::string &line, long lo, long hi, const char *what)
{
    const char *s = skip_blanks(line.c_str());
    const char *end = skip_word(s);
    if (*s == '\0') {
        if (lo <= 0 && 0 <= hi) return 0;
    } else if (*skip_blanks(end) == '\0') {
        const char *d = s + (*s == '+' || *s == '-');
        bool digits = d < end;
        long v = 0;
        for (const char *c = d; c < end && digits; c++) {
            if (*c < '0' || *c > '9') digits = false;
            else if (v <= hi - lo) v = v * 10 + (*c - '0');  // stops growing once out of range
        }
        if (*s == '-') v = -v;
        if (digits && v >= lo && v <= hi) return (short)v;
    }
    FATALF("%s must be a whole number from %ld to %ld: %s", what, lo, hi, line.c_str());
}
