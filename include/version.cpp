// The version line of --version.
#include "version.h"

#ifndef PELINGAR_VERSION
#define PELINGAR_VERSION "unknown"
#endif

void print_version(FILE *f) { std::fprintf(f, "pelingar %s\n", PELINGAR_VERSION); }
