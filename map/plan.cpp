// The chromosomes to map, their markers and their checks.
#include "map/plan.h"

#include <map>

#include "map/groups.h"
#include "map/linkage.h"
#include "map/order_file.h"

namespace pmap {

namespace {

using twopoint::failure_t;
using twopoint::marker_t;

std::vector<std::string> chromosome_names(const twopoint::table_t &t)
{
    std::vector<std::string> chrs;
    std::map<std::string, bool> seen;
    // The map only answers whether a name is new; the vector keeps the order of first appearance,
    // which a sorted map would lose. Markers on 2, 1, 2, X give 2, 1, X.
    for (const marker_t &m : t.markers)
        if (seen.emplace(m.chr, true).second) chrs.push_back(m.chr);
    return chrs;
}

// The pairs of a chromosome of at most this many markers are kept from its
// check for its attempts (which take at most this many).
constexpr size_t KEPT_PAIRS_MAX = 100;

// The groups of the markers `places` and their notes in the diagnostics:
// the linkage-group labels, "unlinked", "alleles potentially switched";
// without --group, a chromosome that splits is named in a warning.
linkage_groups_t check_places(const twopoint::table_t &t, const options_t &o, twopoint::cross_t cross,
                              const std::vector<int> &places, const std::string &chr, int threads, plan_t &plan,
                              std::shared_ptr<pair_tables_t> *keep = nullptr)
{
    // From here on k counts within `places`, and the groups, labels and switched markers all use
    // that count. Going back to the table or to plan.diag takes places[k].
    std::vector<marker_t> ms;
    std::vector<std::string> names;
    for (int p : places) {
        ms.push_back(t.markers[(size_t)p]);
        names.push_back(t.markers[(size_t)p].name);
    }
    linkage_check_t c;
    // Without `keep`, as in the --group call, or with more than KEPT_PAIRS_MAX markers, no tables
    // are stored and the caller's pointer stays null.
    if (keep && places.size() <= KEPT_PAIRS_MAX) {
        // Few enough markers to keep every pair for the attempts.
        *keep = std::make_shared<pair_tables_t>();
        // The pairs are estimated under `cross`, the model the job is mapped with, because the
        // attempts reuse these tables as they are.
        twopoint::estimate_all(cross, ms, (*keep)->counts, (*keep)->est);
        c.groups = form_groups(cross, (*keep)->est, o.max_rf, o.min_lod);
        c.switched = twopoint::switched_markers((*keep)->est);
    } else {
        // Hands the work to `threads` workers and returns just the groups and the switched
        // markers, not the pairs.
        c = check_linkage(cross, ms, o.max_rf, o.min_lod, threads);
    }
    const linkage_groups_t &g = c.groups;
    const std::vector<std::string> labels = o.group ? lg_labels(g) : chr_group_labels(chr, g);
    for (size_t k = 0; k < places.size(); k++) {
        marker_diag_t &d = plan.diag[(size_t)places[k]];
        d.group = labels[k];
        // A negative group_of means the marker joined no group.
        d.unlinked = g.group_of[k] < 0;
    }
    for (int k : c.switched) plan.diag[(size_t)places[(size_t)k]].switched = true;
    if (!o.group) {
        std::string w = split_warning(chr, g, names, threshold_text(o.max_rf), threshold_text(o.min_lod));
        if (!w.empty()) plan.warnings.push_back(w);
    }
    return g;
}

bool is_x(const std::string &chr) { return chr == "X" || chr == "x"; }

}  // namespace

twopoint::cross_t chromosome_cross(twopoint::cross_t cross, const twopoint::table_t &t,
                                   const std::vector<int> &markers, const std::string &chr)
{
    if (!is_x(chr) || (cross != twopoint::CROSS_BC && cross != twopoint::CROSS_F2)) return cross;
    // One B, D or C among the markers passed in is enough to keep the F2 model. The caller passes
    // the markers to be mapped, so a code on a marker left out does not count.
    if (cross == twopoint::CROSS_F2)
        for (int p : markers)
            for (signed char g : t.markers[(size_t)p].geno)
                if (g == twopoint::G_B || g == twopoint::G_D || g == twopoint::G_C) return cross;
    return twopoint::CROSS_BC;
}

void recode_hemizygous_x(twopoint::table_t &t)
{
    // Changes the table in place, so it has to run before plan_run, which counts and compares the
    // genotypes. Markers of other chromosomes are not touched.
    for (marker_t &m : t.markers)
        if (is_x(m.chr))
            for (signed char &g : m.geno)
                if (g == twopoint::G_B) g = twopoint::G_H;
}

std::string joined(const std::vector<std::string> &v)
{
    std::string s;
    for (const std::string &x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
}

// Settles the diagnostics first, then the jobs. With --group the jobs come from the linkage groups
// of all markers kept; otherwise from the chromosomes, each checked for linkage by itself. It
// fills `plan` by appending, so the caller passes an empty one.
bool plan_run(const twopoint::table_t &t, const options_t &o, int threads, plan_t &plan, failure_t &err)
{
    const std::vector<std::string> all = chromosome_names(t);
    std::vector<std::string> chosen = o.chrs.empty() ? all : o.chrs;
    // A misspelt --chr stops the run here with the names the file does hold, rather than being
    // passed over.
    for (const std::string &c : o.chrs) {
        bool found = false;
        for (const std::string &a : all) found = found || a == c;
        if (!found)
            return fail_with(err, o.table.input + ": no chromosome \"" + c + "\" in the file (it holds " + joined(all) + ")");
    }
    // A set of names: a chromosome given twice is still mapped once, and the jobs follow the
    // file's order, not that of --chr.
    std::map<std::string, bool> wanted;
    for (const std::string &c : chosen) wanted[c] = true;

    // Every marker of the chromosomes mapped gets a row; those typed too
    // rarely are left out with a note.
    plan.diag.resize(t.markers.size());
    // The same markers in two forms, both as places in the table: by chromosome for the usual
    // jobs, and in one list for --group.
    std::map<std::string, std::vector<int>> kept;
    std::vector<int> kept_all;
    for (size_t k = 0; k < t.markers.size(); k++) {
        const marker_t &m = t.markers[k];
        marker_diag_t &d = plan.diag[k];
        // Comes before the test on `wanted`, so markers of chromosomes that are not mapped get
        // their counts too.
        d = diagnose_marker(o.table.cross, m);
        if (!o.group && !wanted.count(m.chr)) continue;
        const long typed = typed_count(d.counts);
        // A marker without any genotype is left out even when min_typed is 0. With min_typed 10, a
        // marker typed in 9 individuals goes and one typed in 10 stays.
        if (typed == 0 || typed < o.table.min_typed) {
            d.dropped = true;
            plan.notes.push_back("note: marker " + m.name + " (chromosome " + m.chr + ") is typed in " +
                                 std::to_string(typed) + " individuals: left out");
            continue;
        }
        kept[m.chr].push_back((int)k);
        kept_all.push_back((int)k);
    }

    if (o.group) {
        // The name is empty because the markers come from several chromosomes; no `keep` is
        // passed, so these jobs have no stored pairs.
        const linkage_groups_t g = check_places(t, o, o.table.cross, kept_all, "", threads, plan);
        for (size_t k = 0; k < g.groups.size(); k++) {
            job_t j;
            j.name = "LG" + std::to_string(k + 1);
            j.cross = o.table.cross;
            // A group holds places in kept_all, a job places in the table. With kept_all 0, 2, 5
            // the group 0, 2 becomes the markers 0, 5.
            for (int p : g.groups[k]) j.markers.push_back(kept_all[(size_t)p]);
            plan.jobs.push_back(j);
        }
        if (!g.unlinked.empty()) {
            std::vector<std::string> names;
            for (int k : g.unlinked) names.push_back(t.markers[(size_t)kept_all[(size_t)k]].name);
            plan.notes.push_back("note: " + std::to_string(g.unlinked.size()) +
                                 " marker(s) in no linkage group, not mapped: " + joined(names));
        }
        return true;
    }
    // The jobs in the file's chromosome order.
    for (const std::string &c : all) {
        if (!wanted.count(c)) continue;
        job_t j;
        j.name = c;
        // A chromosome that lost all its markers has no entry yet; operator[] makes an empty one,
        // and the note below then reports 0 markers.
        j.markers = kept[c];
        // A map needs at least one interval, hence two markers. A chromosome skipped here gets no
        // linkage check either, so its diagnostics rows have no group label.
        if (j.markers.size() < 2) {
            plan.notes.push_back("note: chromosome " + c + " has " + std::to_string(j.markers.size()) +
                                 " marker(s) to map: not mapped");
            continue;
        }
        // Chosen before check_places, so that the check, the stored pairs and the mapping all use
        // one model.
        j.cross = chromosome_cross(o.table.cross, t, j.markers, c);
        if (o.table.cross == twopoint::CROSS_F2 && is_x(c) && j.cross == twopoint::CROSS_F2)
            plan.warnings.push_back("warning: chromosome " + c +
                                    " is mapped as an autosome (the sexes and cross directions are not told apart)");
        // Fills j.pairs before j is copied into the plan; the copy shares the same tables. The
        // groups returned are not needed, since a chromosome that splits is warned about but still
        // mapped whole.
        check_places(t, o, j.cross, j.markers, c, threads, plan, &j.pairs);
        plan.jobs.push_back(j);
    }
    return true;
}

namespace {

// The order without the markers left out for being typed too rarely (a
// note for each on standard output): they are not on the map, so an order
// of the published map still scores the markers that are.
bool without_left_out(const std::map<std::string, long> &left_out, const options_t &o, const given_order_t &g,
                      plan_t &plan, given_order_t &kept, failure_t &err)
{
    kept.line = g.line;
    kept.names.clear();
    for (const std::string &n : g.names) {
        auto it = left_out.find(n);
        if (it == left_out.end()) {
            kept.names.push_back(n);
            continue;
        }
        plan.notes.push_back("note: " + o.order_file + ", line " + std::to_string(g.line) + ": marker " + n +
                             " is typed in " + std::to_string(it->second) + " individuals: left out of the order");
    }
    // The caller looks up names[0] to find the chromosome, so an order with no names left has to
    // stop here.
    if (kept.names.empty())
        return fail_with(err, o.order_file + ", line " + std::to_string(g.line) +
                                  ": every marker of the order is left out (typed too rarely)");
    return true;
}

}  // namespace

// Each order of --order goes to the chromosome of its first marker mapped;
// every chromosome mapped needs at least one.
bool assign_orders(const twopoint::table_t &t, const options_t &o, plan_t &plan, failure_t &err)
{
    // Runs after plan_run, as it reads both the jobs and the `dropped` marks that plan_run sets.
    std::string text;
    if (!twopoint::read_text_file(o.order_file, text, err)) return false;
    std::vector<given_order_t> orders;
    if (!read_order_file(text, o.order_file, orders, err)) return false;
    std::map<std::string, size_t> job_of;
    for (size_t j = 0; j < plan.jobs.size(); j++)
        for (int p : plan.jobs[j].markers) job_of[t.markers[(size_t)p].name] = j;
    std::map<std::string, long> left_out;  // name -> individuals typed
    for (size_t k = 0; k < t.markers.size(); k++)
        if (plan.diag[k].dropped) left_out[t.markers[k].name] = typed_count(plan.diag[k].counts);
    for (const given_order_t &read : orders) {
        given_order_t g;
        if (!without_left_out(left_out, o, read, plan, g, err)) return false;
        // The first name left decides the chromosome. A marker of a chromosome that is not mapped
        // has no entry in job_of and ends the run.
        auto it = job_of.find(g.names[0]);
        if (it == job_of.end())
            return fail_with(err, o.order_file + ", line " + std::to_string(g.line) + ": marker " + g.names[0] +
                                " is not one of the markers mapped");
        job_t &j = plan.jobs[it->second];
        std::vector<std::string> names;
        for (int p : j.markers) names.push_back(t.markers[(size_t)p].name);
        std::vector<int> order;
        // Turns the names into places in j.markers, not in the table, which is what j.given holds.
        if (!order_places(g, names, j.name, o.order_file, order, err)) return false;
        j.given.push_back(order);
    }
    for (const job_t &j : plan.jobs)
        if (j.given.empty()) return fail_with(err, o.order_file + ": no order for chromosome " + j.name);
    return true;
}

}  // namespace pmap
