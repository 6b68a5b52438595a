// Writing files so that they are complete or not there at all.
#pragma once

#include <cstdio>

// Checks that everything written to `f` so far reached it; "Could not write
// <name>" (fatal) otherwise.
void check_written(FILE *f, const char *name);
