// Placeholders until the trace plots land.
#include "trace/trace.h"

// Satisfies calls to the trace functions with bodies that write no trace and touch no attempt
// state, only passing FATAL the called function's name.
void print_all(const work_t &) { FATAL("not implemented: ", "print_all"); }
void print_grp(work_t &) { FATAL("not implemented: ", "print_grp"); }
void finish_grp(work_t &) { FATAL("not implemented: ", "finish_grp"); }
void print_xgrp(work_t &) { FATAL("not implemented: ", "print_xgrp"); }
void finish_xgrp(work_t &) { FATAL("not implemented: ", "finish_xgrp"); }
