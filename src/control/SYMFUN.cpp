// SYMFUN - one symmetry function: the value that a dependent coordinate takes from a
// reference atom's coordinate, and which coordinate (1 bond length, 2 angle, 3 dihedral) of the
// dependent atom receives it.
#include "control/control.h"
#include "shared/format.h"
#include "shared/stop.h"

namespace quelt {

// Angles must already be in radians, as READMO leaves them before SYMTRY runs. The geometry is
// only read here; SYMTRY stores the value in the dependent atom's row named by coordinate.
void SYMFUN(double& value, int& coordinate, int function, int referenceAtom, const Array2<double>& geometry) {
  constexpr double pi = 3.1415926536;
  const int r = referenceAtom;
  switch (function) {
    case 1: coordinate = 1; value = geometry(1, r); return;
    case 2: coordinate = 2; value = geometry(2, r); return;
    case 3: coordinate = 3; value = geometry(3, r); return;
    // Functions 4 to 13 come in pairs on a base of 90, 120, 180, 240 or 270 degrees: the even
    // number subtracts the reference dihedral, the odd one adds it. With 30 degrees, 6 gives 90
    // and 7 gives 150. Results are not wrapped: 13 with 180 gives 450.
    case 4: coordinate = 3; value = pi / 2.0 - geometry(3, r); return;
    case 5: coordinate = 3; value = pi / 2.0 + geometry(3, r); return;
    case 6: coordinate = 3; value = 2.0 * pi / 3.0 - geometry(3, r); return;
    case 7: coordinate = 3; value = 2.0 * pi / 3.0 + geometry(3, r); return;
    case 8: coordinate = 3; value = pi - geometry(3, r); return;
    case 9: coordinate = 3; value = pi + geometry(3, r); return;
    case 10: coordinate = 3; value = 4.0 * pi / 3.0 - geometry(3, r); return;
    case 11: coordinate = 3; value = 4.0 * pi / 3.0 + geometry(3, r); return;
    case 12: coordinate = 3; value = 1.5 * pi - geometry(3, r); return;
    case 13: coordinate = 3; value = 1.5 * pi + geometry(3, r); return;
    case 14: coordinate = 3; value = -geometry(3, r); return;
    case 15: coordinate = 1; value = 0.5 * geometry(1, r); return;
    case 16: coordinate = 2; value = 0.5 * geometry(2, r); return;
    case 17: coordinate = 2; value = pi - geometry(2, r); return;
    // DEPVAR receives both outputs, so here the coordinate is not fixed by the function number.
    case 18: DEPVAR(geometry, r, value, coordinate); return;
    // Neither output is set on this branch, so SYMTRY depends on STOP not returning.
    default:
      WRITEF(6, "(///10X,'UNDEFINED SYMMETRY FUNCTION USED')");
      STOP("undefined symmetry function");
  }
}

}  // namespace quelt
