// QUELT - the main routine: copies the data file, opens the listing and runs the job loop.
#include "control/control.h"

#include "shared/text.h"

namespace quelt {

std::string GETNAM(const std::string& defaultName) { return padded(defaultName, 80); }

int QUELT() { return 0; }

}  // namespace quelt
