// Makes two-point linkage data for pelingar from a simulated backcross, and
// genotype tables of simulated crosses for pelingar-twopoint and pelingar-map.
//
// A map of loci is laid out on one chromosome, a backcross of N individuals
// is simulated over it, and for every pair of loci the best recombination
// fraction and its LOD score are estimated from the simulated genotypes and
// written in the two-point layout pelingar reads: a preamble of parameter
// lines ending with the "use_haps" line, the name list, then for every pair a
// pair line and a line of twelve LOD scores.
//
// With several chromosomes (-k), another cross (--cross) or genotyping errors
// (-e), only the genotype table (-g) and the true map (-p) are written: the
// two-point file of such data is pelingar-twopoint's job. Each chromosome
// gets its own layout, names and shuffle, drawn one chromosome after the
// other, so that the first chromosome of a run is the one-chromosome run.
//
// Crossovers follow the Haldane model (no interference): the chance of an odd
// number of crossovers across an interval of d Morgans is (1 - exp(-2d)) / 2,
// independently in every interval. RILs by selfing switch parent between
// neighbouring loci with the lines' fraction 2r / (1 + 2r).
//
// Everything random comes from the generator below, so the same options give
// the same file byte for byte on any standard library.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast, and fully defined by the code, unlike the
// standard distributions whose output differs between library versions.
struct rng_t {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), from the top 53 bits.
    double uniform() { return (double)(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform integer in [0, n), n > 0; rejection keeps it unbiased.
    std::uint64_t below(std::uint64_t n)
    {
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
        std::uint64_t x;
        do { x = next(); } while (x >= limit);
        return x % n;
    }
};

enum cross_t { CROSS_BC, CROSS_F2, CROSS_DH, CROSS_RISELF };

struct options_t {
    long nchrom = 1;
    cross_t cross = CROSS_BC;
    double error = 0.0;     // chance that a typed genotype shows another code
    long nloci = 20;
    long nind = 150;
    double length = 120.0;  // cM
    double missing = 0.0;   // chance that one genotype is untyped
    std::uint64_t seed = 1;
    std::string chrom = "7";
    std::string out;        // data file; empty = standard output
    std::string mapfile;    // true map; empty = none
    std::string genofile;   // genotype table; empty = none
};

constexpr long MAX_LOCI = 100;     // pelingar's locus table holds 100
constexpr long MAX_TABLE_LOCI = 100000;  // per chromosome, genotype table only
constexpr long MAX_CHROM = 100;
constexpr long MAX_IND = 10000;    // keeps every LOD line well under 249 characters
constexpr double MAX_LENGTH = 1000.0;

// Recombination fractions of the twelve-LOD line.
const double LOD_GRID[12] = {0.001, 0.01, 0.05, 0.10, 0.15, 0.20,
                             0.25, 0.30, 0.35, 0.40, 0.45, 0.50};

void usage(std::FILE *fp, const char *prog)
{
    std::fprintf(fp,
        "Usage: %s [options]\n"
        "Simulates a backcross over a map of loci on one chromosome (Haldane\n"
        "crossovers) and writes pelingar's two-point data file.\n"
        "  -n LOCI     number of loci, 2 to %ld (default 20); per chromosome, up\n"
        "              to %ld when only the genotype table is written\n"
        "  -i N        individuals, 1 to %ld (default 150)\n"
        "  -l CM       map length in cM, above 0 and at most %.0f (default 120)\n"
        "  -m RATE     chance that a genotype is missing, 0 to 0.9 (default 0)\n"
        "  -e RATE     chance that a typed genotype is an error, shown as one of\n"
        "              the cross's other codes, 0 to 0.5 (default 0)\n"
        "  -k K        chromosomes, named 1 to K, 1 to %ld (default 1)\n"
        "  --cross C   bc, f2, dh or riself (default bc)\n"
        "  -s SEED     seed of the generator, a whole number (default 1)\n"
        "  -c NAME     chromosome name for the preamble, letters and digits,\n"
        "              at most 9 (default 7; with -k above 1 they are 1 to K)\n"
        "  -o FILE     data file to write (default standard output)\n"
        "  -p FILE     also write the true map (order and positions) to FILE\n"
        "  -g FILE     also write the genotypes to FILE as a comma-separated table\n"
        "              (markers in the data file's order; A/H for bc, A/H/B for\n"
        "              f2, A/B for dh and riself; missing -)\n"
        "  -h          show this text\n"
        "With -k above 1, --cross other than bc or -e above 0, only the genotype\n"
        "table (-g, required) and the true map (-p) are written.\n",
        prog, MAX_LOCI, MAX_TABLE_LOCI, MAX_IND, MAX_LENGTH, MAX_CHROM);
}

bool parse_long(const char *s, long lo, long hi, long &v)
{
    char *end;
    errno = 0;
    long x = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || errno != 0 || x < lo || x > hi) return false;
    v = x;
    return true;
}

