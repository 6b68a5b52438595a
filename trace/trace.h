// Trace plots: GRP and ACE/gr trace files of the last condensation stage,
// and the position listing of the debug switch.
#pragma once

#include "pelingar.h"

// Lists forces, positions and pairwise distances over all startdim
// components, on w.out. With w.forces_pending the force block is left out
// once and its place noted in w.forces_at.
void print_all(work_t &w);
// The force block of the listing: one line per locus, then an empty line.
void print_force_block(FILE *out, const vec_table_t &force, int n, short dim);

// GRP trace "ord%04d.grp", numbered by w.attempt_no.
void print_grp(work_t &w);
void finish_grp(work_t &w);

// ACE/gr trace "xord%04d.grp", numbered by w.attempt_no; "xtitles.grp" remains.
void print_xgrp(work_t &w);
void finish_xgrp(work_t &w);
