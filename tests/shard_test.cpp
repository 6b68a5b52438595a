// Runs split into shards (/s<i>of<n>), each shard in a working directory of
// its own, merged with pelingar-merge: the merge writes the results file and
// the console text of the whole run byte for byte; shards that do not make
// up one whole run, damaged shard files and bad switches are refused.
#include <gtest/gtest.h>
#include <dirent.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shard/format.h"
#include "test_util.h"

namespace {

using namespace testutil;


// Runs pelingar-merge in `dir`.
run_result run_merge(const std::string &dir, const std::vector<std::string> &args, const std::string &path_prefix = "")
{
    // The merge writes under relative names, so `dir` is where its outputs land and where it looks
    // for the data file, the parameter file and pelingar.cfg.
    return run_program(PELINGAR_MERGE_EXE, dir, args, "", path_prefix);
}

// Maps each name to the file's contents, leaving out names that begin with a dot, "." and ".."
// among them. A directory that cannot be opened gives an empty map.
std::map<std::string, std::string> dir_files(const std::string &dir)
{
    std::map<std::string, std::string> files;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr) {
        const std::string n = e->d_name;
        if (n[0] != '.') files[n] = read_file(dir + "/" + n);
    }
    if (d) closedir(d);
    return files;
}

// The whole run is made once for a case and then compared with each of its splits. The sixth
// answer is the number of attempts, which no split may exceed, and the ninth is the seed. A null
// cfg means that no pelingar.cfg is written.
struct split_case {
    const char *name;
    std::vector<std::string> switches;
    const char *answers;  // the nine answer lines; the results file is out.txt
    std::vector<int> splits;  // numbers of shards to try
    const char *cfg = nullptr;
};

// `text` (a shard file) with its checksum made anew, as a forger would.
std::string resealed(std::string text)
{
    // The checksum covers everything before the end line, so the old end line is cut off first.
    // The last "end " is the one taken, as the same letters may occur earlier in the text.
    text.resize(text.rfind("end "));
    return text + "end " + hash_text(fnv1a(FNV_START, text.data(), text.size())) + "\n";
}

// Shard file `text` with word `k` (from 0) of its first line starting with
// `start` set to `value` (a new last word when k is one past the end), resealed.
std::string forged(const std::string &text, const std::string &start, size_t k, const std::string &value)
{
    // The newline in the search ties `start` to the beginning of a line, and the + 1 steps over
    // it. `start` must therefore match a line after the first one of the file.
    const size_t at = text.find("\n" + start) + 1;
    const size_t end = text.find('\n', at);
    std::vector<std::string> words;
    // Splits at single spaces and stops at the line's end. With w <= end a trailing space still
    // yields an empty last word, so joining the words again changes nothing but word k.
    for (size_t w = at; w <= end;) {
        const size_t sp = std::min(text.find(' ', w), end);
        words.push_back(text.substr(w, sp - w));
        w = sp + 1;
    }
    if (k == words.size()) words.push_back("");
    // With k = 4 and "20", "locus 9 0 0 9999 D1M05" becomes "locus 9 0 0 20 D1M05". An index more
    // than one past the end throws from at() instead of producing an unedited copy.
    words.at(k) = value;
    std::string line;
    for (const std::string &w : words) line += (line.empty() ? "" : " ") + w;
    return resealed(text.substr(0, at) + line + text.substr(end));
}

const char *const PAR = "chromosome 12\nordered_loci  1  2\nnb_our_alloc 200000\n";

// A working directory with the data file, the answers, pelingar.cfg when
// given and, for /c12, the parameter file.
std::string prepare(const split_case &c)
{
    const std::string dir = make_temp_dir();
    write_file(dir + "/tenloci.txt", read_file(golden_dir() + "tenloci.txt"));
    write_file(dir + "/answers", c.answers);
    if (c.cfg) write_file(dir + "/pelingar.cfg", c.cfg);
    // The parameter file depends on the case's own switches and not on those of the later command
    // line. The CRI-MAP test clears them to get a directory without it.
    for (const auto &s : c.switches)
        if (s == "/c12") write_file(dir + "/chr12.par", PAR);
    return dir;
}

