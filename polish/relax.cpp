// The converged one-dimensional energy of an order.
//
// The pair energy is the attempts' one (energy/pair.cpp) without repulsion:
// the drop in the pair's log10 likelihood between its best recombination
// fraction and the one the Kosambi map function gives at its distance, with
// the same map function and the same 1000 cM cut-off. It is computed here
// wholly in double, where the attempts round the fraction and 1 - r to
// float: a move is decided on 1e-4 and a relaxation ends on 1e-6, below what
// the float roundings of thousands of pairs leave.
//
// With the order held the distance of a pair is the later position minus
// the earlier, so the energy is a smooth function of the positions while no
// gap is 0. The relaxation is an active-set Newton method: neighbours at one
// position are held together in a cluster that moves as one variable;
// clusters holding a fixed locus (or, when nothing is fixed, the first place,
// which pins the translation the energy does not see) stay put. Each step
// solves the Newton equations of the free clusters (the Hessian shifted
// until positive definite), is cut short where two clusters would cross
// (they then join) and backtracks until the energy falls enough. When a step
// lowers the energy by less than 1e-6, a cluster whose end stretch would
// lower it by leaving (a pair with no recombinants holds loci together only
// while nothing pulls harder) is split there and the steps go on; when none
// would, the order has converged.
#include <algorithm>
#include <cmath>

#include "energy/exact_math.h"
#include "polish/relax.h"

namespace {

constexpr double LN10 = 2.302585092994045684;
constexpr double STEP_TOL = 1e-6;     // energy change that ends the steps on one set of clusters
constexpr double RELEASE_TOL = 1e-8;  // LOD per cM a stretch must gain by leaving its cluster
constexpr double ARMIJO = 1e-4;       // share of the predicted fall a step must achieve
constexpr double MAX_STEP = 50.0;     // cM: the furthest a cluster moves in one step
constexpr int MAX_STEPS = 500;
constexpr int MAX_HALVINGS = 60;

// Recombination fraction at d cM, as anti_kosambi has it, and e^(d/25).
inline double map_fraction(double d, double &ed)
{
    ed = std::exp(d / 25.0);
    return 0.5 * (ed - 1.0) / (ed + 1.0);
}

// The pair's energy at fraction r, given log10(1 - r) and (read for a
// linked pair only) log10(r).
double energy_at_fraction(const pair_term_t &p, double r, double l1, double l2)
{
    if (p.theta != 0.0 && r == 0.0) return (double)UNFILLED_E;  // log10(0): coinciding linked loci
    const double t = p.theta != 0.0 ? p.theta * l2 : 0.0;
    return p.L - p.N * ((1.0 - p.theta) * l1 + t);
}

}  // namespace

double pair_energy(const pair_term_t &p, double d)
{
    double ed;
    const double r = d > 1000.0 ? 0.5 : map_fraction(d, ed);
    const double l2 = p.theta != 0.0 && r != 0.0 ? std::log10(r) : 0.0;
    return energy_at_fraction(p, r, std::log10(1.0 - r), l2);
}

// r' = (1 - 4 r^2) / 100 and r'' = -r (1 - 4 r^2) / 1250, with
// 1 - 4 r^2 = 4 e^(d/25) / (e^(d/25) + 1)^2 formed without cancellation.
void pair_slopes(const pair_term_t &p, double d, double &e1, double &e2)
{
    e1 = e2 = 0.0;
    if (d > 1000.0) return;  // the energy is flat past the cut-off
    double ed;
    const double r = map_fraction(d, ed);
    if (p.theta != 0.0 && r == 0.0) return;  // never reached: such a pair is never at one position
    const double s = 4.0 * ed / ((ed + 1.0) * (ed + 1.0));
    const double r1 = s / 100.0, r2 = -r * s / 1250.0;
    const double k = p.N / LN10;
    const double q = 1.0 - r;
    double Er, Err;
    if (p.theta != 0.0) {
        Er = -k * (p.theta / r - (1.0 - p.theta) / q);
        Err = k * (p.theta / (r * r) + (1.0 - p.theta) / (q * q));
    } else {
        Er = k / q;
        Err = k / (q * q);
    }
    e1 = Er * r1;
    e2 = Err * r1 * r1 + Er * r2;
}

