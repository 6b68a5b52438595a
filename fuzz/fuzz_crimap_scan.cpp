// The scan of CRI-MAP's output for its log10 likelihood, on any bytes. It
// finds a value only on a line that starts "log10_like" and holds an "=",
// and never misses a line "log10_like = <digit>..." (blanks optional) whose
// number is decimal and fits a float (a hexadecimal or larger one is no
// likelihood: the scan passes it).
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_util.h"
#include "results/results.h"

namespace {

// Lines as the scan sees them: each up to its "\n", read as a C string.
std::string c_line(const std::string &text, size_t from, size_t *next)
{
    size_t nl = text.find('\n', from);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    *next = end;
    std::string line = text.substr(from, end - from);
    return std::string(line.c_str());
}

bool surely_scans(const std::string &line)
{
    if (line.compare(0, 10, "log10_like") != 0) return false;
    size_t i = 10;
    while (i < line.size() && std::isspace((unsigned char)line[i])) i++;
    if (i >= line.size() || line[i] != '=') return false;
    i++;
    while (i < line.size() && std::isspace((unsigned char)line[i])) i++;
    if (i >= line.size() || line[i] < '0' || line[i] > '9') return false;
    if (line[i] == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) return false;  // hexadecimal
    return std::isfinite(std::strtof(line.c_str() + i, nullptr));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = bytes_file(data, size);
    if (!f) return 0;
    float like = 0.0f;
    bool found = false;
    try {
        found = read_log10_like(f, like);
    } catch (const fatal_error &) {
        FUZZ_CHECK(false);  // the scan itself refuses nothing
    }
    std::fclose(f);

    const std::string text((const char *)data, size);
    bool candidate = false, sure = false;
    for (size_t at = 0; at < text.size();) {
        const std::string line = c_line(text, at, &at);
        if (line.compare(0, 10, "log10_like") == 0 && line.find('=') != std::string::npos) candidate = true;
        if (surely_scans(line)) {
            sure = true;
            break;
        }
    }
    if (found) FUZZ_CHECK(candidate);
    if (sure) FUZZ_CHECK(found);
    return 0;
}
