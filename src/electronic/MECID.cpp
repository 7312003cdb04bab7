// MECID - for given M.O. energies, the quantities of the last C.I. that depend on them: the
// active orbital energies with the reference mean field removed, the reference energy of the
// active space, and the diagonal C.I. energies of the current microstates relative to it.
// The C.I. derivatives call it with displaced or perturbed orbital energies.
// Reads  CIDIMS, CIWRK.OCCREF, CIINTS, ROTMAT (MSALPH, MSBETA)
#include "electronic/electronic.h"
#include "shared/storage.h"

namespace quelt {

double referenceEnergy(const double* ECIMO, int NACTMO) {
  const auto& xy = CIINTS;
  const auto& occ = CIWRK.OCCREF;
  double gse = 0.0;
  for (int i = 1; i <= NACTMO; ++i) {
    gse += 2.0 * ECIMO[i - 1] * occ(i) + xy(i, i, i, i) * occ(i) * occ(i);
    for (int j = i + 1; j <= NACTMO; ++j) gse += 2.0 * (2.0 * xy(i, i, j, j) - xy(i, j, i, j)) * occ(i) * occ(j);
  }
  return gse;
}

void MECID(const double* EIGS, double& GSE, double* ECIMO, double* DIAG) {
  const auto& dims = CIDIMS;
  const auto& xy = CIINTS;
  const auto& occ = CIWRK.OCCREF;
  const int n = dims.NACTMO;
  for (int i = 1; i <= n; ++i) {
    double e = EIGS[dims.NCORE + i - 1];
    for (int j = 1; j <= n; ++j) e -= (2.0 * xy(i, i, j, j) - xy(i, j, i, j)) * occ(j);
    ECIMO[i - 1] = e;
  }
  GSE = referenceEnergy(ECIMO, n);
  for (int k = 1; k <= dims.NMICRO; ++k)
    DIAG[k - 1] = DIAGI(&ROTMAT.MSALPH(1, k), &ROTMAT.MSBETA(1, k), ECIMO, xy, n) - GSE;
}

}  // namespace quelt
