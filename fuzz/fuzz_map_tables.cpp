// pelingar-map's second reading of the genotype table and the files made
// from it, on any bytes: the first byte (XOR '0', so that "0" is a plain
// backcross) picks the cross (bits 0-1: bc, f2, dh, riself) and --transposed
// (4); the rest is the file. Wherever the genotype reader accepts the table,
// the cell reader must too, with the same shape; map.csv made from its
// markers (reversed, two chromosomes) must read back with the new order, the
// same genotypes and the positions written; every marker's segregation
// p-value lies in [0, 1] (NaN only when typed in nobody), and the linkage
// groups hold every marker once.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_twopoint.h"
#include "fuzz_util.h"
#include "map/diagnostics.h"
#include "map/formats.h"
#include "map/groups.h"
#include "map/segregation.h"
#include "twopoint/twopoint.h"

using namespace twopoint;

namespace {

const char *const FILE_NAME = "g.csv";

// The markers backwards, the first half on chromosome "B", the rest on "A".
std::vector<pmap::mapped_chr_t> reversed_map(const table_t &t)
{
    std::vector<pmap::mapped_chr_t> chrs(2);
    chrs[0].name = "B";
    chrs[1].name = "A";
    const size_t n = t.markers.size();
    for (size_t k = 0; k < n; k++) {
        pmap::mapped_marker_t m;
        m.name = t.markers[n - 1 - k].name;
        m.position_cm = 1.25 * (double)k;
        chrs[k < n / 2 ? 0 : 1].markers.push_back(m);
    }
    return chrs;
}

void check_map_csv(const table_t &t, const pmap::raw_table_t &raw, const options_t &o)
{
    const std::vector<pmap::mapped_chr_t> chrs = reversed_map(t);
    std::string out;
    failure_t err;
    FUZZ_CHECK(pmap::map_csv_text(raw, chrs, out, err));

    options_t back_o = o;
    back_o.transposed = false;
    table_t back;
    if (!read_table(out, "map.csv", back_o, back, err)) {
        std::fprintf(stderr, "map.csv is refused: %s\n%s", err.message.c_str(), out.c_str());
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(back.nind == t.nind && back.markers.size() == t.markers.size());
    size_t k = 0;
    for (const pmap::mapped_chr_t &c : chrs)
        for (const pmap::mapped_marker_t &m : c.markers) {
            const marker_t &b = back.markers[k];
            FUZZ_CHECK(b.name == m.name && b.chr == c.name);
            FUZZ_CHECK(b.geno == t.markers[t.markers.size() - 1 - k].geno);
            k++;
        }
    pmap::raw_table_t back_raw;
    FUZZ_CHECK(pmap::read_raw_table(out, "map.csv", false, back_raw, err));
    FUZZ_CHECK(back_raw.first_row == 3 && back_raw.nphe == raw.nphe);
    FUZZ_CHECK(pmap::individual_names(back_raw) == pmap::individual_names(raw));
    k = 0;
    for (const pmap::mapped_chr_t &c : chrs)
        for (const pmap::mapped_marker_t &m : c.markers) {
            FUZZ_CHECK(std::fabs(std::atof(back_raw.cells[2][raw.nphe + k].c_str()) - m.position_cm) < 1e-6);
            k++;
        }
}

void check_markers(const table_t &t, const options_t &o)
{
    for (const marker_t &m : t.markers) {
        const pmap::code_counts_t c = pmap::count_codes(m);
        const double p = pmap::segregation_p(o.cross, c, m.chr == "X");
        if (pmap::typed_count(c) == 0) FUZZ_CHECK(std::isnan(p));
        else FUZZ_CHECK(p >= 0.0 && p <= 1.0 + 1e-12);
    }
    if (t.markers.size() > 60) return;  // the pairs grow fast; small tables suffice
    std::vector<std::vector<pair_counts_t>> counts;
    std::vector<std::vector<estimate_t>> est;
    estimate_all(o.cross, t.markers, counts, est);
    const pmap::linkage_groups_t g = pmap::form_groups(o.cross, est, 0.35, 3.0);
    std::vector<int> seen(t.markers.size(), 0);
    for (size_t k = 0; k < g.groups.size(); k++) {
        FUZZ_CHECK(g.groups[k].size() >= 2);
        if (k > 0) FUZZ_CHECK(g.groups[k].size() <= g.groups[k - 1].size());
        for (int m : g.groups[k]) seen[(size_t)m]++;
    }
    for (int m : g.unlinked) seen[(size_t)m]++;
    for (int s : seen) FUZZ_CHECK(s == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    const options_t o = table_options_from(data[0] ^ 0x30);
    const std::string text((const char *)data + 1, size - 1);

    table_t t;
    failure_t err;
    if (!read_table(text, FILE_NAME, o, t, err)) return 0;
    pmap::raw_table_t raw;
    if (!pmap::read_raw_table(text, FILE_NAME, o.transposed, raw, err)) {
        std::fprintf(stderr, "the cells of an accepted table are refused: %s\n", err.message.c_str());
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(raw.individuals() == (size_t)t.nind);
    FUZZ_CHECK(raw.cells[0].size() == raw.nphe + t.markers.size());
    check_map_csv(t, raw, o);
    check_markers(t, o);
    return 0;
}
