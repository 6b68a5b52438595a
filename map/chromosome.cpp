// One chromosome from its genotypes to its map.
#include "map/chromosome.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "map/search.h"
#include "multipoint/order_bins.h"
#include "multipoint/order_large.h"
#include "multipoint/order_polish.h"
#include "polish/parallel.h"

namespace pmap {

namespace {

using multipoint::geno_data_t;
using multipoint::map_fit_t;

const double NA = std::numeric_limits<double>::quiet_NaN();

double length_of(const std::vector<double> &rf, multipoint::map_function_t f)
{
    double s = 0.0;
    for (double r : rf) s += multipoint::rf_to_cm(f, r);
    return s;
}

order_row_t scored_row(const geno_data_t &d, const std::vector<int> &order, double e, const options_t &o,
                       const std::vector<double> *start = nullptr)
{
    order_row_t row;
    row.order = order;
    map_fit_t fit = multipoint::fit_map(d, order, e, start);
    row.rf = fit.rf;
    row.log10_like = fit.log10_like;
    row.length_cm = length_of(fit.rf, o.map_function);
    row.energy = NA;
    return row;
}

// The rows ranked by likelihood, highest first (equal ones: as given).
void rank_rows(std::vector<order_row_t> &rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const order_row_t &a, const order_row_t &b) { return a.log10_like > b.log10_like; });
}

// One row per distinct order (mirror images are one): the first row of an
// order stays, later ones are dropped.
std::vector<order_row_t> distinct_rows(const std::vector<order_row_t> &rows)
{
    std::map<std::vector<int>, bool> seen;
    std::vector<order_row_t> out;
    for (const order_row_t &r : rows)
        if (seen.emplace(canonical(r.order), true).second) out.push_back(r);
    return out;
}

// The rows' fractions refitted at error probability e, each EM started from
// its own fractions; ranked again.
void refit_rows(const geno_data_t &d, double e, const options_t &o, int threads, std::vector<order_row_t> &rows)
{
    parallel_for((int)rows.size(), threads, [&](int k, int) {
        order_row_t &r = rows[(size_t)k];
        order_row_t again = scored_row(d, r.order, e, o, &r.rf);
        r.rf = again.rf;
        r.log10_like = again.log10_like;
        r.length_cm = again.length_cm;
    });
    rank_rows(rows);
}

// Beyond this many markers the exchanged orders are not refitted by a full
// EM each (n - 1 fits of n markers); their three changed fractions are
// fitted on the best order's forward and backward quantities instead.
constexpr size_t FULL_SWAP_REFIT_MAX = 300;

// The exchange of places k and k + 1 scored on the chain of the best order:
// the fractions from place k - 1 through the two exchanged markers to place
// k + 2 fitted, starting at the best order's, the others kept.
double local_swap_like(const geno_data_t &d, const multipoint::chain_t &c, const order_row_t &best, size_t k,
                       double e, std::vector<double> *rf = nullptr)
{
    const size_t n = best.order.size();
    const int left = (int)k - 1, right = (int)k + 2;
    const std::vector<int> mid = {best.order[k + 1], best.order[k]};
    std::vector<double> mid_rf;
    if (k > 0) mid_rf.push_back(best.rf[k - 1]);
    mid_rf.push_back(best.rf[k]);
    if (k + 2 < n) mid_rf.push_back(best.rf[k + 1]);
    std::vector<int> free_rf;
    for (size_t j = 0; j < mid_rf.size(); j++) free_rf.push_back((int)j);
    const double like = multipoint::fit_spliced(d, c, left, mid, mid_rf, right, e, free_rf);
    if (rf) {
        *rf = best.rf;
        std::copy(mid_rf.begin(), mid_rf.end(), rf->begin() + (k > 0 ? (long)k - 1 : 0));
    }
    return like;
}

