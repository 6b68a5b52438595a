// pelingar-merge: merges the shard files of a split run (see shard/shard.h).
#include "shard/shard.h"

int main(int argc, char **argv) { return merge_main(argc, argv); }
