// Writing files whole.
#include "whole_file.h"

#include "pelingar.h"

void check_written(FILE *f, const char *name)
{
    if (std::fflush(f) != 0 || std::ferror(f)) FATAL("Could not write ", name);
}
