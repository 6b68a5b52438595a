// Writing files so that they are complete or not there at all.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Checks that everything written to `f` so far reached it; "Could not write
// <name>" (fatal) otherwise.
void check_written(FILE *f, const char *name);

// One file to write: where, and all of its bytes.
struct out_file_t {
    std::string path;
    std::string bytes;
};

// Why write_files_whole failed: the file it could not write, and the
// system's reason (strerror text).
struct write_failure_t {
    std::string path;
    std::string reason;
};

// Writes every file of `files` whole or not at all. Each is first written to
// a temporary file of a unique name (".<name>.XXXXXX") in its target's
// folder, with the mode a new file gets (0666 less the umask); every write,
// the flush and the close are checked. Only once all are written are they
// renamed onto their targets, in the order given. On any failure every
// temporary file still there is removed, `failure` names the file and the
// reason, and the result is false: no target is touched when a file cannot
// be written, and the targets renamed before a failed rename stay renamed.
// A file-size limit only shows as a failed write if SIGXFSZ is ignored.
// Raises nothing; the caller reports the failure.
bool write_files_whole(const std::vector<out_file_t> &files, write_failure_t &failure);

// write_files_whole, a failure raised as fatal: "Could not write <path>".
void write_files_or_fail(const std::vector<out_file_t> &files);