// Takes the list by value and returns the longer copy, so calls can be nested and the case's own
// switches stay unchanged for the next run.
std::vector<std::string> with(std::vector<std::string> args, const std::string &more)
{
    args.push_back(more);
    return args;
}

// The whole run: its directory (results file, trace files) and its console text.
struct whole_run {
    std::string dir;
    run_result r;
};

whole_run single_run(const split_case &c)
{
    whole_run w{prepare(c), {}};
    // The whole run gets /j2 and the shards do not, so the comparisons also require the results
    // and the console text to be the same with and without that switch.
    w.r = run_pelingar(w.dir, with(with(c.switches, "/j2"), "answers"));
    return w;
}

// Runs shard i of n of `c` in a directory of its own; returns the directory.
std::string shard_run(const split_case &c, int i, int n)
{
    const std::string dir = prepare(c);
    const std::string sw = "/s" + std::to_string(i) + "of" + std::to_string(n);
    run_result r = run_pelingar(dir, with(with(c.switches, sw), "answers"));
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns a string. After a failed shard the caller goes on with the
    // directory.
    EXPECT_EQ(r.status, 0) << sw << "\n" << r.err;
    return dir;
}

std::string shard_path(const std::string &dir, int i, int n)
{
    return dir + "/out.txt.shard" + std::to_string(i) + "of" + std::to_string(n);
}

// The splits go up to the number of attempts where it matters: four attempts in four shards and 60
// in 60 leave each shard a single attempt, and one shard of one is the whole run again. "nothing
// free" covers attempts in which all selected loci are fixed.
const std::vector<split_case> split_cases = {
    {"few attempts", {}, "ALL\n\n\ntenloci.txt\nout.txt\n4\n3\n0\n7\n", {1, 2, 3, 4}},
    {"steepest descent /f1", {"/f1"}, "ALL\n\n\ntenloci.txt\nout.txt\n5\n2\n4\n3\n", {2, 5}},
    {"fixed loci and a start", {}, "0 1 2 3 5 6 7 8 9\n2 10.5 5 30\n3 20\ntenloci.txt\nout.txt\n3\n5\n0\n21\n", {2, 3}},
    {"nothing free", {}, "0 2 5\n0 5 2 0 5 20\n\ntenloci.txt\nout.txt\n2\n2\n0\n1\n", {2}},
    // Many attempts on five loci: few distinct orders, each reached many times.
    {"many attempts", {}, "1 3 5 6 8\n\n\ntenloci.txt\nout.txt\n60\n7\n0\n40\n", {7, 16, 60}},
    {"configuration file", {"/f2"}, "ALL\n\n\ntenloci.txt\nout.txt\n3\n2\n3\n5\n", {3},
     "HOWFARTOGO 2\nREPELCONST 0\nTOLE 0.05\n"},
    {"position listings /d", {"/d"}, "1 3 5 6 8\n\n\ntenloci.txt\nout.txt\n5\n2\n3\n9\n", {2, 5}},
    {"traces /g /x and /m", {"/g", "/x", "/m"}, "ALL\n\n\ntenloci.txt\nout.txt\n5\n3\n0\n17\n", {2, 3}},
};

}  // namespace

