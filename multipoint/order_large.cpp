// Many markers: bins, a spread framework, placement of the other bins into
// it and a refinement by the polish with short moves.
#include "multipoint/order_large.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

#include "multipoint/order_splice.h"
#include "polish/parallel.h"

namespace multipoint {

namespace {

// A quick distance between two markers: the share of individuals typed at
// both whose codes disagree (a backcross, a doubled haploid or RIL code
// differs; in an F2, half the difference in B alleles among codominant
// codes). The framework's choice needs only its ranking; the placement
// takes it as a first guess of a fraction. 0.5 when nobody is typed at both.
double quick_distance(const geno_data_t &d, int a, int b)
{
    const std::vector<signed char> &ga = d.geno[(size_t)a], &gb = d.geno[(size_t)b];
    int both = 0, apart = 0;
    if (d.cross == twopoint::CROSS_F2) {
        for (int i = 0; i < d.nind; i++) {
            const int x = ga[(size_t)i], y = gb[(size_t)i];
            if (x < twopoint::G_A || x > twopoint::G_B || y < twopoint::G_A || y > twopoint::G_B) continue;
            both += 2;
            apart += std::abs(x - y);
        }
    } else {
        for (int i = 0; i < d.nind; i++) {
            const int x = ga[(size_t)i], y = gb[(size_t)i];
            if (x == twopoint::G_MISSING || y == twopoint::G_MISSING) continue;
            both++;
            apart += x != y;
        }
    }
    return both > 0 ? (double)apart / both : 0.5;
}

double guess_rf(double dist) { return std::min(0.45, std::max(1e-4, dist)); }

int typed_count(const std::vector<signed char> &g)
{
    int n = 0;
    for (signed char c : g) n += c != twopoint::G_MISSING;
    return n;
}

// The markers the greedy choice keeps at threshold t, at most `size`: by
// the candidates' order, a marker is kept when it lies at least t from
// every marker kept before it.
std::vector<int> greedy_spread(const geno_data_t &d, const std::vector<int> &by_typed, int size, double t)
{
    std::vector<int> kept;
    for (int m : by_typed) {
        bool far = true;
        for (int k : kept)
            if (quick_distance(d, m, k) < t) {
                far = false;
                break;
            }
        if (far) kept.push_back(m);
        if ((int)kept.size() == size) break;
    }
    return kept;
}

// The window of order_by_polish's polish.
constexpr int BENCH_WINDOW = 12;

// The smallest framework: fewer leaves nothing to place markers between.
constexpr int MIN_FRAMEWORK = 3;

// The intervals a placement scores in full after the quick screen.
constexpr int PLACE_FITTED = 3;

// The splice that puts `marker` into interval j of a framework of n places
// (j = 0 before the first, j = n after the last), fractions from guesses.
struct insert_t {
    int left, right;
    std::vector<double> rf;
    std::vector<int> free;
};

insert_t framework_insert(int j, int n, double to_left, double to_right)
{
    insert_t s{j - 1, j, {}, {}};
    if (j > 0) {
        s.free.push_back(0);
        s.rf.push_back(to_left);
    }
    if (j < n) {
        s.free.push_back((int)s.rf.size());
        s.rf.push_back(to_right);
    }
    return s;
}

// The order of the markers placed into one interval: by their place within
// it (before the first marker: the farthest first), ties by index.
double place_key(const placement_t &p) { return p.interval == 0 ? -p.rel_pos : p.rel_pos; }

double clamp_rf(double r) { return std::min(RF_MAX, std::max(RF_MIN, r)); }

// The order of the framework with the placed markers, and starting
// fractions for its EM: a framework interval holding k placed markers is
// split in k + 1 equal fractions; beyond an end, the farthest placed
// marker's fraction to the end is split in equal parts.
struct merged_t {
    std::vector<int> order;
    std::vector<double> rf;
};

merged_t merge_placements(const std::vector<int> &frame, const std::vector<double> &frame_rf,
                          std::vector<placement_t> placed)
{
    const int nint = (int)frame.size() + 1;
    std::stable_sort(placed.begin(), placed.end(), [&](const placement_t &a, const placement_t &b) {
        if (a.interval != b.interval) return a.interval < b.interval;
        const double ka = place_key(a), kb = place_key(b);
        if (ka != kb) return ka < kb;
        return a.marker < b.marker;
    });
    merged_t m;
    size_t k = 0;
    for (int j = 0; j < nint; j++) {
        const size_t begin = k;
        for (; k < placed.size() && placed[k].interval == j; k++) m.order.push_back(placed[k].marker);
        const size_t count = k - begin;
        if (j == 0) {
            // count - 1 fractions between them, then one to the first framework marker
            if (count > 0) m.rf.assign(count, clamp_rf(placed[begin].rel_pos / (double)count));
        } else if (j < nint - 1) {
            m.rf.insert(m.rf.end(), count + 1, clamp_rf(frame_rf[(size_t)j - 1] / (double)(count + 1)));
        } else if (count > 0) {
            m.rf.insert(m.rf.end(), count, clamp_rf(placed[k - 1].rel_pos / (double)count));
        }
        if (j < (int)frame.size()) m.order.push_back(frame[(size_t)j]);
    }
    return m;
}

void report(const large_progress_t &progress, const char *stage, int done, int total)
{
    if (progress) progress(stage, done, total);
}

}  // namespace

std::vector<int> choose_framework(const geno_data_t &d, const std::vector<int> &candidates, int size, int threads)
{
    std::vector<int> by_typed = candidates;
    if ((int)by_typed.size() <= size) {
        std::sort(by_typed.begin(), by_typed.end());
        return by_typed;
    }
    std::vector<int> typed(d.geno.size());
    for (int m : candidates) typed[(size_t)m] = typed_count(d.geno[(size_t)m]);
    std::stable_sort(by_typed.begin(), by_typed.end(), [&](int a, int b) {
        return typed[(size_t)a] != typed[(size_t)b] ? typed[(size_t)a] > typed[(size_t)b] : a < b;
    });
    // Thresholds on a geometric grid, tried side by side: the largest that
    // still keeps `size` markers spreads them most.
    const int steps = 48;
    std::vector<std::vector<int>> kept((size_t)steps);
    parallel_for(steps, threads, [&](int k, int) {
        const double t = 1e-3 * std::pow(450.0, (double)k / (steps - 1));
        kept[(size_t)k] = greedy_spread(d, by_typed, size, t);
    });
    std::vector<int> best = kept[0];
    for (int k = 0; k < steps; k++)
        if ((int)kept[(size_t)k].size() == size) best = kept[(size_t)k];
    if ((int)best.size() < size) {  // even the smallest threshold keeps fewer: fill by typing
        for (int m : by_typed)
            if ((int)best.size() < size && std::find(best.begin(), best.end(), m) == best.end()) best.push_back(m);
    }
    std::sort(best.begin(), best.end());
    return best;
}

placement_t place_marker(const geno_data_t &d, const std::vector<int> &frame, const std::vector<double> &frame_rf,
                         const chain_t &c, int marker, double error_prob, int first, int last)
{
    (void)frame_rf;
    const int n = (int)frame.size();
    first = std::max(0, first);
    last = last < 0 ? n : std::min(n, last);
    std::vector<double> dist((size_t)n, 0.0);  // filled next to the intervals tried
    for (int k = std::max(0, first - 1); k < std::min(n, last + 1); k++)
        dist[(size_t)k] = guess_rf(quick_distance(d, marker, frame[(size_t)k]));
    const std::vector<int> mid = {marker};
    auto guess = [&](int j) {
        return framework_insert(j, n, j > 0 ? dist[(size_t)j - 1] : 0.0, j < n ? dist[(size_t)j] : 0.0);
    };
    std::vector<double> screen((size_t)(last - first + 1));
    for (int j = first; j <= last; j++) {
        insert_t s = guess(j);
        splice_eval_t ev;
        set_splice(ev, d, c, s.left, mid, s.right, error_prob);
        screen[(size_t)(j - first)] = splice_log10(ev, s.rf.data());
    }
    std::vector<int> by_screen(screen.size());
    std::iota(by_screen.begin(), by_screen.end(), first);
    std::stable_sort(by_screen.begin(), by_screen.end(),
                     [&](int a, int b) { return screen[(size_t)(a - first)] > screen[(size_t)(b - first)]; });
    by_screen.resize(std::min((size_t)PLACE_FITTED, by_screen.size()));
    std::sort(by_screen.begin(), by_screen.end());

    placement_t best;
    best.marker = marker;
    best.log10_like = -HUGE_VAL;
    for (int j : by_screen) {
        insert_t s = guess(j);
        const double like = fit_spliced(d, c, s.left, mid, s.rf, s.right, error_prob, s.free);
        if (like > best.log10_like) {
            best.interval = j;
            best.log10_like = like;
            best.rel_pos = s.rf.size() == 2 ? s.rf[0] / (s.rf[0] + s.rf[1]) : s.rf[0];
        }
    }
    return best;
}

std::vector<int> order_by_polish(const geno_data_t &d, const std::vector<int> &markers, double error_prob,
                                 const polish_options_t &opt)
{
    if (markers.size() < 3) return markers;
    // The markers in the order they join: from the best typed, each next the
    // one farthest from all taken so far among those linked to one of them,
    // so that a skeleton along the whole chromosome comes first, each marker
    // placed beside markers it is linked to, and later markers fall between
    // them. (Taking the nearest next instead lets the order fold back on
    // itself; taking unlinked markers early places them at random.)
    const double LINKED = 0.3;
    const size_t n = markers.size();
    size_t at = 0;
    for (size_t k = 1; k < n; k++)
        if (typed_count(d.geno[(size_t)markers[k]]) > typed_count(d.geno[(size_t)markers[at]])) at = k;
    std::vector<double> near(n, HUGE_VAL);
    std::vector<char> taken(n, 0);
    std::vector<int> by_typed;
    while (at < n) {
        taken[at] = 1;
        by_typed.push_back(markers[at]);
        size_t next = n;
        for (size_t k = 0; k < n; k++) {
            if (taken[k]) continue;
            near[k] = std::min(near[k], quick_distance(d, markers[at], markers[k]));
            // Linked markers (closer than LINKED to one taken) first.
            const bool linked = near[k] < LINKED, next_linked = next < n && near[next] < LINKED;
            if (next == n || (linked && !next_linked) || (linked == next_linked && near[k] > near[next])) next = k;
        }
        at = next;
    }
    std::vector<int> order = {by_typed[0], by_typed[1]};
    std::vector<double> rf = {guess_rf(quick_distance(d, order[0], order[1]))};
    em_options_t em = opt.em;
    em.max_iter = std::min(em.max_iter, 50);
    chain_t c;
    for (size_t k = 2; k < by_typed.size(); k++) {
        const map_fit_t fit = fit_map(d, order, error_prob, &rf, em);
        compute_chain(d, order, fit.rf, error_prob, c);
        const placement_t p = place_marker(d, order, fit.rf, c, by_typed[k], error_prob);
        rf = fit.rf;
        const int j = p.interval;
        if (j == 0) {
            rf.insert(rf.begin(), p.rel_pos);
        } else if (j == (int)order.size()) {
            rf.push_back(p.rel_pos);
        } else {
            const double r = rf[(size_t)j - 1];
            rf[(size_t)j - 1] = std::max(RF_MIN, r * p.rel_pos);
            rf.insert(rf.begin() + j, std::max(RF_MIN, r * (1.0 - p.rel_pos)));
        }
        order.insert(order.begin() + j, by_typed[k]);
    }
    // Long reversals mend a stretch that went in the wrong way round.
    polish_options_t popt = opt;
    popt.move_limit = -1;
    popt.window = std::max(opt.window, std::min((int)n, BENCH_WINDOW));
    return polish_order(d, order, error_prob, popt, &rf).order;
}

namespace {

// Every other marker placed into the ordered framework, merged with it.
// With `near` (an order of every marker that holds the framework's), a
// marker tries only the intervals within PLACE_REACH framework intervals of
// where `near` has it.
constexpr int PLACE_REACH = 10;

merged_t place_all(const geno_data_t &d, const std::vector<int> &frame, const std::vector<double> &frame_rf,
                   const std::vector<int> &reps, double e, int threads, const std::vector<int> *near = nullptr)
{
    chain_t c;
    compute_chain(d, frame, frame_rf, e, c);
    std::vector<char> in_frame(d.geno.size(), 0);
    for (int m : frame) in_frame[(size_t)m] = 1;
    std::vector<int> others, around;  // around: the framework interval `near` puts the marker in
    if (near) {
        int before = 0;
        for (int m : *near) {
            if (in_frame[(size_t)m]) before++;
            else others.push_back(m), around.push_back(before);
        }
    } else {
        for (int m : reps)
            if (!in_frame[(size_t)m]) others.push_back(m);
    }
    std::vector<placement_t> placed(others.size());
    parallel_for((int)others.size(), threads, [&](int k, int) {
        const int first = near ? around[(size_t)k] - PLACE_REACH : 0;
        const int last = near ? around[(size_t)k] + PLACE_REACH : -1;
        placed[(size_t)k] = place_marker(d, frame, frame_rf, c, others[(size_t)k], e, first, last);
    });
    return merge_placements(frame, frame_rf, placed);
}

// `size` markers evenly spread along an order, with the fractions across
// the markers left out composed (no interference).
merged_t thin_order(const std::vector<int> &order, const std::vector<double> &rf, int size)
{
    const size_t n = order.size();
    merged_t t;
    size_t prev = 0;
    for (int k = 0; k < size; k++) {
        const size_t at = (size_t)((double)k * (double)(n - 1) / (double)(size - 1) + 0.5);
        if (k > 0 && at == prev) continue;
        if (k > 0) {
            double keep = 1.0;  // the product of (1 - 2r) over the intervals crossed
            for (size_t j = prev; j < at; j++) keep *= 1.0 - 2.0 * rf[j];
            t.rf.push_back(clamp_rf(0.5 * (1.0 - keep)));
        }
        t.order.push_back(order[at]);
        prev = at;
    }
    return t;
}

// The error probability that maximises the likelihood along `order`, by
// golden sections on log e in [1e-6, 0.2], the fractions refitted at each
// value by at most `iters` EM iterations from rf. Many markers make the
// engine's search (a full EM at each value) too slow; the figure needs no
// more than a few per cent of precision.
double fit_error_capped(const geno_data_t &d, const std::vector<int> &order, const std::vector<double> &rf,
                        int iters)
{
    em_options_t em;
    em.max_iter = iters;
    auto f = [&](double x) { return -fit_map(d, order, std::exp(x), &rf, em).log10_like; };
    const double g = 0.3819660112501051;
    double a = std::log(1e-6), b = std::log(0.2);
    double x1 = a + g * (b - a), x2 = b - g * (b - a), f1 = f(x1), f2 = f(x2);
    while (b - a > 0.03) {
        if (f1 <= f2) {
            b = x2, x2 = x1, f2 = f1;
            x1 = a + g * (b - a), f1 = f(x1);
        } else {
            a = x1, x1 = x2, f1 = f2;
            x2 = b - g * (b - a), f2 = f(x2);
        }
    }
    return std::exp(f1 <= f2 ? x1 : x2);
}

}  // namespace

large_result_t order_chromosome(const geno_data_t &d, const large_options_t &opt,
                                const order_framework_t &order_framework, const large_progress_t &progress)
{
    large_result_t res;
    const int nmarkers = (int)d.geno.size();
    report(progress, "bins", 0, 1);
    res.bins = opt.bins ? find_bins(d) : single_bins(nmarkers);
    const std::vector<int> reps = bin_reps(res.bins);
    const int threads = std::max(1, opt.polish.threads);
    const int fsize = std::max(MIN_FRAMEWORK, opt.framework);
    const bool large = (int)reps.size() > fsize;

    report(progress, "framework", 0, 1);
    const std::vector<int> frame_set = large ? choose_framework(d, reps, fsize, threads) : reps;
    const double order_e = opt.error_prob >= 0 ? opt.error_prob : 0.01;
    std::vector<int> frame = order_framework(frame_set, order_e);
    map_fit_t frame_fit = fit_map(d, frame, order_e, nullptr, opt.polish.em);
    res.error_prob = opt.error_prob;
    if (opt.error_prob < 0) {
        const error_fit_t ef = fit_error_prob(d, frame, 1e-6, 0.2, &frame_fit.rf);
        res.error_prob = ef.error_prob;
        frame_fit = ef.fit;
    }

    polish_options_t popt = opt.polish;
    std::vector<int> start = frame;
    std::vector<double> start_rf = frame_fit.rf;
    double e = res.error_prob;
    if (large) {
        res.framework = frame;
        if (popt.move_limit < 0) popt.move_limit = popt.window;
        popt.moves_per_pass = INT_MAX;
        popt.em.max_iter = std::min(popt.em.max_iter, opt.refine_iter);
        report(progress, "placement", 1, 0);
        merged_t placed = place_all(d, frame, frame_fit.rf, reps, e, threads);
        // Denser frameworks, each five times the last and taken evenly from
        // the order so far, briefly polished, and every other marker placed
        // again into it: a marker then finds its place among near
        // neighbours, where one framework of a hundred leaves dozens of
        // markers to each interval.
        for (int size = fsize * 5, level = 2; size <= (int)reps.size() / 2; size *= 5, level++) {
            merged_t f = thin_order(placed.order, placed.rf, size);
            polish_options_t fopt = popt;
            fopt.max_passes = 3;
            const polish_result_t fp = polish_order(d, f.order, e, fopt, &f.rf);
            report(progress, "placement", level, 0);
            placed = place_all(d, fp.order, fp.fit.rf, reps, e, threads, &placed.order);
        }
        start = std::move(placed.order);
        start_rf = std::move(placed.rf);
        if (opt.error_prob < 0) {
            const merged_t f = thin_order(start, start_rf, std::min((int)start.size(), 5 * fsize));
            const map_fit_t ff = fit_map(d, f.order, e, &f.rf, popt.em);
            e = res.error_prob = fit_error_capped(d, f.order, ff.rf, opt.refine_iter);
        }
    }
    report(progress, "refinement", 0, 0);
    res.refinement = polish_order(d, start, e, popt, &start_rf, [&](int pass, int, double) {
        report(progress, "refinement", pass, 0);
    });
    res.rep_order = res.refinement.order;

    report(progress, "final EM", 0, 1);
    res.order = expand_bins(res.rep_order, res.bins, nmarkers);
    std::vector<double> rf;
    const std::vector<int> bin_of = bin_of_marker(res.bins, nmarkers);
    size_t r = 0;
    for (size_t k = 1; k < res.order.size(); k++) {
        // A member sits on its representative; between bins the refined fraction.
        if (bin_of[(size_t)res.order[k]] != res.order[k]) {
            rf.push_back(1e-4);
        } else {
            rf.push_back(res.refinement.fit.rf[r++]);
        }
    }
    em_options_t final_em = opt.polish.em;
    if (large) final_em.max_iter = std::min(final_em.max_iter, opt.final_iter);
    res.fit = fit_map(d, res.order, e, &rf, final_em);
    return res;
}

}  // namespace multipoint