// Per place of the best order: its log10 likelihood minus that of the order
// with this marker and the next exchanged, refitted from the best order's
// fractions; NaN on the last place.
std::vector<double> swap_support(const geno_data_t &d, const order_row_t &best, double e, int threads)
{
    const size_t n = best.order.size();
    std::vector<double> lod(n, NA);
    if (n < 2) return lod;
    multipoint::chain_t c;
    const bool local = n > FULL_SWAP_REFIT_MAX;
    multipoint::compute_chain(d, best.order, best.rf, e, c);
    parallel_for((int)n - 1, threads, [&](int k, int) {
        std::vector<double> start;
        const double like = local_swap_like(d, c, best, (size_t)k, e, &start);
        if (local) {
            lod[(size_t)k] = best.log10_like - like;
            return;
        }
        // EM from the best order's fractions with the three changed ones
        // fitted first: the same fixed point in fewer steps.
        std::vector<int> swapped = best.order;
        std::swap(swapped[(size_t)k], swapped[(size_t)k + 1]);
        map_fit_t fit = multipoint::fit_map(d, swapped, e, &start);
        lod[(size_t)k] = best.log10_like - fit.log10_like;
    });
    return lod;
}

std::vector<twopoint::marker_t> subset(const std::vector<twopoint::marker_t> &m, const std::vector<int> &places)
{
    std::vector<twopoint::marker_t> s;
    for (int p : places) s.push_back(m[(size_t)p]);
    return s;
}

bool ascending(const std::vector<int> &places)
{
    for (size_t k = 1; k < places.size(); k++)
        if (places[k] <= places[k - 1]) return false;
    return true;
}

// The pairs of the markers `places` (ascending) taken from the tables of
// all markers, into `out`.
const pair_tables_t &sub_tables(const pair_tables_t &all, const std::vector<int> &places, pair_tables_t &out)
{
    out.counts.assign(places.size(), {});
    out.est.assign(places.size(), {});
    for (size_t j = 0; j < places.size(); j++)
        for (size_t i = 0; i < j; i++) {
            out.counts[j].push_back(all.counts[(size_t)places[j]][(size_t)places[i]]);
            out.est[j].push_back(all.est[(size_t)places[j]][(size_t)places[i]]);
        }
    return out;
}

// The best --candidates distinct orders of pelingar's attempts on the
// markers `places` (indices into the chromosome's markers, at most 100),
// as orders of those indices, best energy first.
bool attempt_candidates(const chr_input_t &in, const options_t &o, int threads, const std::vector<int> &places,
                        std::vector<found_order_t> &found, twopoint::failure_t &err)
{
    found.clear();
    if (places.size() < 2) {
        found.push_back(found_order_t{places, 0.0f, 0});
        return true;
    }
    pair_tables_t own;
    const pair_tables_t &pairs = in.pairs && ascending(places) ? sub_tables(*in.pairs, places, own) : own;
    if (&pairs == &own) twopoint::estimate_all(in.cross, subset(in.markers, places), own.counts, own.est);
    search_input_t s;
    s.cross = in.cross;
    s.nind = in.nind;
    s.est = &pairs.est;
    s.counts = &pairs.counts;
    s.attempts = o.attempts;
    s.seed = chromosome_seed(o.seed, in.name);
    s.threads = threads;
    if (!attempt_orders(s, found, err)) {
        err.message = "chromosome " + in.name + ": " + err.message;
        return false;
    }
    if (found.size() > (size_t)o.candidates) found.resize((size_t)o.candidates);
    for (found_order_t &f : found)
        for (int &k : f.order) k = places[(size_t)k];
    return true;
}

multipoint::polish_options_t polish_options(const options_t &o, int threads)
{
    multipoint::polish_options_t p;
    p.window = o.window;
    p.move_limit = -1;
    p.threads = threads;
    return p;
}

// EM start for the order of every marker from the fit of its
// representatives: a bin's members start next to their representative, the
// interval from a bin to the next at the representatives' fraction.
std::vector<double> expanded_start(const std::vector<int> &rep_order, const std::vector<double> &rep_rf,
                                   const std::vector<multipoint::bin_t> &bins, const std::vector<int> &bin_index)
{
    std::vector<double> rf;
    for (size_t k = 0; k < rep_order.size(); k++) {
        const multipoint::bin_t &b = bins[(size_t)bin_index[(size_t)rep_order[k]]];
        for (size_t j = 0; j < b.members.size(); j++) rf.push_back(1e-4);
        if (k + 1 < rep_order.size()) rf.push_back(rep_rf[k]);
    }
    return rf;
}

