// The fatal error reporter and allocation checks shared by every subsystem.
#include "pelingar.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

void error_func(unsigned short line, const char *file, const char *s1, const char *s2)
{
    throw fatal_error{line, file, std::string(s1) + s2};
}

namespace {

// Appends the formatted text to `s`; false when the C library cannot render
// the format. A short text is formatted once on the stack, a longer one
// again at its full size.
bool append_vformat(std::string &s, const char *fmt, va_list ap)
{
    char buf[256];
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (n >= 0 && (size_t)n < sizeof buf) s.append(buf, (size_t)n);
    if (n >= 0 && (size_t)n >= sizeof buf) {
        std::string big((size_t)n + 1, '\0');
        std::vsnprintf(&big[0], big.size(), fmt, again);
        s.append(big, 0, (size_t)n);
    }
    va_end(again);
    return n >= 0;
}

}  // namespace

void error_funcf(unsigned short line, const char *file, const char *fmt, ...)
{
    std::string message;
    va_list ap;
    va_start(ap, fmt);
    const bool formatted = append_vformat(message, fmt, ap);
    va_end(ap);
    if (!formatted) message = fmt;  // the message as written is better than none
    throw fatal_error{line, file, message};
}

void append_format(std::string &s, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const bool formatted = append_vformat(s, fmt, ap);
    va_end(ap);
    if (!formatted) FATAL("Could not format text: ", fmt);
}

void report_fatal(const fatal_error &e)
{
    std::fflush(stdout);
    std::fprintf(stderr, "Error on line %d of source file %s:\n %s\n\n", (int)e.line, e.file.c_str(),
                 e.message.c_str());
    std::fflush(stderr);
}

int run_reporting_errors(int (*body)(int, char **), int argc, char **argv)
{
    try {
        return body(argc, argv);
    } catch (const fatal_error &e) {
        report_fatal(e);
    } catch (const std::bad_alloc &) {
        report_fatal(fatal_error{__LINE__, source_basename(__FILE__), OOM_MSG});
    }
    return 1;
}

const char *source_basename(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void check_alloc_count(long long count)
{
    if (count <= 0) FATALF("%s", OOM_MSG);
}

static void on_oom() { FATALF("%s", OOM_MSG); }

void install_oom_handler() { std::set_new_handler(on_oom); }

void alloc_vec_table(vec_table_t &t, int n, int dim)
{
    check_alloc_count(n);
    check_alloc_count(dim);
    t.dim = dim;
    t.cells.assign((size_t)n * (size_t)dim, 0.0f);
}

void alloc_work(work_t &w, const run_t &run)
{
    w.run = &run;
    check_alloc_count(run.startdim);
    for (vec_table_t *t : {&w.oldpos, &w.newpos, &w.force, &w.htemp, &w.gtemp})
        alloc_vec_table(*t, run.nloci, run.startdim);
}
