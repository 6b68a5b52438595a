// The classic run without its files: the two-point text made in memory is
// read by pelingar's own data reader, the attempts run on the worker pool
// and the collector books every attempt's order.
#include "map/search.h"

#include <cstdio>
#include <memory>

#include "data/data.h"
#include "driver/driver.h"
#include "parallel/attempts.h"
#include "results/orders.h"

namespace pmap {

namespace {

// Reads the two-point text into `run` as the classic run does with answers
// ALL, nothing fixed, no starting positions.
void read_estimates(run_t &run, const std::string &text)
{
    char all[] = "ALL", none[] = "";
    select_loci(run, all);
    select_fixed(run, none);
    char none2[] = "";
    select_starting(run, none2);
    FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (!fp) throw std::bad_alloc();
    try {
        input_data(run, fp);
    } catch (...) {
        std::fclose(fp);
        throw;
    }
    std::fclose(fp);
}

}  // namespace

bool attempt_orders(const search_input_t &in, std::vector<found_order_t> &orders, twopoint::failure_t &err)
{
    const size_t n = in.est->size();
    twopoint::options_t o;
    o.cross = in.cross;
    o.rename = true;  // M001, M002, ...: any name fits pelingar's table
    std::vector<std::string> names;
    for (size_t k = 0; k < n; k++) {
        char name[32];
        std::snprintf(name, sizeof name, "M%03zu", k + 1);
        names.push_back(name);
    }
    const std::string text = twopoint::two_point_text(o, "map", names, in.nind, *in.est, *in.counts);

    auto run = std::make_unique<run_t>();
    fatal_error failure;
    bool failed = false;
    order_book_t book;
    try {
        read_estimates(*run, text);
        run->numtries = (short)in.attempts;
        run->numkept = 1;
        run->startdim = (short)(run->nloci - 1);
        run->seed = in.seed;
        run_attempts(*run, 1, in.attempts, worker_count(in.threads, in.attempts), [&](attempt_result_t &r) {
            if (r.failed) {
                failed = true;
                failure = r.error;
                return false;
            }
            book_attempt(book, *run, r.attempt_no, r.E, r.pos);
            return true;
        });
    } catch (const fatal_error &e) {
        failed = true;
        failure = e;
    }
    if (failed) {
        err.message = "the attempts stopped: " + failure.message;
        return false;
    }
    orders.clear();
    for (const order_group_t *g : ranked_orders(book)) {
        found_order_t f;
        for (short num : g->order.nums()) f.order.push_back(num);
        f.energy = g->bestE;
        f.attempts = g->count;
        orders.push_back(f);
    }
    return true;
}

}  // namespace pmap
