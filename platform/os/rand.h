#pragma once
// The C runtime's random generator: one state for the whole process, shared by every thread.
#include "platform/types.h"

namespace pf {

// Results lie in 0..0x7FFF. Before any srand the generator runs as if seeded with 1.
void srand(unsigned int seed);
int rand();

}  // namespace pf
