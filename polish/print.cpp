// The console block of the polished orders.
#include <cstdarg>
#include <cstring>

#include "polish/polish.h"

namespace {

// Prints one entry per polished order: an energy line with an optional tag, the moves and the
// wrapped order. Every write goes through put, and its false result is passed straight up, so
// printing stops at the first failure.
constexpr int LINE_WIDTH = 78;

bool put(FILE *fp, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vfprintf(fp, fmt, ap);
    va_end(ap);
    return n >= 0;
}

// "  order: " and the names along the line, wrapped under the first name.
bool put_order(FILE *fp, const run_t &run, const std::vector<int> &order)
{
    const char *lead = "  order:";
    const int indent = (int)std::strlen(lead);
    if (!put(fp, "%s", lead)) return false;
    int col = indent;
    for (int i : order) {
        const int len = (int)std::strlen(run.locus[i].name);
        // The first name on a line is never wrapped, so one too long for the width still gets
        // printed. With names of 5 characters, 11 fit: 8 + 11 * 6 = 74, and a twelfth would reach
        // 80.
        if (col > indent && col + 1 + len > LINE_WIDTH) {
            if (!put(fp, "\n%*s", indent, "")) return false;
            col = indent;
        }
        if (!put(fp, " %s", run.locus[i].name)) return false;
        col += 1 + len;
    }
    return put(fp, "\n");
}

// The first result of the lowest final energy, taken back to the first
// result of the same order.
int best_result(const run_t &run, const std::vector<polish_result_t> &results)
{
    int best = 0;
    for (int i = 1; i < (int)results.size(); i++)
        if (results[i].final_E < results[best].final_E) best = i;
    // Runs that end in the same order may differ slightly in energy, so the tag goes to the
    // earliest of them.
    for (int j = 0; j < best; j++)
        if (same_order(run, results[j].final.order, results[best].final.order)) return j;
    return best;
}

}  // namespace

bool print_polish(FILE *fp, const run_t &run, const std::vector<polish_result_t> &results)
{
    if (results.empty()) return true;
    const int best = best_result(run, results);
    // The heading takes the window from the first result, so all results are expected to share it.
    if (!put(fp, "\nPolishing the best orders (window %d):\n\n", results[0].window)) return false;
    for (int i = 0; i < (int)results.size(); i++) {
        const polish_result_t &r = results[i];
        const size_t nmoves = r.moves.size();
        bool ok = nmoves == 0
                      ? put(fp, "Order %d: energy %.4f, no move improves", i + 1, r.start_E)
                      : put(fp, "Order %d: energy %.4f -> %.4f after %d move%s", i + 1, r.start_E, r.final_E,
                            (int)nmoves, nmoves == 1 ? "" : "s");
        if (!ok) return false;
        int same = -1;
        for (int j = 0; j < i && same < 0; j++)
            if (same_order(run, results[j].final.order, r.final.order)) same = j;
        // The best result has no earlier twin, since best_result goes back to the first one, so
        // this branch hides no duplicate note.
        if (i == best) ok = put(fp, " (now the best)");
        else if (same >= 0) ok = put(fp, " (the same order as order %d)", same + 1);
        if (!ok || !put(fp, "\n")) return false;
        for (const polish_move_t &m : r.moves)
            if (!put(fp, "  %s: %.4f\n", m.text.c_str(), m.E)) return false;
        if (!put_order(fp, run, r.final.order)) return false;
    }
    // Buffered output may fail only when flushed, so success is decided here.
    return std::fflush(fp) == 0 && !std::ferror(fp);
}
