// Results: the kept attempts and the order summary, the CRI-MAP score of an
// order, the map-drawing file.
#pragma once

#include "pelingar.h"

// The kept-attempt table: numkept slots, each owning a locus list.
struct kept_t {
    std::vector<attempt_t> attempt;
    std::vector<std::vector<locus_t>> lists;  // storage behind attempt[i].locus
    short numkept = 0;
};

// Allocates `numkept` slots, each unfilled with a copy of the locus table
// (fatal "Out of memory" when numkept <= 0).
void alloc_kept(kept_t &kept, const run_t &run);

// Offers an attempt's final energy; positions are element 0 of oldpos.
void keep_attempt(kept_t &kept, const run_t &run, double E, const vec_table_t &oldpos);
// Writes the attempt block; sorts a's list by ascending position in place.
void print_attempt(const run_t &run, attempt_t a, FILE *fp);
short locus_compare(const locus_t *s, const locus_t *t);
// Reverses a's list (run.nloci loci) when its order_id reads it backwards:
// with nothing fixed, when the table's second locus stands before its first.
void turn_attempt(const run_t &run, attempt_t a);
short attempt_compare(short nloci, const attempt_t *s, const attempt_t *t);

// Writes the filled slots (a prefix of the table), "END" and the summary
// heading; lowers kept.numkept to the number of filled slots and returns it.
short write_kept(const run_t &run, kept_t &kept, FILE *results);

// One group of the summary: the slot of its representative (the strictly
// lowest energy of the group; the first of equal ones) and its size.
struct summary_group_t {
    short rep;
    int count;
};
// Sorts the filled slots into groups of identical orders (an order and its
// mirror image are one group when nothing is fixed) and lists the groups in
// ascending order of their number sequences.
std::vector<summary_group_t> summary_groups(const run_t &run, kept_t &kept);
// The summary: every group's size and representative block, with its
// CRI-MAP score when /c was given.
void write_summary(const run_t &run, kept_t &kept, FILE *results);

// Before the questions, with /c: the parameter file must exist ("Could not
// open CRI-MAP file <name>"), open for reading and writing without being
// truncated ("Problem opening CRI-MAP files"), and crimap must be on PATH.
void check_crimap_setup(const run_t &run);

// The two steps of a score that read text (exposed for the fuzz harnesses):
// the copy of the parameter file run.crimap_filename into the scratch file
// "pelingar.tmp" with every line that starts "ordered" replaced by a's
// order (rewritten_parameters does it on the file's bytes), and the scan of
// CRI-MAP's output for its first line that reads as "log10_like = %f".
std::string rewritten_parameters(const std::string &par, const run_t &run, const attempt_t *a);
void write_scratch_parameters(const run_t &run, const attempt_t *a);
bool read_log10_like(FILE *f, float &like);

// Scores the order of a's list with CRI-MAP; returns its log10 likelihood.
float run_crimap(const run_t &run, const attempt_t *a);

// Writes "gmap.dat" from the locus and pair tables.
short make_genmap_file(const run_t &run);
// Checks, without touching it, that "gmap.dat" can be written ("Could not
// open gmap.dat" otherwise): the file is written only once every answer has
// been accepted, so a refused run leaves an old one as it was.
void check_genmap_file();
