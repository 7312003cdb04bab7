// CHRGE - electron population of every real atom: the sum of the diagonal density over the
// atom's orbitals (0 for an atom without orbitals).
// Reads  MOLSPEC (NATREAL, ORBFST, ORBLST)    Writes  Q
#include "electronic/electronic.h"
#include "shared/array.h"
#include "shared/storage.h"

namespace quelt {

void CHRGE(const double* P, double* Q) {
  const auto& mol = MOLSPEC;
  for (int a = 1; a <= mol.NATREAL; ++a) {
    double q = 0.0;
    for (int i = mol.ORBFST(a); i <= mol.ORBLST(a); ++i) q += P[packedIndex(i, i) - 1];
    Q[a - 1] = q;
  }
}

}  // namespace quelt
