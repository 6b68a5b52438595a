// Position listing of the debug switch: forces, positions and the distances
// between all pairs, over every starting dimension (squashed ones included).
#include "energy/energy.h"
#include "trace/trace.h"

void print_force_block(FILE *out, const vec_table_t &force, int n, short dim)
{
    for (int i = 0; i < n; i++) vec_print(out, force[i], dim);
    std::fputs("\n", out);
}

void print_all(work_t &w)
{
    const run_t &run = *w.run;
    const short dim = run.startdim;
    const int n = run.nloci;

    if (w.forces_pending) {
        w.forces_at = std::ftell(w.out);
        w.forces_pending = false;
    } else {
        print_force_block(w.out, w.force, n, dim);
    }
    for (int i = 0; i < n; i++) vec_print(w.out, w.oldpos[i], dim);
    std::fputs("\n", w.out);
    for (int i = 0; i < n - 1; i++)
        for (int j = i + 1; j < n; j++)
            std::fprintf(w.out, "%8.3f %s", (double)vec_apart(w.oldpos[i], w.oldpos[j], dim),
                         j < n - 1 ? " " : "\n");
    std::fputs("\n", w.out);
}
