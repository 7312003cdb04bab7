// JAB - Coulomb terms between two atoms that both carry s and p orbitals: each atom's Fock block
// gains the field of the other atom's total density through the pair's 100 integrals.
// Reads  its arguments only    Writes  F
#include "electronic/electronic.h"
#include "shared/array.h"

namespace quelt {

void JAB(int IA, int JA, const int* JINDEX, const int* JLIST, const double* PA, const double* PB, const double* W,
         double* F) {
  (void)JINDEX;  // the per-pair table already holds every index the sums need
  // The 16 density values of an atom summed against the integrals of one packed pair of the
  // other atom; both triangles of the 4 x 4 block are present, so an off-diagonal density
  // element counts twice, as the packed pair stands for (i, j) and (j, i).
  double sumA[10], sumB[10];
  for (int ij = 0; ij < 10; ++ij) {
    double s = 0.0;
    const int* idx = JLIST + 16 * ij;
    for (int m = 0; m < 16; ++m) s += PB[m] * W[idx[m] - 1];
    sumA[ij] = s;
  }
  // SUMB(kl): sum over A's pairs ij of the doubled density times (ij|kl); the block layout puts
  // (ij|kl) at 10(ij - 1) + kl.
  double pa[10];
  for (int i = 1, ij = 0; i <= 4; ++i)
    for (int j = 1; j <= i; ++j, ++ij)
      pa[ij] = (i == j) ? PA[(i - 1) * 4 + (j - 1)] : PA[(i - 1) * 4 + (j - 1)] + PA[(j - 1) * 4 + (i - 1)];
  for (int kl = 0; kl < 10; ++kl) {
    double s = 0.0;
    for (int ij = 0; ij < 10; ++ij) s += pa[ij] * W[10 * ij + kl];
    sumB[kl] = s;
  }
  for (int i = 1, ij = 0; i <= 4; ++i)
    for (int j = 1; j <= i; ++j, ++ij) {
      F[packedIndex(IA + i - 1, IA + j - 1) - 1] += sumA[ij];
      F[packedIndex(JA + i - 1, JA + j - 1) - 1] += sumB[ij];
    }
}

}  // namespace quelt
