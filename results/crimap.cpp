// Scores one locus order with the outside linkage program CRI-MAP: the order
// is written into CRI-MAP's parameter file, CRI-MAP is run with its "fixed"
// option, and the log10 likelihood it prints is read back.
//
// CRI-MAP is started directly (no command shell), so the chromosome name
// reaches it as one plain argument whatever characters it holds. The
// parameter file is copied in-process.
#include "results/results.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

extern char **environ;

namespace {

const char *const SCRATCH = "pelingar.tmp";
const char *const CRIMAP = "crimap";

// A fresh scratch file, open for writing, or -1. Whatever held the name
// before goes first (a symbolic link is removed, never followed), and the
// file is created exclusively, so nothing outside takes the bytes written.
int create_scratch()
{
    struct stat st;
    if (lstat(SCRATCH, &st) == 0 && unlink(SCRATCH) != 0) return -1;
    return open(SCRATCH, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// Whether posix_spawnp would find `prog`: an executable regular file in one
// of PATH's directories (an empty entry is the working directory).
bool on_path(const char *prog)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/bin:/usr/bin";
    size_t at = 0;
    for (;;) {
        size_t end = dirs.find(':', at);
        std::string dir = dirs.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::string file = (dir.empty() ? std::string(".") : dir) + "/" + prog;
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) return false;
        at = end + 1;
    }
}

// Reads one whole line of any length, its line end included when there is
// one. Returns false at the end of the file.
bool read_whole_line(FILE *f, std::string &line)
{
    line.clear();
    int c;
    while ((c = std::getc(f)) != EOF) {
        line.push_back((char)c);
        if (c == '\n') break;
    }
    return !line.empty();
}

bool is_order_line(const std::string &text, size_t at) { return text.compare(at, 7, "ordered") == 0; }

std::string order_line(const run_t &run, const attempt_t *a)
{
    std::string s = "ordered_loci  ";
    char num[16];
    for (int i = 0; i < run.nloci; i++) {
        std::snprintf(num, sizeof num, "%d  ", (int)a->locus[i].num);
        s += num;
    }
    s += "\n";
    return s;
}

}  // namespace

// Lines as the file holds them: each up to and including its "\n", the last
// one perhaps without.
std::string rewritten_parameters(const std::string &par, const run_t &run, const attempt_t *a)
{
    const std::string order = order_line(run, a);
    std::string out;
    out.reserve(par.size());
    for (size_t at = 0; at < par.size();) {
        size_t nl = par.find('\n', at);
        size_t end = nl == std::string::npos ? par.size() : nl + 1;
        if (is_order_line(par, at)) out += order;
        else out.append(par, at, end - at);
        at = end;
    }
    return out;
}

// Copies the parameter file into the scratch file, every order line replaced
// by the order of `a`, every other line byte for byte.
void write_scratch_parameters(const run_t &run, const attempt_t *a)
{
    FILE *par = std::fopen(run.crimap_filename, "rb");
    if (!par) FATALF("Problem opening CRI-MAP files");
    int fd = create_scratch();
    FILE *tmp = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!tmp) {
        if (fd >= 0) close(fd);
        std::fclose(par);
        FATALF("Problem opening CRI-MAP files");
    }

    std::string text;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, par)) > 0) text.append(buf, n);
    bool read_failed = std::ferror(par) != 0;
    std::fclose(par);
    const std::string out = rewritten_parameters(text, run, a);
    std::fwrite(out.data(), 1, out.size(), tmp);
    bool write_failed = std::ferror(tmp) != 0;
    write_failed |= std::fclose(tmp) != 0;
    // A short copy must not replace the parameter file.
    if (read_failed) {
        std::remove(SCRATCH);
        FATAL("Could not read ", run.crimap_filename);
    }
    if (write_failed) {
        std::remove(SCRATCH);
        FATAL("Could not write ", SCRATCH);
    }
}

