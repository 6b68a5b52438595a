// The answers on any bytes: line 1 selects the loci, line 2 fixes loci,
// line 3 gives starts, lines 4 to 7 are the four numbers of questions 6 to
// 9; then a ten-locus data file is read with the selection. Accepted
// answers must hold what the attempts rely on.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "data/data.h"
#include "driver/driver.h"
#include "fuzz_util.h"

namespace {

const char DATA[] =
    "chromosome 1\nuse_haps = 1\n\nL0 L1 L2 L3 L4\nL5 L6 L7 L8 L9\n\n"
    "L0 L1 rec. fracs.= 0.10,   lods = 9.00\n"
    "L2 L1 rec. fracs.= 0.20,   lods = 4.00\n"
    "L9 L3 rec. fracs.= 0.30,   lods = 1.00\n";
constexpr int DATA_LOCI = 10;

struct range_t {
    long lo, hi;
    const char *what;
};
const range_t NUMBERS[] = {
    {0, 32767, "Number of attempts"},
    {1, 32767, "Number of results to keep"},
    {-32768, 32767, "Number of dimensions"},
    {-32768, 32767, "Random number seed"},
};

template <class F>
bool accepted(F fn)
{
    try {
        fn();
        return true;
    } catch (const fatal_error &e) {
        FUZZ_CHECK(!e.message.empty());
        return false;
    }
}

// The number an answer of questions 6 to 9 must give, worked out with
// strtol; false when it must be refused.
bool expected_number(const std::string &answer, const range_t &r, long *value)
{
    const char *s = answer.c_str();  // the answer as a C string, as the reader sees it
    const char *b = s, *e = s + std::strlen(s);
    while (b < e && std::isspace((unsigned char)*b)) b++;
    while (e > b && std::isspace((unsigned char)e[-1])) e--;
    if (b == e) {
        *value = 0;
        return r.lo <= 0 && 0 <= r.hi;
    }
    const char *d = b + (*b == '+' || *b == '-');
    if (d == e) return false;
    for (const char *c = d; c < e; c++)
        if (*c < '0' || *c > '9') return false;
    const char *sig = d;
    while (sig < e - 1 && *sig == '0') sig++;
    if (e - sig > 12) return false;  // far beyond any range
    *value = std::strtol(std::string(b, e).c_str(), nullptr, 10);
    return *value >= r.lo && *value <= r.hi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = bytes_file(data, size);
    if (!f) return 0;
    std::string line[7];
    for (std::string &l : line) read_answer(f, l);
    std::fclose(f);

    for (int q = 0; q < 4; q++) {
        long want = 0;
        const bool ok = expected_number(line[3 + q], NUMBERS[q], &want);
        short got = 0;
        FUZZ_CHECK(accepted([&] { got = whole_answer(line[3 + q], NUMBERS[q].lo, NUMBERS[q].hi, NUMBERS[q].what); }) == ok);
        if (ok) FUZZ_CHECK(got == want);
    }

    auto run = std::make_unique<run_t>();
    if (!accepted([&] {
            select_loci(*run, &line[0][0]);
            select_fixed(*run, &line[1][0]);
            select_starting(*run, &line[2][0]);
        }))
        return 0;
    int selected = 0;
    for (const locus_t &l : run->locus) {
        selected += l.use_me;
        if (l.is_fixed) FUZZ_CHECK(l.use_me);
        if (l.is_fixed) FUZZ_CHECK(std::fabs(l.pos) <= 100000.0f);
        if (l.startpos != NO_STARTPOS) FUZZ_CHECK(l.use_me && std::fabs(l.startpos) <= 100000.0f);
    }
    FUZZ_CHECK(selected >= 1);
    if (run->all_loci) FUZZ_CHECK(selected == MAXLOCI);

    FILE *d = fmemopen(const_cast<char *>(DATA), sizeof DATA - 1, "r");
    if (!d) return 0;
    const auto before = std::make_unique<run_t>(*run);
    const bool read = accepted([&] { input_data(*run, d); });
    std::fclose(d);
    // The data file is refused exactly when the answers name a locus beyond its list.
    bool beyond = false;
    for (int i = DATA_LOCI; i < MAXLOCI; i++) {
        const locus_t &l = before->locus[i];
        beyond |= l.is_fixed || l.startpos != NO_STARTPOS || (l.use_me && !before->all_loci);
    }
    FUZZ_CHECK(read == !beyond);
    if (!read) return 0;
    int nfixed = 0;
    for (int i = 0; i < run->nloci; i++) {
        const locus_t &l = run->locus[i];
        FUZZ_CHECK(l.num >= 0 && l.num < DATA_LOCI && before->locus[l.num].use_me);
        FUZZ_CHECK(l.is_fixed == (i >= run->nfree));  // free loci first
        nfixed += l.is_fixed;
    }
    FUZZ_CHECK(run->nfree + nfixed == run->nloci);
    return 0;
}
