// The multipoint polish: candidates scored on the spliced likelihood of the
// current order's chain, on worker threads, the best taken in enumeration
// order (the rules are in order_polish.h).
#include "multipoint/order_polish.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "multipoint/order_splice.h"
#include "polish/parallel.h"

namespace multipoint {

namespace {

// --- One-dimensional search

double clamp_rf(double r) { return std::min(RF_MAX, std::max(RF_MIN, r)); }

// The smallest fraction a local fit tries.
constexpr double FIT_RF_MIN = 1e-8;

// Brent's minimisation of f on [a, b] from x0 (golden sections and
// parabolic steps), to absolute tolerance tol, at most max_eval calls of
// f. Returns the best point found; fbest its value (f(x0) at worst).
template <class F>
double brent_min(F &&f, double a, double b, double x0, double tol, int max_eval, double &fbest)
{
    const double cgold = 0.3819660112501051;
    double x = std::min(b, std::max(a, x0)), w = x, v = x;
    double fx = f(x), fw = fx, fv = fx;
    double d = 0.0, e = 0.0;
    for (int it = 1; it < max_eval; it++) {
        const double m = 0.5 * (a + b), tol2 = 2.0 * tol;
        if (std::fabs(x - m) <= tol2 - 0.5 * (b - a)) break;
        bool golden = true;
        if (std::fabs(e) > tol) {
            double r = (x - w) * (fx - fv), q = (x - v) * (fx - fw), p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) p = -p;
            else q = -q;
            const double etemp = e;
            e = d;
            if (std::fabs(p) < std::fabs(0.5 * q * etemp) && p > q * (a - x) && p < q * (b - x)) {
                d = p / q;
                const double u = x + d;
                if (u - a < tol2 || b - u < tol2) d = x < m ? tol : -tol;
                golden = false;
            }
        }
        if (golden) {
            e = x >= m ? a - x : b - x;
            d = cgold * e;
        }
        const double u = std::fabs(d) >= tol ? x + d : x + (d > 0.0 ? tol : -tol);
        const double fu = f(u);
        if (fu <= fx) {
            if (u >= x) a = x;
            else b = x;
            v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
        } else {
            if (u < x) a = u;
            else b = u;
            if (fu <= fw || w == x) {
                v = w, fv = fw, w = u, fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u, fv = fu;
            }
        }
    }
    fbest = fx;
    return x;
}

// A changed stretch of an order, as spliced_log10_likelihood takes it, with
// the indices of the fractions to fit.
struct splice_t {
    int left = -1, right = 0;
    std::vector<int> mid;
    std::vector<double> mid_rf;
    std::vector<int> free;
};

// The fraction across two neighbouring intervals, as a start for the one
// that joins their ends (exact for a backcross without interference).
double composed_rf(double r1, double r2) { return clamp_rf(r1 + r2 - 2.0 * r1 * r2); }

// The fractions of the order a splice gives: base's intervals before place
// `left`, the splice's own, then base's from place `right` on.
std::vector<double> spliced_rf(const std::vector<double> &base, const splice_t &s)
{
    std::vector<double> rf(base.begin(), base.begin() + std::max(0, s.left));
    rf.insert(rf.end(), s.mid_rf.begin(), s.mid_rf.end());
    if (s.right < (int)base.size() + 1) rf.insert(rf.end(), base.begin() + s.right, base.end());
    return rf;
}

// A candidate whose first round of fits leaves it this far below the
// current order gets no second round: it will not be taken.
constexpr double HOPELESS = 1.0;

double fit_splice(const geno_data_t &d, const chain_t &c, splice_t &s, double e, double current = -HUGE_VAL)
{
    return fit_spliced(d, c, s.left, s.mid, s.mid_rf, s.right, e, s.free, 2, current - HOPELESS);
}

// Reversals of up to this many markers fit the fractions inside too.
constexpr int INSIDE_FITTED = 4;

// The reversal of places a..b of `order`.
splice_t reversal_splice(const std::vector<int> &order, const std::vector<double> &rf, int a, int b)
{
    const int n = (int)order.size();
    splice_t s;
    s.left = a - 1;
    s.right = b + 1;
    for (int k = b; k >= a; k--) s.mid.push_back(order[(size_t)k]);
    if (a > 0) s.mid_rf.push_back(rf[(size_t)a - 1]);
    for (int k = b - 1; k >= a; k--) s.mid_rf.push_back(rf[(size_t)k]);
    if (b < n - 1) s.mid_rf.push_back(rf[(size_t)b]);
    // The fractions inside a short stretch are fitted too: one held at zero
    // between two markers that change sides would hide the gain of the
    // reversal. A long stretch fits its two ends only.
    const bool inside = b - a + 1 <= INSIDE_FITTED;
    for (size_t k = 0; k < s.mid_rf.size(); k++) {
        const bool end = (k == 0 && a > 0) || (k + 1 == s.mid_rf.size() && b < n - 1);
        if (inside || end) s.free.push_back((int)k);
    }
    return s;
}

// The start of a fraction between a moved marker and a new neighbour: half
// the interval it goes into, or at an end the fraction it had to its old
// neighbour.
double insert_start(double broken) { return clamp_rf(0.5 * broken); }
double end_start(const std::vector<double> &rf, int p) { return rf[(size_t)(p > 0 ? p - 1 : p)]; }

// The marker at place p of `order` moved to place q of the new order, on the
// current chain; `gap` the fraction between its old neighbours (unused at
// an end).
splice_t move_splice(const std::vector<int> &order, const std::vector<double> &rf, int p, int q, double gap)
{
    const int n = (int)order.size();
    const int m = order[(size_t)p];
    splice_t s;
    if (q > p) {
        s.left = p - 1;
        s.right = q + 1;
        for (int k = p + 1; k <= q; k++) s.mid.push_back(order[(size_t)k]);
        s.mid.push_back(m);
        if (p > 0) s.mid_rf.push_back(gap);
        for (int k = p + 1; k < q; k++) s.mid_rf.push_back(rf[(size_t)k]);
        const double start = q < n - 1 ? insert_start(rf[(size_t)q]) : end_start(rf, p);
        s.free.push_back((int)s.mid_rf.size());
        s.mid_rf.push_back(start);
        if (q < n - 1) {
            s.free.push_back((int)s.mid_rf.size());
            s.mid_rf.push_back(start);
        }
    } else {
        s.left = q - 1;
        s.right = p + 1;
        s.mid.push_back(m);
        for (int k = q; k < p; k++) s.mid.push_back(order[(size_t)k]);
        const double start = q > 0 ? insert_start(rf[(size_t)q - 1]) : end_start(rf, p);
        if (q > 0) {
            s.free.push_back(0);
            s.mid_rf.push_back(start);
        }
        s.free.push_back((int)s.mid_rf.size());
        s.mid_rf.push_back(start);
        for (int k = q; k < p - 1; k++) s.mid_rf.push_back(rf[(size_t)k]);
        if (p < n - 1) s.mid_rf.push_back(gap);
    }
    return s;
}

// The fraction that joins the neighbours of place p once its marker is
// taken out, fitted on the current chain; 0 (unused) at an end.
double fit_gap(const geno_data_t &d, const chain_t &c, const std::vector<double> &rf, int p, double e)
{
    const int n = (int)rf.size() + 1;
    if (p == 0 || p == n - 1) return 0.0;
    splice_t s;
    s.left = p - 1;
    s.right = p + 1;
    s.mid_rf = {composed_rf(rf[(size_t)p - 1], rf[(size_t)p])};
    s.free = {0};
    fit_splice(d, c, s, e);
    return s.mid_rf[0];
}

// The order without the marker at place p, with its fractions.
struct removal_t {
    std::vector<int> order;
    std::vector<double> rf;
};

removal_t remove_marker(const std::vector<int> &order, const std::vector<double> &rf, int p, double gap)
{
    const int n = (int)order.size();
    removal_t r;
    r.order = order;
    r.order.erase(r.order.begin() + p);
    if (p == 0) {
        r.rf.assign(rf.begin() + 1, rf.end());
    } else if (p == n - 1) {
        r.rf.assign(rf.begin(), rf.end() - 1);
    } else {
        r.rf.assign(rf.begin(), rf.begin() + (p - 1));
        r.rf.push_back(gap);
        r.rf.insert(r.rf.end(), rf.begin() + (p + 1), rf.end());
    }
    return r;
}

// Marker m (from place p of the full order) put back at place q of the
// order without it, on that order's chain.
splice_t insertion_splice(const removal_t &r, const std::vector<double> &rf, int p, int m, int q)
{
    const int places = (int)r.order.size();
    splice_t s;
    s.left = q - 1;
    s.right = q;
    s.mid = {m};
    const double start = q > 0 && q < places ? insert_start(r.rf[(size_t)q - 1]) : end_start(rf, p);
    if (q > 0) {
        s.free.push_back(0);
        s.mid_rf.push_back(start);
    }
    if (q < places) {
        s.free.push_back((int)s.mid_rf.size());
        s.mid_rf.push_back(start);
    }
    return s;
}

std::vector<int> moved_order(const std::vector<int> &order, const mp_move_t &mv)
{
    std::vector<int> out = order;
    if (mv.reversal) {
        std::reverse(out.begin() + mv.from, out.begin() + mv.to + 1);
    } else {
        const int m = out[(size_t)mv.from];
        out.erase(out.begin() + mv.from);
        out.insert(out.begin() + mv.to, m);
    }
    return out;
}

// The places of the current order a move changes.
int move_lo(const mp_move_t &mv) { return std::min(mv.from, mv.to); }
int move_hi(const mp_move_t &mv) { return std::max(mv.from, mv.to); }

// A move scored as score_move does, with the first-round cut-off of a pass
// whose current likelihood is `current` (so that the move taken is worked
// out exactly as it was scored).
scored_move_t score_move_from(const geno_data_t &d, const std::vector<int> &order, const std::vector<double> &rf,
                              const chain_t &c, const mp_move_t &mv, double error_prob, bool via_removal,
                              double current);

// --- The candidates of a pass

struct candidate_t {
    mp_move_t move;
    double score = -HUGE_VAL;
};

// Every candidate of a pass from n places, in enumeration order.
std::vector<candidate_t> enumerate_candidates(int n, const polish_options_t &opt)
{
    std::vector<candidate_t> cands;
    for (int a = 0; a < n; a++)
        for (int len = 2; len <= opt.window && a + len <= n; len++) cands.push_back({{true, a, a + len - 1, 0.0}});
    for (int p = 0; p < n; p++) {
        for (int q = 0; q < n; q++) {
            const int dist = std::abs(q - p);
            if (dist < 2 || (opt.move_limit >= 0 && dist > opt.move_limit)) continue;
            cands.push_back({{false, p, q, 0.0}});
        }
    }
    return cands;
}

struct current_t {
    std::vector<int> order;
    map_fit_t fit;
    chain_t chain;
};

// Scores every candidate into its slot. Reversals are one job each; the
// moves of one marker are one job (the gap fraction, and for moves to any
// place the chain of the order without it, are worked once for them all).
// The markers' jobs, the larger, go first, so that the reversals fill the
// workers at the end. scratch: the chains of the workers, kept between
// passes.
void score_candidates(const geno_data_t &d, const current_t &cur, double e, const polish_options_t &opt,
                      std::vector<candidate_t> &cands, std::vector<chain_t> &scratch)
{
    const int n = (int)cur.order.size();
    const std::vector<double> &rf = cur.fit.rf;
    size_t first_move = 0;
    while (first_move < cands.size() && cands[first_move].move.reversal) first_move++;
    std::vector<size_t> moves_of((size_t)n + 1, cands.size());
    for (size_t k = cands.size(); k-- > first_move;) moves_of[(size_t)cands[k].move.from] = k;
    for (int p = n - 1; p >= 0; p--)
        if (moves_of[(size_t)p] == cands.size()) moves_of[(size_t)p] = moves_of[(size_t)p + 1];

    const int threads = std::max(1, opt.threads);
    if (scratch.size() < (size_t)threads) scratch.resize((size_t)threads);
    const int jobs = (int)first_move + n;
    parallel_for(jobs, threads, [&](int slot, int worker) {
        const int job = slot < n ? (int)first_move + slot : slot - n;
        if (job < (int)first_move) {
            candidate_t &c = cands[(size_t)job];
            splice_t s = reversal_splice(cur.order, rf, c.move.from, c.move.to);
            c.score = fit_splice(d, cur.chain, s, e, cur.fit.log10_like);
            return;
        }
        const int p = job - (int)first_move;
        const size_t begin = moves_of[(size_t)p], end = moves_of[(size_t)p + 1];
        if (begin == end) return;
        const double gap = fit_gap(d, cur.chain, rf, p, e);
        if (opt.move_limit >= 0) {
            for (size_t k = begin; k < end; k++) {
                splice_t s = move_splice(cur.order, rf, p, cands[k].move.to, gap);
                cands[k].score = fit_splice(d, cur.chain, s, e, cur.fit.log10_like);
            }
            return;
        }
        const removal_t r = remove_marker(cur.order, rf, p, gap);
        chain_t &c = scratch[(size_t)worker];
        compute_chain(d, r.order, r.rf, e, c);
        for (size_t k = begin; k < end; k++) {
            splice_t s = insertion_splice(r, rf, p, cur.order[(size_t)p], cands[k].move.to);
            cands[k].score = fit_splice(d, c, s, e, cur.fit.log10_like);
        }
    });
}

// The improving candidates to take: the best, and with moves_per_pass > 1
// further ones in decreasing gain whose places lie `window` places apart
// from those already chosen. Indices into cands, best first.
std::vector<size_t> choose_moves(const std::vector<candidate_t> &cands, double current, const polish_options_t &opt)
{
    std::vector<size_t> good;
    for (size_t k = 0; k < cands.size(); k++)
        if (cands[k].score - current > opt.min_gain) good.push_back(k);
    std::stable_sort(good.begin(), good.end(), [&](size_t a, size_t b) { return cands[a].score > cands[b].score; });
    std::vector<size_t> chosen;
    const int sep = std::max(2, opt.window);
    for (size_t k : good) {
        if ((int)chosen.size() >= std::max(1, opt.moves_per_pass)) break;
        const mp_move_t &mv = cands[k].move;
        bool apart = true;
        for (size_t j : chosen) {
            const mp_move_t &o = cands[j].move;
            if (move_lo(mv) <= move_hi(o) + sep && move_lo(o) <= move_hi(mv) + sep) apart = false;
        }
        if (apart) chosen.push_back(k);
    }
    return chosen;
}

// The order and fractions after the chosen moves, applied from the right
// so that each one's places are still those it was scored on.
scored_move_t apply_moves(const geno_data_t &d, const current_t &cur, double e, const polish_options_t &opt,
                          std::vector<mp_move_t> moves)
{
    std::sort(moves.begin(), moves.end(), [](const mp_move_t &a, const mp_move_t &b) { return move_lo(a) > move_lo(b); });
    scored_move_t out{cur.order, cur.fit.rf, cur.fit.log10_like};
    for (const mp_move_t &mv : moves) {
        const scored_move_t one =
            score_move_from(d, cur.order, cur.fit.rf, cur.chain, mv, e, opt.move_limit < 0, cur.fit.log10_like);
        const int lo = move_lo(mv), hi = move_hi(mv);
        std::copy(one.order.begin() + lo, one.order.begin() + hi + 1, out.order.begin() + lo);
        const int rlo = std::max(0, lo - 1), rhi = std::min((int)out.rf.size() - 1, hi);
        std::copy(one.rf.begin() + rlo, one.rf.begin() + rhi + 1, out.rf.begin() + rlo);
        out.log10_like = one.log10_like;
    }
    return out;
}

// The order and its EM fit from rf (its chain is made once it is kept).
void refit(const geno_data_t &d, current_t &cur, const std::vector<int> &order, const std::vector<double> &rf,
           double e, const em_options_t &em)
{
    cur.order = order;
    cur.fit = fit_map(d, cur.order, e, &rf, em);
}

}  // namespace

