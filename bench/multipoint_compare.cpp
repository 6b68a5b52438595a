// Prints the multipoint fit of every chromosome of a genotype table along
// the table's order, for comparison with another implementation by hand:
//
//   multipoint_compare TABLE.csv CROSS ERROR_PROB MAP_FUNCTION [LODS.tsv]
//
// The fit starts from the table's positions when it has them (as est.map
// does), else from markers 5 cM apart. Set in the environment,
// MULTIPOINT_FIXED_MAP uses the table's positions as they are, without EM;
// MULTIPOINT_SWAPS adds to the time the refits of every order with two
// neighbours exchanged; MULTIPOINT_PLAIN_EM makes the EM take plain steps.
//
// One line per chromosome: name, markers, log10 likelihood, EM iterations,
// seconds, then the positions in cM. With LODS.tsv, the error LODs of
// every typed genotype go there (chr, marker, individual, lod).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <map>
#include <sstream>
#include <string>

#include "multipoint/multipoint.h"

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: multipoint_compare TABLE.csv CROSS ERROR_PROB MAP_FUNCTION [LODS.tsv]\n");
        return 1;
    }
    twopoint::options_t o;
    std::string cross = argv[2];
    o.cross = cross == "f2" ? twopoint::CROSS_F2 : cross == "dh" ? twopoint::CROSS_DH
              : cross == "riself" ? twopoint::CROSS_RISELF : twopoint::CROSS_BC;
    double e = std::atof(argv[3]);
    multipoint::map_function_t mf;
    if (!multipoint::parse_map_function(argv[4], mf)) {
        std::fprintf(stderr, "unknown map function %s\n", argv[4]);
        return 1;
    }
    std::ifstream in(argv[1]);
    std::stringstream ss;
    ss << in.rdbuf();
    twopoint::table_t t;
    twopoint::failure_t err;
    if (!twopoint::read_table(ss.str(), argv[1], o, t, err)) {
        std::fprintf(stderr, "%s\n", err.message.c_str());
        return 1;
    }
    // The row of positions, when the third row is blank under the phenotypes.
    std::map<std::string, double> position;
    {
        std::string l0, l1, l2;
        std::istringstream lines(ss.str());
        std::getline(lines, l0), std::getline(lines, l1), std::getline(lines, l2);
        auto names = twopoint::split_csv_line(l0), chrs = twopoint::split_csv_line(l1),
             pos = twopoint::split_csv_line(l2);
        if (!pos.empty() && pos[0].empty() && chrs.size() == names.size() && pos.size() == names.size())
            for (size_t c = 0; c < names.size(); c++)
                if (!chrs[c].empty()) position[names[c]] = std::atof(pos[c].c_str());
    }
    bool fixed = std::getenv("MULTIPOINT_FIXED_MAP") != nullptr;
    bool swaps = std::getenv("MULTIPOINT_SWAPS") != nullptr;
    bool plain = std::getenv("MULTIPOINT_PLAIN_EM") != nullptr;
    std::FILE *lods = argc > 5 ? std::fopen(argv[5], "w") : nullptr;
    double total_seconds = 0.0;
    size_t m = 0;
    while (m < t.markers.size()) {
        const std::string chr = t.markers[m].chr;
        multipoint::geno_data_t d;
        d.cross = o.cross;
        d.nind = static_cast<int>(t.nind);
        std::vector<std::string> names;
        for (; m < t.markers.size() && t.markers[m].chr == chr; m++) {
            d.geno.push_back(t.markers[m].geno);
            names.push_back(t.markers[m].name);
        }
        std::vector<int> order(d.geno.size());
        for (size_t k = 0; k < order.size(); k++) order[k] = static_cast<int>(k);
        multipoint::em_options_t opt;
        opt.start_map = mf;
        if (plain) opt.accelerate = false;
        std::vector<double> start;
        for (size_t k = 0; k + 1 < names.size() && position.count(names[k]) && position.count(names[k + 1]); k++)
            start.push_back(multipoint::cm_to_rf(mf, position[names[k + 1]] - position[names[k]]));
        auto t0 = std::chrono::steady_clock::now();
        bool given = start.size() + 1 == names.size();
        multipoint::map_fit_t fit;
        if (given && fixed) {
            fit.rf = start;
            fit.log10_like = multipoint::log10_likelihood(d, order, fit.rf, e);
        } else {
            fit = multipoint::fit_map(d, order, e, given ? &start : nullptr, opt);
        }
        if (swaps) {
            // What a map's per-interval support costs: each neighbour pair
            // exchanged and refitted from the fit's fractions.
            for (size_t k = 0; k + 1 < order.size(); k++) {
                std::vector<int> swapped = order;
                std::swap(swapped[k], swapped[k + 1]);
                multipoint::fit_map(d, swapped, e, &fit.rf, opt);
            }
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total_seconds += seconds;
        std::printf("%s %zu %.6f %d %.4f", chr.c_str(), order.size(), fit.log10_like, fit.iterations, seconds);
        for (double p : multipoint::positions_cm(fit.rf, mf)) std::printf(" %.6f", p);
        std::printf("\n");
        if (lods) {
            auto l = multipoint::error_lods(d, order, fit.rf, e);
            for (size_t k = 0; k < l.size(); k++)
                for (size_t i = 0; i < l[k].size(); i++)
                    if (d.geno[k][i] != twopoint::G_MISSING)
                        std::fprintf(lods, "%s\t%s\t%zu\t%.8f\n", chr.c_str(), names[k].c_str(), i + 1, l[k][i]);
        }
    }
    std::printf("total_seconds %.4f\n", total_seconds);
    if (lods) std::fclose(lods);
    return 0;
}
