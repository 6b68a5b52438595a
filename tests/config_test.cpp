// "pelingar.cfg", the BRENTTOL check and the constants block.
#include <gtest/gtest.h>

#include "test_util.h"

#include <string>

#include "driver/driver.h"

namespace {

using testutil::report;
using testutil::text_file;

// Feeds text to do_cfg and settings to check_consts and print_consts, then compares the fields of
// run_t, the fatal report or the printed block with what is expected. The text reaches do_cfg
// through an open stream, so no file called pelingar.cfg has to exist, and what print_consts
// writes is read back as a string. Table rows start from a fresh run_t, whose defaults are the
// baseline for everything a row does not set. Pointers to members let one loop set or read
// whichever constant a row names.
void apply_cfg(run_t &r, const std::string &content)
{
    FILE *f = text_file(content);
    do_cfg(r, f);
    std::fclose(f);
}

std::string block(const run_t &r)
{
    FILE *f = std::tmpfile();
    print_consts(r, f);
    // The stream goes from writing to reading here, which needs a positioning call in between;
    // without it the read would not start at the first byte written.
    std::rewind(f);
    std::string s;
    // An int, so that EOF stays distinct from every byte value.
    int c;
    while ((c = std::getc(f)) != EOF) s += (char)c;
    std::fclose(f);
    return s;
}

// Ties a key as it is spelled in the file to the member it must set.
struct cfg_key {
    const char *name;
    float run_t::*field;
};
// Two tests loop over this table, so a constant missing here is checked neither for setting a
// wrong field nor for its unreadable-value report.
const cfg_key KEYS[] = {
    {"REPELCONST", &run_t::REPELCONST}, {"REPELPOWER", &run_t::REPELPOWER}, {"HOWFARTOGO", &run_t::HOWFARTOGO},
    {"LINTOLE", &run_t::LINTOLE},       {"TOLE", &run_t::TOLE},             {"LASTFACT", &run_t::LASTFACT},
    {"BRENTTOL", &run_t::BRENTTOL},     {"DISPLACEMENT", &run_t::DISPLACEMENT},
    {"MINX", &run_t::MINX},             {"MAXX", &run_t::MAXX},
    {"MINY", &run_t::MINY},             {"MAXY", &run_t::MAXY},
};

}  // namespace

// All the fields in KEYS are compared after each single key, so a key that also wrote to another's
// field would fail here.
TEST(Config, EachKeySetsItsOwnConstantOnly)
{
    for (const cfg_key &k : KEYS) {
        run_t r;
        const run_t defaults;
        apply_cfg(r, std::string(k.name) + " 7.25\n");
        // Identity is decided by address, which works because both loops take references into
        // KEYS; loop copies would never compare equal.
        for (const cfg_key &other : KEYS)
            EXPECT_EQ(r.*(other.field), &other == &k ? 7.25f : defaults.*(other.field)) << k.name << " " << other.name;
    }
}

// The value is the longest decimal number after the blanks and the rest of the line is ignored:
// "3.5abc" gives 3.5 and "0x10" gives 0. Blank lines are skipped, which the first rows show by
// TOLE keeping its default of 0.1.
TEST(Config, LinesAreReadAsKeyBlanksNumber)
{
    struct {
        const char *content;
        float run_t::*field;
        float expected;
    } cases[] = {
        {"", &run_t::TOLE, 0.1f},
        {"\n  \t\r\n\n", &run_t::TOLE, 0.1f},
        {"  TOLE\t0.5 extra words\r\n", &run_t::TOLE, 0.5f},
        {"LASTFACT 3.5abc\n", &run_t::LASTFACT, 3.5f},
        {"BRENTTOL 1\nBRENTTOL 2\n", &run_t::BRENTTOL, 2.0f},  // the last value counts
        {"MINX -5e1", &run_t::MINX, -50.0f},                   // no line end at the end of the file
        {"MAXY +.3E+1\n", &run_t::MAXY, 3.0f},
        {"REPELPOWER 0.1\n", &run_t::REPELPOWER, 0.1f},         // correctly rounded to float
        {"TOLE 0x10\n", &run_t::TOLE, 0.0f},                    // no hexadecimal: the number is the "0"
    };
    for (const auto &c : cases) {
        run_t r;
        apply_cfg(r, c.content);
        EXPECT_EQ(r.*(c.field), c.expected) << c.content;
    }
}

