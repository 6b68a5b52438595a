// The course of one run: switches, parameter-file check, configuration,
// the nine questions, data, allocation, attempts, kept attempts, summary.
#include "driver/driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/data.h"
#include "data/text_scan.h"
#include "results/results.h"
#include "search/search.h"

namespace {

// First run of non-blank characters of the line (empty when there is none).
std::string first_word(const char *s)
{
    s = skip_blanks(s);
    return std::string(s, skip_word(s));
}

// A signed decimal from the first non-blank characters, kept to 16 bits as
// a "%hd" conversion does; 0 when the answer holds no number.
short answer_number(const char *s)
{
    short v = 0;
    scan_short(skip_blanks(s), &v);
    return v;
}

// "/f<n>": the number after the letter, read like atoi (sign, leading digits).
short switch_number(const char *s)
{
    long v = std::strtol(s, nullptr, 10);
    return (short)v;
}

void read_switch(run_t &run, const char *arg)
{
    switch (arg[1]) {
    case 'd': run.debug = 1; break;
    case 'o': run.o_debug = 1; break;
    case 'g': run.do_grp = 1; break;
    case 'x': run.do_xgrp = 1; break;
    case 'm': run.do_genmap = 1; break;
    case 'f': run.minimiser = switch_number(arg + 2); break;
    case 'c': {
        const char *chr = arg + 2;
        if (std::strlen(chr) >= sizeof run.crimap_chr)
            FATAL("Chromosome name too long (at most 9 characters): ", chr);
        run.do_crimap = 1;
        std::snprintf(run.crimap_filename, sizeof run.crimap_filename, "chr%s.par", chr);
        std::snprintf(run.crimap_chr, sizeof run.crimap_chr, "%s", chr);
        break;
    }
    default: break;  // unknown or upper-case letters change nothing
    }
}

// Reads the switches; returns the answers stream (the last answers file
// named, else standard input).
FILE *read_command_line(run_t &run, int argc, char **argv)
{
    FILE *input_file = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] == '/') {
            read_switch(run, arg);
            continue;
        }
        FILE *f = std::fopen(arg, "r");
        if (!f) FATAL("Could not open file ", arg);
        if (input_file) std::fclose(input_file);
        input_file = f;
    }
    return input_file ? input_file : stdin;
}

void check_crimap_file(const run_t &run)
{
    if (!run.do_crimap) return;
    FILE *f = std::fopen(run.crimap_filename, "r");
    if (!f) FATAL("Could not open CRI-MAP file ", run.crimap_filename);
    std::fclose(f);
}

void apply_config(run_t &run)
{
    FILE *f = std::fopen("pelingar.cfg", "r");
    if (f) {
        do_cfg(run, f);
        std::fclose(f);
    }
    check_consts(run);
}

// Writes the prompt and reads its answer line.
void ask(FILE *input_file, const char *prompt, char *line)
{
    std::printf("%s\n", prompt);
    get_line(input_file, line, LINE_LEN);
}

FILE *ask_questions(run_t &run, FILE *input_file)
{
    char line[LINE_LEN];

    ask(input_file, "Enter numbers of loci to use (or ALL for all of them):", line);
    select_loci(run, line);
    ask(input_file, "Enter numbers and positions of loci to be kept fixed:", line);
    select_fixed(run, line);
    ask(input_file, "Enter numbers and positions of any free loci to start in particular\n positions:", line);
    select_starting(run, line);

    ask(input_file, "Enter input file name:", line);
    std::string name = first_word(line);
    FILE *data = std::fopen(name.c_str(), "r");
    if (!data) FATAL("Could not open ", name.c_str());
    input_data(run, data);
    std::fclose(data);
    if (run.do_genmap) make_genmap_file(run);

    ask(input_file, "Enter output file name:", line);
    name = first_word(line);
    FILE *results = std::fopen(name.c_str(), "w");
    if (!results) FATAL("Could not open ", name.c_str());

    ask(input_file, "Enter number of attempts to perform:", line);
    run.numtries = answer_number(line);
    ask(input_file, "Enter number of results to keep:", line);
    run.numkept = answer_number(line);
    if (run.numkept < 0) FATAL("Number of results to keep must not be negative: ", line);
    ask(input_file, "Enter number of dimensions to start with (or 0 for default of n-1):", line);
    run.startdim = answer_number(line);
    ask(input_file, "Enter random number seed:", line);
    run.seed = answer_number(line);
    return results;
}

