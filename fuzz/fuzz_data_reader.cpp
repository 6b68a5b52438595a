// The two-point data reader on any bytes, with every locus selected. A
// refusal is a fatal_error and ends the input; an accepted file must give
// a table that the attempts can use.
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "data/data.h"
#include "driver/driver.h"
#include "fuzz_util.h"

namespace {

// Bit for bit, without a call to memcmp: the fuzzer intercepts and follows
// every one, and a call for each cell of a 100-locus table took a third of
// the run's time.
bool same_bits(float a, float b)
{
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto run = std::make_unique<run_t>();
    std::string all = "ALL";
    select_loci(*run, &all[0]);
    FILE *f = bytes_file(data, size);
    if (!f) return 0;
    bool accepted = true;
    try {
        input_data(*run, f);
    } catch (const fatal_error &e) {
        accepted = false;
        FUZZ_CHECK(!e.message.empty());
    }
    std::fclose(f);
    if (!accepted) return 0;

    const run_t &r = *run;
    FUZZ_CHECK(r.nloci >= 1 && r.nloci <= MAXLOCI);
    FUZZ_CHECK(r.nfree == r.nloci);  // nothing fixed
    FUZZ_CHECK(r.Itable.n == r.nloci);
    std::set<std::string> names;
    for (int i = 0; i < r.nloci; i++) {
        const size_t len = strnlen(r.locus[i].name, sizeof r.locus[i].name);
        FUZZ_CHECK(len >= 1 && len < sizeof r.locus[i].name);
        FUZZ_CHECK(r.locus[i].num == i);  // ALL keeps file order
        names.insert(r.locus[i].name);
    }
    FUZZ_CHECK((int)names.size() == r.nloci);  // no name twice
    // (A pair line of a locus with itself fills the diagonal, which nothing reads.)
    for (int i = 0; i < r.nloci; i++) {
        for (int j = i; j < r.nloci; j++) {
            const pair_info_t &a = r.Itable[i][j], &b = r.Itable[j][i];
            FUZZ_CHECK(same_bits(a.nmeioses, b.nmeioses) && same_bits(a.thetamax, b.thetamax) &&
                       same_bits(a.loglikemax, b.loglikemax));  // symmetric
            FUZZ_CHECK(std::isfinite(a.nmeioses) && std::isfinite(a.thetamax) && std::isfinite(a.loglikemax));
            FUZZ_CHECK(a.thetamax >= 0.0f && a.thetamax <= 1.0f);
            FUZZ_CHECK(a.nmeioses >= 0.0f && a.nmeioses <= 1e6f);
            // A pair with data never sits at 0.5: such pairs are left without data.
            if (a.nmeioses != 0.0f) FUZZ_CHECK(a.thetamax != 0.5f);
        }
    }
    return 0;
}
