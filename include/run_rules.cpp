// The rules a run's settings follow.
#include "run_rules.h"

#include <cctype>
#include <cstdio>

namespace {

// "<why><KEY> = <value>".
std::string refusal(const std::string &why, const char *key, float value)
{
    char shown[96];
    std::snprintf(shown, sizeof shown, "%s = %g", key, (double)value);
    return why + shown;
}

}  // namespace

bool is_plain_name(const char *s)
{
    // The loop below would accept an empty string and a leading "-" or ".", so both are refused
    // here: "X.1" passes, ".X1" does not.
    if (*s == '\0' || *s == '-' || *s == '.') return false;
    // Without the cast, a byte above 127 could reach isalnum as a negative value, which is
    // undefined.
    for (; *s; s++)
        if (!std::isalnum((unsigned char)*s) && *s != '_' && *s != '-' && *s != '.') return false;
    return true;
}

// Checks run in order and the first one broken is returned, so a run with several bad constants
// reports one at a time.
std::string consts_problem(const run_t &run)
{
    // Written as !(x > 0) rather than x <= 0 so that NaN, which fails every comparison, is refused
    // too.
    if ((run.minimiser == 0 || run.minimiser == 2) && !(run.BRENTTOL > 0.0f))
        return refusal("BRENTTOL must be greater than 0 for function " + std::to_string(run.minimiser) + ": ",
                       "BRENTTOL", run.BRENTTOL);
    if (run.minimiser == 1 && run.BRENTTOL < 0.0f)
        return refusal("BRENTTOL must not be negative for function 1: ", "BRENTTOL", run.BRENTTOL);
    if (!(run.TOLE > 0.0f)) return refusal("TOLE must be greater than 0: ", "TOLE", run.TOLE);
    if (!(run.LASTFACT > 0.0f)) return refusal("LASTFACT must be greater than 0: ", "LASTFACT", run.LASTFACT);
    if (!(run.HOWFARTOGO > 0.0f && run.HOWFARTOGO <= 1000.0f))
        return refusal("HOWFARTOGO must be greater than 0 and at most 1000: ", "HOWFARTOGO", run.HOWFARTOGO);
    if (run.minimiser == 3 && !(run.LINTOLE > 0.0f))
        return refusal("LINTOLE must be greater than 0 for function 3: ", "LINTOLE", run.LINTOLE);
    return "";
}
