#include "data/text_scan.h"

#include <cmath>
#include <cstdlib>
#include <string>

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

static size_t digits_at(const char *s)
{
    size_t n = 0;
    while (is_digit(s[n])) n++;
    return n;
}

size_t decimal_length(const char *s)
{
    size_t n = 0;
    if (s[n] == '+' || s[n] == '-') n++;
    size_t whole = digits_at(s + n);
    n += whole;
    size_t frac = 0;
    if (s[n] == '.') {
        frac = digits_at(s + n + 1);
        if (whole == 0 && frac == 0) return 0;  // a lone point is no number
        n += 1 + frac;
    }
    if (whole == 0 && frac == 0) return 0;
    if (s[n] == 'e' || s[n] == 'E') {
        size_t e = n + 1;
        if (s[e] == '+' || s[e] == '-') e++;
        size_t exp_digits = digits_at(s + e);
        if (exp_digits > 0) n = e + exp_digits;  // "5e" is the number 5 followed by "e"
    }
    return n;
}

size_t scan_float(const char *s, float *value, bool *overflow)
{
    size_t n = decimal_length(s);
    *overflow = false;
    if (n == 0) return 0;
    // strtof rounds correctly; it only ever sees text already known to be decimal.
    std::string text(s, n);
    float v = std::strtof(text.c_str(), nullptr);
    *overflow = std::isinf(v);
    *value = v;
    return n;
}

size_t scan_short(const char *s, short *value)
{
    size_t n = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    size_t d = digits_at(s + n);
    if (d == 0) return 0;
    long v = std::strtol(s, nullptr, 10);  // saturates at LONG_MIN / LONG_MAX
    *value = (short)(unsigned short)(unsigned long)v;
    return n + d;
}

bool read_file_line(FILE *f, std::string &line, bool *too_long)
{
    line.clear();
    *too_long = false;
    int c;
    while ((c = std::getc(f)) != EOF) {
        if (c == '\n') {
            line += '\n';
            return true;
        }
        if (line.size() == MAX_FILE_LINE) {
            // A CR before the line end is not counted: a CRLF line may hold as much as an LF line.
            if (c == '\r') {
                int next = std::getc(f);
                if (next == '\n' || next == EOF) {
                    line += next == '\n' ? "\r\n" : "\r";
                    return true;
                }
                if (next != EOF) std::ungetc(next, f);
            }
            *too_long = true;
            return true;
        }
        line += (char)c;
    }
    return !line.empty();
}