TEST(ShardMerge, ShardsMergedGiveTheWholeRunsResultsAndConsole)
{
    for (const split_case &c : split_cases) {
        const whole_run whole = single_run(c);
        // Stops the test here, since a failed whole run leaves nothing meaningful to compare the
        // merges with.
        ASSERT_EQ(whole.r.status, 0) << c.name << "\n" << whole.r.err;
        const std::map<std::string, std::string> whole_files = dir_files(whole.dir);
        for (int n : c.splits) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n) + " shards");
            std::vector<std::string> dirs, shard_files;
            // Named in reverse: the merge takes them in any order.
            for (int i = n; i >= 1; i--) {
                // dirs and shard_files are filled from shard n down to shard 1. The trace
                // comparison further down relies on this order.
                dirs.push_back(shard_run(c, i, n));
                shard_files.push_back(shard_path(dirs.back(), i, n));
            }
            const std::string merge_dir = make_temp_dir();
            // The merge directory starts empty and gets no data file. These cases use neither
            // CRI-MAP nor the polish, so the shard files alone must be enough.
            run_result m = run_merge(merge_dir, with(with(shard_files, "--console"), "console.txt"));
            ASSERT_EQ(m.status, 0) << m.err;
            EXPECT_EQ(m.err, "");
            EXPECT_EQ(read_file(merge_dir + "/out.txt"), read_file(whole.dir + "/out.txt"));
            EXPECT_EQ(read_file(merge_dir + "/console.txt"), whole.r.out);
            EXPECT_EQ(dir_entries(merge_dir), (std::set<std::string>{"console.txt", "out.txt"}));  // no temporary file left

            // Every trace file as the whole run left it, each from the shard
            // that ran its attempt; xtitles.grp and gmap.dat from the last one.
            std::map<std::string, std::string> traced;
            // Walking backwards visits shard 1 first and shard n last. Where several shards wrote
            // a file of the same name, the later one replaces the earlier, which is how the
            // attempts of one whole run overwrite such a file in turn.
            for (auto it = dirs.rbegin(); it != dirs.rend(); ++it)
                for (const auto &f : dir_files(*it))
                    if (f.first.find(".grp") != std::string::npos || f.first == "gmap.dat") traced[f.first] = f.second;
            for (const auto &f : whole_files)
                if (f.first.find(".grp") != std::string::npos || f.first == "gmap.dat") {
                    // Checked before the lookup, because operator[] would insert an empty entry
                    // for a missing name and report a difference in contents instead of an absent
                    // file.
                    ASSERT_TRUE(traced.count(f.first)) << f.first;
                    EXPECT_EQ(traced[f.first], f.second) << f.first;
                }
        }
    }
}

TEST(ShardMerge, OutputNamesAndCrimapScoringAtTheMerge)
{
    const split_case c{"crimap", {"/c12"}, "ALL\n\n\ntenloci.txt\nout.txt\n6\n6\n0\n5\n", {3}};
    // The whole run scores with the stand-in CRI-MAP in its directory.
    const std::string whole_dir = prepare(c);
    run_result whole = run_pelingar(whole_dir, {"/c12", "answers"}, "", PELINGAR_TOOLS_DIR);
    ASSERT_EQ(whole.status, 0) << whole.err;

    // The shards need no parameter file.
    std::vector<std::string> shard_files;
    for (int i = 1; i <= 3; i++) {
        split_case bare = c;
        // Without switches prepare() writes no chr12.par. /c12 is then given on the command line
        // below, so the shard runs with scoring requested and no parameter file present.
        bare.switches.clear();
        const std::string dir = prepare(bare);
        run_result r = run_pelingar(dir, {"/c12", "/s" + std::to_string(i) + "of3", "answers"});
        ASSERT_EQ(r.status, 0) << r.err;
        shard_files.push_back(shard_path(dir, i, 3));
    }

    // The merge scores in its working directory, which must hold the run's data file.
    const std::string merge_dir = make_temp_dir();
    // From here on the merge directory is built up step by step. Each merge fails for one reason,
    // the next lines remove that reason, and the following merge gets as far as the next test:
    // output name, missing data file, wrong data file, wrong pelingar.cfg. The steps cannot be
    // reordered without changing the expected messages.
    write_file(merge_dir + "/chr12.par", PAR);
    run_result m = run_merge(merge_dir, with(with(shard_files, "-o"), "chr12.par"), PELINGAR_TOOLS_DIR);
    EXPECT_EQ(error_message(m.err), "-o chr12.par would overwrite the parameter file chr12.par");
    EXPECT_EQ(read_file(merge_dir + "/chr12.par"), PAR);
    m = run_merge(merge_dir, with(with(shard_files, "-o"), "merged.txt"), PELINGAR_TOOLS_DIR);
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(error_message(m.err),
              "The run's data file is not in the working directory (the merge scores the orders with CRI-MAP "
              "there): tenloci.txt");
    // One added newline is enough: the file in the working directory has to match the contents the
    // shards were run on, not just the name.
    write_file(merge_dir + "/tenloci.txt", read_file(golden_dir() + "tenloci.txt") + "\n");
    m = run_merge(merge_dir, with(with(shard_files, "-o"), "merged.txt"), PELINGAR_TOOLS_DIR);
    EXPECT_EQ(error_message(m.err),
              "The data file in the working directory is not the one the shards were run on: tenloci.txt");
    write_file(merge_dir + "/tenloci.txt", read_file(golden_dir() + "tenloci.txt"));
    // The shards ran without a pelingar.cfg, so the mere presence of one that changes a setting
    // makes the merge differ from them.
    write_file(merge_dir + "/pelingar.cfg", "TOLE 0.1\n");
    m = run_merge(merge_dir, with(with(shard_files, "-o"), "merged.txt"), PELINGAR_TOOLS_DIR);
    EXPECT_EQ(error_message(m.err), "pelingar.cfg in the working directory is not the one the shards were run on");
    std::remove((merge_dir + "/pelingar.cfg").c_str());
    // Asked after all the refusals at once: none of them may have begun the output file.
    EXPECT_FALSE(file_exists(merge_dir + "/merged.txt"));

    m = run_merge(merge_dir, with(with(shard_files, "-o"), "merged.txt"), PELINGAR_TOOLS_DIR);
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_EQ(read_file(merge_dir + "/merged.txt"), read_file(whole_dir + "/out.txt"));
    // The parameter file must end up as the whole run left it, so whatever scoring does to that
    // file has to be the same in both places.
    EXPECT_EQ(read_file(merge_dir + "/chr12.par"), read_file(whole_dir + "/chr12.par"));
    // -o replaces the results name kept in the shard files, so nothing may appear under the run's
    // own out.txt.
    EXPECT_FALSE(file_exists(merge_dir + "/out.txt"));
}