namespace {

// Puts the scratch file's bytes in place of the parameter file's. When a
// write into the parameter file fails the scratch file is left in place, as
// it then holds the only complete copy.
void copy_scratch_over_parameters(const run_t &run)
{
    FILE *tmp = std::fopen(SCRATCH, "rb");
    if (!tmp) FATALF("Problem opening CRI-MAP files");
    FILE *par = std::fopen(run.crimap_filename, "wb");
    if (!par) {
        std::fclose(tmp);
        std::remove(SCRATCH);
        FATALF("Problem opening CRI-MAP files");
    }
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) std::fwrite(buf, 1, n, par);
    bool failed = std::ferror(tmp) != 0;
    std::fclose(tmp);
    failed |= std::ferror(par) != 0;
    failed |= std::fclose(par) != 0;
    if (failed) FATAL("Could not write ", run.crimap_filename);
}

// Runs "crimap <chr> fixed" with its standard output in the scratch file and
// waits for it. Its exit status is not consulted: a CRI-MAP that cannot be
// started, or that fails, leaves the scratch file empty, which shows as
// output without a likelihood.
void run_crimap_fixed(const run_t &run)
{
    int fd = create_scratch();
    if (fd < 0) FATALF("Problem running CRI-MAP");

    std::fflush(nullptr);  // keep our buffered output ahead of CRI-MAP's
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);

    char prog[16];
    std::snprintf(prog, sizeof prog, "%s", CRIMAP);
    char fixed[] = "fixed";
    std::string chr = run.crimap_chr;
    char *argv[] = {prog, &chr[0], fixed, nullptr};

    pid_t pid;
    int rc = posix_spawnp(&pid, prog, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    if (rc != 0) return;

    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A likelihood is a finite decimal number: the text the scan took holds
// only blanks, a sign, digits, a point and an exponent (no "nan", "inf" or
// hexadecimal), and its value fits a float.
bool is_finite_decimal(const char *text, int len, float value)
{
    for (int i = 0; i < len; i++)
        if (!std::strchr(" \t\n\v\f\r+-.0123456789eE", text[i])) return false;
    return std::isfinite(value);
}

}  // namespace

// The number on the first line that scans as "log10_like = %f" with a
// finite decimal number.
bool read_log10_like(FILE *f, float &like)
{
    std::string line;
    while (read_whole_line(f, line)) {
        int start = 0, end = 0;
        float value;
        if (std::sscanf(line.c_str(), "log10_like =%n%f%n", &start, &value, &end) == 1 &&
            is_finite_decimal(line.c_str() + start, end - start, value)) {
            like = value;
            return true;
        }
    }
    return false;
}

void check_crimap_setup(const run_t &run)
{
    if (!run.do_crimap) return;
    FILE *f = std::fopen(run.crimap_filename, "r");
    if (!f) FATAL("Could not open CRI-MAP file ", run.crimap_filename);
    std::fclose(f);
    // Rewritten for every order scored: it must open for writing too, and
    // be a plain file (a device or a pipe never ends or never comes back).
    struct stat st;
    int fd = open(run.crimap_filename, O_RDWR | O_CLOEXEC);
    bool usable = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (fd >= 0) close(fd);
    if (!usable) FATALF("Problem opening CRI-MAP files");
    if (!on_path(CRIMAP)) FATALF("CRI-MAP program crimap not found on PATH");
}

float run_crimap(const run_t &run, const attempt_t *a)
{
    write_scratch_parameters(run, a);
    copy_scratch_over_parameters(run);
    run_crimap_fixed(run);

    FILE *out = std::fopen(SCRATCH, "rb");
    if (!out) FATALF("Problem running CRI-MAP");
    float like = 0.0f;
    bool found = read_log10_like(out, like);
    std::fclose(out);
    std::remove(SCRATCH);
    if (!found) FATALF("Could not read log10_like from CRI-MAP output");
    return like;
}