bool parse_double(const char *s, double lo, double hi, bool lo_open, double &v)
{
    char *end;
    errno = 0;
    double x = std::strtod(s, &end);
    if (end == s || *end != '\0' || errno != 0 || !(x <= hi) || x < lo || (lo_open && x == lo))
        return false;
    v = x;
    return true;
}

bool parse_seed(const char *s, std::uint64_t &v)
{
    if (*s < '0' || *s > '9') return false;
    char *end;
    errno = 0;
    unsigned long long x = std::strtoull(s, &end, 10);
    if (*end != '\0' || errno != 0) return false;
    v = x;
    return true;
}

// Letters and digits only, at most 9: the name goes into the preamble,
// which must not end early or grow new words.
bool is_chrom_name(const char *s)
{
    size_t n = std::strlen(s);
    if (n == 0 || n > 9) return false;
    for (size_t k = 0; k < n; ++k)
        if (!std::isalnum((unsigned char)s[k])) return false;
    return true;
}

bool parse_cross(const char *s, cross_t &c)
{
    static const char *const names[] = {"bc", "f2", "dh", "riself"};
    for (int k = 0; k < 4; ++k)
        if (std::strcmp(s, names[k]) == 0) { c = (cross_t)k; return true; }
    return false;
}

// Only one backcross chromosome without errors is written as two-point data.
bool table_only(const options_t &o) { return o.nchrom > 1 || o.cross != CROSS_BC || o.error > 0.0; }

// The checks that need every option: false after saying what is wrong.
bool check_options(const options_t &o, bool out_given)
{
    if (!table_only(o)) {
        if (o.nloci > MAX_LOCI) {
            std::fprintf(stderr, "Bad value for -n: %ld (the two-point data file holds at most %ld loci)\n",
                         o.nloci, MAX_LOCI);
            return false;
        }
        return true;
    }
    if (o.genofile.empty() || out_given) {
        std::fprintf(stderr, "With -k above 1, --cross other than bc or -e above 0, only the genotype "
                             "table is written: give -g and not -o\n");
        return false;
    }
    return true;
}

// Returns false on any bad option, after saying which.
bool parse_options(int argc, char **argv, options_t &o, bool &help)
{
    help = false;
    bool out_given = false;
    for (int k = 1; k < argc; ++k) {
        const char *a = argv[k];
        if (std::strcmp(a, "-h") == 0) { help = true; return true; }
        if (std::strcmp(a, "--cross") == 0) {
            if (k + 1 >= argc) {
                std::fprintf(stderr, "Option %s needs a value\n", a);
                return false;
            }
            if (!parse_cross(argv[++k], o.cross)) {
                std::fprintf(stderr, "Bad value for %s: %s\n", a, argv[k]);
                return false;
            }
            continue;
        }
        if (a[0] != '-' || a[1] == '\0' || a[2] != '\0' || !std::strchr("nilmscopgek", a[1])) {
            std::fprintf(stderr, "Unknown option: %s\n", a);
            return false;
        }
        if (k + 1 >= argc) {
            std::fprintf(stderr, "Option %s needs a value\n", a);
            return false;
        }
        const char *v = argv[++k];
        bool ok = true;
        switch (a[1]) {
        case 'n': ok = parse_long(v, 2, MAX_TABLE_LOCI, o.nloci); break;
        case 'k': ok = parse_long(v, 1, MAX_CHROM, o.nchrom); break;
        case 'e': ok = parse_double(v, 0.0, 0.5, false, o.error); break;
        case 'i': ok = parse_long(v, 1, MAX_IND, o.nind); break;
        case 'l': ok = parse_double(v, 0.0, MAX_LENGTH, true, o.length); break;
        case 'm': ok = parse_double(v, 0.0, 0.9, false, o.missing); break;
        case 's': ok = parse_seed(v, o.seed); break;
        case 'c': ok = is_chrom_name(v); o.chrom = v; break;
        case 'o': ok = *v != '\0'; o.out = v; out_given = true; break;
        case 'p': ok = *v != '\0'; o.mapfile = v; break;
        case 'g': ok = *v != '\0'; o.genofile = v; break;
        }
        if (!ok) {
            std::fprintf(stderr, "Bad value for %s: %s\n", a, v);
            return false;
        }
    }
    return check_options(o, out_given);
}

