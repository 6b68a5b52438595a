// Two-point estimates of a pair of markers from the codes of the individuals
// typed at both.
//
// Every cross is described the same way: an individual carries m meioses
// between the two markers (1 for a backcross, a doubled haploid and a RIL
// on the scale of its fixed lines, 2 for an F2), and the chance of a pair of
// codes is a sum over the number k of recombinant meioses,
//     P(c1, c2 | r) = sum_k w[k][c1][c2] r^k (1 - r)^(m - k),
// with w found by running through the parental gametes. The log likelihood
// of the pair is sum n[c1][c2] log P(c1, c2 | r) over the combinations seen.
#include <cmath>
#include <limits>

#include "twopoint/twopoint.h"

namespace twopoint {

const double LOD_GRID[12] = {0.001, 0.01, 0.05, 0.10, 0.15, 0.20,
                             0.25, 0.30, 0.35, 0.40, 0.45, 0.50};

namespace {

struct model_t {
    int m = 1;
    double w[3][NCODES][NCODES] = {};
};

// Genotypes an observed code allows, as a set of genotype numbers (bit g
// for genotype g: the number of second-parent alleles in an F2, the allele
// of the F1 gamete otherwise).
unsigned allowed(cross_t cross, int code)
{
    if (cross == CROSS_F2) {
        switch (code) {
        case G_A: return 1u;
        case G_H: return 2u;
        case G_B: return 4u;
        case G_D: return 1u | 2u;
        case G_C: return 2u | 4u;
        }
        return 0u;
    }
    if (code == G_A) return 1u;
    if (code == (cross == CROSS_BC ? G_H : G_B)) return 2u;
    return 0u;
}

model_t make_model(cross_t cross)
{
    model_t md;
    md.m = cross == CROSS_F2 ? 2 : 1;
    // geno[k][g1][g2]: weight of genotypes (g1, g2) with k recombinant meioses.
    double geno[3][3][3] = {};
    // An F1 gamete (x, y): x, y the alleles (0 first parent, 1 second) at
    // the two markers; recombinant when they differ. Each of the four has
    // chance 1/2 times r or 1 - r.
    for (int x1 = 0; x1 < 2; x1++)
        for (int y1 = 0; y1 < 2; y1++) {
            int k1 = x1 != y1;
            if (md.m == 1) {
                geno[k1][x1][y1] += 0.5;
                continue;
            }
            for (int x2 = 0; x2 < 2; x2++)
                for (int y2 = 0; y2 < 2; y2++) {
                    int k2 = x2 != y2;
                    geno[k1 + k2][x1 + x2][y1 + y2] += 0.25;
                }
        }
    for (int c1 = 1; c1 < NCODES; c1++)
        for (int c2 = 1; c2 < NCODES; c2++)
            for (int g1 = 0; g1 < 3; g1++)
                for (int g2 = 0; g2 < 3; g2++) {
                    if (!(allowed(cross, c1) >> g1 & 1u) || !(allowed(cross, c2) >> g2 & 1u)) continue;
                    for (int k = 0; k <= md.m; k++) md.w[k][c1][c2] += geno[k][g1][g2];
                }
    return md;
}

const model_t &model_of(cross_t cross)
{
    static const model_t models[4] = {make_model(CROSS_BC), make_model(CROSS_F2),
                                      make_model(CROSS_DH), make_model(CROSS_RISELF)};
    return models[cross];
}

double ipow(double x, int k)
{
    double p = 1.0;
    for (int i = 0; i < k; i++) p *= x;
    return p;
}

double prob(const model_t &md, int c1, int c2, double r)
{
    double p = 0.0;
    for (int k = 0; k <= md.m; k++) p += md.w[k][c1][c2] * ipow(r, k) * ipow(1.0 - r, md.m - k);
    return p;
}

// d/dr log L at r. Where a combination seen has chance 0 (at r = 0 or 1)
// the likelihood is 0 and rises inwards: the slope is infinite.
double slope(const model_t &md, const pair_counts_t &c, double r)
{
    double s = 0.0;
    for (int c1 = 1; c1 < NCODES; c1++)
        for (int c2 = 1; c2 < NCODES; c2++) {
            if (c.n[c1][c2] == 0.0) continue;
            double p = prob(md, c1, c2, r);
            if (p <= 0.0) return r < 0.5 ? std::numeric_limits<double>::infinity()
                                         : -std::numeric_limits<double>::infinity();
            double dp = 0.0;
            for (int k = 0; k <= md.m; k++) {
                double w = md.w[k][c1][c2];
                if (w == 0.0) continue;
                if (k > 0) dp += w * k * ipow(r, k - 1) * ipow(1.0 - r, md.m - k);
                if (k < md.m) dp -= w * (md.m - k) * ipow(r, k) * ipow(1.0 - r, md.m - k - 1);
            }
            s += c.n[c1][c2] * dp / p;
        }
    return s;
}

// One EM step: the expected share of recombinant meioses given r.
double em_step(const model_t &md, const pair_counts_t &c, double r)
{
    double rec = 0.0;
    for (int c1 = 1; c1 < NCODES; c1++)
        for (int c2 = 1; c2 < NCODES; c2++) {
            if (c.n[c1][c2] == 0.0) continue;
            double p = prob(md, c1, c2, r), e = 0.0;
            for (int k = 1; k <= md.m; k++)
                e += k * md.w[k][c1][c2] * ipow(r, k) * ipow(1.0 - r, md.m - k);
            rec += c.n[c1][c2] * e / p;
        }
    return rec / (md.m * c.typed);
}

// The maximum of the likelihood that EM reaches from r = 0.01, found to
// 1e-12: EM picks the hill (its steps move monotonically towards the first
// turning point in the direction the likelihood rises), then bisection on
// the slope settles the top of it.
double climb(const model_t &md, const pair_counts_t &c)
{
    double r = 0.01;
    for (int it = 0; it < 10000; it++) {
        double next = em_step(md, c, r);
        bool done = std::fabs(next - r) < 1e-10;
        r = next;
        if (done) break;
    }
    double s = slope(md, c, r);
    if (s == 0.0) return r;
    // Widen a bracket from r in the rising direction until the slope turns;
    // at an end of [0, 1] where the likelihood still rises, that end is the top.
    // The step doubles from 1e-9, so 64 steps span [0, 1] many times over.
    double dir = s > 0.0 ? 1.0 : -1.0, inner = r, outer = r, h = 1e-9;
    for (int it = 0; it < 64; it++) {
        outer = r + dir * h;
        if (outer <= 0.0 || outer >= 1.0) {
            outer = outer <= 0.0 ? 0.0 : 1.0;
            if (dir * slope(md, c, outer) > 0.0) return outer;
            break;
        }
        if (dir * slope(md, c, outer) <= 0.0) break;
        inner = outer;
        h *= 2.0;
    }
    for (int it = 0; it < 200 && std::fabs(outer - inner) > 1e-12; it++) {
        double mid = 0.5 * (inner + outer);
        if (dir * slope(md, c, mid) > 0.0) inner = mid;
        else outer = mid;
    }
    return 0.5 * (inner + outer);
}

// A RIL by selfing: fraction R of its fixed lines against the fraction r of
// one meiosis, R = 2r / (1 + 2r), and back.
double ril_of(double r) { return 2.0 * r / (1.0 + 2.0 * r); }
double meiosis_of(double R)
{
    return R < 1.0 ? R / (2.0 * (1.0 - R)) : std::numeric_limits<double>::infinity();
}

}  // namespace

pair_counts_t count_pair(const marker_t &a, const marker_t &b)
{
    pair_counts_t c;
    for (size_t i = 0; i < a.geno.size(); i++) {
        int g1 = a.geno[i], g2 = b.geno[i];
        if (g1 == G_MISSING || g2 == G_MISSING) continue;
        c.n[g1][g2] += 1.0;
        c.typed += 1.0;
    }
    return c;
}

// LOD at fraction r of the model's own meioses.
static double model_lod(const model_t &md, const pair_counts_t &c, double r)
{
    double lod = 0.0;
    for (int c1 = 1; c1 < NCODES; c1++)
        for (int c2 = 1; c2 < NCODES; c2++) {
            if (c.n[c1][c2] == 0.0) continue;
            lod += c.n[c1][c2] * std::log10(prob(md, c1, c2, r) / prob(md, c1, c2, 0.5));
        }
    return lod;
}

double lod_at(cross_t cross, const pair_counts_t &c, double theta)
{
    return model_lod(model_of(cross), c, cross == CROSS_RISELF ? ril_of(theta) : theta);
}

estimate_t estimate_pair(cross_t cross, const pair_counts_t &c)
{
    estimate_t e;
    if (c.typed == 0.0) return e;
    e.informative = true;
    const model_t &md = model_of(cross);
    if (cross == CROSS_F2) {
        e.unrestricted = climb(md, c);
    } else {
        // One meiosis an individual: the share of recombinant individuals.
        double rec = 0.0;
        for (int c1 = 1; c1 < NCODES; c1++)
            for (int c2 = 1; c2 < NCODES; c2++)
                if (md.w[1][c1][c2] > 0.0) rec += c.n[c1][c2];
        double R = rec / c.typed;
        e.unrestricted = cross == CROSS_RISELF ? meiosis_of(R) : R;
        e.lod_unrestricted = model_lod(md, c, R);
    }
    if (cross == CROSS_F2) e.lod_unrestricted = model_lod(md, c, e.unrestricted);
    if (e.unrestricted < 0.5) {
        e.theta = e.unrestricted;
        e.lod = lod_at(cross, c, e.theta);
        // An F2's likelihood can have a hill below one half that stays under
        // its value at one half (LOD 0): one half is then the better fraction.
        if (e.lod < 0.0) {
            e.theta = 0.5;
            e.lod = 0.0;
        }
    }
    return e;
}

void estimate_all(cross_t cross, const std::vector<marker_t> &markers,
                  std::vector<std::vector<pair_counts_t>> &counts, std::vector<std::vector<estimate_t>> &est)
{
    const size_t n = markers.size();
    counts.assign(n, {});
    est.assign(n, {});
    for (size_t j = 0; j < n; j++)
        for (size_t i = 0; i < j; i++) {
            counts[j].push_back(count_pair(markers[j], markers[i]));
            est[j].push_back(estimate_pair(cross, counts[j][i]));
        }
}

std::vector<int> switched_markers(const std::vector<std::vector<estimate_t>> &est)
{
    const size_t n = est.size();
    std::vector<int> out;
    for (size_t a = 0; a < n; a++) {
        double above = 0.0, below = 0.0;
        for (size_t b = 0; b < n; b++) {
            if (a == b) continue;
            const estimate_t &e = a > b ? est[a][b] : est[b][a];
            if (!e.informative) continue;
            if (e.unrestricted >= 0.5 && e.lod_unrestricted > above) above = e.lod_unrestricted;
            if (e.unrestricted <= 0.5 && e.lod_unrestricted > below) below = e.lod_unrestricted;
        }
        if (above - below >= 5.0) out.push_back((int)a);
    }
    return out;
}

}  // namespace twopoint
