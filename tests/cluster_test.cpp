// The cluster script for GNU parallel: it passes its switches on to every
// shard and finds the programs in the build folder PELINGAR_BUILD names or on
// PATH; the merge then writes what the whole run writes, the report and the
// polish included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

using namespace testutil;

namespace {

std::string folder_of(const std::string &path) { return path.substr(0, path.rfind('/')); }

}  // namespace

TEST(ClusterScript, ShardsRunWithTheSwitchesGivenAndMergeIntoTheWholeRun)
{
    if (std::system("command -v parallel > /dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
    const std::string build = folder_of(PELINGAR_EXE);
    ASSERT_EQ(build, folder_of(PELINGAR_MERGE_EXE));
    struct Case {
        std::vector<std::string> switches;
        std::string finds;  // how the script finds the programs
    };
    const std::vector<Case> cases = {
        {{"/r"}, "PELINGAR_BUILD=" + sh_quote(build)},
        {{"/r", "/p"}, "PATH=" + sh_quote(build) + ":\"$PATH\""},
    };
    const std::string answers = "ALL\n\n\ntenloci.txt\nout.txt\n9\n4\n0\n31\n";
    const std::string data = read_file(golden_dir() + "/tenloci.txt");
    for (const Case &c : cases) {
        std::string switches;
        for (const std::string &s : c.switches) switches += " " + s;
        SCOPED_TRACE(switches);
        const std::string whole = make_temp_dir(), split = make_temp_dir();
        for (const std::string &dir : {whole, split}) {
            write_file(dir + "/tenloci.txt", data);
            write_file(dir + "/answers", answers);
        }
        std::vector<std::string> args = c.switches;
        args.push_back("answers");
        const run_result r = run_pelingar(whole, args);
        ASSERT_EQ(r.status, 0) << r.err;

        const std::string cmd = "cd " + sh_quote(split) + " && " + c.finds + " " +
                                sh_quote(std::string(PELINGAR_SOURCE_DIR) + "/examples/cluster/gnu_parallel.sh") +
                                " answers tenloci.txt 3" + switches + " > merge.out 2> merge.err";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(split + "/merge.err");
        for (const char *f : {"out.txt", "out.txt.tsv", "out.txt.positions.tsv", "out.txt.svg"})
            EXPECT_EQ(read_file(split + "/" + f), read_file(whole + "/" + f)) << f;
        EXPECT_EQ(read_file(split + "/run.log"), r.out);
    }
}
