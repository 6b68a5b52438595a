// The command line of pelingar-map.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "multipoint/multipoint.h"
#include "twopoint/twopoint.h"

namespace pmap {

struct options_t {
    // The genotype table as pelingar-twopoint reads it: file, cross, codes,
    // missing codes, --transposed and --min-typed (its chr stays empty).
    twopoint::options_t table;
    std::vector<std::string> chrs;  // --chr A,B,...: empty for every chromosome of the file
    bool error_auto = true;         // --error-prob auto (the default)
    double error_prob = 1e-4;       // --error-prob P
    multipoint::map_function_t map_function = multipoint::map_function_t::kosambi;
    int threads = 0;                // 0: every hardware thread
    long seed = 1;
    std::string outdir;             // -o
    std::string order_file;         // --order: score these orders, no search
    long attempts = 100;
    int candidates = 10;
    int window = 4;
    bool group = false;             // --group: linkage groups instead of the chromosome row
    double max_rf = 0.35;
    double min_lod = 3.0;
    double distortion_p = 1e-4;
    int framework = 50;
    bool bins = true;               // --no-bins turns binning off
    bool help = false;
    bool version = false;
};

// Leaves `what` in `err` and returns false: how pelingar-map's steps fail.
inline bool fail_with(twopoint::failure_t &err, const std::string &what)
{
    err.message = what;
    return false;
}

// Reads the command line (without the program name). False with the
// message in `err` on a bad option; a help or version request is answered
// before anything else is checked.
bool parse_options(const std::vector<std::string> &args, options_t &o, twopoint::failure_t &err);
void print_usage(std::FILE *fp);

// The seed of a chromosome's attempts: --seed mixed with a fixed hash of
// the chromosome's name, so that a chromosome gets the same seed alone or
// with others.
short chromosome_seed(long seed, const std::string &name);

}  // namespace pmap
