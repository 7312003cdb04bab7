// FORMXY - the Coulomb contraction of one atom pair's block of two-electron integrals (or of
// their derivatives) with the two atoms' packed orbital-product vectors: each atom's
// accumulator receives the potential of the other atom's products.
//
// A product vector holds, for the atom's orbitals a >= b in packed order, X(ab) = C(a,i) C(b,j)
// + C(a,j) C(b,i), so a diagonal element carries twice the product and an off-diagonal one the
// sum of both orders. Weighting each element by 1/2 on the diagonal and 1 off it on both sides
// makes the dot product of a second product vector with the accumulator equal to the plain sum
// over all orbital pairs, sum C(a,i) C(b,j) (ab|cd) C(c,k) C(d,l).
// Reads  METHPEP.METHIDX
#include "electronic/electronic.h"
#include "shared/storage.h"

namespace quelt {
namespace {

// Orbitals behind a product vector of the given length (1, 10 or 45 elements; 0 for none).
int orbitalsOf(int length) {
  int n = 0;
  while (n * (n + 1) / 2 < length) ++n;
  return n;
}

// Weight of packed element k: 1/2 for a diagonal element (k = m(m+1)/2), 1 otherwise.
double weightOf(int k) {
  int m = orbitalsOf(k);
  return m * (m + 1) / 2 == k ? 0.5 : 1.0;
}

}  // namespace

void FORMXY(const double* W, int& KR, double* WCA, double* WCB, const double* CA, int NA, const double* CB,
            int NB) {
  if (METHPEP.METHIDX == 4) {
    // One Coulomb value per pair, between the diagonal products only; stored for every pair,
    // even one with an atom without orbitals.
    const double gamma = W[KR - 1];
    KR += 1;
    const int na = orbitalsOf(NA), nb = orbitalsOf(NB);
    double traceA = 0.0, traceB = 0.0;
    for (int m = 1; m <= na; ++m) traceA += CA[m * (m + 1) / 2 - 1];
    for (int m = 1; m <= nb; ++m) traceB += CB[m * (m + 1) / 2 - 1];
    for (int m = 1; m <= na; ++m) WCA[m * (m + 1) / 2 - 1] += 0.25 * gamma * traceB;
    for (int m = 1; m <= nb; ++m) WCB[m * (m + 1) / 2 - 1] += 0.25 * gamma * traceA;
    return;
  }
  if (NA == 0 || NB == 0) return;  // no block for an atom without orbitals
  // The block holds the s and p products only: ten of an atom with four or nine orbitals.
  const int pa = NA >= 10 ? 10 : 1, pb = NB >= 10 ? 10 : 1;
  const double* block = W + (KR - 1);
  for (int ab = 1; ab <= pa; ++ab) {
    const double wab = weightOf(ab);
    double sumA = 0.0;
    for (int cd = 1; cd <= pb; ++cd) {
      const double g = block[pb * (ab - 1) + cd - 1];
      const double wcd = weightOf(cd);
      sumA += wcd * g * CB[cd - 1];
      WCB[cd - 1] += wcd * wab * g * CA[ab - 1];
    }
    WCA[ab - 1] += wab * sumA;
  }
  KR += pa * pb;
}

}  // namespace quelt
