// Reading words and numbers out of answer lines, configuration lines and
// data-file lines. Every number is decimal only (no "inf", "nan" or
// hexadecimal forms), so a typo never turns into a special value.
#pragma once

#include <cctype>
#include <cstddef>

// Blanks separate words: space, tab, CR, LF and the other isspace characters.
inline bool is_blank(char c) { return std::isspace((unsigned char)c) != 0; }

inline const char *skip_blanks(const char *s)
{
    while (*s && is_blank(*s)) s++;
    return s;
}

inline const char *skip_word(const char *s)
{
    while (*s && !is_blank(*s)) s++;
    return s;
}

// Length of the decimal number at the very start of s (optional sign, digits
// with an optional point, an optional exponent that has digits); 0 when s
// does not start with one. Nothing is skipped in front.
size_t decimal_length(const char *s);

// Reads the decimal number at the start of s into *value, rounded correctly
// to float. Returns the characters used, 0 when there is no number there.
// *overflow is set when the number lies beyond the float range.
size_t scan_float(const char *s, float *value, bool *overflow);

// Reads a signed decimal integer (optional sign, digits) at the start of s
// as a long, saturating, and keeps its low 16 bits, as a "%hd" conversion
// does. Returns the characters used, 0 when there is no integer there.
size_t scan_short(const char *s, short *value);

#include <cstdio>
#include <string>

// Longest line (without its line end) that the data file and pelingar.cfg
// may hold; the fixed line buffers of the formats allow no more.
constexpr size_t MAX_FILE_LINE = 249;

// Reads the next line of f into `line`, keeping its line end ("\n") when it
// has one. Returns false at the end of the file. A line longer than
// MAX_FILE_LINE is not read to its end: `line` then holds its first
// MAX_FILE_LINE characters and *too_long is set.
bool read_file_line(FILE *f, std::string &line, bool *too_long);