TEST(ShardMerge, ThePolishAndTheReportAreMadeAtTheMerge)
{
    const split_case c{"polish", {"/p3", "/r"}, "ALL\n\n\ntenloci.txt\nout.txt\n8\n4\n0\n12\n", {3}};
    const whole_run whole = single_run(c);
    ASSERT_EQ(whole.r.status, 0) << whole.r.err;
    // Makes sure that this run really polishes. Otherwise the comparisons below would hold without
    // testing the step that the merge has to carry out.
    ASSERT_NE(whole.r.out.find("Polishing the best orders (window 3):"), std::string::npos);
    std::vector<std::string> shard_files;
    for (int i = 1; i <= 3; i++) shard_files.push_back(shard_path(shard_run(c, i, 3), i, 3));

    const std::string merge_dir = make_temp_dir();
    // The shards finish without polishing, and the merge cannot do it from their files alone. The
    // first try, without the data file, must say so; the second differs only in having it.
    run_result m = run_merge(merge_dir, with(with(shard_files, "--console"), "console.txt"));
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(error_message(m.err),
              "The run's data file is not in the working directory (the merge polishes the best orders there): "
              "tenloci.txt");
    write_file(merge_dir + "/tenloci.txt", read_file(golden_dir() + "tenloci.txt"));
    m = run_merge(merge_dir, with(with(shard_files, "--console"), "console.txt"));
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_EQ(read_file(merge_dir + "/out.txt"), read_file(whole.dir + "/out.txt"));
    EXPECT_EQ(read_file(merge_dir + "/console.txt"), whole.r.out);
    for (const char *report : {"/out.txt.tsv", "/out.txt.positions.tsv", "/out.txt.svg"})
        EXPECT_EQ(read_file(merge_dir + report), read_file(whole.dir + report)) << report;

    // The digest goes to standard output when there is no --console: a full
    // one fails the merge.
    std::string cmd = "cd " + sh_quote(merge_dir) + " && " + sh_quote(PELINGAR_MERGE_EXE);
    for (const std::string &f : shard_files) cmd += " " + sh_quote(f);
    // On Linux every write to /dev/full fails for lack of space. Standard error goes to a file in
    // the merge directory, as the command has changed into it.
    const int rc = std::system((cmd + " > /dev/full 2> merge.err").c_str());
    // std::system returns a wait status and not an exit code, so it has to be taken apart before
    // it is compared with 1.
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
    EXPECT_EQ(error_message(read_file(merge_dir + "/merge.err")), "Could not write standard output");
}

