// Whole runs of the real program with the trace switches: /g and /x leave
// one numbered trace file per attempt, with snapshots taken after the
// rotation into the plane, after each re-cooling of the plane's squashing
// and after the final cooling; /d lists the configuration at the schedule's
// milestones. The console output tells where those moments fell, so the
// traces are checked against it.
//
// The small run's trace files are pinned in tests/golden/trace_small.*;
// rerun with PELINGAR_UPDATE_GOLDEN=1 after a deliberate change of output.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace testutil;


std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

bool starts_with(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<double> numbers(const std::string &line, char sep)
{
    std::vector<double> v;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, sep))
        if (!field.empty()) v.push_back(std::stod(field));
    return v;
}

// Runs pelingar on the ten-locus data in a fresh directory; the answers
// are the nine answer lines.
struct traced_run {
    std::string dir;
    run_result r;
};

traced_run run_on_tenloci(std::vector<std::string> switches, const std::string &answers)
{
    traced_run t;
    t.dir = make_temp_dir();
    write_file(t.dir + "/tenloci.txt", read_file(golden_dir() + "tenloci.txt"));
    write_file(t.dir + "/answers", answers);
    switches.push_back("answers");
    t.r = run_pelingar(t.dir, switches);
    return t;
}

// Per attempt (split at "Next seed:"), the re-coolings of the plane's
// squashing: "Energy after cooling" lines between "Working in 2 dimensions"
// and "Working in 1 dimension" that follow a halving. The cooling after the
// repulsion is switched on comes before the rotation and is not one of them.
std::vector<int> plane_recoolings(const std::string &console)
{
    std::vector<int> per_attempt;
    bool in_plane = false;
    std::string prev;
    for (const std::string &line : lines_of(console)) {
        if (starts_with(line, "Next seed:")) per_attempt.push_back(0);
        if (line == "Working in 2 dimensions") in_plane = true;
        if (line == "Working in 1 dimension") in_plane = false;
        if (in_plane && starts_with(line, "Energy after cooling") && starts_with(prev, "Energy after squashing"))
            per_attempt.back()++;
        prev = line;
    }
    return per_attempt;
}

// The sample lines of a GRP trace, as (x, y) per locus.
std::vector<std::vector<double>> grp_samples(const std::string &file, int nloci)
{
    std::vector<std::vector<double>> samples;
    std::vector<std::string> lines = lines_of(file);
    for (size_t k = 5 + 2 * nloci; k < lines.size() && !starts_with(lines[k], "MINX:"); k++)
        samples.push_back(numbers(lines[k], ','));
    return samples;
}

// The data sets of an ACE/gr trace, one per locus, each a list of samples
// written as "y x".
std::vector<std::vector<std::vector<double>>> xgrp_sets(const std::string &file)
{
    std::vector<std::vector<std::vector<double>>> sets;
    bool in_set = false;
    for (const std::string &line : lines_of(file)) {
        if (line == "@TYPE xy") {
            sets.emplace_back();
            in_set = true;
        } else if (line == "&") {
            in_set = false;
        } else if (in_set) {
            sets.back().push_back(numbers(line, ' '));
        }
    }
    return sets;
}

// The label positions of an ACE/gr trace ("@string x, y").
std::vector<std::vector<double>> xgrp_labels(const std::string &file)
{
    std::vector<std::vector<double>> labels;
    for (const std::string &line : lines_of(file))
        if (starts_with(line, "@string ") && line.find(',') != std::string::npos)
            labels.push_back(numbers(line.substr(8), ','));
    return labels;
}

// Centre and x-y covariance of one GRP sample: after the rotation the
// cloud sits on its principal axes about the origin.
struct spread {
    double mean_x = 0, mean_y = 0, cov = 0, var_x = 0, var_y = 0;
};

spread spread_of(const std::vector<double> &sample)
{
    spread s;
    const size_t n = sample.size() / 2;
    for (size_t i = 0; i < n; i++) {
        s.mean_x += sample[2 * i] / n;
        s.mean_y += sample[2 * i + 1] / n;
    }
    for (size_t i = 0; i < n; i++) {
        double dx = sample[2 * i] - s.mean_x, dy = sample[2 * i + 1] - s.mean_y;
        s.cov += dx * dy;
        s.var_x += dx * dx;
        s.var_y += dy * dy;
    }
    return s;
}

}  // namespace

