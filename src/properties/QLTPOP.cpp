// QLTPOP - the Mulliken populations and charges per atom as a text record for a modelling
// package on unit 16, beside the same table on the listing. A failed write is said on the
// listing and the rest of the record is given up; the run goes on.
// Reads  MOLSPEC (NATREAL, ATNUM, ORBFST, ORBLST), ELEMTAB.ELCORE, P as passed
// Writes unit 16, the listing
#include "properties/properties.h"
#include "control/control.h"
#include "shared/array.h"
#include "shared/format.h"
#include "shared/storage.h"

namespace quelt {

namespace {
constexpr int kInterfaceUnit = 16;
}

void connectInterfaceUnit() {
  // The unit has no name of its own: unless a caller connected it, it gets the file a Fortran
  // run-time gives an unopened unit, "fort.16" in the working directory.
  if (!unitIsOpen(kInterfaceUnit)) OPEN(kInterfaceUnit, GETNAM("fort.16"));
}

void QLTPOP(const double* P, int FLAG) {
  const auto& mol = MOLSPEC;
  constexpr const char* kError = "Error writing SYBYL Mulliken population output";
  connectInterfaceUnit();
  if (!WRITEFChecked(kInterfaceUnit, "(I4,5X,' MULLIKEN POPULATION AND CHARGE')", FLAG)) {
    WRITEF(6, "(A)", kError);
    return;
  }
  if (FLAG == 0) return;
  WRITEF(6, "(///10X,'MULLIKEN POPULATIONS AND CHARGES')");
  for (int a = 1; a <= mol.NATREAL; ++a) {
    double population = 0.0;
    for (int k = mol.ORBFST(a); k <= mol.ORBLST(a); ++k) population += P[packedIndex(k, k) - 1];
    const double charge = ELEMTAB.ELCORE(mol.ATNUM(a)) - population;
    WRITEF(6, "(5X,I4,4X,F11.6,6X,F11.6)", a, population, charge);
    if (!WRITEFChecked(kInterfaceUnit, "(2F12.6)", population, charge)) {
      WRITEF(6, "(A)", kError);
      return;
    }
  }
}

}  // namespace quelt
