// Writes energy/exact_tables.inc: the tables of the exact exponential and
// logarithm in energy/exact_math.cpp, which repeat this machine's C library
// operation by operation.
//
//   build-bench/bench/exact_tables > energy/exact_tables.inc
//
// Exponential (exp x = 2^(k/128) e^r): for k = 0..127, H = 2^(k/128)
// rounded to the nearest double and T = (2^(k/128) - H) / H rounded, both
// from the mathematics in double-double arithmetic (about 104 bits).
// Entry 2k holds the bits of T, entry 2k + 1 the bits of H less k << 45, so
// that adding the integer part of the scaled argument shifted into the
// exponent field gives the scale.
//
// Logarithm (log x = k ln 2 + log c + log1p(z / c - 1), z in [0.6875,
// 1.375) cut into 128 equal pieces of the binary representation): each
// piece has one point c near its middle, given as invc = 1/c (a double) and
// logc = log c (a double that is a multiple of 2^-43 and within 2^-66 of
// the true log c, so that k ln2hi + logc is exact). Which of the few hundred
// points that meet those conditions near the middle of a piece the library
// uses cannot be told from the mathematics, so it is told from what the
// library returns: every candidate (from the mathematics, in double-double)
// is run through the algorithm on random inputs of its piece and compared
// with the library's log; a wrong candidate differs on about one input in a
// thousand, and exactly one candidate survives 2 million inputs. The program
// fails if a piece has no survivor or more than one.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "energy/exact_math.h"

namespace {

uint64_t bits_of(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, 8);
    return u;
}
double double_of(uint64_t u)
{
    double x;
    std::memcpy(&x, &u, 8);
    return x;
}

// Double-double numbers: h + l with |l| at most half an ulp of h.
struct dd {
    double h, l;
};
dd two_sum(double a, double b)
{
    const double s = a + b, bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}
dd add(dd a, dd b)
{
    const dd s = two_sum(a.h, b.h);
    return two_sum(s.h, s.l + a.l + b.l);
}
dd mul(dd a, dd b)
{
    const double p = a.h * b.h;
    return two_sum(p, std::fma(a.h, b.h, -p) + (a.h * b.l + a.l * b.h));
}
dd div(dd a, double b)
{
    const double q = a.h / b;
    const dd p = mul({q, 0.0}, {b, 0.0});
    return two_sum(q, add(a, {-p.h, -p.l}).h / b);
}
// e^x for |x| below 1, by its series.
dd exp_dd(dd x)
{
    dd sum{1.0, 0.0}, term{1.0, 0.0};
    for (int k = 1; k < 40; k++) {
        term = div(mul(term, x), (double)k);
        sum = add(sum, term);
    }
    return sum;
}
// ln 2 = sum over k of 1 / (k 2^k).
dd ln2_dd()
{
    dd sum{0.0, 0.0};
    for (int k = 120; k >= 1; k--) {
        const dd t = div({1.0, 0.0}, (double)k);
        sum = add(sum, {std::ldexp(t.h, -k), std::ldexp(t.l, -k)});
    }
    return sum;
}

void write_exp_table()
{
    const dd ln2 = ln2_dd();
    std::printf("// exp: entry 2k = bits of (2^(k/128) - H) / H, entry 2k + 1 = bits of H - (k << 45),\n"
                "// H = 2^(k/128) rounded (from the mathematics in double-double).\n");
    std::printf("alignas(64) const uint64_t EXP_TABLE[256] = {\n");
    for (int k = 0; k < 128; k++) {
        const dd v = exp_dd(div(mul(ln2, {(double)k, 0.0}), 128.0));
        const double H = v.h;
        const double tail = div(add(v, {-H, 0.0}), H).h;
        std::printf("    0x%016" PRIx64 ", 0x%016" PRIx64 ",\n", bits_of(tail), bits_of(H) - ((uint64_t)k << 45));
    }
    std::printf("};\n");
}

constexpr uint64_t LOG_OFF = 0x3fe6000000000000ULL;  // bits of 0.6875, the start of the pieces
constexpr double GRID = 0x1p-43;