TEST(ShardMerge, RefusesShardsThatDoNotMakeUpOneRun)
{
    // Seven attempts in three shards give 3, 2 and 2: the remainder goes to the first shards. In
    // four shards they give 2, 2, 2 and 1, so shard 2 of 4 holds attempts 3 and 4 and shares
    // attempt 3 with shard 1 of 3.
    const split_case c{"refusals", {}, "ALL\n\n\ntenloci.txt\nout.txt\n7\n3\n0\n7\n", {}};
    std::vector<std::string> s;  // shards 1..3 of 3: attempts 1-3, 4-5, 6-7
    for (int i = 1; i <= 3; i++) s.push_back(shard_path(shard_run(c, i, 3), i, 3));
    split_case other = c;
    // Only the seed differs, 8 against 7, so the refusal has to name the seed.
    other.answers = "ALL\n\n\ntenloci.txt\nout.txt\n7\n3\n0\n8\n";
    const std::string other2 = shard_path(shard_run(other, 2, 3), 2, 3);
    const std::string split4 = shard_path(shard_run(c, 2, 4), 2, 4);  // attempts 3-4

    // Damaged copies of shard 2.
    const std::string work = make_temp_dir();
    const std::string good = read_file(s[1]);
    // Half the file loses its end line, which is reported as a file cut short and not as a wrong
    // checksum.
    write_file(work + "/cut", good.substr(0, good.size() / 2));
    std::string changed = good;
    // Flips the lowest bit of one character just after the first "energy " and leaves the checksum
    // as it was. The length and the end line stay intact, so only the checksum can give the change
    // away.
    changed[changed.find("energy ") + 8] ^= 1;
    write_file(work + "/changed", changed);
    write_file(work + "/foreign", "REPELCONST = 0.5\n");
    // A shard file whose run stopped early ends properly, with an attempt missing.
    const std::string rec = "\nattempt 5 ";
    std::string first_only = good.substr(0, good.find(rec) + 1);
    // Takes up the text again at the evaluations line, so attempt 5 alone is gone. The total still
    // counts both attempts, yet the expected message speaks of the missing attempt: completeness
    // has to be tested before the sum.
    first_only += good.substr(good.find("\nevaluations ") + 1);
    write_file(work + "/short", resealed(first_only));
    // Values no run writes, with the checksum made anew after the edit.
    const std::vector<std::pair<std::string, std::string>> forgeries = {
        {"energy_nan", forged(good, "attempt 4 ", 3, "nan")},
        {"position_inf", forged(good, "positions ", 2, "inf")},
        {"repelconst_nan", forged(good, "setting REPELCONST ", 2, "nan")},
        {"tole_negative", forged(good, "setting TOLE ", 2, "-1")},
        {"function_7", forged(good, "setting function ", 2, "7")},
        {"keep_0", forged(good, "setting keep ", 2, "0")},
        {"free_wrong", forged(good, "setting free ", 2, "9")},
        {"empty_name", forged(good, "locus 9 ", 5, "")},
        {"far_position", forged(good, "locus 9 ", 3, "2e5")},
        {"chromosome_path", forged(good, "setting crimap_chr ", 2, "..%2Fx")},
        {"evaluations_total", forged(good, "evaluations ", 1, "1")},
        // A run that differs from the others only in its last locus line.
        {"last_locus", forged(good, "locus 9 ", 4, "20")},
    };
    // Each file is named after its forgery, and the name comes back in the message expected for
    // it.
    for (const auto &f : forgeries) write_file(work + "/" + f.first, f.second);

    struct refusal {
        const char *what;
        std::vector<std::string> files;
        std::string message;
    };
    const std::vector<refusal> refusals = {
        {"a missing shard", {s[0], s[2]}, "Missing shard 2 of 3 (attempts 4 to 5)"},
        {"two missing", {s[1]}, "Missing shard 1 of 3 (attempts 1 to 3), shard 3 of 3 (attempts 6 to 7)"},
        {"a duplicate", {s[0], s[1], s[2], s[1]}, "Shard 2 of 3 given twice: " + s[1] + " and " + s[1]},
        {"overlapping splits", {s[0], split4, s[2]},
         "Attempts in more than one shard file: attempts 3 to 3 are in both " + s[0] + " and " + split4},
        {"two runs", {s[0], other2, s[2]},
         "Shard files of different runs: " + s[0] + " and " + other2 + " differ in seed (7 against 8)"},
        {"a file cut short", {s[0], work + "/cut", s[2]},
         "Damaged shard file " + work + "/cut: it has no end line (cut short, or its shard run did not finish)"},
        {"a changed file", {s[0], work + "/changed", s[2]},
         "Damaged shard file " + work +
             "/changed: its contents do not match its checksum (changed after the shard run wrote it)"},
        {"not a shard file", {work + "/foreign"}, "Not a shard file of pelingar: " + work + "/foreign"},
        {"an incomplete shard", {s[0], work + "/short", s[2]},
         "Incomplete shard file " + work +
             "/short: it holds attempts 4 to 4 of its attempts 4 to 5 (its shard run was interrupted or failed)"},
        {"a missing file", {s[0], work + "/none"}, "Could not open shard file " + work + "/none"},
        {"runs that differ in the last locus line", {s[0], work + "/last_locus", s[2]},
         "Shard files of different runs: " + s[0] + " and " + work + "/last_locus" +
             " differ in locus 9 (9 0 0 9999 D1M05 against 9 0 0 20 D1M05)"},
        {"an energy nan", {s[0], work + "/energy_nan", s[2]},
         "Damaged shard file " + work + "/energy_nan: line 47: not a valid number: nan"},
        {"a position inf", {s[0], work + "/position_inf", s[2]},
         "Damaged shard file " + work + "/position_inf: line 49: not a valid number: inf"},
        {"REPELCONST nan", {s[0], work + "/repelconst_nan", s[2]},
         "Damaged shard file " + work + "/repelconst_nan: line 25: bad value of REPELCONST"},
        {"TOLE -1", {s[0], work + "/tole_negative", s[2]},
         "Damaged shard file " + work +
             "/tole_negative: its settings are ones a run refuses (TOLE must be greater than 0: TOLE = -1)"},
        {"function 7", {s[0], work + "/function_7", s[2]},
         "Damaged shard file " + work + "/function_7: line 20: bad value of function"},
        {"keep 0", {s[0], work + "/keep_0", s[2]}, "Damaged shard file " + work + "/keep_0: line 5: bad value of keep"},
        {"a free count that is not the table's", {work + "/free_wrong"},
         "Damaged shard file " + work + "/free_wrong: its locus table does not hold the run's 9 free loci"},
        {"an empty locus name", {s[0], work + "/empty_name", s[2]},
         "Damaged shard file " + work + "/empty_name: line 46: bad locus name"},
        {"a position beyond 100000 cM", {s[0], work + "/far_position", s[2]},
         "Damaged shard file " + work + "/far_position: line 46: a position beyond 100000 cM"},
        {"a chromosome name that is a path", {s[0], work + "/chromosome_path", s[2]},
         "Damaged shard file " + work + "/chromosome_path: its CRI-MAP chromosome is not a plain name"},
        {"a forged evaluation total", {s[0], work + "/evaluations_total", s[2]},
         "Damaged shard file " + work + "/evaluations_total: its evaluation total is not the sum of its attempts'"},
        {"no shard files", {"-o", "x"}, "Usage: pelingar-merge [-o OUT] [--console FILE] SHARDFILE..."},
        {"an empty output name", {"-o", "", s[0]}, "Usage: pelingar-merge [-o OUT] [--console FILE] SHARDFILE..."},
        {"an unknown option", {"-x", s[0]},
         "Unknown option -x: Usage: pelingar-merge [-o OUT] [--console FILE] SHARDFILE..."},
    };
    for (const refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        const std::string dir = make_temp_dir();
        // The --console pair comes last on the command line, so options are also read after the
        // shard files. Each refusal gets an empty directory, where any file found afterwards must
        // come from the merge.
        run_result m = run_merge(dir, with(with(r.files, "--console"), "console.txt"));
        EXPECT_EQ(m.status, 1);
        EXPECT_EQ(error_message(m.err), r.message);
        EXPECT_EQ(m.out, "");
        EXPECT_TRUE(dir_files(dir).empty()) << "the refused merge wrote something";
    }
}