namespace {

// The pairs go in chunks whose exponentials and logarithms are taken
// together (exact_math.h: the library's bits, several per instruction); the
// energies are summed in pair order.
double energy_of(const energy_model_t &m, const std::vector<int> &place_of, const std::vector<double> &x)
{
    constexpr int CHUNK = 64;
    double d[CHUNK], ed[CHUNK], r[CHUNK], x1[CHUNK], x2[CHUNK], l1[CHUNK], l2[CHUNK];
    double E = 0.0;
    for (size_t p0 = 0; p0 < m.pairs.size(); p0 += CHUNK) {
        const pair_term_t *P = m.pairs.data() + p0;
        const int c = (int)std::min<size_t>(CHUNK, m.pairs.size() - p0);
        for (int q = 0; q < c; q++) d[q] = std::fabs(x[place_of[P[q].j]] - x[place_of[P[q].i]]);
        exact_math::exp_over_25(d, ed, c);
        for (int q = 0; q < c; q++) {
            r[q] = d[q] > 1000.0 ? 0.5 : 0.5 * (ed[q] - 1.0) / (ed[q] + 1.0);  // map_fraction
            x1[q] = 1.0 - r[q];
            x2[q] = P[q].theta != 0.0 && r[q] != 0.0 ? r[q] : 1.0;  // log10(r) only where it is read
        }
        exact_math::log10_of(x1, l1, c);
        exact_math::log10_of(x2, l2, c);
        for (int q = 0; q < c; q++) E += energy_at_fraction(P[q], r[q], l1[q], l2[q]);
    }
    return E;
}

// Whether two of the loci at places a..b form a linked pair with data.
bool holds_linked_pair(const run_t &run, const std::vector<int> &order, int a, int b)
{
    for (int k = a; k <= b; k++)
        for (int l = k + 1; l <= b; l++) {
            const pair_info_t &I = run.Itable[order[k]][order[l]];
            if (I.nmeioses != 0.0f && I.thetamax != 0.0f) return true;
        }
    return false;
}

// Spreads the loci at places a..b, all at one position p, towards the
// neighbouring positions: free loci after the last fixed one (all of them
// when none is fixed) evenly over [p, hi), those before the first fixed
// one evenly over (lo, p); the first free locus of an unfixed group stays.
void spread_group(const run_t &run, const std::vector<int> &order, std::vector<double> &x, int a, int b)
{
    const int n = (int)order.size();
    const int m = b - a + 1;
    const double p = x[a];
    const double lo = a > 0 ? x[a - 1] : p - (double)m;
    const double hi = b + 1 < n ? x[b + 1] : p + (double)m;
    int f1 = -1, f2 = -1;
    for (int k = a; k <= b; k++)
        if (run.locus[order[k]].is_fixed) {
            if (f1 < 0) f1 = k;
            f2 = k;
        }
    if (f1 < 0) {
        for (int k = a; k <= b; k++) x[k] = p + (hi - p) * (double)(k - a) / (double)m;
        return;
    }
    for (int k = a; k < f1; k++) x[k] = p - (p - lo) * (double)(f1 - k) / (double)(f1 - a + 1);
    for (int k = f2 + 1; k <= b; k++) x[k] = p + (hi - p) * (double)(k - f2) / (double)(b - f2 + 1);
}

// The starting positions by place (see evaluate_order) and the clusters
// they start with.
void lay_out(const run_t &run, relax_scratch_t &s, const std::vector<int> &order, const std::vector<double> &pos)
{
    const int n = (int)order.size();
    std::vector<double> &x = s.x;
    x.assign(pos.begin(), pos.end());
    std::sort(x.begin(), x.end());
    bool any_fixed = false;
    for (int k = 0; k < n; k++) {
        s.place_of[order[k]] = k;
        const locus_t &l = run.locus[order[k]];
        if (l.is_fixed) {
            x[k] = (double)l.pos;
            any_fixed = true;
        }
    }
    double lo = -HUGE_VAL;
    for (int k = 0; k < n; k++) {
        if (run.locus[order[k]].is_fixed) lo = x[k];
        else x[k] = std::max(x[k], lo);
    }
    double hi = HUGE_VAL;
    for (int k = n - 1; k >= 0; k--) {
        if (run.locus[order[k]].is_fixed) hi = x[k];
        else x[k] = std::min(x[k], hi);
    }
    for (int a = 0; a < n;) {
        int b = a;
        while (b + 1 < n && x[b + 1] == x[a]) b++;
        if (b > a && holds_linked_pair(run, order, a, b)) spread_group(run, order, x, a, b);
        a = b + 1;
    }
    for (int k = 0; k < n; k++) s.anchored[k] = any_fixed ? run.locus[order[k]].is_fixed : k == 0;
    for (int k = 0; k + 1 < n; k++) s.bound[k] = x[k] == x[k + 1];
}

// Clusters from the bound places; returns the number of free clusters.
int make_clusters(relax_scratch_t &s, int n)
{
    s.cstart.clear();
    s.cend.clear();
    s.canch.clear();
    s.cvar.clear();
    int nvar = 0;
    for (int a = 0; a < n;) {
        int b = a;
        while (b + 1 < n && s.bound[b]) b++;
        bool anch = false;
        for (int k = a; k <= b; k++) {
            s.cluster_of[k] = (int)s.cstart.size();
            anch = anch || s.anchored[k];
        }
        s.cstart.push_back(a);
        s.cend.push_back(b);
        s.canch.push_back(anch);
        s.cvar.push_back(anch ? -1 : nvar++);
        a = b + 1;
    }
    return nvar;
}

// Slopes by place (g) and the gradient and Hessian of the free clusters (G, H).
void derivatives(const energy_model_t &m, relax_scratch_t &s, int n, int nvar)
{
    s.g.assign((size_t)n, 0.0);
    s.G.assign((size_t)nvar, 0.0);
    s.H.assign((size_t)nvar * nvar, 0.0);
    for (const pair_term_t &p : m.pairs) {
        int k = s.place_of[p.i], l = s.place_of[p.j];
        if (k > l) std::swap(k, l);
        if (s.anchored[k] && s.anchored[l]) continue;
        double e1, e2;
        pair_slopes(p, s.x[l] - s.x[k], e1, e2);
        s.g[l] += e1;
        s.g[k] -= e1;
        const int ck = s.cluster_of[k], cl = s.cluster_of[l];
        if (ck == cl) continue;
        const int vk = s.cvar[ck], vl = s.cvar[cl];
        if (vk >= 0) {
            s.G[vk] -= e1;
            s.H[(size_t)vk * nvar + vk] += e2;
        }
        if (vl >= 0) {
            s.G[vl] += e1;
            s.H[(size_t)vl * nvar + vl] += e2;
        }
        if (vk >= 0 && vl >= 0) {
            s.H[(size_t)vk * nvar + vl] -= e2;
            s.H[(size_t)vl * nvar + vk] -= e2;
        }
    }
}

// Cholesky factor of H + shift I into s.chol; false when a pivot is not
// clearly positive.
bool factor(relax_scratch_t &s, int m, double shift, double scale)
{
    const double *H = s.H.data();
    double *L = s.chol.data();
    for (int j = 0; j < m; j++) {
        double d = H[(size_t)j * m + j] + shift;
        for (int k = 0; k < j; k++) d -= L[(size_t)j * m + k] * L[(size_t)j * m + k];
        if (!(d > 1e-12 * scale)) return false;
        const double ljj = std::sqrt(d);
        L[(size_t)j * m + j] = ljj;
        for (int i = j + 1; i < m; i++) {
            double v = H[(size_t)i * m + j];
            for (int k = 0; k < j; k++) v -= L[(size_t)i * m + k] * L[(size_t)j * m + k];
            L[(size_t)i * m + j] = v / ljj;
        }
    }
    return true;
}

// The Newton direction of the free clusters, or, right after a split, the
// gradient scaled by the Hessian's diagonal, which opens the split for sure.
// The whole direction is scaled down so that no cluster moves more than
// MAX_STEP.
void direction(relax_scratch_t &s, int m, bool diagonal)
{
    s.dir.assign((size_t)m, 0.0);
    if (diagonal) {
        for (int v = 0; v < m; v++) {
            const double h = s.H[(size_t)v * m + v];
            s.dir[v] = -s.G[v] / (h > 0.0 ? h : 1.0);
        }
    } else {
        double scale = 1.0;
        for (int v = 0; v < m; v++) scale = std::max(scale, std::fabs(s.H[(size_t)v * m + v]));
        s.chol.assign((size_t)m * m, 0.0);
        double shift = 0.0;
        for (int tries = 0; !factor(s, m, shift, scale); tries++) {
            if (tries == 40) return;  // no direction: the steps end here
            shift = shift == 0.0 ? 1e-6 * scale : shift * 10.0;
        }
        const double *L = s.chol.data();
        for (int i = 0; i < m; i++) {  // L y = -G
            double v = -s.G[i];
            for (int k = 0; k < i; k++) v -= L[(size_t)i * m + k] * s.dir[k];
            s.dir[i] = v / L[(size_t)i * m + i];
        }
        for (int i = m - 1; i >= 0; i--) {  // L' dir = y
            double v = s.dir[i];
            for (int k = i + 1; k < m; k++) v -= L[(size_t)k * m + i] * s.dir[k];
            s.dir[i] = v / L[(size_t)i * m + i];
        }
    }
    double longest = 0.0;
    for (int v = 0; v < m; v++) longest = std::max(longest, std::fabs(s.dir[v]));
    if (longest > MAX_STEP)
        for (int v = 0; v < m; v++) s.dir[v] *= MAX_STEP / longest;
}

double cluster_dir(const relax_scratch_t &s, int c) { return s.cvar[c] >= 0 ? s.dir[s.cvar[c]] : 0.0; }

// Puts each run of clusters joined by closing boundaries at one position:
// that of its anchored cluster if it has one, else that of its first.
void close_up(relax_scratch_t &s, std::vector<double> &x)
{
    const int nc = (int)s.cstart.size();
    for (int c = 0; c < nc;) {
        int e = c;
        while (e + 1 < nc && s.closing[e]) e++;
        if (e > c) {
            double p = x[s.cstart[c]];
            for (int d = c; d <= e; d++)
                if (s.canch[d]) {
                    p = x[s.cstart[d]];
                    break;
                }
            for (int k = s.cstart[c]; k <= s.cend[e]; k++) x[k] = p;
        }
        c = e + 1;
    }
}

// Binds the closing boundaries; returns whether `watched` (a place) was one.
bool bind_closing(relax_scratch_t &s, int watched)
{
    bool hit = false;
    for (size_t c = 0; c + 1 < s.cstart.size(); c++)
        if (s.closing[c]) {
            s.bound[s.cend[c]] = 1;
            hit = hit || s.cend[c] == watched;
        }
    return hit;
}

// The place s at which splitting a cluster between s and s + 1 gains most
// (at least RELEASE_TOL per cM), or -1. A free cluster splits where its
// first part gains by moving left and the rest by moving right; a cluster
// with an anchored place can lose only a stretch before its first anchored
// place (to the left) or after its last (to the right).
int best_split(const relax_scratch_t &s)
{
    double best = RELEASE_TOL;
    int split = -1;
    for (size_t c = 0; c < s.cstart.size(); c++) {
        const int a = s.cstart[c], b = s.cend[c];
        if (a == b) continue;
        if (!s.canch[c]) {
            double total = 0.0;
            for (int k = a; k <= b; k++) total += s.g[k];
            double left = 0.0;
            for (int k = a; k < b; k++) {
                left += s.g[k];
                const double gain = std::min(left, left - total);
                if (gain > best) {
                    best = gain;
                    split = k;
                }
            }
            continue;
        }
        int f1 = a, f2 = b;
        while (!s.anchored[f1]) f1++;
        while (!s.anchored[f2]) f2--;
        double left = 0.0;
        for (int k = a; k < f1; k++) {
            left += s.g[k];
            if (left > best) {
                best = left;
                split = k;
            }
        }
        double right = 0.0;
        for (int k = b - 1; k >= f2; k--) {
            right += s.g[k + 1];
            if (-right > best) {
                best = -right;
                split = k;
            }
        }
    }
    return split;
}

// What one relaxation carries from step to step.
struct relax_state_t {
    double E = 0.0;       // the energy at s.x
    int last_split = -1;  // the boundary split last (a place), or -1
    bool just_split = false;
};

enum class step_outcome_t {
    moved,    // the energy fell by STEP_TOL or more, or clusters joined: more steps
    settled,  // no step lowers the energy enough on these clusters
    reclosed  // the split just made closed again: the order has converged
};

// Splits the cluster that gains most by it (best_split); false when none does.
bool split_a_cluster(relax_scratch_t &s, relax_state_t &st)
{
    const int split = best_split(s);
    if (split < 0) return false;
    s.bound[split] = 0;
    st.last_split = split;
    st.just_split = true;
    return true;
}

// The longest step along s.dir before two clusters meet; marks in s.closing
// the boundaries that close there.
double longest_step(relax_scratch_t &s)
{
    const int nc = (int)s.cstart.size();
    double tmax = HUGE_VAL;
    s.closing.assign((size_t)nc, 0);
    s.reach.assign((size_t)nc, HUGE_VAL);
    for (int c = 0; c + 1 < nc; c++) {
        const double rate = cluster_dir(s, c + 1) - cluster_dir(s, c);
        if (!(rate < 0.0)) continue;
        const double gap = std::max(0.0, s.x[s.cstart[c + 1]] - s.x[s.cend[c]]);
        s.reach[c] = gap / -rate;
        tmax = std::min(tmax, s.reach[c]);
    }
    for (int c = 0; c + 1 < nc; c++) s.closing[c] = s.reach[c] == tmax;
    return tmax;
}

// Backtracking from the full step (or the step to the first meeting, when
// that is shorter) until the energy falls enough: the trial positions in
// s.trial, their energy in *Et, and whether the step taken closes the
// meeting boundaries in *closes. False when no step falls enough.
bool line_search(const energy_model_t &m, relax_scratch_t &s, double E, double slope, double tmax, double *Et,
                 bool *closes)
{
    const int nc = (int)s.cstart.size();
    *closes = tmax <= 1.0;
    double t = *closes ? tmax : 1.0;
    for (int h = 0; h < MAX_HALVINGS; h++) {
        s.trial.assign(s.x.begin(), s.x.end());
        for (int c = 0; c < nc; c++) {
            const double d = t * cluster_dir(s, c);
            for (int k = s.cstart[c]; k <= s.cend[c]; k++) s.trial[k] = s.x[k] + d;
        }
        if (*closes) close_up(s, s.trial);
        *Et = energy_of(m, s.place_of, s.trial);
        if (*Et <= E + ARMIJO * t * slope) return true;
        t *= 0.5;
        *closes = false;
    }
    return false;
}

// One Newton step of the free clusters (derivatives at hand).
step_outcome_t newton_step(const energy_model_t &m, relax_scratch_t &s, int nvar, relax_state_t &st)
{
    if (nvar == 0) return step_outcome_t::settled;
    direction(s, nvar, st.just_split);
    st.just_split = false;
    double slope = 0.0;
    for (int v = 0; v < nvar; v++) slope += s.G[v] * s.dir[v];
    if (!(slope < 0.0)) return step_outcome_t::settled;

    const double tmax = longest_step(s);
    if (tmax == 0.0) {  // clusters already touching head into each other: they join
        close_up(s, s.x);
        st.E = energy_of(m, s.place_of, s.x);
        return bind_closing(s, st.last_split) ? step_outcome_t::reclosed : step_outcome_t::moved;
    }
    double Et;
    bool closes;
    if (!line_search(m, s, st.E, slope, tmax, &Et, &closes)) return step_outcome_t::settled;
    const double fall = st.E - Et;
    s.x.swap(s.trial);
    st.E = Et;
    if (closes && bind_closing(s, st.last_split)) return step_outcome_t::reclosed;
    return fall >= STEP_TOL || closes ? step_outcome_t::moved : step_outcome_t::settled;
}

}  // namespace

