// DENSIT - packed density matrix from molecular-orbital coefficients: orbitals 1..NDOCC carry
// two electrons, NDOCC+1..NSOCC carry OCC each. When more than half of the orbitals are occupied
// the complement over the empty orbitals is cheaper; both forms agree for orthonormal orbitals.
// Reads  its arguments only    Writes  P, NSOCC (raised to NDOCC when smaller)
#include "electronic/electronic.h"

namespace quelt {

void DENSIT(const double* C, int MDIM, int NORBTOT, int NDOCC, int& NSOCC, double OCC, double* P, int MODE) {
  if (NSOCC < NDOCC) NSOCC = NDOCC;
  const int half = NORBTOT / 2;
  const long ld = MDIM;
  auto c = [&](int i, int k) { return C[(k - 1) * ld + (i - 1)]; };
  const bool direct = NDOCC == 0 || NSOCC <= half || MODE == 2;
  long ij = 0;
  for (int i = 1; i <= NORBTOT; ++i)
    for (int j = 1; j <= i; ++j, ++ij) {
      double s2 = 0.0, so = 0.0;
      if (direct) {
        for (int k = 1; k <= NDOCC; ++k) s2 += c(i, k) * c(j, k);
        for (int k = NDOCC + 1; k <= NSOCC; ++k) so += c(i, k) * c(j, k);
        P[ij] = 2.0 * s2 + OCC * so;
      } else {
        for (int k = NSOCC + 1; k <= NORBTOT; ++k) s2 += c(i, k) * c(j, k);
        for (int k = NDOCC + 1; k <= NSOCC; ++k) so += c(i, k) * c(j, k);
        P[ij] = -(2.0 * s2 + (2.0 - OCC) * so);
        if (i == j) P[ij] += 2.0;
      }
    }
}

}  // namespace quelt
