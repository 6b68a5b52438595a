// Tuning constants from "pelingar.cfg" and the constants block that opens
// the console output and every results file.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "data/text_scan.h"
#include "driver/driver.h"
#include "run_rules.h"

namespace {

// The longest key in the table, DISPLACEMENT, has 12 characters, so this limit turns away no valid
// key.
constexpr size_t MAX_KEY_LEN = 59;

struct cfg_key_t {
    const char *name;
    // A pointer to member, not an address: it picks the field in whichever run_t it is applied to.
    float run_t::*field;
};

// The constants a configuration file may set; the others are fixed.
const cfg_key_t CFG_KEYS[] = {
    {"REPELCONST", &run_t::REPELCONST}, {"REPELPOWER", &run_t::REPELPOWER},
    {"MINX", &run_t::MINX},             {"MAXX", &run_t::MAXX},
    {"MINY", &run_t::MINY},             {"MAXY", &run_t::MAXY},
    {"HOWFARTOGO", &run_t::HOWFARTOGO}, {"LINTOLE", &run_t::LINTOLE},
    {"TOLE", &run_t::TOLE},             {"LASTFACT", &run_t::LASTFACT},
    {"BRENTTOL", &run_t::BRENTTOL},     {"DISPLACEMENT", &run_t::DISPLACEMENT},
};

const cfg_key_t *find_key(const char *word, size_t len)
{
    if (len > MAX_KEY_LEN) return nullptr;
    // `word` points into the line and does not end at the key, so the lengths are compared first.
    // Otherwise TOL would match TOLE. Case counts.
    for (const cfg_key_t &k : CFG_KEYS)
        if (std::strlen(k.name) == len && std::strncmp(k.name, word, len) == 0) return &k;
    return nullptr;
}

// One non-blank line: a key, blanks, and a number; the rest is ignored.
void apply_cfg_line(run_t &run, const std::string &line)
{
    const char *key = skip_blanks(line.c_str());
    const char *key_end = skip_word(key);
    const cfg_key_t *k = find_key(key, (size_t)(key_end - key));
    if (!k) FATAL("Unknown constant: ", line.c_str());
    float value;
    bool overflow;
    // A return of 0 means no number could be read. The field is assigned only after both checks,
    // and a key given twice keeps its last value.
    if (scan_float(skip_blanks(key_end), &value, &overflow) == 0)
        FATALF("Could not read %s: %s", k->name, line.c_str());
    if (overflow) FATALF("Value too large for %s: %s", k->name, line.c_str());
    run.*(k->field) = value;
}

}  // namespace

void do_cfg(run_t &run, FILE *f)
{
    struct stat st;
    // On Linux, fopen can open a directory for reading and only the reads fail, so it is refused
    // here by name.
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) FATAL("pelingar.cfg", " is a directory");
    std::string line;
    bool too_long;
    while (read_file_line(f, line, &too_long)) {
        // Tested before the blank check, so an overlong line is refused even if it holds only
        // blanks.
        if (too_long) FATAL("Line longer than 249 characters in pelingar.cfg: ", line.c_str());
        if (*skip_blanks(line.c_str()) == '\0') continue;
        apply_cfg_line(run, line);
    }
}

void check_consts(const run_t &run)
{
    // An empty string means the constants are usable; any other text is the reason for the
    // refusal.
    const std::string why = consts_problem(run);
    if (!why.empty()) FATALF("%s", why.c_str());
}

void print_consts(const run_t &run, FILE *f)
{
    // %g shows six significant digits, so a float 0.1 prints as 0.1 and not as 0.100000001. MINX,
    // MAXX, MINY and MAXY can be configured but are not listed.
    std::fprintf(f, "REPELCONST = %g\n", (double)run.REPELCONST);
    std::fprintf(f, "REPELPOWER = %g\n", (double)run.REPELPOWER);
    std::fprintf(f, "HOWFARTOGO = %g\n", (double)run.HOWFARTOGO);
    std::fprintf(f, "LINTOLE = %g\n", (double)run.LINTOLE);
    std::fprintf(f, "TOLE = %g\n", (double)run.TOLE);
    std::fprintf(f, "LASTFACT = %g\n", (double)run.LASTFACT);
    std::fprintf(f, "BRENTTOL = %g\n", (double)run.BRENTTOL);
    std::fprintf(f, "DISPLACEMENT = %g\n", (double)run.DISPLACEMENT);
    std::fprintf(f, "function = %d\n", (int)run.minimiser);
}
