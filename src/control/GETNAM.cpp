// GETNAM - the file-name hook: every routine that opens a file by name asks here for the name,
// which is the name it would use, blank-padded to 80 columns.
#include "control/control.h"
#include "shared/text.h"

namespace quelt {

std::string GETNAM(const std::string& defaultName) { return padded(defaultName, 80); }

}  // namespace quelt
