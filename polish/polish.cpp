// The moves within a window, the passes over them and the polish of one
// order (the enumeration order and the rules are described in polish.h).
#include "polish/polish.h"

#include <algorithm>

#include "polish/parallel.h"
#include "polish/relax.h"
#include "results/order_id.h"

namespace {

// Starting from one order, the search relaxes it and then repeats passes until none pays off. A
// pass lists its candidates with polish_moves, builds each with apply_move and relaxes it from the
// current positions; order, positions and energy of the winner are then replaced together, so they
// always belong to one another. polish_pass and polish_order check the window and the order before
// they build the polisher_t that their passes share.
constexpr double MIN_GAIN = 1e-4;  // energy a move must save to be taken

bool is_fixed_at(const run_t &run, const std::vector<int> &order, int place)
{
    return run.locus[order[place]].is_fixed != 0;
}

void check_window(int window)
{
    if (window < 1) FATALF("Polish window must be at least 1");
}

// What a pass shares (the pair terms) and what each worker owns (its scratch).
struct polisher_t {
    energy_model_t model;
    // One entry per worker, at least one even for a thread count of 0 or less, because
    // polish_order uses entry 0 directly.
    std::vector<relax_scratch_t> scratch;
    polisher_t(const run_t &run, int threads) : model(make_energy_model(run)), scratch((size_t)std::max(1, threads)) {}
};

// Evaluates every move from `current` on the workers, each into its own
// slot, then picks the lowest energy in enumeration order (the first of
// equals), so that neither the thread count nor the timing matter.
bool run_pass(polisher_t &p, line_order_t &current, double &E, int window, polish_move_t *taken,
              long long *evaluations)
{
    const run_t &run = *p.model.run;
    const std::vector<polish_move_t> moves = polish_moves(run, current.order, window);
    std::vector<order_energy_t> out(moves.size());
    // The worker limit is the number of scratch entries, so `worker` is always a valid index.
    // `current` is only read until the loop has returned.
    parallel_for((int)moves.size(), (int)p.scratch.size(), [&](int c, int worker) {
        out[c] = relax_order(p.model, p.scratch[worker], apply_move(current.order, moves[c]), current.pos);
    });
    if (evaluations) *evaluations += (long long)moves.size();

    int best = -1;
    for (int c = 0; c < (int)moves.size(); c++)
        if (best < 0 || out[c].E < out[best].E) best = c;
    // `best` stays -1 when there are no moves, for example when every locus is fixed. The negated
    // comparison also ends the pass when the difference is NaN, as for infinity minus infinity.
    if (best < 0 || !(E - out[best].E > MIN_GAIN)) return false;

    polish_move_t m = moves[best];
    m.E = out[best].E;
    // The text must be made before the order changes, since the move's places refer to the order
    // it is applied to.
    m.text = describe_move(run, current.order, m);
    current.order = apply_move(current.order, m);
    current.pos = std::move(out[best].pos);
    E = m.E;
    if (taken) *taken = m;
    return true;
}

}  // namespace

std::vector<polish_move_t> polish_moves(const run_t &run, const std::vector<int> &order, int window)
{
    check_window(window);
    const int n = (int)order.size();
    std::vector<polish_move_t> moves;
    // With 5 free loci and window 3 this gives 4 + 3 = 7 reversals, and the loop below adds 2
    // moves per locus, 17 in all.
    for (int len = 2; len <= window && len <= n; len++)
        for (int a = 0; a + len <= n; a++) {
            bool all_free = true;
            for (int k = a; k < a + len; k++) all_free = all_free && !is_fixed_at(run, order, k);
            if (!all_free) continue;
            polish_move_t m;
            m.kind = move_kind_t::reverse;
            m.from = a;
            m.to = a + len - 1;
            moves.push_back(m);
        }
    for (int p = 0; p < n; p++) {
        if (is_fixed_at(run, order, p)) continue;
        for (int q = std::max(0, p - window); q <= std::min(n - 1, p + window); q++) {
            if (q == p) continue;
            // With window 1 there are no reversals, so swaps of free neighbours must stay here,
            // each listed from both sides. A step past a fixed neighbour is also kept, as no
            // reversal covers it.
            if ((q == p - 1 || q == p + 1) && window >= 2 && !is_fixed_at(run, order, q)) continue;
            polish_move_t m;
            m.kind = move_kind_t::move;
            m.from = p;
            m.to = q;
            moves.push_back(m);
        }
    }
    return moves;
}

std::vector<int> apply_move(const std::vector<int> &order, const polish_move_t &m)
{
    std::vector<int> r = order;
    if (m.kind == move_kind_t::reverse) {
        std::reverse(r.begin() + m.from, r.begin() + m.to + 1);
    } else if (m.from < m.to) {
        // Only the stretch between the two places shifts, by one: in A B C D E, from 1 to 3 gives
        // A C D B E, and from 3 to 1 (below) A D B C E.
        std::rotate(r.begin() + m.from, r.begin() + m.from + 1, r.begin() + m.to + 1);
    } else {
        std::rotate(r.begin() + m.to, r.begin() + m.from, r.begin() + m.from + 1);
    }
    return r;
}

std::string describe_move(const run_t &run, const std::vector<int> &order, const polish_move_t &m)
{
    char buf[64];
    if (m.kind == move_kind_t::move) {
        std::snprintf(buf, sizeof buf, "move %s from place %d to place %d", run.locus[order[m.from]].name, m.from + 1,
                      m.to + 1);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "reverse loci %d..%d (", m.from + 1, m.to + 1);
    // The names go into a string because their total length grows with the stretch.
    std::string s = buf;
    for (int k = m.from; k <= m.to; k++) {
        if (k > m.from) s += ' ';
        s += run.locus[order[k]].name;
    }
    return s + ")";
}

bool polish_pass(const run_t &run, line_order_t &current, double &E, int window, int threads,
                 polish_move_t *taken, long long *evaluations)
{
    check_window(window);
    check_order(run, current.order, current.pos);
    polisher_t p(run, threads);
    return run_pass(p, current, E, window, taken, evaluations);
}

polish_result_t polish_order(const run_t &run, const line_order_t &start, int window, int threads)
{
    check_window(window);
    check_order(run, start.order, start.pos);
    polisher_t p(run, threads);
    polish_result_t r;
    r.window = window;
    order_energy_t first = relax_order(p.model, p.scratch[0], start.order, start.pos);
    r.start = line_order_t{start.order, first.pos};
    r.start_E = first.E;

    line_order_t current = r.start;
    double E = r.start_E;
    // This ends because each move taken lowers E by more than MIN_GAIN, so no order can come round
    // again at the same energy.
    for (;;) {
        r.passes++;
        polish_move_t m;
        if (!run_pass(p, current, E, window, &m, &r.evaluations)) break;
        r.moves.push_back(m);
    }
    r.final = current;
    r.final_E = E;
    return r;
}

bool same_order(const run_t &run, const std::vector<int> &a, const std::vector<int> &b)
{
    return order_id(run, a) == order_id(run, b);
}