// Per marker index: the index of the bin it represents, -1 when it
// represents none.
std::vector<int> bin_index_of_rep(const std::vector<multipoint::bin_t> &bins, size_t n)
{
    std::vector<int> index(n, -1);
    for (size_t b = 0; b < bins.size(); b++) index[(size_t)bins[b].rep] = (int)b;
    return index;
}

// EM's start along `order` from the two-point fractions of its neighbours
// (within the bounds EM keeps), or nothing when the pairs were not kept.
std::vector<double> two_point_start(const pair_tables_t *pairs, const std::vector<int> &order)
{
    std::vector<double> rf;
    if (!pairs) return rf;
    for (size_t k = 0; k + 1 < order.size(); k++) {
        const int a = std::max(order[k], order[k + 1]), b = std::min(order[k], order[k + 1]);
        const double theta = pairs->est[(size_t)a][(size_t)b].theta;
        rf.push_back(std::min(std::max(theta, 1e-4), 0.45));
    }
    return rf;
}

const std::vector<double> *or_none(const std::vector<double> &v) { return v.empty() ? nullptr : &v; }

// The polish of every candidate, one after the other, each on all the
// threads (a pass scores hundreds of moves: they keep the threads busier
// than a few candidates side by side would); one that reaches an order an
// earlier one passed through ends as that one did. starts_rf, when given,
// holds each candidate's fractions.
std::vector<multipoint::polish_result_t> polish_each(const geno_data_t &d, const std::vector<found_order_t> &found,
                                                     double e, const options_t &o, int threads,
                                                     const std::vector<std::vector<double>> *starts_rf = nullptr)
{
    std::vector<std::vector<int>> starts;
    for (const found_order_t &f : found) starts.push_back(f.order);
    return multipoint::polish_orders(d, starts, e, polish_options(o, threads), starts_rf);
}

// Each candidate scored as the attempts found it and as the polish leaves
// it, on every marker; one row per distinct order.
std::vector<order_row_t> polished_rows(const geno_data_t &d, const pair_tables_t *pairs,
                                       const std::vector<found_order_t> &found,
                                       const std::vector<multipoint::bin_t> &bins, bool with_energy, double e,
                                       const options_t &o, int threads)
{
    const int n = (int)d.geno.size();
    const std::vector<int> bin_index = bin_index_of_rep(bins, (size_t)n);
    std::vector<order_row_t> tried(found.size()), polished(found.size());
    parallel_for((int)found.size(), threads, [&](int k, int) {
        const found_order_t &f = found[(size_t)k];
        order_row_t &t = tried[(size_t)k];
        const std::vector<int> order = multipoint::expand_bins(f.order, bins, n);
        t = scored_row(d, order, e, o, or_none(two_point_start(pairs, order)));
        t.energy = with_energy ? (double)f.energy : NA;
        t.attempts = f.attempts;
        t.source = "attempts";
    });
    // Without bins of two or more, a candidate's fit starts its polish.
    std::vector<std::vector<double>> starts_rf;
    const bool all_alone = bins.size() == (size_t)n;
    for (const order_row_t &t : tried) starts_rf.push_back(t.rf);
    const std::vector<multipoint::polish_result_t> p =
        polish_each(d, found, e, o, threads, all_alone ? &starts_rf : nullptr);
    parallel_for((int)found.size(), threads, [&](int k, int) {
        const multipoint::polish_result_t &r = p[(size_t)k];
        order_row_t &row = polished[(size_t)k];
        if (all_alone) {
            row.order = r.order;
            row.rf = r.fit.rf;
            row.log10_like = r.fit.log10_like;
            row.length_cm = length_of(r.fit.rf, o.map_function);
            row.energy = NA;
        } else {
            const std::vector<double> start = expanded_start(r.order, r.fit.rf, bins, bin_index);
            row = scored_row(d, multipoint::expand_bins(r.order, bins, n), e, o, &start);
        }
        row.source = "polished";
    });
    std::vector<order_row_t> rows = tried;
    rows.insert(rows.end(), polished.begin(), polished.end());
    return distinct_rows(rows);
}

