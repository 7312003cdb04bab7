// Job control, input and molecule set-up: the main routine and its job loop, CPU time and the
// operator stop, the number reader, the keyword and title lines, the keyword check, the job
// reader, the geometry readers, conversions and printers, and the molecule set-up.
#pragma once
#include <string>

namespace quelt {

// The main routine: copies the data file, opens the listing and runs the jobs; returns 0.
int QUELT();
// File-name hook: the name under which a routine opens a file, blank-padded to 80 columns.
std::string GETNAM(const std::string& defaultName);

}  // namespace quelt