// Ten free loci started in three dimensions, two attempts; the seed gives
// a halving of the plane that needs no re-cooling, and re-coolings in the
// three-dimensional stage that take no sample.
TEST(TraceRun, EachAttemptLeavesOneTraceOfThePlaneStage)
{
    const int n = 10;
    traced_run t = run_on_tenloci({"/g", "/x"}, "ALL\n\n\ntenloci.txt\nout.txt\n2\n2\n3\n5\n");
    ASSERT_EQ(t.r.status, 0) << t.r.err;
    const std::string &d = t.dir;

    EXPECT_FALSE(file_exists(d + "/pelingar.grp"));
    EXPECT_FALSE(file_exists(d + "/titles.grp"));
    EXPECT_FALSE(file_exists(d + "/ord0003.grp"));
    EXPECT_FALSE(file_exists(d + "/xord0003.grp"));
    // The parameter section of the last attempt stays behind.
    ASSERT_TRUE(file_exists(d + "/xtitles.grp"));
    const std::string xtitles = read_file(d + "/xtitles.grp");
    EXPECT_EQ(read_file(d + "/xord0002.grp").compare(0, xtitles.size(), xtitles), 0);
    EXPECT_EQ(lines_of(xtitles).size(), 3u + 6 * n + 4);

    const std::vector<int> recool = plane_recoolings(t.r.out);
    ASSERT_EQ(recool.size(), 2u);
    for (int a = 0; a < 2; a++) {
        SCOPED_TRACE("attempt " + std::to_string(a + 1));
        char name[32];
        std::snprintf(name, sizeof name, "/ord%04d.grp", a + 1);
        ASSERT_TRUE(file_exists(d + name));
        const std::string gfile = read_file(d + name);
        const auto grp = grp_samples(gfile, n);
        std::snprintf(name, sizeof name, "/xord%04d.grp", a + 1);
        ASSERT_TRUE(file_exists(d + name));
        const std::string xfile = read_file(d + name);
        const auto sets = xgrp_sets(xfile);

        // One sample after the rotation, one per re-cooling, one at the end.
        const size_t samples = (size_t)recool[a] + 2;
        ASSERT_EQ(grp.size(), samples);
        ASSERT_EQ(sets.size(), (size_t)n);
        for (const auto &set : sets) ASSERT_EQ(set.size(), samples);

        // The first sample is the rotated plane: centred, axes uncorrelated,
        // the wider spread along x.
        spread s = spread_of(grp[0]);
        EXPECT_NEAR(s.mean_x, 0.0, 0.01);
        EXPECT_NEAR(s.mean_y, 0.0, 0.01);
        EXPECT_LT(std::fabs(s.cov), 1e-3 * std::sqrt(s.var_x * s.var_y));
        EXPECT_GT(s.var_x, s.var_y);

        // Both traces hold the same snapshots (GRP to three decimals), except
        // that the final GRP sample puts every y at 0.000 while the ACE/gr
        // one keeps the leftover thickness.
        for (size_t k = 0; k < samples; k++)
            for (int i = 0; i < n; i++) {
                ASSERT_EQ(grp[k].size(), 2u * n);
                EXPECT_NEAR(grp[k][2 * i], sets[i][k][1], 0.0005) << "sample " << k << " locus " << i;
                if (k + 1 < samples) {
                    EXPECT_NEAR(grp[k][2 * i + 1], sets[i][k][0], 0.0005) << "sample " << k << " locus " << i;
                }
            }
        const std::string last = lines_of(gfile)[5 + 2 * n + samples - 1];
        for (int i = 0; i < n; i++) EXPECT_EQ(last.substr(18 * i + 9, 8), "   0.000") << last;

        // The labels stand at the first point of each data set.
        const auto labels = xgrp_labels(xfile);
        ASSERT_EQ(labels.size(), (size_t)n);
        for (int i = 0; i < n; i++) {
            EXPECT_NEAR(labels[i][0], sets[i][0][1], 1e-6);
            EXPECT_NEAR(labels[i][1], sets[i][0][0], 1e-6);
        }
    }
}

// Started on a line, an attempt never reaches the plane: its trace holds
// only the final sample, with y 0 in the GRP labels and in both traces.
TEST(TraceRun, RunStartedInOneDimensionTracesOnlyTheEnd)
{
    traced_run t = run_on_tenloci({"/g", "/x"}, "1 3 5 6 8\n\n\ntenloci.txt\nout.txt\n1\n1\n1\n40\n");
    ASSERT_EQ(t.r.status, 0) << t.r.err;
    EXPECT_EQ(t.r.out.find("Working in 2 dimensions"), std::string::npos);

    const std::string grp = read_file(t.dir + "/ord0001.grp");
    const auto samples = grp_samples(grp, 5);
    ASSERT_EQ(samples.size(), 1u);
    for (int i = 0; i < 5; i++) EXPECT_EQ(samples[0][2 * i + 1], 0.0);
    int labels = 0;
    for (const std::string &line : lines_of(grp))
        if (starts_with(line, "TITLEF:")) {
            EXPECT_NE(line.find(",0.3,0,"), std::string::npos) << line;
            labels++;
        }
    EXPECT_EQ(labels, 5);

    const std::string xfile = read_file(t.dir + "/xord0001.grp");
    for (const auto &set : xgrp_sets(xfile)) {
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0][0], 0.0);
    }
    for (const auto &label : xgrp_labels(xfile)) EXPECT_EQ(label[1], 0.0);
    EXPECT_FALSE(file_exists(t.dir + "/ord0002.grp"));
    EXPECT_FALSE(file_exists(t.dir + "/pelingar.grp"));
}

