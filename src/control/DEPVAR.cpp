// DEPVAR - symmetry function 18: a bond length that is a fixed multiple of the reference bond
// length, as for a translation vector tied to a bond. The multiple comes from the keyword
// DEPVAR= and is read and reported once per job.
// Reads  KEYLINE, CALCNO
#include "control/control.h"
#include "shared/format.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {

void DEPVAR(const Array2<double>& geometry, int referenceAtom, double& value, int& coordinate) {
  static int myCalcno = -1;
  static double multiple = 0.0;
  if (newJob(myCalcno)) {
    const int column = INDEX(KEYLINE, "DEPVAR");
    multiple = READA(KEYLINE, column == 0 ? 1 : column);
    WRITEF(6, "('  UNIT CELL LENGTH =',F14.7,                      ' TIMES BOND LENGTH')", multiple);
  }
  coordinate = 1;
  value = multiple * geometry(1, referenceAtom);
}

}  // namespace quelt
