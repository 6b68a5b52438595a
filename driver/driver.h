// Run driver: the course of one run, the configuration file and the locus
// selection answers.
#pragma once

#include <string>

#include "pelingar.h"
#include "results/outcome.h"
#include "version.h"

// The whole run from the command line to the exit status. Every fatal
// error of the run ends here: it is reported and gives exit status 1.
int pelingar_main(int argc, char **argv);

// What the command line says besides the run's settings.
struct command_line_t {
    FILE *answers = stdin;     // the last answers file named, else standard input
    const char *answers_name = nullptr;
    int threads = 0;           // "/j<n>": 0 means every hardware thread
    bool finished = false;     // help or version printed: the run ends with status 0
};
// Reads the switches into `run` and opens the answers file. A help or
// version request anywhere on the line is answered first, and nothing else
// is read. With the answers to come from a terminal, says on standard
// error how to give an answers file instead.
command_line_t read_command_line(run_t &run, int argc, char **argv);
// The usage text of --help, -h, /h and /?.
void print_usage(FILE *f);

// The nine questions, and the console text that asks them (each on a line).
extern const char *const QUESTIONS[9];
void print_questions(FILE *f);

// Asks the nine questions, reading the answers from cl.answers: reads the
// data file and opens the results file (or a shard run's shard file),
// which it returns with its name in `results_name`. Every answer is checked
// before the results file is emptied, so a refused run leaves an existing
// results file as it was.
FILE *ask_questions(run_t &run, const command_line_t &cl, std::string &results_name);

// Everything a run writes from its outcome once its attempts are done (the
// merge of a split run calls it too, with the outcome it replays).
void finish_outcome(const run_t &run, run_outcome_t &o, FILE *results, FILE *console);
// What follows the results file: the polish (/p) and the report (/r) with
// its digest on the console, then the polished orders.
void after_outcome(const run_t &run, const run_outcome_t &o, const std::string &results_name, FILE *console,
                   int threads);
// Whether the steps after the outcome need the book of every distinct order.
inline bool needs_order_book(const run_t &run) { return run.polish_window > 0 || run.do_report; }

// Configuration file "pelingar.cfg": applies every line; the caller closes f.
void do_cfg(run_t &run, FILE *f);
// Refuses a BRENTTOL that the chosen line search cannot use.
void check_consts(const run_t &run);
// The nine-line constants block.
void print_consts(const run_t &run, FILE *f);

// Next answer line from `in`, of any length, without its "\n". False at the
// end of the input (nothing left to read); `line` is then empty.
bool read_answer(FILE *in, std::string &line);
// The answer to one of questions 6 to 9: a whole number from lo to hi,
// with blanks (a CR among them) allowed around it. An answer of blanks
// only is 0 when 0 is in the range, as it always was; anything else is
// refused, `what` naming the number.
short whole_answer(const std::string &line, long lo, long hi, const char *what);
short select_loci(run_t &run, char *s);
short select_fixed(run_t &run, char *s);
short select_starting(run_t &run, char *s);