// Nothing free: no attempt traces anything, and no file is numbered.
TEST(TraceRun, AttemptsWithoutFreeLociWriteNoTrace)
{
    traced_run t = run_on_tenloci({"/g", "/x"}, "0 2 5\n0 5 2 0 5 20\n\ntenloci.txt\nout.txt\n2\n2\n0\n1\n");
    ASSERT_EQ(t.r.status, 0) << t.r.err;
    for (const char *f : {"/ord0001.grp", "/xord0001.grp", "/xtitles.grp", "/pelingar.grp", "/titles.grp"})
        EXPECT_FALSE(file_exists(t.dir + f)) << f;
}

namespace {

// Replaces every position listing of a debug run (n force lines, a blank,
// n position lines, a blank, n - 1 distance rows, a blank; vectors of `dims`
// elements, and n - 1 - i distances in row i) by "LISTING".
// A listing starts with a line of numbers; progress lines never do.
std::vector<std::string> collapse_listings(const std::vector<std::string> &lines, int n, size_t dims)
{
    std::vector<std::string> out;
    for (size_t k = 0; k < lines.size();) {
        const std::string &l = lines[k];
        bool numeric = !l.empty() && (std::isdigit((unsigned char)l[0]) || l[0] == '-');
        if (!numeric) {
            out.push_back(lines[k++]);
            continue;
        }
        const size_t len = 3 * n + 2;
        if (k + len > lines.size()) {
            out.push_back("TRUNCATED LISTING");
            break;
        }
        bool shaped = lines[k + n].empty() && lines[k + 2 * n + 1].empty() && lines[k + len - 1].empty();
        for (int i = 0; i < n; i++)
            shaped = shaped && numbers(lines[k + i], ',').size() == dims && numbers(lines[k + n + 1 + i], ',').size() == dims;
        for (int i = 0; i + 1 < n; i++) shaped = shaped && numbers(lines[k + 2 * n + 2 + i], ' ').size() == (size_t)(n - 1 - i);
        out.push_back(shaped ? "LISTING" : "MISSHAPEN LISTING at " + l);
        k += len;
    }
    return out;
}

// Where a listing belongs in the console output of the same run without
// /d: before the attempt's first energy and after its first cooling, after
// every halving, after every re-cooling and after the final cooling.
std::vector<std::string> with_listings(const std::vector<std::string> &plain)
{
    std::vector<std::string> out;
    bool final_stage = false;
    std::string prev;
    for (const std::string &line : plain) {
        if (starts_with(line, "Original energy") || starts_with(line, "Energy after first cooling") ||
            (starts_with(line, "Energy after cooling") && starts_with(prev, "Energy after squashing")))
            out.push_back("LISTING");
        out.push_back(line);
        if (starts_with(line, "Thickness after squashing")) out.push_back("LISTING");
        if (line == "Working in 1 dimension") final_stage = true;
        if (final_stage && starts_with(line, "Energy after cooling")) {
            out.push_back("LISTING");
            final_stage = false;
        }
        prev = line;
    }
    return out;
}

}  // namespace

// The listings change nothing: the progress lines are those of the same run
// without /d, with a listing at each of the schedule's milestones.
TEST(TraceRun, DebugListsTheConfigurationAtTheMilestones)
{
    struct debug_case {
        const char *name;
        int nloci;
        size_t startdim;
        const char *answers;
    };
    const debug_case cases[] = {
        {"ten loci from three dimensions", 10, 3, "ALL\n\n\ntenloci.txt\nout.txt\n2\n2\n3\n5\n"},
        {"two loci fixed", 5, 3, "0 1 2 3 5\n2 10.5 5 30\n3 20\ntenloci.txt\nout.txt\n1\n1\n3\n21\n"},
        {"nothing free", 3, 1, "0 2 5\n0 5 2 0 5 20\n\ntenloci.txt\nout.txt\n2\n2\n0\n1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        traced_run plain = run_on_tenloci({}, c.answers);
        traced_run debug = run_on_tenloci({"/d"}, c.answers);
        ASSERT_EQ(plain.r.status, 0) << plain.r.err;
        ASSERT_EQ(debug.r.status, 0) << debug.r.err;
        EXPECT_EQ(collapse_listings(lines_of(debug.r.out), c.nloci, c.startdim), with_listings(lines_of(plain.r.out)));
    }
}

// A small run pinned byte for byte: five loci from the plane, two attempts.
TEST(TraceRun, SmallRunTraceFilesAreUnchanged)
{
    traced_run t = run_on_tenloci({"/g", "/x"}, "1 3 5 6 8\n\n\ntenloci.txt\nout.txt\n2\n2\n2\n1\n");
    ASSERT_EQ(t.r.status, 0) << t.r.err;
    for (const char *f : {"ord0001.grp", "ord0002.grp", "xord0001.grp", "xord0002.grp", "xtitles.grp"}) {
        SCOPED_TRACE(f);
        check_golden(std::string("trace_small.") + f, read_file(t.dir + "/" + f), f);
    }
}
