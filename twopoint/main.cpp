// pelingar-twopoint: from a genotype table to pelingar's two-point data file.
#include <string>
#include <vector>

#include "twopoint/twopoint.h"

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return twopoint::run(args, stdout, stderr);
}
