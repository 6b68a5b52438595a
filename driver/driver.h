// Run driver: the course of one run, the configuration file and the locus
// selection answers.
#pragma once

#include "pelingar.h"

// The whole run from the command line to the exit status.
int pelingar_main(int argc, char **argv);

// Configuration file "pelingar.cfg": applies every line; the caller closes f.
void do_cfg(run_t &run, FILE *f);
// Refuses a BRENTTOL that the chosen line search cannot use.
void check_consts(const run_t &run);
// The nine-line constants block.
void print_consts(const run_t &run, FILE *f);

// Next answer line from `in`, without its line end, cut to maxlen - 1 chars.
char *get_line(FILE *in, char *line, int maxlen);
short select_loci(run_t &run, char *s);
short select_fixed(run_t &run, char *s);
short select_starting(run_t &run, char *s);
