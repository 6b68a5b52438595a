// pelingar-twopoint's pair table (--pairs) on any bytes: the first byte
// (XOR '0') sets --rename with bit 0; the rest is the table. A refusal must
// come back as a failure naming the file (and, about a row, a line of it);
// an accepted table must give estimates in range and a two-point text that
// pelingar's data reader takes with every locus selected, the names in
// order and the linked pairs at their fractions.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "fuzz_twopoint.h"
#include "fuzz_util.h"
#include "twopoint/twopoint.h"

using namespace twopoint;

namespace {

const char *const FILE_NAME = "p.tsv";

// "p.tsv: ..." (about the table as a whole) or "p.tsv, line N: ..." with N
// a line of the file.
void check_refusal(const std::string &message, const std::string &text)
{
    const std::string whole = std::string(FILE_NAME) + ": ";
    if (message.compare(0, whole.size(), whole) == 0) return;
    const long n = named_line(message, FILE_NAME);
    FUZZ_CHECK(n >= 1 && n <= line_count(text));
}

void check_estimates(const pair_rows_t &t, const std::vector<std::vector<estimate_t>> &est)
{
    std::set<std::string> names(t.names.begin(), t.names.end());
    FUZZ_CHECK(names.size() == t.names.size());
    FUZZ_CHECK(est.size() == t.names.size());
    for (size_t j = 0; j < est.size(); j++) {
        FUZZ_CHECK(est[j].size() == j);
        for (const estimate_t &e : est[j]) {
            FUZZ_CHECK(e.theta >= 0.0 && e.theta <= 0.5 && std::isfinite(e.lod) && e.lod >= 0.0);
            if (!e.informative) FUZZ_CHECK(e.theta == 0.5 && e.lod == 0.0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    options_t o;
    o.rename = ((data[0] ^ 0x30) & 1) != 0;  // '0': the names as they are
    const std::string text((const char *)data + 1, size - 1);

    pair_rows_t t;
    failure_t err;
    if (!read_pair_table(text, FILE_NAME, t, err) || !check_pair_table(t, FILE_NAME, o, err)) {
        check_refusal(err.message, text);
        return 0;
    }
    FUZZ_CHECK(t.names.size() >= 2 && t.names.size() <= 100);
    const std::vector<std::vector<estimate_t>> est = estimates_from_pairs(t);
    check_estimates(t, est);
    const std::vector<std::string> names = written_names(o, t.names);
    check_read_back(pair_table_text(names, est), names, est);
    return 0;
}
