// A hand-built run and attempt for the trace writers, working in a scratch
// directory that becomes the current directory for the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pelingar.h"
#include "test_util.h"
#include "trace/trace_file.h"

struct locus_spec {
    const char *name;
    short num;
};

class TraceFixture : public testing::Test {
protected:
    run_t run;
    work_t w;
    std::string dir, old_cwd;

    void SetUp() override
    {
        old_cwd = testutil::enter_temp_dir(dir);
    }

    void TearDown() override
    {
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
    }

    // Loci in table order, position vectors of `startdim` zeros, attempt 1.
    void make_run(const std::vector<locus_spec> &loci, short startdim)
    {
        run.nloci = (short)loci.size();
        run.nfree = run.nloci;
        run.startdim = startdim;
        for (size_t i = 0; i < loci.size(); i++) {
            std::snprintf(run.locus[i].name, sizeof run.locus[i].name, "%s", loci[i].name);
            run.locus[i].num = loci[i].num;
            run.locus[i].use_me = 1;
        }
        w.run = &run;
        alloc_vec_table(w.oldpos, run.nloci, startdim);
        alloc_vec_table(w.force, run.nloci, startdim);
        w.dimE = w.dimF = startdim;
        w.attempt_no = 1;
    }

    // Sets the leading components of each locus's position.
    void place(const std::vector<std::vector<float>> &pos, short dimE)
    {
        for (size_t i = 0; i < pos.size(); i++)
            for (size_t k = 0; k < pos[i].size(); k++) w.oldpos[(int)i][k] = pos[i][k];
        w.dimE = dimE;
    }

    // The attempt's finished trace files go to disk first, as the run's collector does.
    std::string file(const std::string &name)
    {
        write_trace_files(w.trace);
        return testutil::read_file(name);
    }
    bool exists(const std::string &name) { return testutil::file_exists(name); }
};
