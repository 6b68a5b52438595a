// Kosambi map function: recombination fraction to map distance in cM.
#include "energy/energy.h"

// The formula diverges as theta approaches 0.5; anything above 0.49 is
// treated as loosely linked and placed at 70 cM.
float kosambi(double theta)
{
    if (theta > 0.49) return 70.0f;
    return (float)(25.0 * std::log((1.0 + 2.0 * theta) / (1.0 - 2.0 * theta)));
}
