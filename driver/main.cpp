// pelingar: orders genetic loci along a chromosome from two-point linkage results.
#include "driver/driver.h"

int main(int argc, char **argv) { return pelingar_main(argc, argv); }
