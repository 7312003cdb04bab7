// FOCK1 - adds the one-centre two-electron terms of every real atom to a Fock matrix from the
// element's one-centre integrals. P is the density of the Fock matrix's own spin, PB that of the
// other spin; for RHF all three densities are the closed-shell ones (P = PB = PTOT / 2).
// Reads  MOLSPEC (NATREAL, ATNUM, ORBFST, ORBMID, ORBLST), CURTWO    Writes  F
#include "electronic/electronic.h"
#include "shared/array.h"
#include "shared/storage.h"

namespace quelt {

void FOCK1(double* F, const double* PTOT, const double* P, const double* PB) {
  const auto& mol = MOLSPEC;
  const auto& one = CURTWO;
  auto d = [](int i) { return packedIndex(i, i) - 1; };
  auto o = [](int i, int j) { return packedIndex(i, j) - 1; };  // i >= j
  for (int a = 1; a <= mol.NATREAL; ++a) {
    const int ia = mol.ORBFST(a), ib = mol.ORBMID(a), ic = mol.ORBLST(a), ni = mol.ATNUM(a);
    if (ic < ia) continue;
    double dpopt = 0.0, dpopa = 0.0, ppopt = 0.0, ppopa = 0.0;
    if (ic - ia >= 4)
      for (int i = ic - 4; i <= ic; ++i) {
        dpopt += PTOT[d(i)];
        dpopa += P[d(i)];
      }
    if (ic - ia >= 1)
      for (int i = ib - 2; i <= ib; ++i) {
        ppopt += PTOT[d(i)];
        ppopa += P[d(i)];
      }
    const double gss = one.GSS(ni), gsp = one.GSP(ni), gpp = one.GPP(ni), gp2 = one.GP2(ni), hsp = one.HSP(ni);
    const double d1 = one.GSD(ni), d2 = one.GPD(ni), d3 = one.GDD(ni);
    F[d(ia)] += PB[d(ia)] * gss + ppopt * gsp - ppopa * hsp + dpopt * d1;
    if (ni < 3) continue;
    for (int j = ia + 1; j <= ib; ++j) {
      F[d(j)] += PTOT[d(ia)] * gsp - P[d(ia)] * hsp + PB[d(j)] * gpp + (ppopt - PTOT[d(j)]) * gp2 -
                 0.5 * (ppopa - P[d(j)]) * (gpp - gp2) + d2 * dpopt;
      F[o(j, ia)] += 2.0 * PTOT[o(j, ia)] * hsp - P[o(j, ia)] * (hsp + gsp);
    }
    for (int j = ia + 1; j <= ib; ++j)
      for (int l = j + 1; l <= ib; ++l)
        F[o(l, j)] += PTOT[o(l, j)] * (gpp - gp2) - 0.5 * P[o(l, j)] * (gpp + gp2);
    for (int j = ib + 1; j <= ic; ++j) F[d(j)] += (dpopt - P[d(j)]) * d3 + PTOT[d(ia)] * d1 + d2 * ppopt;
  }
}

}  // namespace quelt
