// The --order reader: orders one a line or from a table's `order` column,
// and the check of an order against a chromosome's markers.
#include <gtest/gtest.h>

#include "map/order_file.h"

using namespace pmap;

namespace {

// The entries names[k] and lines[k] describe the k-th order expected from text; lines count from 1
// and include comments, blank lines and the header.
struct read_case_t {
    const char *what, *text;
    std::vector<std::vector<std::string>> names;
    std::vector<long> lines;
};

}  // namespace

TEST(MapOrderFile, ReadsOrdersOneALineOrFromTheOrderColumn)
{
    // The order column is found by its heading: it is the seventh in one table and the eighth in
    // the other. There it is also the last, so the carriage return must not stick to marker b. A
    // tab between markers, as in the first case, does not make a table.
    const read_case_t cases[] = {
        {"lines, comments, tabs and CRLF", "# orders\n\na b\tc\r\n  c b a # mirror\n#\n", {{"a", "b", "c"}, {"c", "b", "a"}},
         {3, 4}},
        {"a report of pelingar /r",
         "rank\tenergy\tdelta\tattempts\tfraction\tfirst_attempt\torder\tsource\n"
         "1\t9.7\t0\t12\t0.6\t1\ta b c\tattempts\n2\t11\t1.3\t1\t0.05\t4\tb a c\tpolished\n",
         {{"a", "b", "c"}, {"b", "a", "c"}},
         {2, 3}},
        {"a <chr>.orders.tsv with CRLF",
         "rank\tlog10_likelihood\tlod\tlength_cM\tenergy\tattempts\tsource\torder\r\n"
         "1\t-10\t0\t5\tNA\t0\tgiven\ta c b\r\n",
         {{"a", "c", "b"}},
         {2}},
        {"a word 'order' without tabs is a marker", "order b c\n", {{"order", "b", "c"}}, {1}},
    };
    for (const read_case_t &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<given_order_t> orders;
        twopoint::failure_t err;
        ASSERT_TRUE(read_order_file(c.text, "o.txt", orders, err)) << err.message;
        // Stops before the loop below can index past the expected names and lines.
        ASSERT_EQ(orders.size(), c.names.size());
        for (size_t k = 0; k < orders.size(); k++) {
            EXPECT_EQ(orders[k].names, c.names[k]);
            EXPECT_EQ(orders[k].line, c.lines[k]);
        }
    }
}

TEST(MapOrderFile, RefusalsNameTheFileLineAndMarker)
{
    const std::vector<std::string> markers = {"a", "b", "c"};
    struct {
        const char *text, *message;
    } cases[] = {
        {"# nothing\n\n", "o.txt, line 1: no order in the file"},
        {"rank\torder\n", "o.txt, line 1: a header line and no order under it"},
        {"rank\tenergy\torder\n1\t2\n", "o.txt, line 2: the row has no order cell (column 3)"},
        {"rank\torder\n1\t \n", "o.txt, line 2: the order cell is empty"},
        {"a b c\n\na b\n", "o.txt, line 3: the order of chromosome 1 lacks marker c"},
        {"a b c b\n", "o.txt, line 1: marker b is given twice in the order"},
        {"a b c d\n", "o.txt, line 1: marker d is not one of the markers mapped on chromosome 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<given_order_t> orders;
        twopoint::failure_t err;
        bool ok = read_order_file(c.text, "o.txt", orders, err);
        std::vector<int> places;
        // Places are checked only if reading succeeded, and the loop ends at the first refusal, so
        // err still holds that refusal's message.
        for (size_t k = 0; ok && k < orders.size(); k++) ok = order_places(orders[k], markers, "1", "o.txt", places, err);
        EXPECT_FALSE(ok);
        EXPECT_EQ(err.message, c.message);
    }
    std::vector<int> places;
    twopoint::failure_t err;
    ASSERT_TRUE(order_places(given_order_t{{"c", "a", "b"}, 1}, markers, "1", "o.txt", places, err));
    // Each entry is the index in markers of the name at that position: c is 2, a is 0, b is 1. The
    // inverse mapping would be {1, 2, 0}, so this order tells the two apart.
    EXPECT_EQ(places, (std::vector<int>{2, 0, 1}));
}
