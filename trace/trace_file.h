// Helpers shared by the trace writers: formatted text into a string buffer,
// and a whole buffer written to a file in the current directory.
#pragma once

#include <string>

#include "pelingar.h"

// Appends printf-style text to `s`.
void append_format(std::string &s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Creates (or overwrites) `name` with exactly `bytes`; a file that cannot be
// created or written ends the run with a message naming it.
void write_whole_file(const char *name, const std::string &bytes);

// Writes the attempt's finished trace files in the order they were made and
// empties the list.
void write_trace_files(trace_t &t);
