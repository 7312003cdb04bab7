// Job control, input and molecule set-up: the main routine and its job loop, CPU time and the
// operator stop, the number reader, the keyword and title lines, the keyword check, the job
// reader, the geometry readers, conversions and printers, and the molecule set-up.
#pragma once
#include <string>
#include <string_view>

namespace quelt {

// The main routine: copies the data file, opens the listing and runs the jobs; returns 0.
int QUELT();
// File-name hook: the name under which a routine opens a file, blank-padded to 80 columns.
std::string GETNAM(const std::string& defaultName);
// The first number in text at or after column start (1-based); 0.0 when there is none.
double READA(std::string_view text, int start);
// Keyword check: echoes the job's keywords, refuses conflicts and unknown words, sets TIMELIM.
void WRTKEY(const std::string& keys);
// Word striking: true when key occurs in text; every occurrence, its word and "=value" blanked.
bool MYWORD(std::string& text, const std::string& key);

}  // namespace quelt
