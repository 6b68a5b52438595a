// Allocation and printing of position vectors (the arithmetic is inline in
// energy.h).
#include "energy/energy.h"

std::vector<float> new_vec(short dim)
{
    check_alloc_count(dim);
    return std::vector<float>((size_t)dim, 0.0f);
}

void vec_print(FILE *out, const float *v, short dim)
{
    for (short k = 0; k < dim; k++) std::fprintf(out, "%g%s", (double)v[k], k < dim - 1 ? "," : "\n");
}
