// The texts of diagnostics.tsv (one row per marker of the input) and
// errors.tsv (the genotypes that look like errors).
#pragma once

#include <string>
#include <vector>

#include "map/segregation.h"
#include "twopoint/twopoint.h"

namespace pmap {

// What the run found about one marker.
struct marker_diag_t {
    std::string chr;
    std::string marker;
    code_counts_t counts{};      // count_codes of the marker
    double segregation_p = 0.0;  // segregation_p; NaN when typed in nobody
    std::string group = "NA";    // LG name with --group, else chr.1, chr.2, ...; NA when in no group
    bool dropped = false;        // left out for too few typed individuals
    bool unlinked = false;       // no partner at the thresholds
    bool switched = false;       // alleles potentially switched (twopoint::switched_markers)
};

struct diag_settings_t {
    long min_typed = 0;          // --min-typed
    double distortion_p = 1e-4;  // --distortion-p: below it a marker is noted as distorted
};

// A marker's row with what its own codes tell: chromosome, name, counts and
// segregation p-value (the X chromosome, named X or x, tested 1:1); the
// group and the notes' flags are the caller's to set.
marker_diag_t diagnose_marker(twopoint::cross_t cross, const twopoint::marker_t &m);

// The typed count of a marker: every code but G_MISSING.
long typed_count(const code_counts_t &c);

// The counts of the codes of the cross, "A:40,H:52,B:28": A and H for bc,
// A and B for dh and riself, A, H and B for f2 followed by D and C when
// any individual shows them. The letters are the codes' meanings (AA,
// heterozygous, BB, not BB, not AA), whatever texts the table used.
std::string genotype_counts_text(twopoint::cross_t cross, const code_counts_t &c);

// The notes of a marker joined by "; ", in the order dropped, unlinked,
// switched, distorted; empty when none applies.
std::string notes_text(const marker_diag_t &d, const diag_settings_t &s);

// diagnostics.tsv: header "chr marker typed genotype_counts segregation_p
// group note", then one row per entry of `rows` in their order; p-values
// with %.10g, NA for NaN; an empty note is written as an empty cell.
std::string diagnostics_tsv(twopoint::cross_t cross, const std::vector<marker_diag_t> &rows,
                            const diag_settings_t &s);

// The error LODs of one mapped chromosome: lods[place][individual] for the
// markers in map order, as multipoint::error_lods gives them.
struct chr_error_lods_t {
    std::string chr;
    std::vector<std::string> markers;          // in map order
    std::vector<std::vector<double>> lods;     // [place][individual]
};

// errors.tsv: header "chr marker individual error_lod", then every genotype
// whose error LOD is at least `min_lod` (4 in pelingar-map), highest first
// (ties: chromosome, then place, then individual in their given order);
// LODs with 6 decimals; the header alone when none qualifies. Individuals
// are named by `individuals` (see individual_names in map/formats.h).
std::string errors_tsv(const std::vector<chr_error_lods_t> &chrs, const std::vector<std::string> &individuals,
                       double min_lod = 4.0);

}  // namespace pmap
