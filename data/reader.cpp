// Two-point data reader: the name list after the "use_haps" line fills the
// locus table, the pair lines fill the pair table.
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "data/data.h"
#include "data/limits.h"
#include "data/text_scan.h"

namespace {

const char *PAIR_MARK = "rec. fracs.=";

bool is_blank_line(const std::string &s) { return *skip_blanks(s.c_str()) == '\0'; }

// Refuses the file with `what` followed by the number of the line at fault.
[[noreturn]] void refuse_line(const char *what, long line_no) { FATALF("%s%ld", what, line_no); }

// The data file as a sequence of lines, with a cursor for the numbers that
// follow a zero-LOD pair line. Those numbers run across lines; once the
// sixth is read, the rest of its line is examined as the next line.
struct data_lines_t {
    FILE *f = nullptr;
    std::string line;    // current physical line, with its line end
    size_t at = 0;       // cursor into `line` while numbers are read
    long line_no = 0;    // 1-based number of `line` in the file
    bool rest_pending = false;

    bool next_line()
    {
        bool too_long;
        at = 0;
        if (!read_file_line(f, line, &too_long)) {
            line.clear();
            return false;
        }
        line_no++;
        if (too_long) FATAL("Line longer than 249 characters in the data file: ", line.c_str());
        // Every later test reads the line as a C string, which would end there.
        if (line.find('\0') != std::string::npos) refuse_line("NUL byte in the data file at line ", line_no);
        return true;
    }

    // The next line to examine: the rest of the line the last number ended on, or a new line.
    bool next_text(std::string &text)
    {
        if (rest_pending) {
            rest_pending = false;
            text = line.substr(at);
            at = line.size();
            return true;
        }
        if (!next_line()) return false;
        text = line;
        at = line.size();
        return true;
    }

