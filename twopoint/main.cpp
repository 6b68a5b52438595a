// pelingar-twopoint: from a genotype table to pelingar's two-point data file.
#include <string>
#include <vector>

#include "driver/interrupt.h"
#include "twopoint/twopoint.h"

int main(int argc, char **argv)
{
    // A file-size limit makes the write fail, which is reported, instead of
    // ending the program with its temporary file left behind.
    report_full_files();
    std::vector<std::string> args(argv + 1, argv + argc);
    return twopoint::run(args, stdout, stderr);
}
