// The first three answers: which loci take part, which stay fixed where,
// and which free loci start at given positions. Recorded by locus number
// in the 100-entry locus table before the data file is read.
#include <cstring>

#include "data/text_scan.h"
#include "driver/driver.h"

namespace {

// Answers are read through a buffer of this many characters plus the NUL;
// whatever a longer line holds beyond it becomes the next answer.
constexpr int ANSWER_READ_LEN = 1000;

const char *RANGE_MSG = "Locus number out of range: ";
const char *NO_POS_MSG = "Locus number but no position: ";

bool in_table(short n) { return n >= 0 && n < MAXLOCI; }

// The answer parsed word by word. A word that begins with a number gives
// that number; the rest of the word is skipped.
struct words_t {
    const char *at;  // start of the next word (or the end of the answer)

    explicit words_t(const char *s) : at(skip_blanks(s)) {}
    bool done() const { return *at == '\0'; }
    void next() { at = skip_blanks(skip_word(at)); }

    bool take_number(short *n)
    {
        if (done() || scan_short(at, n) == 0) return false;
        next();
        return true;
    }

    // A position, or a refusal when the number lies beyond the float range.
    bool take_position(float *p, const char *rest)
    {
        bool overflow = false;
        if (done() || scan_float(at, p, &overflow) == 0) return false;
        if (overflow) FATAL("Position too large: ", rest);
        next();
        return true;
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
        short n;
        if (!w.take_number(&n)) break;
        float p;
        if (!w.take_position(&p, rest)) FATAL(NO_POS_MSG, rest);
        if (!in_table(n)) FATAL(RANGE_MSG, rest);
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

char *get_line(FILE *in, char *line, int maxlen)
{
    if (maxlen < 1) return line;
    char buf[ANSWER_READ_LEN + 1];
    if (!std::fgets(buf, sizeof buf, in)) buf[0] = '\0';
    char *nl = std::strchr(buf, '\n');
    if (nl) *nl = '\0';
    size_t keep = std::strlen(buf);
    if (keep > (size_t)(maxlen - 1)) keep = (size_t)(maxlen - 1);
    std::memcpy(line, buf, keep);
    line[keep] = '\0';
    return line;
}

short select_loci(run_t &run, char *s)
{
    for (locus_t &l : run.locus) {
        l.use_me = 0;
        l.is_fixed = 0;
        l.startpos = NO_STARTPOS;
    }
    words_t w(s);
    if (w.done()) FATAL("No loci selected", "");
    if (is_all(w.at)) {
        for (locus_t &l : run.locus) l.use_me = 1;
        return 1;
    }
    while (!w.done()) {
        const char *rest = w.at;
        short n;
        if (!w.take_number(&n)) break;
        if (!in_table(n)) FATAL(RANGE_MSG, rest);
        run.locus[n].use_me = 1;
    }
    return 1;
}

short select_fixed(run_t &run, char *s) { return select_positions(run, s, pos_kind::fixed); }

short select_starting(run_t &run, char *s) { return select_positions(run, s, pos_kind::start); }
