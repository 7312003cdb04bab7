// DIAGI - the energy of one C.I. microstate from the active orbital energies (with the
// reference mean field removed) and the active-space integrals: orbital energies, the
// alpha-beta Coulomb terms, and Coulomb minus exchange once per pair of electrons of one spin.
#include "electronic/electronic.h"

namespace quelt {

double DIAGI(const int* ALPHA, const int* BETA, const double* ECIMO, const Array4<double>& XY, int NACTMO) {
  double e = 0.0;
  for (int i = 1; i <= NACTMO; ++i) {
    if (ALPHA[i - 1] == 0) continue;
    e += ECIMO[i - 1];
    for (int j = 1; j <= NACTMO; ++j) {
      const double jij = XY(i, i, j, j);
      e += BETA[j - 1] * jij + 0.5 * ALPHA[j - 1] * (jij - XY(i, j, i, j));
    }
  }
  for (int i = 1; i <= NACTMO; ++i) {
    if (BETA[i - 1] == 0) continue;
    e += ECIMO[i - 1];
    for (int j = 1; j <= i; ++j) e += BETA[j - 1] * (XY(i, i, j, j) - XY(i, j, i, j));
  }
  return e;
}

}  // namespace quelt
