// Placeholders until the energy model lands.
#include "energy/energy.h"

// FATAL must not return here: this body and the others with a result have no return statement, and
// running off their end would be undefined behaviour.
float kosambi(double) { FATAL("not implemented: ", "kosambi"); }
float anti_kosambi(double) { FATAL("not implemented: ", "anti_kosambi"); }
// The count is checked while still a signed short, because the cast would turn -1 into the largest
// size_t value. A dim of 3 gives three zeros, owned by the caller. energy/vec.cpp defines this
// function and vec_print too, so linking both files into one program would clash.
std::vector<float> new_vec(short dim) { check_alloc_count(dim); return std::vector<float>((size_t)dim, 0.0f); }
void vec_diff(const float *, const float *, float *, short) { FATAL("not implemented: ", "vec_diff"); }
float vec_len(const float *, short) { FATAL("not implemented: ", "vec_len"); }
float vec_apart(const float *, const float *, short) { FATAL("not implemented: ", "vec_apart"); }
void vec_scale(float *, double, short) { FATAL("not implemented: ", "vec_scale"); }
void vec_set(float *, double, short) { FATAL("not implemented: ", "vec_set"); }
void vec_assign(float *, const float *, short) { FATAL("not implemented: ", "vec_assign"); }
void vec_sum(const float *, const float *, float *, short) { FATAL("not implemented: ", "vec_sum"); }
void vec_scale_and_sum(const float *, const float *, float *, double, short) { FATAL("not implemented: ", "vec_scale_and_sum"); }
void vec_print(FILE *, const float *, short) { FATAL("not implemented: ", "vec_print"); }
// Parameter types must match the header's declarations exactly; a changed type would define a new
// overload and leave the declared function without a body.
float dist_get_E(const pair_info_t &, double, float, float) { FATAL("not implemented: ", "dist_get_E"); }
float vec_get_E(const pair_info_t &, const float *, const float *, short, float, float) { FATAL("not implemented: ", "vec_get_E"); }
void vec_get_force(const pair_info_t &, const float *, const float *, float *, short, float, float) { FATAL("not implemented: ", "vec_get_force"); }
double get_total_E(work_t &, const vec_table_t &, short, short, short) { FATAL("not implemented: ", "get_total_E"); }
void set_gradient(work_t &) { FATAL("not implemented: ", "set_gradient"); }
void set_repel_factor(work_t &) { FATAL("not implemented: ", "set_repel_factor"); }
