// Run driver: the course of one run, the configuration file and the locus
// selection answers.
#pragma once

#include <string>

#include "pelingar.h"

// The whole run from the command line to the exit status. Every fatal
// error of the run ends here: it is reported and gives exit status 1.
int pelingar_main(int argc, char **argv);

// What the command line says besides the run's settings.
struct command_line_t {
    FILE *answers = stdin;     // the last answers file named, else standard input
    const char *answers_name = nullptr;
    int threads = 0;           // "/j<n>": 0 means every hardware thread
};
// Reads the switches into `run` and opens the answers file.
command_line_t read_command_line(run_t &run, int argc, char **argv);

// Asks the nine questions, reading the answers from cl.answers: reads the
// data file and opens the results file, which it returns. Every answer is
// checked before the results file is emptied, so a refused run leaves an
// existing results file as it was.
FILE *ask_questions(run_t &run, const command_line_t &cl);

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
