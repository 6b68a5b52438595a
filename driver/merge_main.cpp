// pelingar-merge: merges the shard files of a split run (see driver/merge.h).
#include "driver/merge.h"

int main(int argc, char **argv) { return merge_main(argc, argv); }