// The library's logarithm of a normal x away from 1 with the point
// (invc, logc) for its piece (the algorithm of exact_math.cpp, one lane).
double log_with(double x, double invc, double logc)
{
    const uint64_t ix = bits_of(x), tmp = ix - LOG_OFF;
    const int k = (int)((int64_t)tmp >> 52);
    const double z = double_of(ix - (tmp & (0xfffULL << 52)));
    const double r = std::fma(z, invc, -1.0), kd = (double)k;
    const double w = std::fma(kd, exact_math::LN2_HI, logc);
    const double hi = w + r;
    const double lo = std::fma(kd, exact_math::LN2_LO, (w - hi) + r);
    const double r2 = r * r;
    const double *A = exact_math::LOG_POLY;
    const double p = std::fma(r2, std::fma(r, A[4], A[3]), std::fma(r, A[2], A[1]));
    return std::fma(r * r2, p, std::fma(r2, A[0], lo)) + hi;
}

struct Point {
    double invc, logc;
};

// Random inputs of piece i at several binary exponents, none near 1 (where
// the library takes another path).
std::vector<double> inputs_of_piece(int i, size_t n, uint64_t seed)
{
    std::mt19937_64 g(seed);
    const uint64_t lo = LOG_OFF + ((uint64_t)i << 45), width = 1ULL << 45;
    std::vector<double> xs;
    while (xs.size() < n) {
        const double x = std::ldexp(double_of(lo + g() % width), (int)(g() % 9) - 4);
        if (!(x >= 1.0 - 0x1p-4 && x < 1.0 + 0x1.09p-4)) xs.push_back(x);
    }
    return xs;
}

bool agrees(const Point &p, const std::vector<double> &xs)
{
    for (double x : xs)
        if (bits_of(log_with(x, p.invc, p.logc)) != bits_of(std::log(x))) return false;
    return true;
}

// The points of piece i that meet the table's conditions, within 2^-22 of
// the middle, then the one that reproduces the library.
std::vector<Point> points_of_piece(int i)
{
    const double lo = double_of(LOG_OFF + ((uint64_t)i << 45)), hi = double_of(LOG_OFF + ((uint64_t)(i + 1) << 45));
    const double mid_log = std::log(0.5 * (lo + hi));
    const long m0 = (long)std::floor((mid_log - 0x1p-22) / GRID), m1 = (long)std::ceil((mid_log + 0x1p-22) / GRID);
    const dd step = exp_dd({-GRID, 0.0});
    dd v = exp_dd({-(double)m0 * GRID, 0.0});  // 1/c = e^-logc, logc = m 2^-43
    std::vector<Point> found;
    for (long m = m0; m <= m1; m++) {
        // 1/c must be a double: the rest of e^-logc below 2^-66 of it.
        if (std::fabs(v.l / v.h) < 0x1p-66) found.push_back({v.h, (double)m * GRID});
        v = mul(v, step);
        if ((m - m0) % 4096 == 4095) v = exp_dd({-(double)(m + 1) * GRID, 0.0});  // no drift
    }
    const std::vector<double> quick = inputs_of_piece(i, 20000, 1000 + i);
    const std::vector<double> thorough = inputs_of_piece(i, 2000000, 5000 + i);
    std::vector<Point> kept;
    for (const Point &p : found)
        if (agrees(p, quick) && agrees(p, thorough)) kept.push_back(p);
    return kept;
}

int write_log_table()
{
    std::vector<std::vector<Point>> kept(128);
    std::vector<std::thread> pool;
    const int nthreads = 6;
    for (int t = 0; t < nthreads; t++)
        pool.emplace_back([t, &kept] {
            for (int i = t; i < 128; i += nthreads) kept[i] = points_of_piece(i);
        });
    for (std::thread &th : pool) th.join();
    int bad = 0;
    for (int i = 0; i < 128; i++)
        if (kept[i].size() != 1) {
            std::fprintf(stderr, "piece %d: %zu points reproduce the library\n", i, kept[i].size());
            bad++;
        }
    if (bad) return 1;
    std::printf("// log: piece i starts at the double whose bits are 0x3fe6000000000000 + (i << 45);\n"
                "// entry 2i = invc = 1/c and entry 2i + 1 = logc = log c of its point c (from the\n"
                "// mathematics, the point told from the library's results by bench/exact_tables).\n");
    std::printf("alignas(64) const double LOG_TABLE[256] = {\n");
    for (int i = 0; i < 128; i++) std::printf("    %a, %a,\n", kept[i][0].invc, kept[i][0].logc);
    std::printf("};\n");
    return 0;
}

}  // namespace

int main()
{
    std::printf("// Tables of energy/exact_math.cpp, written by bench/exact_tables.cpp (see there\n"
                "// for how each entry is obtained). Do not edit by hand.\n");
    write_exp_table();
    return write_log_table();
}
