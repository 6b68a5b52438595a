// Linkage groups from two-point estimates: two markers are linked when their
// recombination fraction is at most max_rf and their LOD at least min_lod;
// a group is a connected set of linked markers with two markers or more.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "twopoint/twopoint.h"

namespace pmap {

struct linkage_groups_t {
    // Markers of each group (indices into the markers given, ascending), the
    // groups by decreasing size; equal sizes keep the order of their first
    // markers.
    std::vector<std::vector<int>> groups;
    std::vector<int> unlinked;  // markers linked to no other, ascending
    std::vector<int> group_of;  // per marker: its index in `groups`, -1 when unlinked
};

// The groups of n markers, linked(j, i) (called with i < j) telling whether
// a pair is linked. Pairs are visited once each.
linkage_groups_t form_groups(size_t n, const std::function<bool(size_t j, size_t i)> &linked);

// Whether a pair's estimate links it at the thresholds: fraction <= max_rf
// and LOD >= min_lod. For RILs by selfing the fraction compared is the
// lines' fraction 2r / (1 + 2r) of the meiosis fraction r, the scale on
// which R/qtl's est.rf reports such a cross, so that the thresholds mean
// what they mean there. A pair typed together in nobody is never linked.
bool linked_pair(twopoint::cross_t cross, const twopoint::estimate_t &e, double max_rf, double min_lod);

// The groups at the thresholds from est[j][i], i < j, as
// twopoint::estimate_all gives them for the cross, linked as linked_pair.
linkage_groups_t form_groups(twopoint::cross_t cross, const std::vector<std::vector<twopoint::estimate_t>> &est,
                             double max_rf, double min_lod);

// A threshold as the warning prints it when the user gave none: %g.
std::string threshold_text(double value);

// Per marker, the group's name LG1, LG2, ... (by the groups' order), NA
// when unlinked.
std::vector<std::string> lg_labels(const linkage_groups_t &g);

// Per marker of chromosome `chr`, "chr.1", "chr.2", ... by the groups'
// order, NA when unlinked.
std::vector<std::string> chr_group_labels(const std::string &chr, const linkage_groups_t &g);

// The warning for one chromosome checked at the thresholds (texts as given
// by the user, or threshold_text), naming the markers with no partner;
// empty when the markers form one group and every one has a partner.
// `names` are the markers' names, indexed as in `g`.
std::string split_warning(const std::string &chr, const linkage_groups_t &g, const std::vector<std::string> &names,
                          const std::string &max_rf_text, const std::string &min_lod_text);

}  // namespace pmap