// The orders to score without --order on a chromosome of at most
// --framework bins: the attempts on the bins' representatives and the
// polish of the best ones. With --error-prob auto, e is first fitted along
// the best order of the attempts.
bool searched_rows(const chr_input_t &in, const options_t &o, int threads, const stage_fn &stage,
                   const geno_data_t &d, const std::vector<multipoint::bin_t> &bins, double &e,
                   std::vector<order_row_t> &rows, twopoint::failure_t &err)
{
    const std::vector<int> reps = multipoint::bin_reps(bins);
    stage("attempts");
    std::vector<found_order_t> found;
    if (!attempt_candidates(in, o, threads, reps, found, err)) return false;
    const int n = (int)d.geno.size();
    if (o.error_auto) {
        stage("error probability");
        const std::vector<int> first = multipoint::expand_bins(found[0].order, bins, n);
        e = multipoint::fit_error_prob(d, first, 1e-6, 0.2, or_none(two_point_start(in.pairs, first))).error_prob;
    }
    stage("polish");
    rows = polished_rows(d, in.pairs, found, bins, reps.size() >= 2, e, o, threads);
    return true;
}

// The best order, by likelihood, of the candidates (orders of some of the
// markers) each polished as it stands (ties: the earlier candidate).
std::vector<int> best_polished(const geno_data_t &d, const std::vector<found_order_t> &found, double e,
                               const options_t &o, int threads)
{
    const std::vector<multipoint::polish_result_t> p = polish_each(d, found, e, o, threads);
    size_t best = 0;
    for (size_t k = 1; k < p.size(); k++)
        if (p[k].fit.log10_like > p[best].fit.log10_like) best = k;
    return p[best].order;
}

// Candidates of the framework's attempts polished (at most).
constexpr size_t FRAMEWORK_POLISHED = 3;

// A chromosome of more bins than --framework: a framework of them ordered
// by the attempts and the polish, the other bins placed into it, the whole
// refined (the large path of the multipoint order search).
bool framework_rows(const chr_input_t &in, const options_t &o, int threads, const stage_fn &stage,
                    const geno_data_t &d, std::vector<multipoint::bin_t> &bins, double &e,
                    std::vector<order_row_t> &rows, twopoint::failure_t &err)
{
    bool failed = false;
    auto order_framework = [&](const std::vector<int> &framework, double fe) {
        std::vector<found_order_t> found;
        stage("framework: attempts");
        if (failed || !attempt_candidates(in, o, threads, framework, found, err)) {
            failed = true;
            return framework;
        }
        stage("framework: polish");
        // The refinement polishes the whole order again: the framework's
        // best few orders by energy are enough to start it well.
        if (found.size() > FRAMEWORK_POLISHED) found.resize(FRAMEWORK_POLISHED);
        return best_polished(d, found, fe, o, threads);
    };
    multipoint::large_options_t lo;
    lo.framework = o.framework;
    lo.bins = o.bins;
    lo.error_prob = o.error_auto ? -1.0 : o.error_prob;
    lo.polish = polish_options(o, threads);
    lo.polish.move_limit = o.window;
    multipoint::large_result_t res = multipoint::order_chromosome(
        d, lo, order_framework, [&](const char *s, int done, int total) {
            char text[96];
            if (done > 0 && total > 0) std::snprintf(text, sizeof text, "%s %d of %d", s, done, total);
            else if (done > 0) std::snprintf(text, sizeof text, "%s %d", s, done);
            else std::snprintf(text, sizeof text, "%s", s);
            stage(text);
        });
    if (failed) return false;
    bins = res.bins;
    e = res.error_prob;
    order_row_t row;
    row.order = res.order;
    row.rf = res.fit.rf;
    row.log10_like = res.fit.log10_like;
    row.length_cm = length_of(res.fit.rf, o.map_function);
    row.energy = NA;
    row.source = "polished";
    rows = {row};
    return true;
}
}  // namespace

