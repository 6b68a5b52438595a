// Placeholders until the configuration and selection code lands.
#include "driver/driver.h"

// Every body but that of check_consts, which is empty, reports its own name through FATAL; the
// three selectors have no return statement, so they depend on FATAL not coming back to them.
void do_cfg(run_t &, FILE *) { FATAL("not implemented: ", "do_cfg"); }
void check_consts(const run_t &) {}
void print_consts(const run_t &, FILE *) { FATAL("not implemented: ", "print_consts"); }
char *get_line(FILE *, char *line, int) { FATAL("not implemented: ", "get_line"); return line; }
short select_loci(run_t &, char *) { FATAL("not implemented: ", "select_loci"); }
short select_fixed(run_t &, char *) { FATAL("not implemented: ", "select_fixed"); }
short select_starting(run_t &, char *) { FATAL("not implemented: ", "select_starting"); }
