// The book of distinct orders over all attempts.
#include "results/orders.h"

#include <algorithm>

// Groups attempts by the identity of their order and ranks the groups by lowest energy. The map
// leads from an order to its slot in the group vector, and both grow together. Booking only
// appends groups, so earlier slots stay valid.
std::vector<short> canonical_order(const run_t &run, const std::vector<float> &pos)
{
    return order_of_positions(run, pos).nums();
}

void book_attempt(order_book_t &book, const run_t &run, long attempt_no, float E, const std::vector<float> &pos)
{
    book.attempts++;
    order_id_t order = order_of_positions(run, pos);
    auto found = book.index.find(order);
    if (found == book.index.end()) {
        // Done before the push, while size() is still the new group's slot and order has not been
        // moved from.
        book.index.emplace(order, book.groups.size());
        book.groups.push_back(order_group_t{std::move(order), E, attempt_no, attempt_no, 1, pos});
        return;
    }
    order_group_t &g = book.groups[found->second];
    g.count++;
    if (E < g.bestE) {
        g.bestE = E;
        g.best_attempt = attempt_no;
        g.best_pos = pos;
    }
}

std::vector<const order_group_t *> ranked_orders(const order_book_t &book)
{
    std::vector<const order_group_t *> r;
    // The pointers hold only until booking adds another group.
    for (const order_group_t &g : book.groups) r.push_back(&g);
    std::stable_sort(r.begin(), r.end(), [](const order_group_t *a, const order_group_t *b) {
        if (a->bestE != b->bestE) return a->bestE < b->bestE;
        return a->best_attempt < b->best_attempt;
    });
    return r;
}
