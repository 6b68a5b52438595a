// Placeholders until the line minimisers land.
#include "pelingar.h"
#include "minimise/minimise.h"

// Each body only passes its own name to FATAL; the sibling sources define the same signatures, so
// one program can link either set but not both.
void bracket(float *, float *, double, line_func_t) { FATAL("not implemented: ", "bracket"); }
// Nothing is returned after FATAL, so a non-void body like this one relies on it not coming back.
double fminbr(double, double, line_func_t, double) { FATAL("not implemented: ", "fminbr"); }
double get_sqrt_eps() { FATAL("not implemented: ", "get_sqrt_eps"); }
void mnbrak(float *, float *, float *, float *, float *, float *, line_func_t, FILE *) { FATAL("not implemented: ", "mnbrak"); }
double brent(double, double, double, line_func_t, double, float *, FILE *) { FATAL("not implemented: ", "brent"); }
double genmin(double, double, line_func_t, double, float *, FILE *) { FATAL("not implemented: ", "genmin"); }
