// Test stand-in for the outside linkage program, run as "crimap <chr> fixed".
// It reads chr<chr>.par, takes the locus numbers of its first line that
// begins with "ordered", and prints one line "log10_like = <score>", where
// the score is minus the sum over places k = 1, 2, ... of k * (number + 1)^2,
// divided by 10. So order 4 0 2 scores -(1*25 + 2*1 + 3*9)/10 = -5.4 and its
// mirror image 2 0 4 scores -8.6.
//
// Environment switches for the tests:
//   CRIMAP_STANDIN_OUTPUT=<text>  print exactly <text> instead of the score
//                                 (after the parameter file has been read);
//   CRIMAP_STANDIN_FAIL=exit      print nothing and exit with status 1;
//   CRIMAP_STANDIN_FAIL=remove-output  also delete "pelingar.tmp".
// Wrong arguments, a missing parameter file or one without an order line
// print nothing on standard output and exit with status 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int refuse(const std::string &why)
{
    std::fprintf(stderr, "crimap stand-in: %s\n", why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (const char *fail = std::getenv("CRIMAP_STANDIN_FAIL")) {
        if (std::strcmp(fail, "remove-output") == 0) std::remove("pelingar.tmp");
        std::fprintf(stderr, "crimap stand-in: told to fail\n");
        return 1;
    }
    if (argc != 3 || std::strcmp(argv[2], "fixed") != 0) return refuse("usage: crimap <chr> fixed");

    const std::string par = std::string("chr") + argv[1] + ".par";
    std::ifstream in(par, std::ios::binary);
    if (!in) return refuse("cannot open " + par);
    std::string line;
    bool found = false;
    while (std::getline(in, line))
        if (line.compare(0, 7, "ordered") == 0) {
            found = true;
            break;
        }
    if (!found) return refuse("no order line in " + par);

    if (const char *text = std::getenv("CRIMAP_STANDIN_OUTPUT")) {
        std::fputs(text, stdout);
        return 0;
    }

    // Numbers follow the first blank after the keyword.
    const size_t blank = line.find_first_of(" \t");
    std::istringstream nums(blank == std::string::npos ? std::string() : line.substr(blank));
    long sum = 0, k = 1, num;
    while (nums >> num) sum += k++ * (num + 1) * (num + 1);
    std::printf("log10_like = %.1f\n", -(double)sum / 10.0);
    return 0;
}
