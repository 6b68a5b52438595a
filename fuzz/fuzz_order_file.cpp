// pelingar-map's --order file on any bytes. A refusal must name the file
// and a line of it; every order accepted names a line of the file and holds
// names without blanks; checked against the markers a, b, c, d, an order is
// accepted exactly when it lists each of them once, and its places name
// them back in its order.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "map/order_file.h"

namespace {

const char *const FILE_NAME = "o.txt";

long line_count(const std::string &text)
{
    long n = 1;
    for (char c : text) n += c == '\n';
    return n;
}

bool names_a_line(const std::string &message, long lines)
{
    const std::string head = std::string(FILE_NAME) + ", line ";
    if (message.compare(0, head.size(), head) != 0) return false;
    const long line = std::atol(message.c_str() + head.size());
    return line >= 1 && line <= lines;
}

bool is_permutation_of(std::vector<std::string> names, std::vector<std::string> markers)
{
    std::sort(names.begin(), names.end());
    std::sort(markers.begin(), markers.end());
    return names == markers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const long lines = line_count(text);
    std::vector<pmap::given_order_t> orders;
    twopoint::failure_t err;
    if (!pmap::read_order_file(text, FILE_NAME, orders, err)) {
        FUZZ_CHECK(names_a_line(err.message, lines));
        return 0;
    }
    FUZZ_CHECK(!orders.empty());
    const std::vector<std::string> markers = {"a", "b", "c", "d"};
    for (const pmap::given_order_t &g : orders) {
        FUZZ_CHECK(g.line >= 1 && g.line <= lines);
        FUZZ_CHECK(!g.names.empty());
        for (const std::string &n : g.names) {
            FUZZ_CHECK(!n.empty());
            FUZZ_CHECK(n.find_first_of(" \t\n#") == std::string::npos);
        }
        std::vector<int> places;
        twopoint::failure_t why;
        const bool ok = pmap::order_places(g, markers, "1", FILE_NAME, places, why);
        FUZZ_CHECK(ok == is_permutation_of(g.names, markers));
        if (!ok) {
            FUZZ_CHECK(names_a_line(why.message, lines));
            continue;
        }
        for (size_t k = 0; k < places.size(); k++) FUZZ_CHECK(markers[(size_t)places[k]] == g.names[k]);
    }
    return 0;
}