// Positions in tenths of a cM, in map order, from 0 to the map length.
// Gaps vary between half and one and a half times the mean gap, so that
// neighbours stay linked but spacing is not regular.
std::vector<long> make_map(const options_t &o, rng_t &rng)
{
    std::vector<double> cum(o.nloci, 0.0);
    for (long k = 1; k < o.nloci; ++k) cum[k] = cum[k - 1] + 0.5 + rng.uniform();
    std::vector<long> pos(o.nloci);
    for (long k = 0; k < o.nloci; ++k)
        pos[k] = std::lround(cum[k] / cum[o.nloci - 1] * o.length * 10.0);
    return pos;
}

// Distinct marker-like names, at most 9 characters, so the name list and
// pair lines line up in columns; distinct from every name in `taken` too,
// which gains them. Three digits give 4,500 names; larger tables take five.
std::vector<std::string> make_names(long n, bool wide, rng_t &rng, std::set<std::string> &taken)
{
    static const char *const prefix[] = {"PLG", "KRB", "MSV", "TDN", "ORZ"};
    std::vector<std::string> names;
    while ((long)names.size() < n) {
        char buf[16];
        // The number is drawn before the prefix: the order the shipped
        // examples were made in.
        int number = wide ? (int)(10000 + rng.below(90000)) : (int)(100 + rng.below(900));
        const char *pre = prefix[rng.below(5)];
        std::snprintf(buf, sizeof buf, wide ? "%s%05d" : "%s%03d", pre, number);
        if (taken.insert(buf).second) names.push_back(buf);
    }
    return names;
}

// file_of[k] = place in the file's name list of the k-th locus in map order.
std::vector<long> shuffle_order(long n, rng_t &rng)
{
    std::vector<long> perm(n);
    for (long k = 0; k < n; ++k) perm[k] = k;
    for (long k = n - 1; k > 0; --k) std::swap(perm[k], perm[rng.below(k + 1)]);
    return perm;
}

// Genotype codes as stored: the count of second-parent alleles in an F2,
// A or the cross's other code otherwise.
constexpr signed char CODE_A = 0, CODE_H = 1, CODE_B = 2, UNTYPED = -1;

// An error shows one of the cross's other codes, each equally likely.
signed char wrong_code(const options_t &o, signed char code, rng_t &rng)
{
    if (o.cross == CROSS_BC) return code == CODE_A ? CODE_H : CODE_A;
    if (o.cross != CROSS_F2) return code == CODE_A ? CODE_B : CODE_A;
    signed char other = (signed char)rng.below(2);  // the lower or the higher of the other two
    return other < code ? other : (signed char)(other + 1);
}

// Chance of a switch of parent between neighbouring loci: the meiosis
// fraction, or for RILs by selfing the lines' fraction.
std::vector<double> switch_chances(const options_t &o, const std::vector<long> &pos)
{
    std::vector<double> recomb(o.nloci, 0.0);
    for (long k = 1; k < o.nloci; ++k) {
        double morgans = (double)(pos[k] - pos[k - 1]) / 1000.0;
        recomb[k] = 0.5 * (1.0 - std::exp(-2.0 * morgans));
        if (o.cross == CROSS_RISELF) recomb[k] = 2.0 * recomb[k] / (1.0 + 2.0 * recomb[k]);
    }
    return recomb;
}