// Keys are matched whole and with their case, so "TOLE=1", having no blank, counts as one unknown
// key. The report quotes the offending line as read, its line end included.
TEST(ConfigDeath, RefusesUnknownKeysUnreadableValuesAndLongLines)
{
    const std::string long_key(60, 'K');
    // "TOLE " is 5 characters and the digits are 244, which makes the longest line accepted, line
    // end not counted. One more digit turns the report from a value too large into a line too
    // long, and that report quotes only the first 249 characters.
    const std::string line249 = "TOLE " + std::string(244, '2');  // 249 characters
    struct {
        std::string content, msg;
    } cases[] = {
        {"repelconst 1\n", "Unknown constant: repelconst 1\n"},
        {"TOLE 1\nMAXTHICK 2\n", "Unknown constant: MAXTHICK 2\n"},
        {"TOLE=1\n", "Unknown constant: TOLE=1\n"},
        {long_key + " 1\n", "Unknown constant: " + long_key + " 1\n"},
        {"REPELCONST\n", "Could not read REPELCONST: REPELCONST\n"},
        {"LINTOLE   \r\n", "Could not read LINTOLE: LINTOLE   \r\n"},
        {"TOLE inf\n", "Could not read TOLE: TOLE inf\n"},
        {"MAXX nan", "Could not read MAXX: MAXX nan"},
        {"HOWFARTOGO .\n", "Could not read HOWFARTOGO: HOWFARTOGO .\n"},
        {"DISPLACEMENT 1e39\n", "Value too large for DISPLACEMENT: DISPLACEMENT 1e39\n"},
        {line249 + "\n", "Value too large for TOLE: " + line249 + "\n"},  // read in full
        {line249 + "2\n", "Line longer than 249 characters in pelingar.cfg: " + line249},
    };
    for (const auto &c : cases) {
        run_t r;
        EXPECT_FATAL_EXIT(apply_cfg(r, c.content), testing::ExitedWithCode(1), report(c.msg)) << c.content;
    }
    // The unreadable-value report must name the key concerned, so it is tried with each of them.
    for (const cfg_key &k : KEYS) {
        run_t r;
        std::string line = std::string(k.name) + " x\n";
        EXPECT_FATAL_EXIT(apply_cfg(r, line), testing::ExitedWithCode(1),
                    report("Could not read " + std::string(k.name) + ": " + line));
    }
}

// Functions 0 and 2 need a BRENTTOL above 0, function 1 also takes 0 but nothing negative, and the
// others are not checked for it.
TEST(CheckConsts, BrenttolMustSuitTheLineSearch)
{
    struct {
        short minimiser;
        float brenttol;
        const char *msg;  // nullptr: accepted
    } cases[] = {
        {0, 0.1f, nullptr},
        {0, 0.0f, "BRENTTOL must be greater than 0 for function 0: BRENTTOL = 0"},
        {2, -1.0f, "BRENTTOL must be greater than 0 for function 2: BRENTTOL = -1"},
        {1, 0.0f, nullptr},
        {1, -0.5f, "BRENTTOL must not be negative for function 1: BRENTTOL = -0.5"},
        {3, -1.0f, nullptr},  // does not use it
        {7, -1.0f, nullptr},  // unknown functions are refused when the first cooling starts
    };
    for (const auto &c : cases) {
        run_t r;
        r.minimiser = c.minimiser;
        r.BRENTTOL = c.brenttol;
        // A row without a message only needs the call to return.
        if (c.msg)
            EXPECT_FATAL_EXIT(check_consts(r), testing::ExitedWithCode(1), report(c.msg)) << c.minimiser;
        else
            check_consts(r);
    }
}

