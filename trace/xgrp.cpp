// ACE/gr trace: the same snapshots as the GRP trace, written as a parameter
// section (a text label per locus and the world window) followed by one XY
// data set per locus. Samples stay in memory until the attempt finishes.
//
// The parameter section is also left in "xtitles.grp" for the user; the
// numbered file receives a copy of the bytes kept in memory rather than of
// that shared file. Both wait in the attempt's file list until the run's
// collector writes them in attempt order, so concurrent attempts cannot mix.
#include <cstdio>

#include "trace/trace.h"
#include "trace/trace_file.h"

namespace {

constexpr int XGRP_MAX_SAMPLES = 50;  // each locus buffer holds 50 (x, y) pairs

// Element 1 of the position, also once the configuration is down to one
// dimension; 0 only when the vectors have no second element at all.
float stored_y(const work_t &w, int i) { return w.oldpos.dim > 1 ? w.oldpos[i][1] : 0.0f; }

void start_xgrp(work_t &w)
{
    const run_t &run = *w.run;
    w.trace.data.assign(run.nloci, std::vector<float>(2 * XGRP_MAX_SAMPLES, 0.0f));

    std::string &t = w.trace.xgrp_titles;
    t = "# ACE/gr parameter file\n#\n#\n";
    for (int i = 0; i < run.nloci; i++) {
        t += "@with string\n@string on\n@string loctype world\n";
        append_format(t, "@string %3f, %3f\n@string rot 0\n@string def ", (double)w.oldpos[i][0],
                      (double)stored_y(w, i));
        append_format(t, "\"%d\"\n", (int)run.locus[i].num);
    }
    append_format(t, "@world xmin %f\n@world xmax %f\n@world ymin %f\n@world ymax %f\n", (double)run.XMINX,
                  (double)run.XMAXX, (double)run.XMINY, (double)run.XMAXY);
    w.trace.files.emplace_back("xtitles.grp", t);
}

}  // namespace

void print_xgrp(work_t &w)
{
    const run_t &run = *w.run;
    trace_t &tr = w.trace;
    if (tr.xgrp_try == 0) start_xgrp(w);
    if (tr.xgrp_try >= XGRP_MAX_SAMPLES) FATALF("Too many cooling steps for graph");
    for (int i = 0; i < run.nloci; i++) {
        tr.data[i][2 * tr.xgrp_try] = w.oldpos[i][0];
        tr.data[i][2 * tr.xgrp_try + 1] = stored_y(w, i);
    }
    tr.xgrp_try++;
}

void finish_xgrp(work_t &w)
{
    trace_t &tr = w.trace;
    std::string file = tr.xgrp_titles;
    file += "@WITH G0\n@G0 ON\n";
    for (const std::vector<float> &samples : tr.data) {
        file += "@TYPE xy\n";
        for (int k = 0; k < tr.xgrp_try; k++)
            append_format(file, "%f %f \n", (double)samples[2 * k + 1], (double)samples[2 * k]);
        file += "&\n";
    }

    char name[32];
    std::snprintf(name, sizeof name, "xord%04d.grp", w.attempt_no);
    w.trace.files.emplace_back(name, file);

    tr.data.clear();
    tr.data.shrink_to_fit();
    tr.xgrp_titles.clear();
    tr.xgrp_try = 0;
}