double fit_spliced(const geno_data_t &d, const chain_t &c, int left, const std::vector<int> &mid,
                   std::vector<double> &mid_rf, int right, double error_prob, const std::vector<int> &free_rf,
                   int rounds, double skip_below)
{
    // In log r. Below 1e-8 the likelihood is flat to far below the gains
    // that count; a first bracket of a factor 12 either way, 3% precision.
    const double lo = std::log(FIT_RF_MIN), hi = std::log(RF_MAX);
    const double tol = 0.03, reach = 2.5;
    splice_eval_t ev;
    set_splice(ev, d, c, left, mid, right, error_prob);
    if (free_rf.empty() || rounds < 1) return splice_log10(ev, mid_rf.data());
    splice_line_t line;
    double best = 0.0;
    for (int round = 0; round < rounds; round++) {
        double before = best;
        for (int k : free_rf) {
            double &r = mid_rf[(size_t)k];
            set_splice_line(line, ev, mid_rf.data(), k);
            // The start's likelihood, from the first line.
            if (round == 0 && k == free_rf[0]) before = splice_line_log10(line, r);
            auto f = [&](double x) {
                r = clamp_rf(std::exp(x));
                return -splice_line_log10(line, r);
            };
            // Below 1e-5 the likelihood hardly changes: start there, so that
            // a fraction held near zero can still grow.
            const double x0 = std::max(std::log(1e-5), std::log(clamp_rf(r)));
            double a = std::max(lo, x0 - reach), b = std::min(hi, x0 + reach), fx = 0.0;
            double x = brent_min(f, a, b, x0, tol, 30, fx);
            // The best lies beyond the first bracket: search on that side.
            double fw = HUGE_VAL, xw = x;
            if (x - a < 3 * tol && a > lo) xw = brent_min(f, lo, x + tol, x, tol, 30, fw);
            else if (b - x < 3 * tol && b < hi) xw = brent_min(f, x - tol, hi, x, tol, 30, fw);
            if (fw < fx) x = xw, fx = fw;
            r = clamp_rf(std::exp(x));
            best = -fx;
        }
        if (best - before < 1e-7 || best < skip_below) break;
    }
    return best;
}

