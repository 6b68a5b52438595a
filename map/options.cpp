// The command line of pelingar-map: the table options go to
// pelingar-twopoint's parser, the rest are read here.
#include "map/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace pmap {

namespace {

using twopoint::failure_t;

// Takes the whole text as a decimal number within lo..hi, both ends allowed. `n` is written even
// when the result is false, so callers use it only after true.
bool whole_number(const std::string &v, long lo, long hi, long &n)
{
    char *end;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise refuse a
    // good number.
    errno = 0;
    n = std::strtol(v.c_str(), &end, 10);
    // `end` must have reached the terminator, so "12x" fails; an empty text needs its own test
    // because there `end` also points at the terminator.
    return !v.empty() && *end == '\0' && errno == 0 && n >= lo && n <= hi;
}

bool real_number(const std::string &v, double lo, double hi, double &x)
{
    char *end;
    errno = 0;
    x = std::strtod(v.c_str(), &end);
    // strtod reads "inf" and "nan" as numbers, hence the isfinite test. Exponents such as 1e-4 are
    // accepted.
    return !v.empty() && *end == '\0' && errno == 0 && std::isfinite(x) && x >= lo && x <= hi;
}

// Options with a value that are passed on to the table parser unread. --transposed is passed on
// too, but takes no value and is handled apart in parse_options.
bool is_table_option(const std::string &a)
{
    return a == "--cross" || a == "--genotypes" || a == "--na" || a == "--min-typed";
}

// Decides whether parse_options takes the next argument as a value. A new option of this kind
// needs its name here and a branch in set_value, which returns true for a name it does not know.
bool is_valued_option(const std::string &a)
{
    return is_table_option(a) || a == "-o" || a == "--chr" || a == "--error-prob" || a == "--map-function" ||
           a == "--threads" || a == "--seed" || a == "--order" || a == "--attempts" || a == "--candidates" ||
           a == "--window" || a == "--max-rf" || a == "--min-lod" || a == "--distortion-p" || a == "--framework";
}

bool set_chrs(const std::string &v, options_t &o, failure_t &err)
{
    // A second --chr replaces the first list instead of adding to it, so the check for repeats
    // covers one list only.
    o.chrs.clear();
    for (const std::string &c : twopoint::split_list(v)) {
        if (c.empty()) return fail_with(err, "--chr takes chromosome names separated by commas, not \"" + v + "\"");
        for (const std::string &seen : o.chrs)
            if (seen == c) return fail_with(err, "--chr names chromosome " + c + " twice");
        o.chrs.push_back(c);
    }
    return true;
}

// One option of pelingar-map's own with its value.
bool set_value(const std::string &a, const std::string &v, options_t &o, failure_t &err)
{
    long n = 0;
    double x = 0;
    if (a == "-o") {
        if (v.empty()) return fail_with(err, "-o needs a folder name");
        o.outdir = v;
    } else if (a == "--chr") {
        return set_chrs(v, o, err);
    } else if (a == "--error-prob") {
        if (v == "auto") {
            o.error_auto = true;
        } else {
            // real_number allows its upper end, so 0.5 itself is refused by the second test.
            if (!real_number(v, 0.0, 0.5, x) || !(x < 0.5))
                return fail_with(err, "--error-prob takes auto or a probability from 0 to below 0.5, not \"" + v + "\"");
            // The last --error-prob wins: a number after auto turns estimation off. The reverse
            // order leaves the number stored but sets error_auto.
            o.error_auto = false;
            o.error_prob = x;
        }
    } else if (a == "--map-function") {
        if (!multipoint::parse_map_function(v.c_str(), o.map_function))
            return fail_with(err, "--map-function takes kosambi, haldane or morgan, not \"" + v + "\"");
    } else if (a == "--threads") {
        if (!whole_number(v, 1, 4096, n)) return fail_with(err, "--threads takes a number of threads from 1, not \"" + v + "\"");
        o.threads = (int)n;
    } else if (a == "--seed") {
        // These bounds fit a long of 32 bits as well as one of 64, so the same seeds are accepted
        // on either platform.
        if (!whole_number(v, -2147483647L, 2147483647L, n)) return fail_with(err, "--seed takes a whole number, not \"" + v + "\"");
        o.seed = n;
    } else if (a == "--order") {
        if (v.empty()) return fail_with(err, "--order needs a file name");
        o.order_file = v;
    } else if (a == "--attempts") {
        if (!whole_number(v, 1, 32767, n)) return fail_with(err, "--attempts takes a number from 1 to 32767, not \"" + v + "\"");
        o.attempts = n;
    } else if (a == "--candidates") {
        if (!whole_number(v, 1, 1000, n)) return fail_with(err, "--candidates takes a number from 1 to 1000, not \"" + v + "\"");
        o.candidates = (int)n;
    } else if (a == "--window") {
        if (!whole_number(v, 2, 100, n)) return fail_with(err, "--window takes a number from 2 to 100, not \"" + v + "\"");
        o.window = (int)n;
    } else if (a == "--max-rf") {
        if (!real_number(v, 0.0, 0.5, x)) return fail_with(err, "--max-rf takes a fraction from 0 to 0.5, not \"" + v + "\"");
        o.max_rf = x;
    } else if (a == "--min-lod") {
        if (!real_number(v, 0.0, 1e300, x)) return fail_with(err, "--min-lod takes a LOD score of 0 or more, not \"" + v + "\"");
        o.min_lod = x;
    } else if (a == "--distortion-p") {
        if (!real_number(v, 0.0, 1.0, x)) return fail_with(err, "--distortion-p takes a p-value from 0 to 1, not \"" + v + "\"");
        o.distortion_p = x;
    } else if (a == "--framework") {
        if (!whole_number(v, 2, 100, n)) return fail_with(err, "--framework takes a number of markers from 2 to 100, not \"" + v + "\"");
        o.framework = (int)n;
    }
    return true;
}

}  // namespace

