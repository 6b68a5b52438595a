// pelingar-merge: the shard files of one split run ("/s<i>of<n>"), checked
// to belong together and to cover every attempt once, replayed in attempt
// order into the results file (and console text) the whole run would have
// written. The shard file format is in shard/shard.h.
#pragma once

// pelingar-merge [-o OUT] [--console FILE] SHARDFILE...; returns the exit status.
int merge_main(int argc, char **argv);