TEST(ShardSwitch, RefusesMalformedAndOutOfRangeShards)
{
    const split_case c{"switch", {}, "ALL\n\n\ntenloci.txt\nout.txt\n4\n3\n0\n7\n", {}};
    // The run has four attempts. /s0of3 and /s4of3 put i outside 1 to n, /s1of5 and /s2of9999999
    // ask for more shards than attempts, and the others break the syntax. All of them get the same
    // message with the switch quoted as given.
    for (const char *sw : {"/s", "/s1", "/s1of", "/sof2", "/s0of3", "/s4of3", "/s1of3x", "/s-1of3", "/s1o3",
                           "/s1of5", "/s2of9999999"}) {
        SCOPED_TRACE(sw);
        const std::string dir = prepare(c);
        run_result r = run_pelingar(dir, {sw, "answers"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(error_message(r.err), std::string("Bad shard switch: ") + sw +
                                            " (want /s<i>of<n> with 1 <= i <= n <= number of attempts)");
        // The two files are those that prepare() wrote, so the switch has to be refused before a
        // results file or shard file is created.
        EXPECT_EQ(dir_files(dir).size(), 2u) << "only the data file and the answers remain";
    }
}

// The shards run as jobs of GNU parallel, then the merge.
TEST(ShardMerge, ShardsRunThroughGnuParallel)
{
    // The shell's own lookup decides, and a machine without the program reports the test as
    // skipped and not as failed.
    if (std::system("command -v parallel > /dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
    const split_case c{"parallel", {}, "ALL\n\n\ntenloci.txt\nout.txt\n9\n4\n0\n31\n", {}};
    const whole_run whole = single_run(c);
    ASSERT_EQ(whole.r.status, 0) << whole.r.err;

    const std::string dir = prepare(c);
    // Each number from 1 to 4 replaces {} in a job, which works in a directory s1 to s4 of its own
    // with copies of the data file and the answers. The first failing job stops the others, and &&
    // then keeps the merge from running. The merge finds the shard files by pattern and writes
    // out.txt and console.txt into `dir`.
    const std::string cmd = "cd " + sh_quote(dir) + " && seq 1 4 | parallel --will-cite -j4 --halt now,fail=1 " +
                            "'mkdir s{} && cp tenloci.txt answers s{}/ && cd s{} && " + sh_quote(PELINGAR_EXE) +
                            " /s{}of4 answers > console.txt' && " + sh_quote(PELINGAR_MERGE_EXE) +
                            " --console console.txt s*/out.txt.shard*of4 > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read_file(dir + "/out.txt"), read_file(whole.dir + "/out.txt"));
    EXPECT_EQ(read_file(dir + "/console.txt"), whole.r.out);
}

// An output (-o, --console) onto a file the run needs, a shard file or the
// other output is refused before anything is written; files are told apart
// by device and inode, so another path to the same file is refused too.
TEST(ShardMerge, RefusesOutputsThatWouldOverwriteWhatTheRunNeeds)
{
    const split_case c{"outputs", {}, "ALL\n\n\ntenloci.txt\nout.txt\n3\n2\n0\n7\n", {}};
    // Both shards run in this one directory, so that the data file beside them is a file the merge
    // has to protect. Their shard files do not collide, as the names carry the shard number.
    const std::string shard_dir = prepare(c);
    std::vector<std::string> s;
    for (int i = 1; i <= 2; i++) {
        const std::string sw = "/s" + std::to_string(i) + "of2";
        ASSERT_EQ(run_pelingar(shard_dir, {sw, "answers"}).status, 0) << sw;
        s.push_back(shard_path(shard_dir, i, 2));
    }
    const std::string merge_dir = make_temp_dir();
    // The contents differ from the real data file, so the check after each refusal would notice it
    // being replaced. The refusals concern the output names and come before any look at whether
    // this is the run's data file.
    write_file(merge_dir + "/tenloci.txt", "the data file\n");
    write_file(merge_dir + "/pelingar.cfg", "TOLE 0.1\n");
    // Written only after the shards have run, so it had no effect on them. It is there as a
    // pelingar.cfg beside a shard that an output could hit.
    write_file(shard_dir + "/pelingar.cfg", "TOLE 0.2\n");
    const std::set<std::string> shard_dir_before = dir_entries(shard_dir);

    struct refusal {
        const char *what;
        std::vector<std::string> args;
        std::string message;
    };
    // Paths such as ./tenloci.txt and the one with /./ in the middle name an existing file in
    // another way, so comparing strings would let them through. x.txt and ./x.txt do not exist
    // yet, and there the two outputs must be recognised as one file all the same.
    const std::vector<refusal> refusals = {
        {"-o onto the data file", {"-o", "tenloci.txt"}, "-o tenloci.txt would overwrite the data file tenloci.txt"},
        {"--console onto the data file", {"--console", "./tenloci.txt"},
         "--console ./tenloci.txt would overwrite the data file tenloci.txt"},
        {"-o onto the data file beside a shard", {"-o", shard_dir + "/./tenloci.txt"},
         "-o " + shard_dir + "/./tenloci.txt would overwrite the data file " + shard_dir + "/tenloci.txt beside " +
             s[0]},
        {"-o onto pelingar.cfg", {"-o", "pelingar.cfg"}, "-o pelingar.cfg would overwrite pelingar.cfg"},
        {"--console onto pelingar.cfg beside a shard", {"--console", shard_dir + "/pelingar.cfg"},
         "--console " + shard_dir + "/pelingar.cfg would overwrite pelingar.cfg beside " + s[0]},
        {"-o onto a shard file", {"-o", s[1]}, "-o " + s[1] + " would overwrite the shard file " + s[1]},
        {"both outputs onto one new file", {"-o", "x.txt", "--console", "./x.txt"},
         "--console ./x.txt would overwrite the output x.txt"},
    };
    for (const refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        run_result m = run_merge(merge_dir, with(with(r.args, s[0]), s[1]));
        EXPECT_EQ(m.status, 1);
        EXPECT_EQ(error_message(m.err), r.message);
        // The exact set of names also rules out leftovers, such as an x.txt created to compare the
        // two outputs or a temporary file.
        EXPECT_EQ(dir_entries(merge_dir), (std::set<std::string>{"pelingar.cfg", "tenloci.txt"}));
        EXPECT_EQ(read_file(merge_dir + "/tenloci.txt"), "the data file\n");
        EXPECT_EQ(dir_entries(shard_dir), shard_dir_before);
        EXPECT_EQ(read_file(shard_dir + "/tenloci.txt"), read_file(golden_dir() + "tenloci.txt"));
    }
}

TEST(ShardMerge, AnswersHelpAndVersionBeforeAnythingElse)
{
    const std::string dir = make_temp_dir();
    const std::string version = run_pelingar(dir, {"--version"}).out;
    // An empty version would make the prefix test below succeed for any output, so the text is
    // checked before it serves as the expectation.
    ASSERT_EQ(version.rfind("pelingar ", 0), 0u) << version;
    struct request {
        std::vector<std::string> args;
        std::string starts;
    };
    // In the third row --version comes after an output name and a shard file that does not exist.
    // It must still be answered with status 0, so the whole command line is searched for it before
    // any file is opened.
    for (const request &q : std::vector<request>{{{"--help"}, "Usage: pelingar-merge [-o OUT]"},
                                                {{"-h"}, "Usage: pelingar-merge [-o OUT]"},
                                                {{"-o", "x", "missing.shard", "--version"}, version},
                                                {{"--version"}, version}}) {
        SCOPED_TRACE(q.args.back());
        run_result m = run_merge(dir, q.args);
        EXPECT_EQ(m.status, 0);
        EXPECT_EQ(m.out.rfind(q.starts, 0), 0u) << m.out;
        // For help only the beginning is compared, but the version must equal what pelingar itself
        // prints, to the last character.
        if (q.starts == version) {
            EXPECT_EQ(m.out, version);
        }
        EXPECT_EQ(m.err, "");
    }
    EXPECT_TRUE(dir_entries(dir).empty());
}
