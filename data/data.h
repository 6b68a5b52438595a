// Two-point data reader.
#pragma once

#include "pelingar.h"

// Reads the open data file into run.locus (selected loci only, free loci
// first) and run.Itable; sets run.nloci and run.nfree. Returns 1.
short input_data(run_t &run, FILE *fp);
