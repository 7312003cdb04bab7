// QLTBDS - the bond-index matrix for a modelling package on unit 16: its lower triangle by
// rows, ten values to a line. A failed write is said on the listing and the rest is given up;
// the run goes on.
// Reads  B as passed    Writes unit 16
#include "properties/properties.h"
#include "shared/array.h"
#include "shared/format.h"

namespace quelt {

void QLTBDS(const double* B, int N) {
  constexpr int kUnit = 16;
  connectInterfaceUnit();
  auto failed = [] { WRITEF(6, "(A)", " Error Writing Bond Indices Output"); };
  if (!WRITEFChecked(kUnit, "(I4)", 3)) return failed();
  for (int i = 1; i <= N; ++i) {
    FItems row;
    for (int j = 1; j <= i; ++j) row.emplace_back(B[packedIndex(i, j) - 1]);
    if (!WRITEFChecked(kUnit, "(10F8.4)", row)) return failed();
  }
}

}  // namespace quelt
