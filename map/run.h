// pelingar-map as a whole: the command line, the table, every chromosome
// mapped in turn, the files written whole at the end.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace pmap {

// The whole program after the command line is split; returns the exit
// status (0, or 1 with the message on `msg`). The summary goes to `out`,
// progress and warnings to `msg`.
int run(const std::vector<std::string> &args, std::FILE *out, std::FILE *msg);

}  // namespace pmap
