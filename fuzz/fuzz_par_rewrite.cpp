// The rewrite of CRI-MAP's parameter file, on any bytes as the file: the
// copy must hold every line byte for byte, except that each line starting
// "ordered" becomes the order line. The rewrite is checked on the bytes
// (rewritten_parameters) for every input, and through the files
// (write_scratch_parameters, in a scratch directory of its own) for one
// input in 64, those whose size is a multiple of 64: files cost a hundred
// times more than the text.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz_util.h"
#include "results/results.h"

namespace {

const char *const ORDER_LINE = "ordered_loci  2  0  5  \n";

std::string slurp(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char dir[] = "/tmp/pelingar-fuzz-par-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static run_t run;
    std::snprintf(run.crimap_filename, sizeof run.crimap_filename, "chr12.par");
    run.nloci = 3;
    locus_t list[3] = {};
    list[0].num = 2;
    list[1].num = 0;
    list[2].num = 5;
    const attempt_t a{0.0f, list};

    const std::string text((const char *)data, size);
    std::string want;
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        const std::string line = text.substr(at, end - at);
        want += line.compare(0, 7, "ordered") == 0 ? std::string(ORDER_LINE) : line;
        at = end;
    }
    FUZZ_CHECK(rewritten_parameters(text, run, &a) == want);
    if (size % 64 != 0) return 0;

    {
        std::ofstream par(run.crimap_filename, std::ios::binary | std::ios::trunc);
        par.write((const char *)data, (std::streamsize)size);
    }
    try {
        write_scratch_parameters(run, &a);
    } catch (const fatal_error &) {
        FUZZ_CHECK(false);  // a readable file and a writable directory: nothing to refuse
    }
    const std::string got = slurp("pelingar.tmp");
    std::remove("pelingar.tmp");
    FUZZ_CHECK(got == want);
    FUZZ_CHECK(slurp(run.crimap_filename) == text);  // the parameter file itself is not touched here
    return 0;
}
