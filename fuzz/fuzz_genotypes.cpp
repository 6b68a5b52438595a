// pelingar-twopoint's genotype table on any bytes: the first byte (XOR '0',
// so that "0" is a plain backcross) picks the cross (bits 0-1: bc, f2, dh,
// riself), --transposed (4), --rename (8), --min-typed 0-3 (bits 4-5), the
// codes "BB,CB,CC,not CC,not BB" with --na NA (64) and --chr 7 (128); the
// rest is the file. A refusal must come back as a failure naming the file (and,
// from the table reader, a line of it); an accepted table must give
// estimates in range and a two-point text that pelingar's data reader takes
// with every locus selected.
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/data.h"
#include "driver/driver.h"
#include "fuzz_twopoint.h"
#include "fuzz_util.h"
#include "twopoint/twopoint.h"

using namespace twopoint;

namespace {

const char *const FILE_NAME = "g.csv";

options_t options_from(uint8_t flags)
{
    options_t o = table_options_from(flags);
    o.rename = flags & 8;
    o.min_typed = (flags >> 4) & 3;
    if (flags & 64) {  // codes of several characters, blanks inside, one word for missing
        const char *codes[5] = {"BB", "CB", "CC", "not CC", "not BB"};
        for (int k = 0; k < 5; k++) o.codes[k] = codes[k];
        o.na = {"NA"};
    }
    if (flags & 128) o.chr = "7";
    return o;
}

bool code_allowed(cross_t cross, int g)
{
    if (cross == CROSS_F2) return g >= G_A && g <= G_C;
    if (cross == CROSS_BC) return g == G_A || g == G_H;
    return g == G_A || g == G_B;
}

void check_table(const table_t &t, const options_t &o)
{
    FUZZ_CHECK(t.nind >= 1);
    FUZZ_CHECK(!t.markers.empty());
    std::set<std::string> names;
    for (const marker_t &m : t.markers) {
        FUZZ_CHECK(!m.name.empty() && !m.chr.empty());
        FUZZ_CHECK(names.insert(m.name).second);
        FUZZ_CHECK((long)m.geno.size() == t.nind);
        for (signed char g : m.geno) FUZZ_CHECK(g == G_MISSING || code_allowed(o.cross, g));
    }
}

void check_estimate(cross_t cross, const estimate_t &e, const pair_counts_t &c, long nind)
{
    double sum = 0.0;
    for (int a = 0; a < NCODES; a++)
        for (int b = 0; b < NCODES; b++) sum += c.n[a][b];
    FUZZ_CHECK(sum == c.typed && c.typed <= (double)nind);
    FUZZ_CHECK(e.informative == (c.typed > 0.0));
    FUZZ_CHECK(e.theta >= 0.0 && e.theta <= 0.5);
    // (RILs: the lines' fraction R as one meiosis's, R / 2(1 - R), beyond 1 for R > 2/3.)
    FUZZ_CHECK(e.unrestricted >= 0.0 && (cross == CROSS_RISELF || e.unrestricted <= 1.0));
    FUZZ_CHECK(std::isfinite(e.lod) && std::isfinite(e.lod_unrestricted));
    // The LOD at the best fraction in [0, 0.5] is at least that at 0.5,
    // up to rounding of the sum over the combinations seen.
    FUZZ_CHECK(e.lod >= -1e-9 * (1.0 + c.typed));
    if (e.unrestricted >= 0.5) FUZZ_CHECK(e.theta == 0.5 && e.lod == 0.0);
    else FUZZ_CHECK(e.theta == e.unrestricted || (e.theta == 0.5 && e.lod == 0.0));  // a hill under LOD 0
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    const options_t o = options_from(data[0] ^ 0x30);  // '0': a plain backcross
    const std::string text((const char *)data + 1, size - 1);

    table_t t;
    failure_t err;
    if (!read_table(text, FILE_NAME, o, t, err)) {
        const long line = named_line(err.message, FILE_NAME);
        FUZZ_CHECK(line >= 1 && line <= line_count(text));
        return 0;
    }
    check_table(t, o);

    std::vector<marker_t> markers;
    std::vector<std::string> notes;
    err = failure_t();
    if (!select_markers(t, FILE_NAME, o, markers, notes, err)) {
        // About a marker: its line; about the chromosome as a whole: the file.
        const std::string head = std::string(FILE_NAME) + ": ";
        if (err.message.compare(0, head.size(), head) != 0) {
            const long line = named_line(err.message, FILE_NAME);
            FUZZ_CHECK(line >= 1 && line <= line_count(text));
        }
        return 0;
    }
    FUZZ_CHECK(markers.size() >= 2 && markers.size() <= 100);
    for (const marker_t &m : markers) {
        FUZZ_CHECK(m.chr == markers[0].chr);
        if (!o.chr.empty()) FUZZ_CHECK(m.chr == o.chr);
    }

    std::vector<std::vector<pair_counts_t>> counts;
    std::vector<std::vector<estimate_t>> est;
    estimate_all(o.cross, markers, counts, est);
    for (size_t j = 0; j < markers.size(); j++)
        for (size_t i = 0; i < j; i++) check_estimate(o.cross, est[j][i], counts[j][i], t.nind);
    const std::vector<std::string> names = written_names(o, markers);
    check_read_back(two_point_text(o, markers[0].chr, names, t.nind, est, counts), names, est);
    return 0;
}
