// The one way files are written whole: temporary files beside the targets,
// renamed only once all are complete, and nothing left behind on failure.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"
#include "whole_file.h"

using namespace testutil;

TEST(WholeFile, WritesEveryFileOrLeavesTheTargetsAsTheyWere)
{
    struct write_case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files;  // name in the folder, bytes
        const char *failing;  // the file named in the failure; nullptr: success
        std::set<std::string> after;  // the folder's names afterwards
    };
    const std::vector<write_case> cases = {
        {"two new files and an old one replaced", {{"a", "new a\n"}, {"old", "new\n"}, {"b", ""}}, nullptr,
         {"a", "b", "old", "sub"}},
        // Nothing is renamed before every file is written.
        {"a folder that does not exist", {{"a", "a\n"}, {"nodir/b", "b\n"}}, "nodir/b", {"old", "sub"}},
        // The first rename fails (the target is a folder): the second
        // file's complete temporary file is removed too.
        {"a target that is a folder", {{"sub", "x\n"}, {"a", "a\n"}}, "sub", {"old", "sub"}},
    };
    for (const write_case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_temp_dir();
        write_file(dir + "/old", "old\n");
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0777), 0);
        std::vector<out_file_t> files;
        for (const auto &f : c.files) files.push_back({dir + "/" + f.first, f.second});

        write_failure_t failure;
        const bool ok = write_files_whole(files, failure);
        EXPECT_EQ(ok, c.failing == nullptr);
        EXPECT_EQ(dir_entries(dir), c.after);
        if (ok) {
            for (const auto &f : c.files) EXPECT_EQ(read_file(dir + "/" + f.first), f.second) << f.first;
        } else {
            EXPECT_EQ(failure.path, dir + "/" + c.failing);
            EXPECT_FALSE(failure.reason.empty());
            EXPECT_EQ(read_file(dir + "/old"), "old\n");
        }
    }
}

TEST(WholeFile, ANewFileGetsTheModeTheUmaskAllows)
{
    const std::string dir = make_temp_dir();
    const mode_t mask = umask(022);
    write_failure_t failure;
    const bool ok = write_files_whole({{dir + "/a", "a\n"}}, failure);
    umask(mask);
    ASSERT_TRUE(ok) << failure.reason;
    struct stat st;
    ASSERT_EQ(stat((dir + "/a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Under a file-size limit (with SIGXFSZ ignored, as the programs do) a write
// stops short: that is a failure, and the cut temporary file is removed.
TEST(WholeFile, AShortWriteUnderAFileSizeLimitFails)
{
    const std::string dir = make_temp_dir();
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit limit = old_limit;
    limit.rlim_cur = 4096;
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    write_failure_t failure;
    const bool ok = write_files_whole({{dir + "/small", "s\n"}, {dir + "/big", std::string(10000, 'x')}}, failure);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(failure.path, dir + "/big");
    EXPECT_EQ(failure.reason, std::strerror(EFBIG));
    EXPECT_TRUE(dir_entries(dir).empty());
}

TEST(WholeFile, TheFatalFormNamesTheFile)
{
    const std::string dir = make_temp_dir();
    write_files_or_fail({{dir + "/a.tsv", "new\n"}});
    EXPECT_EQ(read_file(dir + "/a.tsv"), "new\n");
    EXPECT_FATAL_EXIT(write_files_or_fail({{dir + "/nodir/a.tsv", "x"}}), testing::ExitedWithCode(1),
                      "Could not write " + dir + "/nodir/a.tsv");
}