TEST(PrintConsts, WritesTheNineLinesFromTheCurrentSettings)
{
    run_t r;
    EXPECT_EQ(block(r),
              "REPELCONST = 0.5\nREPELPOWER = 0.5\nHOWFARTOGO = 1\nLINTOLE = 1\nTOLE = 0.1\n"
              "LASTFACT = 0.1\nBRENTTOL = 0.1\nDISPLACEMENT = 5\nfunction = 0\n");
    // MINX and MAXY are set as well but have no line in the block, so the second text differs from
    // the first only in REPELCONST, DISPLACEMENT and function.
    apply_cfg(r, "REPELCONST 0.3\nDISPLACEMENT 12.5\nMINX -7\nMAXY 1e5\n");
    r.minimiser = 2;
    EXPECT_EQ(block(r),
              "REPELCONST = 0.3\nREPELPOWER = 0.5\nHOWFARTOGO = 1\nLINTOLE = 1\nTOLE = 0.1\n"
              "LASTFACT = 0.1\nBRENTTOL = 0.1\nDISPLACEMENT = 12.5\nfunction = 2\n");
}

// The coolings and the steepest-descent steps need tolerances and a step
// factor that let them end; the values valid runs use stay accepted.
TEST(CheckConsts, TolerancesAndStepFactorMustLetTheSearchesEnd)
{
    // Each row moves one field away from its default, so the report can only be due to that field.
    // The upper limit of HOWFARTOGO is inclusive: 1000 passes and 1e38 does not. LINTOLE is judged
    // by function, so 0 is refused for 3 and accepted for 0.
    struct {
        float run_t::*field;
        short minimiser;
        float value;
        const char *msg;  // nullptr: accepted
    } cases[] = {
        {&run_t::TOLE, 1, -0.1f, "TOLE must be greater than 0: TOLE = -0.1"},
        {&run_t::TOLE, 0, 0.0f, "TOLE must be greater than 0: TOLE = 0"},
        {&run_t::TOLE, 2, 1e-6f, nullptr},
        {&run_t::LASTFACT, 3, -0.1f, "LASTFACT must be greater than 0: LASTFACT = -0.1"},
        {&run_t::LASTFACT, 0, 0.0f, "LASTFACT must be greater than 0: LASTFACT = 0"},
        {&run_t::LASTFACT, 1, 2.0f, nullptr},
        {&run_t::HOWFARTOGO, 1, 1e38f, "HOWFARTOGO must be greater than 0 and at most 1000: HOWFARTOGO = 1e+38"},
        {&run_t::HOWFARTOGO, 2, 0.0f, "HOWFARTOGO must be greater than 0 and at most 1000: HOWFARTOGO = 0"},
        {&run_t::HOWFARTOGO, 3, -1.0f, "HOWFARTOGO must be greater than 0 and at most 1000: HOWFARTOGO = -1"},
        {&run_t::HOWFARTOGO, 1, 1000.0f, nullptr},
        {&run_t::HOWFARTOGO, 1, 0.5f, nullptr},
        {&run_t::LINTOLE, 3, 0.0f, "LINTOLE must be greater than 0 for function 3: LINTOLE = 0"},
        {&run_t::LINTOLE, 3, -2.0f, "LINTOLE must be greater than 0 for function 3: LINTOLE = -2"},
        {&run_t::LINTOLE, 0, 0.0f, nullptr},  // only genmin uses it
        {&run_t::LINTOLE, 3, 0.01f, nullptr},
        {&run_t::REPELCONST, 0, 0.0f, nullptr},
        {&run_t::DISPLACEMENT, 0, -5.0f, nullptr},
    };
    for (const auto &c : cases) {
        run_t r;
        r.minimiser = c.minimiser;
        r.*(c.field) = c.value;
        if (c.msg)
            EXPECT_FATAL_EXIT(check_consts(r), testing::ExitedWithCode(1), report(c.msg)) << c.msg;
        else
            check_consts(r);
    }
}
