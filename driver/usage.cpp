// The usage text of "pelingar --help" and the version of "--version".
#include "driver/driver.h"

#ifndef PELINGAR_VERSION
// Writes two fixed texts to a stream the caller chooses: the help, held as one string constant,
// and a one-line version. Neither printer reads run state or needs the other, so they can be
// called in any order and before any set-up. The version comes from the build's definition of
// PELINGAR_VERSION; this fallback applies only when the build gives none, so a plain compile still
// works.
#define PELINGAR_VERSION "unknown"
#endif

namespace {

// Adjacent literals join into one string, so each line carries its own newline; leave one out and
// two lines run together with no compile error. Some facts here repeat code and must be changed
// with it by hand: run_program returns 128 plus the signal number, so SIGINT (2) gives 130 and
// SIGTERM (15) gives 143.
const char USAGE[] =
    "pelingar orders genetic loci along a chromosome from two-point linkage results.\n"
    "\n"
    "Usage:\n"
    "  pelingar [switches] [answers-file]\n"
    "  pelingar --help       (also -h, /h, /?) this text\n"
    "  pelingar --version    the version\n"
    "\n"
    "pelingar asks nine questions. The answers are typed at the console or read, one a\n"
    "line, from the answers file (the last one named). An argument that starts with \"/\"\n"
    "is a switch: name such an answers file by a relative path (./answers.txt).\n"
    "\n"
    "Switches (only the letter after \"/\" counts, in lower case; unknown ones are ignored):\n"
    "  /d          print forces, positions and distances at each stage of the condensation\n"
    "  /o          trace every line search on the console\n"
    "  /g          write a GRP plot file ordNNNN.grp of the last stage of each attempt\n"
    "  /x          write an ACE/gr plot file xordNNNN.grp of the last stage of each attempt\n"
    "  /m          write gmap.dat for the map-drawing program from the two-point data\n"
    "  /f<n>       cooling method: 0 conjugate gradients (default); steepest descent with\n"
    "              1 golden ratio and Brent, 2 step bracketing and fmin, 3 genmin\n"
    "  /c<chr>     score each distinct order with CRI-MAP (parameter file chr<chr>.par)\n"
    "  /j<n>       run the attempts on n worker threads (none or 0: every hardware thread)\n"
    "  /r          report: <out>.tsv, <out>.positions.tsv, <out>.svg and a digest at the end\n"
    "  /p<w>       polish: improve the best orders by local moves in a window of w loci\n"
    "              (default 4)\n"
    "  /s<i>of<n>  run shard i of a run split into n shards\n"
    "\n"
    "The nine questions (one answer a line):\n"
    "  1  numbers of loci to use, or ALL             e.g. 0 1 2 5 7\n"
    "  2  numbers and positions (cM) of fixed loci   e.g. 0 0.0 7 55.5; empty for none\n"
    "  3  numbers and starting positions (cM) of free loci; empty for random starts\n"
    "  4  input file name: the two-point data file\n"
    "  5  output file name: the results file <out> (replaced if it exists)\n"
    "  6  number of attempts (random starts)\n"
    "  7  number of results to keep (at least 1)\n"
    "  8  number of dimensions to start with (0: the default)\n"
    "  9  random number seed (the same answers and seed repeat a run exactly)\n"
    "\n"
    "Files read: the answers file, the data file (answer 4), pelingar.cfg in the\n"
    "current directory when present (tuning constants), chr<chr>.par with /c.\n"
    "Files written: the results file <out> (answer 5); with /r <out>.tsv,\n"
    "<out>.positions.tsv and <out>.svg; ordNNNN.grp (/g), xordNNNN.grp (/x), gmap.dat (/m);\n"
    "with /s<i>of<n> the shard file <out>.shard<i>of<n> instead of <out> (pelingar-merge\n"
    "joins the shards).\n"
    "\n"
    "Example (from the source directory, after building):\n"
    "  ./build/pelingar /r examples/chr7.answers > chr7.log\n"
    "\n"
    "Exit status: 0 the run finished (also --help, --version); 1 an error, reported on\n"
    "standard error; 130 interrupted (SIGINT, Ctrl-C) or 143 terminated (SIGTERM): the\n"
    "results are written from the attempts completed (a second signal a second or more\n"
    "after the first stops the run at once and leaves the results file incomplete).\n";

}  // namespace

// fputs takes the text as it stands, so a percent sign added to USAGE needs no doubling, as it
// would in a printf format.
void print_usage(FILE *f) { std::fputs(USAGE, f); }

// PELINGAR_VERSION has to expand to a string literal, quotes included, because it is the argument
// for %s; a bare number would not match. With the fallback the line reads "pelingar unknown".
void print_version(FILE *f) { std::fprintf(f, "pelingar %s\n", PELINGAR_VERSION); }
