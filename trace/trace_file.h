// Helpers shared by the trace writers: a whole buffer written to a file in
// the current directory (formatted text into a buffer is append_format of
// pelingar.h).
#pragma once

#include <string>

#include "pelingar.h"

// Creates (or overwrites) `name` with exactly `bytes`; a file that cannot be
// created or written ends the run with a message naming it.
void write_whole_file(const char *name, const std::string &bytes);

// Writes the attempt's finished trace files in the order they were made and
// empties the list.
void write_trace_files(trace_t &t);
