// READMO - reads one job from unit 5. For now it reads the keyword and title lines, checks and
// echoes the keywords and steps over the geometry up to its blank line, so that a data file of
// several jobs runs through the job loop. It stores no atoms: every job ends after its header.
// The full job reader (geometry, symmetry, path points, variables, the job header) replaces it.
// Reads  unit 5    Writes  KEYLINE, JOBTEXT (through GETTXT), ZMCONN.NATALL, OPTVAR.NVAR,
//                          PATHCT.PATHAT
#include <string>

#include "control/control.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

// The geometry ends at a blank line or at the end of the data file.
void skipGeometry() {
  std::string line;
  while (readLine(5, line) == ReadResult::Ok)
    if (line.find_first_not_of(' ') == std::string::npos) return;
}

}  // namespace

void READMO() {
  GETTXT();
  WRTKEY(KEYLINE);
  WRTTXT(6);
  skipGeometry();
  ZMCONN.NATALL = 0;
  OPTVAR.NVAR = 0;
  PATHCT.PATHAT = 0;
}

}  // namespace quelt
