// The configuration reader on any bytes. An accepted file leaves every
// constant finite, every constant whose name it does not hold at its
// default, and reads the same way twice.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "driver/driver.h"
#include "fuzz_util.h"

namespace {

struct cfg_const_t {
    const char *name;
    float run_t::*field;
};
const cfg_const_t KEYS[] = {
    {"REPELCONST", &run_t::REPELCONST}, {"REPELPOWER", &run_t::REPELPOWER}, {"MINX", &run_t::MINX},
    {"MAXX", &run_t::MAXX},             {"MINY", &run_t::MINY},             {"MAXY", &run_t::MAXY},
    {"HOWFARTOGO", &run_t::HOWFARTOGO}, {"LINTOLE", &run_t::LINTOLE},       {"TOLE", &run_t::TOLE},
    {"LASTFACT", &run_t::LASTFACT},     {"BRENTTOL", &run_t::BRENTTOL},     {"DISPLACEMENT", &run_t::DISPLACEMENT},
};

bool read_cfg(run_t &run, const uint8_t *data, size_t size)
{
    FILE *f = bytes_file(data, size);
    if (!f) return false;
    bool ok = true;
    try {
        do_cfg(run, f);
        check_consts(run);
    } catch (const fatal_error &e) {
        ok = false;
        FUZZ_CHECK(!e.message.empty());
    }
    std::fclose(f);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto run = std::make_unique<run_t>();
    run->minimiser = size > 0 ? (short)(data[0] % 4) : 0;  // the BRENTTOL check depends on it
    const run_t defaults = *run;
    if (!read_cfg(*run, data, size)) return 0;

    const std::string text((const char *)data, size);
    for (const cfg_const_t &k : KEYS) {
        FUZZ_CHECK(std::isfinite((*run).*(k.field)));
        if (text.find(k.name) == std::string::npos) FUZZ_CHECK((*run).*(k.field) == defaults.*(k.field));
    }
    auto again = std::make_unique<run_t>();
    again->minimiser = run->minimiser;
    FUZZ_CHECK(read_cfg(*again, data, size));
    for (const cfg_const_t &k : KEYS)
        FUZZ_CHECK(std::memcmp(&(run.get()->*(k.field)), &(again.get()->*(k.field)), sizeof(float)) == 0);
    return 0;
}
