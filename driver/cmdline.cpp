// The command line: switches into the run's settings, the answers file.
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "driver/collector.h"
#include "driver/driver.h"
#include "run_rules.h"
#include "shard/shard.h"

namespace {

// "/f<n>": the number after the letter, read like atoi (sign, leading digits).
short switch_number(const char *s)
{
    long v = std::strtol(s, nullptr, 10);
    return (short)v;
}

// The digits after a switch's letter: `bare` when there are none; a value
// from `lowest` to `highest` otherwise, else `refusal` + the switch.
long switch_digits(const char *arg, long bare, long lowest, long highest, const char *refusal)
{
    const char *s = arg + 2;
    if (*s == '\0') return bare;
    long v = 0;
    for (; *s; s++) {
        if (*s < '0' || *s > '9' || v > highest) FATAL(refusal, arg);
        v = v * 10 + (*s - '0');
    }
    if (v < lowest || v > highest) FATAL(refusal, arg);
    return v;
}

// "/j<n>": empty or 0 asks for every hardware thread.
int thread_switch(const char *arg)
{
    return (int)switch_digits(arg, 0, 0, 1000000000, "Number of threads must be a whole number of 0 or more: ");
}

// "/p<w>": a bare "/p" polishes with a window of 4.
short polish_switch(const char *arg)
{
    return (short)switch_digits(arg, 4, 1, 32767, "Polish window must be a whole number of 1 or more: ");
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
    case 'p': run.polish_window = polish_switch(arg); break;
    case 's': read_shard_switch(run, arg); break;
    case 'r': run.do_report = 1; break;
    case 'c': {
        const char *chr = arg + 2;
        if (std::strlen(chr) >= sizeof run.crimap_chr)
            FATAL("Chromosome name too long (at most 9 characters): ", chr);
        if (!is_plain_name(chr)) FATAL("Chromosome name must be a plain name: ", chr);
        run.do_crimap = 1;
        std::snprintf(run.crimap_filename, sizeof run.crimap_filename, "chr%s.par", chr);
        std::snprintf(run.crimap_chr, sizeof run.crimap_chr, "%s", chr);
        break;
    }
    default: break;  // unknown or upper-case letters change nothing
    }
}

bool help_request(const char *arg)
{
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 ||
           (arg[0] == '/' && (arg[1] == 'h' || arg[1] == '?'));
}

// Answers --help or --version when one is anywhere on the line.
bool print_help_or_version(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        const bool help = help_request(argv[i]);
        if (!help && std::strcmp(argv[i], "--version") != 0) continue;
        if (help) print_usage(stdout);
        else print_version(stdout);
        check_written(stdout, "standard output");
        return true;
    }
    return false;
}

}  // namespace

command_line_t read_command_line(run_t &run, int argc, char **argv)
{
    command_line_t cl;
    if (print_help_or_version(argc, argv)) {
        cl.finished = true;
        return cl;
    }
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
    if (cl.answers == stdin && isatty(fileno(stdin)))
        std::fputs("Answering the questions below; or give an answers file: pelingar [switches] answers.txt "
                   "(pelingar --help)\n",
                   stderr);
    return cl;
}