std::vector<int> canonical(std::vector<int> order)
{
    if (order.size() >= 2 && order.front() > order.back()) std::reverse(order.begin(), order.end());
    return order;
}

geno_data_t geno_data(twopoint::cross_t cross, long nind, const std::vector<twopoint::marker_t> &markers)
{
    geno_data_t d;
    d.cross = cross;
    d.nind = (int)nind;
    for (const twopoint::marker_t &m : markers) d.geno.push_back(m.geno);
    return d;
}

bool map_chromosome(const chr_input_t &in, const options_t &o, int threads, const stage_fn &stage, chr_map_t &out,
                    twopoint::failure_t &err)
{
    const geno_data_t d = geno_data(in.cross, in.nind, in.markers);
    out = chr_map_t{};
    out.name = in.name;
    for (const twopoint::marker_t &m : in.markers) out.names.push_back(m.name);
    const int n = (int)d.geno.size();
    double e = o.error_auto ? 1e-4 : o.error_prob;

    std::vector<multipoint::bin_t> bins;
    if (!in.given && o.bins) {
        stage("bins");
        bins = multipoint::find_bins(d);
    } else {
        bins = multipoint::single_bins(n);
    }
    std::vector<order_row_t> rows;
    if (in.given) {
        stage("scoring");
        if (o.error_auto) e = multipoint::fit_error_prob(d, (*in.given)[0]).error_prob;
        std::vector<order_row_t> given(in.given->size());
        parallel_for((int)given.size(), threads, [&](int k, int) {
            given[(size_t)k] = scored_row(d, (*in.given)[(size_t)k], e, o);
            given[(size_t)k].source = "given";
        });
        rows = distinct_rows(given);
    } else if (multipoint::bin_reps(bins).size() > (size_t)o.framework) {
        if (!framework_rows(in, o, threads, stage, d, bins, e, rows, err)) return false;
    } else if (!searched_rows(in, o, threads, stage, d, bins, e, rows, err)) {
        return false;
    }
    // The error probability so far was fitted along the first order scored
    // (on a chromosome of many bins, along its ordered framework, which
    // costs a fraction of a fit on every marker); when the best is another
    // one, it is fitted again along the best and every order is scored
    // again with it.
    const std::vector<int> fitted_on = rows[0].order;
    rank_rows(rows);
    if (o.error_auto && rows[0].order != fitted_on) {
        stage("error probability");
        e = multipoint::fit_error_prob(d, rows[0].order, 1e-6, 0.2, &rows[0].rf).error_prob;
        refit_rows(d, e, o, threads, rows);
    }
    stage("interval support");
    out.rows = rows;
    out.bin_of = multipoint::bin_of_marker(bins, n);
    out.error_prob = e;
    const order_row_t &best = out.rows[0];
    out.lod_swap = swap_support(d, best, e, threads);
    out.error_lods = multipoint::error_lods(d, best.order, best.rf, e);

    mapped_chr_t &m = out.mapped;
    m.name = in.name;
    m.individuals = (int)in.nind;
    m.length_cm = best.length_cm;
    m.log10_likelihood = best.log10_like;
    m.lod_next = out.rows.size() > 1 ? best.log10_like - out.rows[1].log10_like : NA;
    m.attempts_best = best.attempts;
    m.error_prob = e;
    const std::vector<double> pos = multipoint::positions_cm(best.rf, o.map_function);
    for (size_t k = 0; k < best.order.size(); k++) {
        mapped_marker_t mm;
        const int place = best.order[k];
        mm.name = out.names[(size_t)place];
        mm.position_cm = pos[k];
        mm.interval_cm = k + 1 < best.order.size() ? multipoint::rf_to_cm(o.map_function, best.rf[k]) : 0.0;
        mm.lod_swap = out.lod_swap[k];
        mm.bin = out.names[(size_t)out.bin_of[(size_t)place]];
        m.markers.push_back(mm);
    }
    return true;
}

}  // namespace pmap