// Genotype of each individual at each locus, in map order, UNTYPED when
// untyped. A backcross gamete shows directly which parental chromosome each
// locus came from; an F2 carries two such gametes; a doubled haploid or an
// inbred line one, homozygous.
std::vector<std::vector<signed char>> simulate_cross(const options_t &o, const std::vector<long> &pos,
                                                     rng_t &rng)
{
    const std::vector<double> recomb = switch_chances(o, pos);
    const int gametes = o.cross == CROSS_F2 ? 2 : 1;
    const signed char second = o.cross == CROSS_BC ? CODE_H : CODE_B;
    std::vector<std::vector<signed char>> geno(o.nind, std::vector<signed char>(o.nloci));
    for (long ind = 0; ind < o.nind; ++ind) {
        int allele[2] = {0, 0};
        for (int g = 0; g < gametes; ++g) allele[g] = rng.uniform() < 0.5 ? 0 : 1;
        for (long k = 0; k < o.nloci; ++k) {
            for (int g = 0; g < gametes; ++g)
                if (k > 0 && rng.uniform() < recomb[k]) allele[g] ^= 1;
            bool untyped = rng.uniform() < o.missing;
            signed char code = gametes == 2 ? (signed char)(allele[0] + allele[1]) : allele[0] ? second : CODE_A;
            if (!untyped && o.error > 0.0 && rng.uniform() < o.error) code = wrong_code(o, code, rng);
            geno[ind][k] = untyped ? UNTYPED : code;
        }
    }
    return geno;
}

// LOD score of r recombinants among n meioses at fraction theta, in (0, 0.5].
// Exactly 0 at one half, where the two hypotheses coincide.
double lod_at(long r, long n, double theta)
{
    if (theta == 0.5) return 0.0;
    double l = (double)n * std::log10(2.0);
    if (r > 0) l += (double)r * std::log10(theta);
    if (n - r > 0) l += (double)(n - r) * std::log10(1.0 - theta);
    return l;
}

struct pair_result_t {
    double theta;   // best fraction, capped at 0.5
    double lod;     // LOD at theta
    double grid[12];
};

pair_result_t estimate_pair(long r, long n)
{
    pair_result_t p;
    p.theta = n > 0 ? (double)r / (double)n : 0.5;
    if (p.theta > 0.5) p.theta = 0.5;
    // A fraction that prints as 0.50 goes out as unlinked, LOD 0.00: a reader
    // cannot use a non-zero LOD at one half, and takes such pairs from the
    // LODs at 0.1 and 0.2 instead.
    char shown[16];
    std::snprintf(shown, sizeof shown, "%.2f", p.theta);
    if (std::strcmp(shown, "0.50") == 0) p.theta = 0.5;
    p.lod = n > 0 ? lod_at(r, n, p.theta) : 0.0;
    for (int g = 0; g < 12; ++g) p.grid[g] = n > 0 ? lod_at(r, n, LOD_GRID[g]) : 0.0;
    return p;
}

void write_preamble(std::FILE *fp, const options_t &o)
{
    std::fprintf(fp, "\nchromosome %s\n\n", o.chrom.c_str());
    std::fprintf(fp, "Two-point linkage of a simulated backcross\n\n");
    std::fprintf(fp, "Current values for parameters:\n\n");
    std::fprintf(fp, "loci = %ld\n", o.nloci);
    std::fprintf(fp, "individuals = %ld\n", o.nind);
    std::fprintf(fp, "map_length = %.1f cM\n", o.length);
    std::fprintf(fp, "crossovers = Haldane\n");
    std::fprintf(fp, "missing_rate = %.3f\n", o.missing);
    std::fprintf(fp, "seed = %llu\n", (unsigned long long)o.seed);
    // Backcross gametes are read directly, so the phase is known.
    std::fprintf(fp, "use_haps = 1\n\n");
}

