// Trace plots: GRP and ACE/gr trace files of the last condensation stage,
// and the position listing of the debug switch.
#pragma once

#include "pelingar.h"

// Lists forces, positions and pairwise distances over all startdim
// components, on w.out.
void print_all(const work_t &w);

// GRP trace "ord%04d.grp", numbered by w.attempt_no.
void print_grp(work_t &w);
void finish_grp(work_t &w);

// ACE/gr trace "xord%04d.grp", numbered by w.attempt_no; "xtitles.grp" remains.
void print_xgrp(work_t &w);
void finish_xgrp(work_t &w);
