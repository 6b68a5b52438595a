// The command line: switches into the run's settings, the answers file.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/driver.h"

namespace {

// "/f<n>": the number after the letter, read like atoi (sign, leading digits).
short switch_number(const char *s)
{
    long v = std::strtol(s, nullptr, 10);
    return (short)v;
}

// "/j<n>": empty or 0 asks for every hardware thread.
int thread_switch(const char *arg)
{
    const char *s = arg + 2;
    if (*s == '\0') return 0;
    long v = 0;
    for (; *s; s++) {
        if (*s < '0' || *s > '9' || v > 1000000)
            FATAL("Number of threads must be a whole number of 0 or more: ", arg);
        v = v * 10 + (*s - '0');
    }
    return (int)v;
}

void read_switch(run_t &run, command_line_t &cl, const char *arg)
{
    switch (arg[1]) {
    case 'd': run.debug = 1; break;
    case 'o': run.o_debug = 1; break;
    case 'g': run.do_grp = 1; break;
    case 'x': run.do_xgrp = 1; break;
    case 'm': run.do_genmap = 1; break;
    case 'f': run.minimiser = switch_number(arg + 2); break;
    case 'j': cl.threads = thread_switch(arg); break;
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

}  // namespace

command_line_t read_command_line(run_t &run, int argc, char **argv)
{
    command_line_t cl;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] == '/') {
            read_switch(run, cl, arg);
            continue;
        }
        FILE *f = std::fopen(arg, "r");
        if (!f) FATAL("Could not open file ", arg);
        struct stat st;
        if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::fclose(f);
            FATAL(arg, " is a directory");
        }
        if (cl.answers != stdin) std::fclose(cl.answers);
        cl.answers = f;
        cl.answers_name = arg;
    }
    return cl;
}
