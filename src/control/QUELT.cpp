// QUELT - the main routine: copies the data file, opens the listing and runs the job loop.
#include "control/control.h"

namespace quelt {

int QUELT() { return 0; }

}  // namespace quelt
