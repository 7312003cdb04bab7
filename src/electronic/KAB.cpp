// KAB - exchange terms between two atoms that both carry s and p orbitals: the off-diagonal
// block of the Fock matrix between them loses the same-spin density's exchange field.
// Reads  its arguments only    Writes  F
#include "electronic/electronic.h"
#include "shared/array.h"

namespace quelt {

void KAB(int IA, int JA, const double* PK, const double* W, const int* KINDEX, double* F) {
  // X(m, n) = sum over j of A and l of B of PK(j, l) (mj|nl); KINDEX holds, for (m, n, j, l)
  // with l fastest, the position of (mj|nl) in the block.
  double x[16] = {};
  for (int mn = 0, q = 0; mn < 16; ++mn) {
    double s = 0.0;
    for (int jl = 0; jl < 16; ++jl, ++q) s += PK[jl] * W[KINDEX[q] - 1];
    x[mn] = s;
  }
  for (int m = 1; m <= 4; ++m)
    for (int n = 1; n <= 4; ++n) {
      const int a = IA + m - 1, b = JA + n - 1;
      const long pos = (a >= b) ? packedIndex(a, b) : packedIndex(b, a);
      F[pos - 1] -= x[(m - 1) * 4 + (n - 1)];
    }
}

}  // namespace quelt
