// The shared storage areas: the state that routines share, one struct per area with one global
// instance named as the area. Sized once from the size set by initialiseStorage.
#pragma once
#include <string>

#include "shared/array.h"
#include "shared/sizes.h"

namespace quelt {

// Sizes every area from the set and fills the initial data; called once by the program's main.
void initialiseStorage(const SizeSet& sizes);

// job counter: 0 before the first job, incremented at the start of every job
extern int CALCNO;

}  // namespace quelt