// The defaults in this text are written by hand and must be changed together with those in
// options_t.
void print_usage(std::FILE *fp)
{
    std::fprintf(fp,
        "Usage: pelingar-map [options] -o OUTDIR GENOTYPES.csv\n"
        "Maps every chromosome of a genotype table (the table pelingar-twopoint reads):\n"
        "orders its markers by pelingar's attempts and a polish under the multipoint\n"
        "likelihood, fits the distances by EM and writes the maps to OUTDIR.\n"
        "  -o OUTDIR            folder of the files written (made if missing)\n"
        "  --cross TYPE         bc, f2, dh or riself; required\n"
        "  --genotypes LIST     codes of A,H,B,D,C (default A,H,B,D,C)\n"
        "  --na LIST            missing codes (default -,NA); blank cells are missing too\n"
        "  --transposed         markers are rows and individuals columns\n"
        "  --min-typed N        leave out markers typed in fewer than N individuals\n"
        "  --chr A,B,...        map these chromosomes only (default every one)\n"
        "  --group              form linkage groups LG1, LG2, ... instead of the chromosome row\n"
        "  --max-rf R           linked: fraction at most R (default 0.35)\n"
        "  --min-lod L          and LOD at least L (default 3)\n"
        "  --distortion-p P     note segregation p-values below P (default 1e-4)\n"
        "  --error-prob P|auto  genotyping error probability, or estimated (default auto)\n"
        "  --map-function F     kosambi, haldane or morgan (default kosambi)\n"
        "  --order FILE         score the orders in FILE instead of searching\n"
        "  --attempts N         pelingar's attempts per chromosome (default 100)\n"
        "  --candidates K       distinct orders polished per chromosome (default 10)\n"
        "  --window W           reversals of 2..W neighbours in the polish (default 4)\n"
        "  --framework N        above N bins, order a framework of N first (default 50)\n"
        "  --no-bins            map markers with identical genotypes one by one\n"
        "  --threads N          worker threads (default every hardware thread)\n"
        "  --seed S             seed of the attempts (default 1)\n"
        "  --help, -h           show this text\n"
        "  --version            show the version\n");
}