    bool read_number(float *v)
    {
        for (;;) {
            const char *s = skip_blanks(line.c_str() + at);
            at = (size_t)(s - line.c_str());
            if (*s) break;
            if (!next_line()) return false;
        }
        bool overflow;
        size_t n = scan_float(line.c_str() + at, v, &overflow);
        if (n == 0) return false;
        if (overflow) FATAL("Number too large for single precision:\n", line.c_str());
        at += n;
        return true;
    }
};

// --- The name list

[[noreturn]] void refuse_long_name(const std::string &name)
{
    FATALF("Locus name longer than %zu characters: %s", MAX_LOCUS_NAME_LEN, name.c_str());
}

void store_name(run_t &run, const char *word, size_t len)
{
    std::string name(word, len);
    if (len > MAX_LOCUS_NAME_LEN) refuse_long_name(name);
    if (run.nloci == MAX_DATA_LOCI)
        FATALF("More than %d locus names in the data file: %s", MAX_DATA_LOCI, name.c_str());
    for (int i = 0; i < run.nloci; i++)
        if (name == run.locus[i].name) FATAL("Locus name listed twice in the data file: ", name.c_str());
    locus_t &l = run.locus[run.nloci];
    std::memset(l.name, 0, sizeof l.name);
    std::memcpy(l.name, word, len);
    l.num = run.nloci;
    run.nloci++;
}

void read_names(run_t &run, data_lines_t &in)
{
    bool found = false;
    while (!found && in.next_line()) found = in.line.find("use_haps") != std::string::npos;
    if (!found) FATALF("No use_haps line in the data file");

    bool more = false;
    while (!more && in.next_line()) more = !is_blank_line(in.line);
    run.nloci = 0;
    while (more) {
        const char *s = skip_blanks(in.line.c_str());
        while (*s) {
            const char *e = skip_word(s);
            store_name(run, s, (size_t)(e - s));
            s = skip_blanks(e);
        }
        more = in.next_line() && !is_blank_line(in.line);
    }
}

// --- The loci of the run, free ones first

// Every locus that answers 1 to 3 name must be in the name list of the
// file, which holds the first run.nloci entries of the table.
void refuse_loci_beyond_list(const run_t &run)
{
    for (int i = run.nloci; i < MAXLOCI; i++) {
        const locus_t &l = run.locus[i];
        if (!(l.is_fixed || l.startpos != NO_STARTPOS || (l.use_me && !run.all_loci))) continue;
        if (run.nloci == 0) FATALF("Locus %d is not in the data file (it has no loci)", i);
        if (run.nloci == 1) FATALF("Locus %d is not in the data file (it has 1 locus, numbered 0)", i);
        FATALF("Locus %d is not in the data file (it has %d loci, numbered 0 to %d)", i, (int)run.nloci,
               run.nloci - 1);
    }
}

void drop_unselected(run_t &run)
{
    for (int i = run.nloci - 1; i >= 0; i--) {
        if (run.locus[i].use_me) continue;
        for (int k = i; k < run.nloci - 1; k++) run.locus[k] = run.locus[k + 1];
        run.nloci--;
    }
}

// Each fixed locus swaps places with the last free locus behind it, so the
// free loci end up in front (not necessarily in file order).
void move_fixed_to_end(run_t &run)
{
    for (int i = 0; i < run.nloci - 1; i++) {
        if (!run.locus[i].is_fixed) continue;
        for (int j = run.nloci - 1; j > i; j--) {
            if (run.locus[j].is_fixed) continue;
            std::swap(run.locus[i], run.locus[j]);
            break;
        }
    }
}

// --- Pair lines

struct pair_line_t {
    std::string name1, name2;
    float theta = 0.0f, lod = 0.0f;
};

bool match_word(const char *&s, const char *word)
{
    size_t n = std::strlen(word);
    if (std::strncmp(s, word, n) != 0) return false;
    s += n;
    return true;
}

bool match_number(const char *&s, float *v, const std::string &text)
{
    bool overflow;
    size_t n = scan_float(s, v, &overflow);
    if (n == 0) return false;
    if (overflow) FATAL("Number too large for single precision:\n", text.c_str());
    s += n;
    return true;
}

// "NAME1 NAME2 rec. fracs.= THETA, lods = LOD"; every blank in the layout
// stands for any run of blanks, none included. False when it does not fit.
bool scan_pair_line(const std::string &text, pair_line_t &p)
{
    const char *s = skip_blanks(text.c_str());
    const char *e = skip_word(s);
    if (e == s) return false;
    p.name1.assign(s, e);
    s = skip_blanks(e);
    e = skip_word(s);
    if (e == s) return false;
    p.name2.assign(s, e);
    s = skip_blanks(e);
    if (!match_word(s, "rec.")) return false;
    s = skip_blanks(s);
    if (!match_word(s, "fracs.=")) return false;
    s = skip_blanks(s);
    if (!match_number(s, &p.theta, text)) return false;
    if (!match_word(s, ",")) return false;
    s = skip_blanks(s);
    if (!match_word(s, "lods")) return false;
    s = skip_blanks(s);
    if (!match_word(s, "=")) return false;
    s = skip_blanks(s);
    return match_number(s, &p.lod, text);
}

int find_locus(const run_t &run, const std::string &name)
{
    if (name.size() > MAX_LOCUS_NAME_LEN) refuse_long_name(name);
    for (int i = 0; i < run.nloci; i++)
        if (name == run.locus[i].name) return i;
    return -1;
}

// From the LOD scores at recombination fractions 0.1 and 0.2, the counts of
// recombinant and non-recombinant meioses, and from them theta and the LOD
// at theta. False when the scores carry no linkage evidence.
bool derive_from_fallback(float lod1, float lod2, const std::string &text, float *theta, float *lod)
{
    const meiosis_counts_t counts = counts_from_lods(lod1, lod2);
    const float rec = counts.rec;
    const float nonrec = counts.nonrec < 0.0f ? 0.0f : counts.nonrec;
    if (rec < 0.0f) FATAL("LOD scores at 0.1 and 0.2 imply a negative number of recombinants:\n", text.c_str());
    if (rec + nonrec == 0.0f) return false;
    float t = rec / (rec + nonrec);
    const double drec = rec, dnonrec = nonrec, dt = t;
    // At theta 0 or 1 the count in front of log10(0) is 0 (or rounded away): its term is 0.
    double rec_term = t == 0.0f ? 0.0 : drec * std::log10(dt);
    double nonrec_term = t == 1.0f ? 0.0 : dnonrec * std::log10(1.0 - dt);
    *lod = (float)(rec_term + nonrec_term - (drec + dnonrec) * std::log10(0.5));
    *theta = t;
    return true;
}

void store_pair(run_t &run, long line_no, int i, int j, float theta, float lod, const std::string &text)
{
    pair_info_t rec;
    rec.thetamax = theta;
    rec.nmeioses = (float)((double)lod / lod_per_meiosis(theta));
    rec.loglikemax = (float)((double)lod + (double)rec.nmeioses * std::log10(0.5));
    if (!std::isfinite(rec.nmeioses) || !std::isfinite(rec.loglikemax))
        FATAL("Pair scores out of range:\n", text.c_str());
    if ((double)rec.nmeioses > MAX_MEIOSES)
        refuse_line("Pair implies more than 1000000 meioses (recombination fraction too close to 0.5 or LOD "
                    "score too high for it) in the data file at line ",
                    line_no);
    run.Itable[i][j] = rec;
    run.Itable[j][i] = rec;
}

void read_pair_line(run_t &run, data_lines_t &in, const std::string &text)
{
    pair_line_t p;
    if (!scan_pair_line(text, p)) FATAL("Bad data format:\n", text.c_str());
    const long line_no = in.line_no;  // the fallback scores may run onto later lines
    if (p.lod < 0.0f) refuse_line("Negative LOD score in the data file at line ", line_no);
    int i = find_locus(run, p.name1);
    int j = find_locus(run, p.name2);
    if (i < 0 || j < 0) return;

    float theta = p.theta, lod = p.lod;
    if (lod == 0.0f) {
        float score[6];
        for (float &v : score)
            if (!in.read_number(&v)) FATAL("Fewer than six LOD scores after a pair line with LOD 0:\n", text.c_str());
        in.rest_pending = true;
        const float lod10 = score[ZERO_LOD_SCORE_10], lod20 = score[ZERO_LOD_SCORE_20];
        if (lod10 == 0.0f && lod20 == 0.0f) return;
        if (!derive_from_fallback(lod10, lod20, text, &theta, &lod)) return;
    }
    if (!(theta >= 0.0f && theta <= 1.0f)) FATAL("Recombination fraction outside 0 to 1:\n", text.c_str());
    if (theta == 0.5f) return;  // no linkage evidence: the pair stays without data
    store_pair(run, line_no, i, j, theta, lod, text);
}

}  // namespace

short input_data(run_t &run, FILE *fp)
{
    data_lines_t in;
    in.f = fp;
    read_names(run, in);
    refuse_loci_beyond_list(run);
    drop_unselected(run);
    move_fixed_to_end(run);

    if (run.nloci == 0) FATALF("At least two loci are needed");
    run.Itable.n = run.nloci;
    run.Itable.cells.assign((size_t)run.nloci * (size_t)run.nloci, pair_info_t{0.0f, 0.0f, 0.0f});

    std::string text;
    while (in.next_text(text))
        if (text.find(PAIR_MARK) != std::string::npos) read_pair_line(run, in, text);

    run.nfree = 0;
    for (int i = 0; i < run.nloci; i++)
        if (!run.locus[i].is_fixed) run.nfree++;
    return 1;
}
