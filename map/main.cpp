// pelingar-map: from a genotype table to a map of every chromosome.
#include <string>
#include <vector>

#include "driver/interrupt.h"
#include "map/run.h"

int main(int argc, char **argv)
{
    // A file-size limit makes the write fail, which is reported, instead of
    // ending the program with its temporary files left behind.
    report_full_files();
    std::vector<std::string> args(argv + 1, argv + argc);
    return pmap::run(args, stdout, stderr);
}