// Works in two passes: the first looks only for help and version, the second sorts the arguments
// into own options, table options and the one input file. The table options are collected and
// parsed last, so errors in pelingar-map's own options are reported before errors in theirs.
bool parse_options(const std::vector<std::string> &args, options_t &o, failure_t &err)
{
    for (const std::string &a : args) {
        // Returns true with the table options unparsed and the required ones unchecked, so the
        // caller must look at `help` and `version` before using anything else.
        if (a == "--help" || a == "-h") { o.help = true; return true; }
        if (a == "--version") { o.version = true; return true; }
    }
    std::vector<std::string> table_args;
    std::string input;
    for (size_t k = 0; k < args.size(); k++) {
        std::string a = args[k], v;
        bool has_value = false;
        size_t eq = a.find('=');
        // Only long options are split, at the first '=': "--na=x=y" has the value "x=y". "-o=dir"
        // is not split and ends as an unknown option, and a file name may hold '='.
        if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            v = a.substr(eq + 1);
            a = a.substr(0, eq);
            has_value = true;
        }
        if (a == "--transposed" || a == "--group" || a == "--no-bins") {
            if (has_value) return fail_with(err, a + " takes no value");
            if (a == "--transposed") table_args.push_back(a);
            else if (a == "--group") o.group = true;
            else o.bins = false;
            continue;
        }
        if (is_valued_option(a)) {
            // has_value tells "--na=" with an empty value from "--na" alone, which takes the next
            // argument.
            if (!has_value) {
                if (k + 1 >= args.size()) return fail_with(err, a + " needs a value");
                // The next argument is taken even when it starts with '-', as "--na -" and "--seed
                // -5" need. Advancing k keeps it from being read again as an option or file.
                v = args[++k];
            }
            if (is_table_option(a)) {
                // Name and value go on as two arguments, however they were typed.
                table_args.push_back(a);
                table_args.push_back(v);
            } else if (!set_value(a, v, o, err)) {
                return false;
            }
            continue;
        }
        // A lone "-" passes as an input name. The message shows the argument as typed, with any
        // "=value".
        if (a.size() > 1 && a[0] == '-') return fail_with(err, "unknown option " + args[k]);
        if (!input.empty()) return fail_with(err, "one genotype file only: " + input + " and " + a);
        input = a;
    }
    if (input.empty()) return fail_with(err, "no genotype file given");
    if (o.outdir.empty()) return fail_with(err, "-o OUTDIR is required (the folder of the files written)");
    // Checked after the loop, so the order of the two options on the command line does not matter.
    if (o.group && !o.chrs.empty()) return fail_with(err, "--group forms its own groups: it takes no --chr");
    table_args.push_back(input);
    // Set on every run; no option handled here changes it.
    o.table.hemizygous_x = true;
    return twopoint::parse_options(table_args, o.table, err);
}

// Depends on nothing but the seed and the name, so neither the other chromosomes nor their order
// matter. Changing a constant or step here gives existing runs other seeds.
short chromosome_seed(long seed, const std::string &name)
{
    uint32_t h = 2166136261u;  // 32-bit FNV-1a of the name
    // The unsigned char makes bytes above 127 hash alike whether plain char is signed or not.
    // Unsigned overflow wraps, as the hash needs.
    for (unsigned char ch : name) h = (h ^ ch) * 16777619u;
    // A negative seed wraps too: -1 becomes 4294967295. The multiplier is odd, so for one name
    // different accepted seeds still give different values here.
    uint32_t x = (uint32_t)seed * 2654435761u + h;
    // Only the low 16 bits are returned, so the high half is folded into them first.
    x ^= x >> 16;
    // The result may be negative or zero: 36864 becomes -28672. With 65536 possible values, two
    // chromosomes can share a seed.
    return (short)(uint16_t)x;
}

}  // namespace pmap