scored_move_t score_move(const geno_data_t &d, const std::vector<int> &order, const std::vector<double> &rf,
                         const chain_t &c, const mp_move_t &mv, double error_prob, bool via_removal)
{
    return score_move_from(d, order, rf, c, mv, error_prob, via_removal, -HUGE_VAL);
}

namespace {

scored_move_t score_move_from(const geno_data_t &d, const std::vector<int> &order, const std::vector<double> &rf,
                              const chain_t &c, const mp_move_t &mv, double error_prob, bool via_removal,
                              double current)
{
    scored_move_t out;
    out.order = moved_order(order, mv);
    if (mv.reversal) {
        splice_t s = reversal_splice(order, rf, mv.from, mv.to);
        out.log10_like = fit_splice(d, c, s, error_prob, current);
        out.rf = spliced_rf(rf, s);
        return out;
    }
    const double gap = fit_gap(d, c, rf, mv.from, error_prob);
    if (!via_removal) {
        splice_t s = move_splice(order, rf, mv.from, mv.to, gap);
        out.log10_like = fit_splice(d, c, s, error_prob, current);
        out.rf = spliced_rf(rf, s);
        return out;
    }
    const removal_t r = remove_marker(order, rf, mv.from, gap);
    chain_t rc;
    compute_chain(d, r.order, r.rf, error_prob, rc);
    splice_t s = insertion_splice(r, rf, mv.from, order[(size_t)mv.from], mv.to);
    out.log10_like = fit_splice(d, rc, s, error_prob, current);
    out.rf = spliced_rf(r.rf, s);
    return out;
}

}  // namespace

