// GETSYM - reads the symmetry lines of a job (reference atom, function number, dependent
// atoms), stores one relation per dependent atom and prints them with the descriptions of the
// functions used. The block ends at a line without numbers, a line whose third number is 0, or
// the end of the file.
// Reads  unit 5, ZMCONN.NATALL    Writes SYMDEP
#include <array>
#include <string>

#include "control/control.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

const char* const kDescriptions[18] = {
    " BOND LENGTH    IS SET EQUAL TO THE REFERENCE BOND LENGTH",
    " BOND ANGLE     IS SET EQUAL TO THE REFERENCE BOND ANGLE",
    " DIHEDRAL ANGLE IS SET EQUAL TO THE REFERENCE DIHEDRAL ANGLE",
    " DIHEDRAL ANGLE VARIES AS  90 DEGREES - REFERENCE DIHEDRAL",
    " DIHEDRAL ANGLE VARIES AS  90 DEGREES + REFERENCE DIHEDRAL",
    " DIHEDRAL ANGLE VARIES AS 120 DEGREES - REFERENCE DIHEDRAL",
    " DIHEDRAL ANGLE VARIES AS 120 DEGREES + REFERENCE DIHEDRAL",
    " DIHEDRAL ANGLE VARIES AS 180 DEGREES - REFERENCE DIHEDRAL",
    " DIHEDRAL ANGLE VARIES AS 180 DEGREES + REFERENCE DIHEDRAL",
    " DIHEDRAL ANGLE VARIES AS 240 DEGREES - REFERENCE DIHEDRAL",
    " DIHEDRAL ANGLE VARIES AS 240 DEGREES + REFERENCE DIHEDRAL",
    " DIHEDRAL ANGLE VARIES AS 270 DEGREES - REFERENCE DIHEDRAL",
    " DIHEDRAL ANGLE VARIES AS 270 DEGREES + REFERENCE DIHEDRAL",
    " DIHEDRAL ANGLE VARIES AS - REFERENCE DIHEDRAL",
    " BOND LENGTH VARIES AS HALF THE REFERENCE BOND LENGTH",
    " BOND ANGLE VARIES AS HALF THE REFERENCE BOND ANGLE",
    " BOND ANGLE VARIES AS 180 DEGREES - REFERENCE BOND ANGLE",
    " THE USER HAS TO SUPPLY THIS FUNCTION IN DEPVAR",
};

// Relations name atoms by number; one outside the geometry would make the relations read or
// write coordinates of no atom.
void checkAtom(int atom, int natall) {
  if (atom >= 1 && atom <= natall) return;
  WRITEF(6, "(/,A,I6,A,I5,A)", " SYMMETRY DATA NAME ATOM", atom, ", BUT THE GEOMETRY HAS ATOMS 1 TO", natall, " ONLY");
  STOP("symmetry data name an atom outside the geometry");
}

std::string symmetryDescription(int function) { return padded(kDescriptions[function - 1], 60); }

}  // namespace

void GETSYM() {
  auto& sym = SYMDEP;
  const int natall = ZMCONN.NATALL;
  const int capacity = sym.LOCDEP.size();
  WRITEF(6,
         "(/,/,/,5X,'PARAMETER DEPENDENCE DATA',/,/,'        REFERENCE ATOM      FUNCTION NO.    DEPENDENT "
         "ATOM(S)')");
  sym.NDEP = 0;
  std::array<double, 40> values{};
  std::string line;
  for (;;) {
    if (readLine(5, line) != ReadResult::Ok) break;
    line = padded(line, 80);
    int count = 0;
    NUCHAR(line, values, count);
    if (count < 3 || static_cast<int>(values[2]) == 0) break;
    const int reference = static_cast<int>(values[0]);
    const int function = static_cast<int>(values[1]);
    checkAtom(reference, natall);
    FItems echo{reference, function};
    for (int m = 3; m <= count; ++m) {
      const int dependent = static_cast<int>(values[static_cast<std::size_t>(m - 1)]);
      if (dependent == 0) break;
      checkAtom(dependent, natall);
      if (sym.NDEP >= capacity) {
        WRITEF(6, "(/,A,I6,A)", " MORE THAN", capacity, " SYMMETRY DEPENDENCES ARE NOT ALLOWED");
        STOP("too many symmetry dependences");
      }
      ++sym.NDEP;
      sym.LOCPAR(sym.NDEP) = reference;
      sym.IDEPFN(sym.NDEP) = function;
      sym.LOCDEP(sym.NDEP) = dependent;
      echo.emplace_back(dependent);
    }
    WRITEF(6, "(I13,I19,I14,11I3,10(/,43X,12I3))", echo);
  }
  WRITEF(6, "(/,10X,'   DESCRIPTIONS OF THE FUNCTIONS USED',/)");
  for (int f = 1; f <= 18; ++f) {
    bool used = false;
    for (int k = 1; k <= sym.NDEP && !used; ++k) used = sym.IDEPFN(k) == f;
    if (used) WRITEF(6, "(I4,5X,A)", f, symmetryDescription(f));
  }
}

}  // namespace quelt
