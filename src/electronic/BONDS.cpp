// BONDS - the bond-index matrix between the real atoms: for atoms I and J the sum of the squared
// density elements between their orbitals, with the atomic valency 2 x (the atom's electron
// population) less its own sum on the diagonal.
// Reads  MOLSPEC (NATREAL, ORBFST, ORBLST, NORBTOT), P as passed    Writes  SCRAREA (square copy of P)
#include <cstddef>
#include <vector>

#include "control/control.h"
#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/storage.h"

namespace quelt {

void BONDS(const double* P) {
  const auto& mol = MOLSPEC;
  const int n = mol.NORBTOT;
  const int nat = mol.NATREAL;
  WRITEF(6, "(/,/,20X,'BOND ORDERS AND VALENCIES',/,/)");

  // The density unpacked into the scratch area, column-major with leading dimension n.
  const long nn = static_cast<long>(n) * n;
  SCRAREA.RAW.check(1, static_cast<int>(nn));
  double* sq = SCRAREA.RAW.raw();
  auto full = [&](int k, int l) -> double& { return sq[static_cast<long>(l - 1) * n + (k - 1)]; };
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) full(i, j) = full(j, i) = P[packedIndex(i, j) - 1];

  std::vector<double> b(static_cast<std::size_t>(nat) * (nat + 1) / 2, 0.0);
  for (int I = 1; I <= nat; ++I)
    for (int J = 1; J <= I; ++J) {
      double s = 0.0;
      for (int k = mol.ORBFST(I); k <= mol.ORBLST(I); ++k)
        for (int l = mol.ORBFST(J); l <= mol.ORBLST(J); ++l) s += full(k, l) * full(k, l);
      b[static_cast<std::size_t>(packedIndex(I, J) - 1)] = s;
    }
  for (int I = 1; I <= nat; ++I) {
    double population = 0.0;
    for (int k = mol.ORBFST(I); k <= mol.ORBLST(I); ++k) population += full(k, k);
    double& d = b[static_cast<std::size_t>(packedIndex(I, I) - 1)];
    d = 2.0 * population - d;
  }
  VECPRT(b.data(), nat);
}

}  // namespace quelt
