// GEOLOG - rewrites the geometry log geolog.dat with the current geometry: the keyword and
// title lines, then the geometry in data-file lines, so that the latest point of a running
// optimisation can be run again as a job. The optimisers pass their cycle figures, which the
// log does not show.
// Reads  the geometry (through GEOUT)    Writes  geolog.dat (unit 17)
#include "control/control.h"
#include "electronic/electronic.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {

void GEOLOG(int /*cycle*/, double /*cycleTime*/, double /*timeLeft*/, double /*gnorm*/, double /*heat*/) {
  OPEN(17, padded("geolog.dat", 80), FileStatus::Unknown, FileForm::Formatted);
  REWIND(17);  // the next record ends the file: only the latest geometry stays
  GEOUT(17);
  CLOSE(17);
}

}  // namespace quelt