void default_startdim(run_t &run)
{
    if (run.startdim < 1) run.startdim = run.any_fixed ? (short)(run.nfree + 1) : (short)(run.nloci - 1);
}

// The kept-attempt slots, the scratch record and the attempt's tables.
void allocate(const run_t &run, kept_t &kept, std::vector<locus_t> &scratch, work_t &w)
{
    check_alloc_count(run.nloci);  // the per-locus pointer arrays
    alloc_kept(kept, run);
    scratch.assign(run.locus, run.locus + run.nloci);
    alloc_work(w, run);
    w.seed = run.seed;
    rng_seed(w.rng, run.seed);
    w.out = stdout;
}

void run_attempts(const run_t &run, kept_t &kept, std::vector<locus_t> &scratch, work_t &w)
{
    for (long i = 1; i <= run.numtries; i++) {
        w.attempt_no = (int)i;
        float E = do_attempt(w);
        attempt_t a{E, scratch.data()};
        for (int j = 0; j < run.nloci; j++) {
            scratch[j] = run.locus[j];
            scratch[j].pos = w.oldpos[j][0];
        }
        print_attempt(run, a, w.out);
        keep_attempt(kept, run, E, w.oldpos);
        std::fprintf(w.out, "\nCompleted %ld attempts\n\n", i);
    }
}

// Writes the filled slots (a prefix of the table) and lowers numkept to their count.
void write_kept(const run_t &run, kept_t &kept, FILE *results)
{
    short filled = 0;
    while (filled < kept.numkept && kept.attempt[filled].lowE != UNFILLED_E) {
        print_attempt(run, kept.attempt[filled], results);
        filled++;
    }
    kept.numkept = filled;
    std::fputs("END\n", results);
    std::fputs("\nSummary:\n", results);
}

void write_summary(const run_t &run, kept_t &kept, FILE *results)
{
    const short n = kept.numkept;
    if (!run.any_fixed)  // an order and its mirror image then compare equal
        for (short i = 0; i < n; i++)
            reverse_attempt(run.nloci, kept.attempt[i], run.locus[0].num, run.locus[1].num);
    std::stable_sort(kept.attempt.begin(), kept.attempt.begin() + n,
                     [&](const attempt_t &s, const attempt_t &t) {
                         return attempt_compare(run.nloci, &s, &t) < 0;
                     });

    int count = 0;
    float best = UNFILLED_E;
    short rep = 0;
    for (short k = 0; k < n; k++) {
        if (count == 0) rep = k;  // a group always has a representative
        count++;
        if (kept.attempt[k].lowE < best) {
            best = kept.attempt[k].lowE;
            rep = k;
        }
        // Decide before printing: writing the block re-sorts the representative's list.
        bool closes = k == n - 1 || attempt_compare(run.nloci, &kept.attempt[k], &kept.attempt[k + 1]) != 0;
        if (!closes) continue;
        std::fprintf(results, "\nFollowing order found %d time%s:\n", count, count > 1 ? "s" : "");
        print_attempt(run, kept.attempt[rep], results);
        count = 0;
        best = UNFILLED_E;
        if (run.do_crimap) {
            float like = run_crimap(run, &kept.attempt[rep]);
            std::fprintf(results, "\nCRI_MAP log10_like = %g\n", (double)like);
        }
    }
}

}  // namespace

int pelingar_main(int argc, char **argv)
{
    install_oom_handler();
    static run_t run;  // large; lives for the whole run
    FILE *input_file = read_command_line(run, argc, argv);
    check_crimap_file(run);
    apply_config(run);

    FILE *results = ask_questions(run, input_file);
    default_startdim(run);

    kept_t kept;
    std::vector<locus_t> scratch;
    work_t w;
    allocate(run, kept, scratch, w);

    print_consts(run, stdout);
    print_consts(run, results);

    run_attempts(run, kept, scratch, w);
    write_kept(run, kept, results);
    write_summary(run, kept, results);

    std::fputs("END\n", results);
    std::fprintf(results, "Total number of function evaluations: %ld\n", (long)w.nevals);
    std::printf("Total number of function evaluations: %ld\n", (long)w.nevals);
    std::fclose(results);
    if (input_file != stdin) std::fclose(input_file);
    return 0;
}
