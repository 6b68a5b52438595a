// Shared by the harnesses of pelingar-twopoint's readers: lines as the
// readers count them, and the written two-point text read back by
// pelingar's data reader.
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/data.h"
#include "driver/driver.h"
#include "fuzz_util.h"
#include "twopoint/twopoint.h"

// The table options a harness's first byte picks: bits 0-1 the cross (bc,
// f2, dh, riself), bit 2 --transposed.
inline twopoint::options_t table_options_from(uint8_t flags)
{
    static const twopoint::cross_t crosses[4] = {twopoint::CROSS_BC, twopoint::CROSS_F2, twopoint::CROSS_DH,
                                                 twopoint::CROSS_RISELF};
    twopoint::options_t o;
    o.cross = crosses[flags & 3];
    o.cross_given = true;
    o.transposed = flags & 4;
    return o;
}

// The number of lines of `text` as the reader counts them (a last line
// without its line end counts; an empty file has one, empty, line).
inline long line_count(const std::string &text)
{
    long n = 0;
    for (char c : text) n += c == '\n';
    return text.empty() || text.back() == '\n' ? (n == 0 ? 1 : n) : n + 1;
}

// "<file>, line N[, column C]: ..." with N a line of the file; returns N.
inline long named_line(const std::string &message, const std::string &file)
{
    const std::string head = file + ", line ";
    FUZZ_CHECK(message.compare(0, head.size(), head) == 0);
    size_t at = head.size(), digits = 0;
    long n = 0;
    while (at < message.size() && message[at] >= '0' && message[at] <= '9' && digits < 12) {
        n = n * 10 + (message[at++] - '0');
        digits++;
    }
    FUZZ_CHECK(digits > 0);
    FUZZ_CHECK(message.compare(at, 2, ": ") == 0 || message.compare(at, 9, ", column ") == 0);
    return n;
}

// The text as pelingar reads it, every locus selected: it must be taken,
// with the names in order, the unlinked pairs without data and the linked
// pairs at their fractions.
inline void check_read_back(const std::string &text, const std::vector<std::string> &names,
                            const std::vector<std::vector<twopoint::estimate_t>> &est)
{
    auto run = std::make_unique<run_t>();
    std::string all = "ALL";
    select_loci(*run, &all[0]);
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    FUZZ_CHECK(f != nullptr);
    try {
        input_data(*run, f);
    } catch (const fatal_error &e) {
        std::fprintf(stderr, "pelingar refuses the two-point text:\n%s\n%s", e.message.c_str(), text.c_str());
        FUZZ_CHECK(false);
    }
    std::fclose(f);
    FUZZ_CHECK(run->nloci == (int)names.size());
    for (int k = 0; k < run->nloci; k++) FUZZ_CHECK(names[(size_t)k] == run->locus[k].name);
    for (size_t j = 1; j < names.size(); j++)
        for (size_t i = 0; i < j; i++) {
            const twopoint::estimate_t &e = est[j][i];
            const pair_info_t &p = run->Itable[(int)j][(int)i];
            if (!e.informative || e.unrestricted >= 0.5) FUZZ_CHECK(p.nmeioses == 0.0f);
            // Written with four decimals and a LOD well clear of 0.00 (which
            // the reader replaces by the table's evidence): read as written.
            if (e.informative && e.unrestricted < 0.4999 && e.lod >= 0.006)
                FUZZ_CHECK(std::fabs((double)p.thetamax - e.theta) <= 0.00005 + 1e-6);
        }
}
