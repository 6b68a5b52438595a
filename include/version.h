// The version line every executable of the project prints for --version.
#pragma once

#include <cstdio>

// "pelingar <version>": the same line for pelingar, pelingar-merge,
// pelingar-twopoint and pelingar-map.
void print_version(FILE *f);