namespace {

// The orders earlier polishes stood at, each (as the first of itself and
// its mirror image) with the index of the polish that passed through it.
using visited_t = std::map<std::vector<int>, size_t>;

std::vector<int> first_of_mirrors(const std::vector<int> &order)
{
    if (order.size() >= 2 && order.back() < order.front()) return {order.rbegin(), order.rend()};
    return order;
}

// polish_order, stopping at the first order of `seen` it stands at: then
// *known is set to the index of the polish that passed there, and the
// result holds the path so far. `path` gets every order it stood at.
polish_result_t polish_path(const geno_data_t &d, const std::vector<int> &start, double error_prob,
                            const polish_options_t &opt, const std::vector<double> *start_rf,
                            const polish_progress_t &progress, const visited_t *seen, size_t *known,
                            std::vector<std::vector<int>> *path)
{
    polish_result_t res;
    current_t cur;
    cur.order = start;
    cur.fit = fit_map(d, cur.order, error_prob, start_rf, opt.em);
    res.start_log10_like = cur.fit.log10_like;
    const int n = (int)start.size();
    // True (and *known set) when an earlier polish stood at the current order.
    auto stands_where_known = [&]() {
        if (!seen) return false;
        std::vector<int> key = first_of_mirrors(cur.order);
        const auto at = seen->find(key);
        if (at != seen->end()) {
            *known = at->second;
            return true;
        }
        if (path) path->push_back(std::move(key));
        return false;
    };
    if (stands_where_known()) return res;
    if (n >= 3) compute_chain(d, cur.order, cur.fit.rf, error_prob, cur.chain);
    std::vector<chain_t> scratch;  // per worker, kept from pass to pass
    while (n >= 3 && (opt.max_passes < 0 || res.passes < opt.max_passes)) {
        res.passes++;
        std::vector<candidate_t> cands = enumerate_candidates(n, opt);
        score_candidates(d, cur, error_prob, opt, cands, scratch);
        res.candidates += (long long)cands.size();
        const double current = cur.fit.log10_like;
        const std::vector<size_t> chosen = choose_moves(cands, current, opt);
        if (chosen.empty()) {
            if (progress) progress(res.passes, (int)res.moves.size(), current);
            break;
        }
        std::vector<mp_move_t> moves;
        for (size_t k : chosen) {
            moves.push_back(cands[k].move);
            moves.back().gain = cands[k].score - current;
        }
        const double best_gain = moves[0].gain;
        const scored_move_t next = apply_moves(d, cur, error_prob, opt, moves);
        scored_move_t alone;
        if (moves.size() > 1) alone = apply_moves(d, cur, error_prob, opt, {moves[0]});
        // The old chain goes before the new one is made: on many markers the
        // chains are most of the memory.
        cur.chain = chain_t{};
        current_t trial;
        refit(d, trial, next.order, next.rf, error_prob, opt.em);
        if (moves.size() > 1 && trial.fit.log10_like - current < best_gain) {
            // The batch did worse than its best move would alone.
            moves.resize(1);
            trial = current_t{};
            refit(d, trial, alone.order, alone.rf, error_prob, opt.em);
        }
        cur = std::move(trial);
        res.moves.insert(res.moves.end(), moves.begin(), moves.end());
        if (progress) progress(res.passes, (int)res.moves.size(), cur.fit.log10_like);
        if (stands_where_known()) return res;
        compute_chain(d, cur.order, cur.fit.rf, error_prob, cur.chain);
    }
    res.order = cur.order;
    res.fit = cur.fit;
    return res;
}

}  // namespace


