// GRP trace: snapshots of the first two coordinates of every locus during
// the last condensation stage, one XY series per locus, labelled with the
// locus number at its first point.
//
// The file has two parts that grow side by side: the header and sample
// lines, and the window, series and label lines that must follow them. Both
// are kept in memory for the attempt and joined into "ord%04d.grp" when it
// finishes; the finished file waits in the attempt's file list until the
// run's collector writes it, so concurrent attempts never touch the disk.
#include <cstdio>

#include "trace/trace.h"
#include "trace/trace_file.h"

namespace {

// Element 1 of the position, or 0 when the configuration has only one
// dimension left (or never had a second one).
float second_coord(const work_t &w, int i, short dims)
{
    return dims > 1 && w.oldpos.dim > 1 ? w.oldpos[i][1] : 0.0f;
}

void start_grp(work_t &w)
{
    const run_t &run = *w.run;
    std::string &main = w.trace.grp_main;
    std::string &titles = w.trace.grp_titles;
    main = "PARMS:L\nKEY:OFF\nTITLE:PELINGAR OUTPUT\nTITLEV:\nTITLEG:\n";
    for (int i = 0; i < run.nloci; i++)
        append_format(main, "TITLEG:%s_X\nTITLEG:%s_Y\n", run.locus[i].name, run.locus[i].name);

    titles.clear();
    append_format(titles, "MINX:%g\nMAXX:%g\nMINY:%g\nMAXY:%g\n", (double)run.MINX, (double)run.MAXX,
                  (double)run.MINY, (double)run.MAXY);
    for (int j = 0; j < run.nloci; j++) append_format(titles, "DATATYPE:XY%d,%d,-1\n", 2 * j + 1, 2 * j + 2);
}

// Labels sit at the first point of each series, as fractions of the plot
// window: the quotients in float, the vertical one then scaled by 0.6 in double.
void add_labels(work_t &w)
{
    const run_t &run = *w.run;
    for (int i = 0; i < run.nloci; i++) {
        float x = w.oldpos[i][0];
        float y = second_coord(w, i, w.oldpos.dim);
        float hfrac = (x - run.MINX) / (run.MAXX - run.MINX);
        float q = (y - run.MINY) / (run.MAXY - run.MINY);
        double vfrac = 0.6 * (double)q;
        append_format(w.trace.grp_titles, "TITLEF:%g,%g,0,%d\n", (double)hfrac, vfrac, (int)run.locus[i].num);
    }
}

}  // namespace

void print_grp(work_t &w)
{
    const run_t &run = *w.run;
    if (w.trace.grp_try == 0) start_grp(w);

    std::string &main = w.trace.grp_main;
    for (int i = 0; i < run.nloci; i++)
        append_format(main, "%8.3f,%8.3f%s", (double)w.oldpos[i][0], (double)second_coord(w, i, w.dimE),
                      i < run.nloci - 1 ? "," : "\n");

    if (w.trace.grp_try == 0) add_labels(w);
    w.trace.grp_try++;
}

void finish_grp(work_t &w)
{
    char name[32];
    std::snprintf(name, sizeof name, "ord%04d.grp", w.attempt_no);
    w.trace.files.emplace_back(name, w.trace.grp_main + w.trace.grp_titles);
    w.trace.grp_main.clear();
    w.trace.grp_titles.clear();
    w.trace.grp_try = 0;
}
