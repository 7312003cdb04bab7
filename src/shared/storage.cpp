// The shared storage areas.
#include "shared/storage.h"

namespace quelt {

SizeSet SIZES = kSize220;
int CALCNO = 0;

void initialiseStorage(const SizeSet& sizes) { SIZES = sizes; }

}  // namespace quelt
