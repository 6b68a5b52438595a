// The nine questions: the locus selections, the data file (read at once),
// the results file (opened at once), and the four numbers.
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
std::string first_word(const char *s)
{
    s = skip_blanks(s);
    return std::string(s, skip_word(s));
}

// A signed decimal from the first non-blank characters, kept to 16 bits as
// a "%hd" conversion does; 0 when the answer holds no number.
short answer_number(const char *s)
{
    short v = 0;
    scan_short(skip_blanks(s), &v);
    return v;
}

// Writes the prompt and reads its answer line.
void ask(FILE *input_file, const char *prompt, char *line)
{
    std::printf("%s\n", prompt);
    get_line(input_file, line, LINE_LEN);
}

}  // namespace

FILE *ask_questions(run_t &run, FILE *input_file, std::string &results_name)
{
    char line[LINE_LEN];

    ask(input_file, QUESTIONS[0], line);
    select_loci(run, line);
    ask(input_file, QUESTIONS[1], line);
    select_fixed(run, line);
    ask(input_file, QUESTIONS[2], line);
    select_starting(run, line);

    ask(input_file, QUESTIONS[3], line);
    std::string name = first_word(line);
    run.data_file = name;
    FILE *data = std::fopen(name.c_str(), "r");
    if (!data) FATAL("Could not open ", name.c_str());
    input_data(run, data);
    std::fclose(data);
    if (run.do_genmap) make_genmap_file(run);

    ask(input_file, QUESTIONS[4], line);
    name = first_word(line);
    run.results_file = name;
    results_name = run.shard_n ? shard_file_name(run) : name;  // a shard writes its shard file instead
    name = results_name;
    FILE *results = std::fopen(name.c_str(), "w");
    if (!results) FATAL("Could not open ", name.c_str());

    ask(input_file, QUESTIONS[5], line);
    run.numtries = answer_number(line);
    ask(input_file, QUESTIONS[6], line);
    run.numkept = answer_number(line);
    if (run.numkept < 0) FATAL("Number of results to keep must not be negative: ", line);
    ask(input_file, QUESTIONS[7], line);
    run.startdim = answer_number(line);
    ask(input_file, QUESTIONS[8], line);
    run.seed = answer_number(line);
    return results;
}
