// JCARIN - the Jacobian of the Cartesian coordinates of the real atoms (and of their cell images
// in a polymer, layer or solid) with respect to the optimisation variables, by displacing each
// variable and rebuilding the coordinates, symmetry relations applied. Row i of B is the change
// of every Cartesian value when variable i moves; the caller divides by the step.
// Reads  OPTVAR, SYMDEP.NDEP, SOLIDS, MOLSPEC.NATREAL    Writes GEOARR.GEO (left as found), XYZ
#include "control/control.h"
#include "derivatives/derivatives.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"

namespace quelt {
namespace {

// The Cartesian values of the atoms and their images in column order, added with the sign into
// row `row` of B: atom by atom, cell by cell (first cell index outermost), x, y, z.
void addRow(const Array2<double>& XYZ, double sign, int row, int nvar, double* B) {
  const auto& sol = SOLIDS;
  long c = 0;
  for (int a = 1; a <= MOLSPEC.NATREAL; ++a)
    for (int l1 = sol.CELLRNG(1, 1); l1 <= sol.CELLRNG(2, 1); ++l1)
      for (int l2 = sol.CELLRNG(1, 2); l2 <= sol.CELLRNG(2, 2); ++l2)
        for (int l3 = sol.CELLRNG(1, 3); l3 <= sol.CELLRNG(2, 3); ++l3)
          for (int m = 1; m <= 3; ++m, ++c) {
            const double x = XYZ(m, a) + l1 * sol.TVEC(m, 1) + l2 * sol.TVEC(m, 2) + l3 * sol.TVEC(m, 3);
            B[c * nvar + row - 1] += sign * x;
          }
}

void rebuild(Array2<double>& XYZ) {
  if (SYMDEP.NDEP != 0) SYMTRY();
  GMETRY(GEOARR.GEO, XYZ);
}

}  // namespace

void JCARIN(Array2<double>& XYZ, const Array1<double>& XPARAM, double DEL, bool CENTRAL, double* B, long BCAP,
            int& NCOL) {
  const auto& var = OPTVAR;
  auto& geo = GEOARR.GEO;
  const int nvar = var.NVAR;
  int cells = 1;
  for (int k = 1; k <= 3; ++k) cells *= SOLIDS.CELLRNG(2, k) - SOLIDS.CELLRNG(1, k) + 1;
  NCOL = 3 * MOLSPEC.NATREAL * cells;
  if (static_cast<long>(nvar) * NCOL > BCAP) {
    WRITEF(6, "(/,A,I6,A,I7,A,/,A,I9)", " THE JACOBIAN OF", nvar, " VARIABLES AND", NCOL,
           " CARTESIAN COORDINATES", " DOES NOT FIT INTO ITS WORK SPACE OF", BCAP);
    STOP("coordinate Jacobian too large for its work space");
  }
  for (long k = 0; k < static_cast<long>(nvar) * NCOL; ++k) B[k] = 0.0;
  auto put = [&](int i, double value) { geo(var.VARLOC(2, i), var.VARLOC(1, i)) = value; };
  for (int i = 1; i <= nvar; ++i) put(i, XPARAM(i));

  for (int i = 1; i <= nvar; ++i) {
    put(i, XPARAM(i) + DEL);
    rebuild(XYZ);
    addRow(XYZ, 1.0, i, nvar, B);
    put(i, XPARAM(i));
  }
  if (!CENTRAL) {
    rebuild(XYZ);
    for (int i = 1; i <= nvar; ++i) addRow(XYZ, -1.0, i, nvar, B);
  } else {
    for (int i = 1; i <= nvar; ++i) {
      put(i, XPARAM(i) - DEL);
      rebuild(XYZ);
      addRow(XYZ, -1.0, i, nvar, B);
      put(i, XPARAM(i));
    }
    // The dependent coordinates of the last variable still follow its displaced value.
    if (SYMDEP.NDEP != 0) SYMTRY();
  }
}

}  // namespace quelt
