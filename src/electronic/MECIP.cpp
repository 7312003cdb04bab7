// MECIP - adds to the total density the change that the selected C.I. state makes to the
// reference occupation of the active M.O.s, so that density-based derivative terms see the
// C.I. state: D = the state's one-particle density over the active M.O.s less the reference,
// then PTOT += C_active D C_active^T.
// Reads  CIDIMS, CIWRK.OCCREF, ROTMAT (MSALPH, MSBETA), MECIW.NALMIC, CIMAT.CIVEC
// Writes DENSMAT.PTOT (only; the alpha and beta densities stay the SCF ones)
#include <cstdlib>

#include "electronic/electronic.h"
#include "shared/storage.h"

namespace quelt {

void MECIP(const double* C, int NORBTOT, double* D, double* W) {
  const auto& dims = CIDIMS;
  const auto& occ = CIWRK.OCCREF;
  const auto& ms = ROTMAT;
  const auto& c = CIMAT.CIVEC;
  const int n = dims.NACTMO;
  auto d = [&](int i, int j) -> double& { return D[(j - 1) * n + (i - 1)]; };
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) d(i, j) = i == j ? -2.0 * occ(i) : 0.0;

  for (int k = 1; k <= dims.NMICRO; ++k) {
    const int* ak = &ms.MSALPH(1, k);
    const int* bk = &ms.MSBETA(1, k);
    for (int l = 1; l <= k; ++l) {
      if (MECIW.NALMIC(k) != MECIW.NALMIC(l)) continue;
      const int* al = &ms.MSALPH(1, l);
      const int* bl = &ms.MSBETA(1, l);
      int ix = 0, iy = 0;
      for (int m = 0; m < n; ++m) {
        ix += std::abs(ak[m] - al[m]);
        iy += std::abs(bk[m] - bl[m]);
      }
      if (ix + iy >= 3) continue;
      const double ckl = c(k) * c(l);
      if (ix == 2 || iy == 2) {
        const int* x = ix == 2 ? ak : bk;
        const int* y = ix == 2 ? al : bl;
        int I = 0, J = 0;
        for (int m = 1; m <= n; ++m)
          if (x[m - 1] != y[m - 1]) (I == 0 ? I : J) = m;
        // The sign of the single move, counted with the occupations of microstate k.
        int between = 0;
        for (int m = I + 1; m < J; ++m) between += ak[m - 1] + bk[m - 1];
        between += ix == 2 ? bk[I - 1] : ak[J - 1];
        d(J, I) += (between % 2 == 0 ? 1.0 : -1.0) * ckl;
      } else if (ix == 0 && iy == 0) {
        for (int m = 1; m <= n; ++m) d(m, m) += (ak[m - 1] + bk[m - 1]) * c(k) * c(k);
      }
    }
  }
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i < j; ++i) d(i, j) = d(j, i);

  const double* cact = C + static_cast<long>(dims.NCORE) * NORBTOT;
  MXM(cact, NORBTOT, D, n, W, n);
  auto& p = DENSMAT.PTOT;
  p.check(1, static_cast<int>(packedIndex(NORBTOT, NORBTOT)));
  for (int i = 1; i <= NORBTOT; ++i)
    for (int j = 1; j <= i; ++j) {
      double s = 0.0;
      for (int m = 1; m <= n; ++m) s += W[static_cast<long>(m - 1) * NORBTOT + (i - 1)] * cact[static_cast<long>(m - 1) * NORBTOT + (j - 1)];
      p.raw()[packedIndex(i, j) - 1] += s;
    }
}

}  // namespace quelt