// Five names a line in columns of ten, ended by a blank line.
void write_names(std::FILE *fp, const std::vector<std::string> &file_names)
{
    for (size_t k = 0; k < file_names.size(); ++k) {
        bool last_on_line = k % 5 == 4 || k + 1 == file_names.size();
        if (last_on_line) std::fprintf(fp, "%s\n", file_names[k].c_str());
        else std::fprintf(fp, "%-10s", file_names[k].c_str());
    }
    std::fprintf(fp, "\n");
}

// Every pair once, the later name of the list first, each followed by its
// twelve LODs and a blank line.
void write_pairs(std::FILE *fp, const options_t &o, const std::vector<std::string> &file_names,
                 const std::vector<long> &map_of_file,
                 const std::vector<std::vector<signed char>> &geno)
{
    for (long j = 1; j < o.nloci; ++j) {
        for (long i = 0; i < j; ++i) {
            long a = map_of_file[j], b = map_of_file[i];
            long n = 0, r = 0;
            for (long ind = 0; ind < o.nind; ++ind) {
                signed char ga = geno[ind][a], gb = geno[ind][b];
                if (ga < 0 || gb < 0) continue;
                ++n;
                if (ga != gb) ++r;
            }
            pair_result_t p = estimate_pair(r, n);
            std::fprintf(fp, "%s   %s  rec. fracs.= %7.2f,   lods = %7.2f\n",
                         file_names[j].c_str(), file_names[i].c_str(), p.theta, p.lod);
            for (int g = 0; g < 12; ++g) std::fprintf(fp, " %6.2f", p.grid[g]);
            std::fprintf(fp, "\n\n");
        }
    }
}

const char *cross_words(cross_t c)
{
    switch (c) {
    case CROSS_BC: return "backcross";
    case CROSS_F2: return "F2";
    case CROSS_DH: return "doubled haploid";
    case CROSS_RISELF: return "RIL (selfing)";
    }
    return "";
}

// One simulated chromosome: its true map, the file's (shuffled) order of
// its loci and the genotypes in map order.
struct chrom_t {
    std::string name;
    std::vector<long> pos;              // tenths of a cM, map order
    std::vector<std::string> file_names;
    std::vector<long> file_of_map;      // place in the file of the k-th locus in map order
    std::vector<long> map_of_file;
    std::vector<std::vector<signed char>> geno;  // [individual][map order]
};

// Draws the chromosome's layout, names, shuffle and genotypes, in that order.
chrom_t simulate_chrom(const options_t &o, const std::string &name, rng_t &rng, std::set<std::string> &taken)
{
    chrom_t c;
    c.name = name;
    c.pos = make_map(o, rng);
    std::vector<std::string> map_names = make_names(o.nloci, o.nchrom * o.nloci > 2000, rng, taken);
    c.file_of_map = shuffle_order(o.nloci, rng);
    c.geno = simulate_cross(o, c.pos, rng);
    c.file_names.resize(o.nloci);
    c.map_of_file.resize(o.nloci);
    for (long k = 0; k < o.nloci; ++k) {
        c.file_names[c.file_of_map[k]] = map_names[k];
        c.map_of_file[c.file_of_map[k]] = k;
    }
    return c;
}

// The true order and positions of every chromosome, one block each, with
// each locus's number (its place in the name list, the number pelingar
// prints; in a genotype table of several chromosomes, its place among its
// chromosome's columns) and the order as an ordered_loci line.
void write_map(std::FILE *fp, const options_t &o, const std::vector<chrom_t> &chroms)
{
    for (size_t ci = 0; ci < chroms.size(); ++ci) {
        const chrom_t &c = chroms[ci];
        if (ci > 0) std::fprintf(fp, "\n");
        std::fprintf(fp, "# True map of chromosome %s: %ld loci, %.1f cM, Haldane crossovers,\n",
                     c.name.c_str(), o.nloci, o.length);
        std::fprintf(fp, "# %ld %s individuals, missing rate %.3f, ", o.nind, cross_words(o.cross), o.missing);
        if (o.error > 0.0) std::fprintf(fp, "error rate %.3f, ", o.error);
        std::fprintf(fp, "seed %llu.\n", (unsigned long long)o.seed);
        if (table_only(o))
            std::fprintf(fp, "# num = the locus's place among its chromosome's markers in the genotype table.\n");
        else
            std::fprintf(fp, "# num = the locus number pelingar prints (place in the name list).\n");
        std::fprintf(fp, "#  num  name       position_cM\n");
        for (long k = 0; k < o.nloci; ++k)
            std::fprintf(fp, "%6ld  %-9s  %7.1f\n", c.file_of_map[k], c.file_names[c.file_of_map[k]].c_str(),
                         (double)c.pos[k] / 10.0);
        std::fprintf(fp, "\nordered_loci  ");
        for (long k = 0; k < o.nloci; ++k) std::fprintf(fp, "%ld  ", c.file_of_map[k]);
        std::fprintf(fp, "\n");
    }
}

