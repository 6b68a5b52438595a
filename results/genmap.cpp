// Writes "gmap.dat", the input of the outside map-drawing program: the
// pairwise recombination fractions and meiosis counts of the run's loci,
// their numbers in the data file, and that program's fixed settings.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "results/results.h"

namespace {

const char *const GENMAP = "gmap.dat";

// The map-drawing program cannot use fractions of 0.49 or more. A pair
// without data has no recombination fraction; it is drawn as unlinked
// (0.5), so capped like any other. A NaN also fails the comparison.
double capped_theta(const pair_info_t &p)
{
    if (p.nmeioses == 0.0f) return 0.49;
    return (double)p.thetamax < 0.49 ? (double)p.thetamax : 0.49;
}

double meioses(const pair_info_t &p) { return (double)p.nmeioses; }

// One upper triangle: row i holds the diagonal and one field per later locus.
void write_triangle(FILE *f, const run_t &run, double (*field)(const pair_info_t &))
{
    for (int i = 0; i < run.nloci; i++) {
        std::fputs("0.0     ", f);
        for (int j = i + 1; j < run.nloci; j++) std::fprintf(f, "%8.3f", field(run.Itable[i][j]));
        std::fputs("\n", f);
    }
}

}  // namespace

void check_genmap_file()
{
    int fd = open(GENMAP, O_WRONLY | O_CLOEXEC);  // neither created nor emptied
    if (fd >= 0) {
        close(fd);
        return;
    }
    if (errno == ENOENT && access(".", W_OK) == 0) return;
    FATAL("Could not open ", GENMAP);
}

short make_genmap_file(const run_t &run)
{
    FILE *f = std::fopen(GENMAP, "w");
    if (!f) FATAL("Could not open ", GENMAP);

    std::fputs("01\n", f);
    std::fprintf(f, "%2d 1 1 0 0 2 0 1 from PELINGAR\n", (int)run.nloci);
    std::fputs("50.     100.0   20\n", f);
    write_triangle(f, run, capped_theta);
    write_triangle(f, run, meioses);
    for (int i = 0; i < run.nloci; i++) std::fprintf(f, "%4d", (int)run.locus[i].num);
    std::fputs("\n", f);
    for (int i = 0; i < run.nloci; i++) std::fputs("1", f);
    std::fputs("\n", f);
    for (int i = 0; i < run.nloci; i++) std::fprintf(f, "%8.6f", (double)(i + 1));
    std::fputs("\n0.0005  0.0001  10", f);

    bool failed = std::ferror(f) != 0;
    failed |= std::fclose(f) != 0;
    if (failed) FATAL("Could not write ", GENMAP);
    return 0;
}