polish_result_t polish_order(const geno_data_t &d, const std::vector<int> &start, double error_prob,
                             const polish_options_t &opt, const std::vector<double> *start_rf,
                             const polish_progress_t &progress)
{
    return polish_path(d, start, error_prob, opt, start_rf, progress, nullptr, nullptr, nullptr);
}

std::vector<polish_result_t> polish_orders(const geno_data_t &d, const std::vector<std::vector<int>> &starts,
                                           double error_prob, const polish_options_t &opt,
                                           const std::vector<std::vector<double>> *starts_rf)
{
    std::vector<polish_result_t> out;
    visited_t seen;
    // A polish cut short by max_passes has not ended where it stopped.
    const bool reuse = opt.max_passes < 0;
    for (size_t k = 0; k < starts.size(); k++) {
        size_t known = starts.size();
        std::vector<std::vector<int>> path;
        out.push_back(polish_path(d, starts[k], error_prob, opt, starts_rf ? &(*starts_rf)[k] : nullptr, {},
                                  reuse ? &seen : nullptr, &known, &path));
        polish_result_t &r = out.back();
        if (known < k) {
            r.order = out[known].order;
            r.fit = out[known].fit;
        }
        // The orders of this path end where this polish (or the one it met) ended.
        const size_t end = known < k ? known : k;
        for (std::vector<int> &o : path) seen.emplace(std::move(o), end);
    }
    return out;
}

}  // namespace multipoint
