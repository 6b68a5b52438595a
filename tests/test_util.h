// Helpers shared by the tests: scratch directories, files, and runs of the
// real pelingar executable with its exit status and both output streams.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pelingar.h"

namespace testutil {

// Runs `fn`; a fatal error it raises is reported and ends the (death test's
// child) process with exit status 1, as the program's entry point does.
template <class F>
void fatal_to_exit(F fn)
{
    try {
        fn();
    } catch (const fatal_error &e) {
        report_fatal(e);
        std::exit(1);
    }
}

// Scratch directories are removed when the test program ends. A death
// test's child process exits too, so only the process that made a
// directory removes it.
struct scratch_dirs {
    pid_t owner = getpid();
    std::vector<std::string> dirs;
    ~scratch_dirs()
    {
        if (getpid() != owner) return;
        std::error_code ec;
        for (const auto &d : dirs) std::filesystem::remove_all(d, ec);
    }
};

inline scratch_dirs &made_dirs()
{
    static scratch_dirs dirs;
    return dirs;
}

// The names in `dir` (dot files too), sorted.
inline std::set<std::string> dir_entries(const std::string &dir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
}

// A fresh empty directory under the system's temporary directory.
inline std::string make_temp_dir()
{
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/pelingar-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    made_dirs().dirs.push_back(buf.data());
    return std::string(buf.data());
}

// Makes a fresh scratch directory the working directory: stores its path
// in `dir` and returns the working directory it replaced.
inline std::string enter_temp_dir(std::string &dir)
{
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) throw std::runtime_error("getcwd failed");
    dir = make_temp_dir();
    if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed");
    return std::string(buf);
}

inline void write_file(const std::string &path, const std::string &content)
{
    std::ofstream f(path, std::ios::binary);
    f << content;
}

inline std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The pinned outputs of whole runs live in tests/golden/.
inline const std::string &golden_dir()
{
    static const std::string dir = std::string(PELINGAR_SOURCE_DIR) + "/tests/golden/";
    return dir;
}

// Compares `got` with the golden file `name` (in tests/golden/). With
// PELINGAR_UPDATE_GOLDEN=1 (that value only) it rewrites the file instead
// and marks the test skipped, naming the file, so a rewrite never passes
// for a check. `what` says what was compared.
// `dir` is the folder of the golden files (with its final "/").
inline void check_golden_in(const std::string &dir, const std::string &name, const std::string &got,
                            const std::string &what)
{
    const std::string path = dir + name;
    const char *update = std::getenv("PELINGAR_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        write_file(path, got);
        GTEST_SKIP() << "rewrote golden file " << path;
    }
    ASSERT_TRUE(file_exists(path)) << path << " is missing; run with PELINGAR_UPDATE_GOLDEN=1";
    EXPECT_EQ(got, read_file(path)) << what << " differs from " << path;
}

inline void check_golden(const std::string &name, const std::string &got, const std::string &what = "output")
{
    check_golden_in(golden_dir(), name, got, what);
}

// Quotes a word for /bin/sh.
inline std::string sh_quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

struct run_result {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Exit status of a run that `timeout` ended.
constexpr int TIMED_OUT = 124;

// The coreutils program that ends a run after a time limit, by its full
// name: a test may have set PATH to its stand-ins alone.
inline std::string timeout_program()
{
    for (const char *p : {"/usr/bin/timeout", "/bin/timeout"})
        if (access(p, X_OK) == 0) return p;
    return "timeout";
}

// Runs the program `exe` in `dir` with `args`, feeding `input` on standard
// input. `path_prefix`, when given, is put in front of PATH (for stand-in
// programs). With `time_limit` seconds the run is ended after that long and
// its status is TIMED_OUT, so a run that never ends fails its test instead
// of hanging it.
inline run_result run_program(const std::string &exe, const std::string &dir, const std::vector<std::string> &args,
                              const std::string &input = "", const std::string &path_prefix = "",
                              int time_limit = 0)
{
    write_file(dir + "/.stdin", input);
    std::string cmd = "cd " + sh_quote(dir) + " && ";
    if (!path_prefix.empty()) cmd += "PATH=" + sh_quote(path_prefix) + ":\"$PATH\" ";
    if (time_limit > 0) cmd += timeout_program() + " " + std::to_string(time_limit) + " ";
    cmd += sh_quote(exe);
    for (const auto &a : args) cmd += " " + sh_quote(a);
    cmd += " < .stdin > .stdout 2> .stderr";
    int rc = std::system(cmd.c_str());
    run_result r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = read_file(dir + "/.stdout");
    r.err = read_file(dir + "/.stderr");
    std::remove((dir + "/.stdin").c_str());
    std::remove((dir + "/.stdout").c_str());
    std::remove((dir + "/.stderr").c_str());
    return r;
}

// Runs pelingar; see run_program.
inline run_result run_pelingar(const std::string &dir, const std::vector<std::string> &args,
                               const std::string &input = "", const std::string &path_prefix = "",
                               int time_limit = 0)
{
    return run_program(PELINGAR_EXE, dir, args, input, path_prefix, time_limit);
}

// The message pieces of an error report, without the line and file header.
inline std::string error_message(const std::string &err)
{
    auto nl = err.find(":\n ");
    if (nl == std::string::npos) return err;
    std::string m = err.substr(nl + 3);
    if (m.size() >= 2 && m.compare(m.size() - 2, 2, "\n\n") == 0) m.resize(m.size() - 2);
    return m;
}

// `s` with every regular-expression metacharacter escaped.
inline std::string regex_escape(const std::string &s)
{
    std::string r;
    for (char c : s) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) r += '\\';
        r += c;
    }
    return r;
}

// Matches the whole error report of `msg`, whatever the reporting line and file.
inline std::string report(const std::string &msg)
{
    return "^Error on line [0-9]+ of source file [a-z_]+\\.cpp:\n " + regex_escape(msg) + "\n\n$";
}

// An open temporary file holding `content`, positioned at its start.
inline FILE *text_file(const std::string &content)
{
    FILE *f = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), f);
    std::rewind(f);
    return f;
}

}  // namespace testutil

// EXPECT_EXIT for code that raises fatal errors: the statement runs in a
// death test whose child reports the error and exits as the program would.
#define EXPECT_FATAL_EXIT(statement, predicate, regex) \
    EXPECT_EXIT(testutil::fatal_to_exit([&] { statement; }), predicate, regex)