// The genotypes as a table for pelingar-twopoint and pelingar-map: a row of
// names (an id column, then each chromosome's markers in its file order), a
// row of chromosome names blank under the id, then one row per individual.
// A backcross individual carrying the second parent's allele is
// heterozygous, H; doubled haploids and RILs show A or B.
void write_genotypes(std::FILE *fp, const options_t &o, const std::vector<chrom_t> &chroms)
{
    static const char *const letter[3] = {"A", "H", "B"};
    std::fprintf(fp, "id");
    for (const chrom_t &c : chroms)
        for (const std::string &n : c.file_names) std::fprintf(fp, ",%s", n.c_str());
    std::fprintf(fp, "\n");
    for (const chrom_t &c : chroms)
        for (size_t k = 0; k < c.file_names.size(); ++k) std::fprintf(fp, ",%s", c.name.c_str());
    std::fprintf(fp, "\n");
    for (long ind = 0; ind < o.nind; ++ind) {
        std::fprintf(fp, "%ld", ind + 1);
        for (const chrom_t &c : chroms)
            for (long j = 0; j < o.nloci; ++j) {
                signed char g = c.geno[ind][c.map_of_file[j]];
                std::fprintf(fp, ",%s", g < 0 ? "-" : letter[g]);
            }
        std::fprintf(fp, "\n");
    }
}

std::FILE *open_out(const std::string &name)
{
    if (name.empty()) return stdout;
    std::FILE *fp = std::fopen(name.c_str(), "w");
    if (!fp) {
        std::fprintf(stderr, "Could not open %s\n", name.c_str());
        std::exit(1);
    }
    return fp;
}

void close_out(std::FILE *fp, const std::string &name)
{
    bool bad = std::ferror(fp) != 0;
    if (fp != stdout) bad = std::fclose(fp) != 0 || bad;
    else bad = std::fflush(fp) != 0 || bad;
    if (bad) {
        std::fprintf(stderr, "Could not write %s\n", name.empty() ? "standard output" : name.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    options_t o;
    bool help;
    if (!parse_options(argc, argv, o, help)) {
        usage(stderr, argv[0]);
        return 1;
    }
    if (help) {
        usage(stdout, argv[0]);
        return 0;
    }

    rng_t rng{o.seed};
    std::set<std::string> taken;
    std::vector<chrom_t> chroms;
    for (long k = 1; k <= o.nchrom; ++k)
        chroms.push_back(simulate_chrom(o, o.nchrom == 1 ? o.chrom : std::to_string(k), rng, taken));

    if (!table_only(o)) {
        const chrom_t &c = chroms[0];
        std::FILE *fp = open_out(o.out);
        write_preamble(fp, o);
        write_names(fp, c.file_names);
        write_pairs(fp, o, c.file_names, c.map_of_file, c.geno);
        close_out(fp, o.out);
    }

    if (!o.mapfile.empty()) {
        std::FILE *mp = open_out(o.mapfile);
        write_map(mp, o, chroms);
        close_out(mp, o.mapfile);
    }

    if (!o.genofile.empty()) {
        std::FILE *gp = open_out(o.genofile);
        write_genotypes(gp, o, chroms);
        close_out(gp, o.genofile);
    }
    return 0;
}
