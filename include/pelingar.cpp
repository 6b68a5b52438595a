// The fatal error reporter and allocation checks shared by every subsystem.
#include "pelingar.h"

#include <cstdlib>
#include <cstring>
#include <new>

void error_func(unsigned short line, const char *file, const char *s1, const char *s2)
{
    throw fatal_error{line, file, std::string(s1) + s2};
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
    if (count <= 0) FATAL(OOM_MSG, "");
}

static void on_oom() { FATAL(OOM_MSG, ""); }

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
