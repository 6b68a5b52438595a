// The nine questions: the locus selections, the data file (read at once),
// the results file (opened at once), and the four numbers.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "data/data.h"
#include "data/text_scan.h"
#include "driver/driver.h"
#include "results/results.h"
#include "shard/shard.h"

const char *const QUESTIONS[9] = {
    "Enter numbers of loci to use (or ALL for all of them):",
    "Enter numbers and positions of loci to be kept fixed:",
    "Enter numbers and positions of any free loci to start in particular\n positions:",
    "Enter input file name:",
    "Enter output file name:",
    "Enter number of attempts to perform:",
    "Enter number of results to keep:",
    "Enter number of dimensions to start with (or 0 for default of n-1):",
    "Enter random number seed:",
};

void print_questions(FILE *f)
{
    for (const char *q : QUESTIONS) std::fprintf(f, "%s\n", q);
}

namespace {

// First run of non-blank characters of the line (empty when there is none).
std::string first_word(const std::string &line)
{
    const char *s = skip_blanks(line.c_str());
    return std::string(s, skip_word(s));
}

// A regular file, told apart from every other by its device and inode
// (so another name or path for the same file is recognised).
struct file_id_t {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool same(const file_id_t &o) const { return known && o.known && o.dev == dev && o.ino == ino; }
};

file_id_t id_of(int stat_result, const struct stat &st)
{
    if (stat_result != 0 || !S_ISREG(st.st_mode)) return file_id_t{};
    return file_id_t{true, st.st_dev, st.st_ino};
}

file_id_t id_of_path(const char *name)
{
    struct stat st;
    return id_of(stat(name, &st), st);
}

file_id_t id_of_stream(FILE *f)
{
    struct stat st;
    return id_of(fstat(fileno(f), &st), st);
}

void refuse_directory(const char *name)
{
    struct stat st;
    if (stat(name, &st) == 0 && S_ISDIR(st.st_mode)) FATAL(name, " is a directory");
}

// Prompts and answers, read from the command line's answers file or from
// standard input.
struct asker_t {
    FILE *in;
    bool from_file;  // an answers file named on the command line must hold every answer

    std::string ask(int question)
    {
        const char *prompt = QUESTIONS[question - 1];
        std::printf("%s\n", prompt);
        std::string line;
        if (!read_answer(in, line) && from_file) {
            std::string q = prompt;
            size_t br = q.find("\n ");
            if (br != std::string::npos) q.replace(br, 2, " ");
            FATALF("The answers file ends before question %d (%s)", question, q.c_str());
        }
        return line;
    }
};

// The results file may not be one of the files the run reads.
void refuse_overwrite(const std::string &name, const file_id_t &data, const file_id_t &answers)
{
    const file_id_t st = id_of_path(name.c_str());
    if (data.same(st)) FATAL("The results file would overwrite the data file: ", name.c_str());
    if (answers.same(st)) FATAL("The results file would overwrite the answers file: ", name.c_str());
    if (id_of_path("pelingar.cfg").same(st)) FATAL("The results file would overwrite pelingar.cfg: ", name.c_str());
}

}  // namespace

FILE *ask_questions(run_t &run, const command_line_t &cl, std::string &results_name)
{
    asker_t q{cl.answers, cl.answers != stdin};
    std::string line;

    line = q.ask(1);
    select_loci(run, &line[0]);
    line = q.ask(2);
    select_fixed(run, &line[0]);
    line = q.ask(3);
    select_starting(run, &line[0]);

    std::string name = first_word(q.ask(4));
    refuse_directory(name.c_str());
    run.data_file = name;
    FILE *data = std::fopen(name.c_str(), "r");
    if (!data) FATAL("Could not open ", name.c_str());
    const file_id_t data_id = id_of_stream(data);
    if (run.do_genmap && data_id.same(id_of_path("gmap.dat")))
        FATALF("gmap.dat is the data file; /m would overwrite it");
    input_data(run, data);
    std::fclose(data);
    if (run.do_genmap) check_genmap_file();

    name = first_word(q.ask(5));
    if (name.empty()) FATALF("No file name given for the results file (question 5)");
    run.results_file = name;
    results_name = run.shard_n ? shard_file_name(run) : name;  // a shard writes its shard file instead
    refuse_overwrite(results_name, data_id, id_of_stream(cl.answers));
    // Opened without emptying it: an existing results file is only emptied
    // once every answer has been accepted.
    FILE *results = std::fopen(results_name.c_str(), "a");
    if (!results) FATAL("Could not open ", results_name.c_str());

    run.numtries = whole_answer(q.ask(6), 0, 32767, "Number of attempts");
    if (run.shard_n) check_shard_request(run, results_name);
    run.numkept = whole_answer(q.ask(7), 1, 32767, "Number of results to keep");
    run.startdim = whole_answer(q.ask(8), -32768, 32767, "Number of dimensions");
    // One locus with nothing fixed would start in no dimension at all.
    if (run.nloci < 2 && run.startdim < 1 && !run.any_fixed) FATALF("At least two loci are needed");
    run.seed = whole_answer(q.ask(9), -32768, 32767, "Random number seed");

    struct stat st;
    if (fstat(fileno(results), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        ftruncate(fileno(results), 0) != 0)
        FATAL("Could not open ", results_name.c_str());
    if (run.do_genmap) make_genmap_file(run);
    return results;
}