energy_model_t make_energy_model(const run_t &run)
{
    energy_model_t m;
    m.run = &run;
    for (int i = 0; i < run.nloci; i++)
        for (int j = i + 1; j < run.nloci; j++) {
            const pair_info_t &I = run.Itable[i][j];
            if (I.nmeioses == 0.0f) continue;
            m.pairs.push_back(pair_term_t{i, j, (double)I.nmeioses, (double)I.thetamax, (double)I.loglikemax});
        }
    return m;
}

void check_order(const run_t &run, const std::vector<int> &order, const std::vector<double> &pos)
{
    const int n = run.nloci;
    if ((int)order.size() != n || (int)pos.size() != n)
        FATALF("Order to polish does not hold every locus of the run once");
    std::vector<char> seen((size_t)n, 0);
    for (int i : order) {
        if (i < 0 || i >= n || seen[i]) FATALF("Order to polish does not hold every locus of the run once");
        seen[i] = 1;
    }
    const locus_t *last = nullptr;
    for (int i : order) {
        const locus_t &l = run.locus[i];
        if (!l.is_fixed) continue;
        if (last && l.pos < last->pos)
            FATALF("Fixed loci out of the order of their positions in the order to polish: %s", l.name);
        last = &l;
    }
}

order_energy_t relax_order(const energy_model_t &m, relax_scratch_t &s, const std::vector<int> &order,
                           const std::vector<double> &pos)
{
    const int n = (int)order.size();
    s.place_of.assign((size_t)n, 0);
    s.anchored.assign((size_t)n, 0);
    s.bound.assign((size_t)std::max(n - 1, 0), 0);
    s.cluster_of.assign((size_t)n, 0);
    lay_out(*m.run, s, order, pos);
    relax_state_t st;
    st.E = energy_of(m, s.place_of, s.x);

    // Newton steps until they settle, then a split where a cluster gains
    // by it and steps again, until no cluster does.
    bool settled = false;
    for (int step = 0; step < MAX_STEPS; step++) {
        const int nvar = make_clusters(s, n);
        derivatives(m, s, n, nvar);
        if (settled) {
            if (!split_a_cluster(s, st)) break;
            settled = false;
            continue;
        }
        const step_outcome_t out = newton_step(m, s, nvar, st);
        if (out == step_outcome_t::reclosed) break;
        settled = out == step_outcome_t::settled;
    }

    order_energy_t r;
    r.E = st.E;
    r.pos.assign((size_t)n, 0.0);
    for (int k = 0; k < n; k++) r.pos[order[k]] = s.x[k];
    return r;
}

order_energy_t evaluate_order(const run_t &run, const std::vector<int> &order, const std::vector<double> &pos)
{
    check_order(run, order, pos);
    const energy_model_t m = make_energy_model(run);
    relax_scratch_t s;
    return relax_order(m, s, order, pos);
}
