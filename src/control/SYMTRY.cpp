// SYMTRY - applies every symmetry relation to the geometry, in the order of the list, so that a
// later relation sees the values an earlier one has set.
// Reads  SYMDEP    Writes GEOARR.GEO
#include "control/control.h"
#include "shared/storage.h"

namespace quelt {

void SYMTRY() {
  const auto& sym = SYMDEP;
  auto& geo = GEOARR.GEO;
  for (int k = 1; k <= sym.NDEP; ++k) {
    double value;
    int coordinate;
    SYMFUN(value, coordinate, sym.IDEPFN(k), sym.LOCPAR(k), geo);
    geo(coordinate, sym.LOCDEP(k)) = value;
  }
}

}  // namespace quelt
