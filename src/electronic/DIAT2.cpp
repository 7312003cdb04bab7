// DIAT2 - local s and p overlaps for two atoms whose principal quantum numbers are at most 3, the
// fast route that nearly every pair of an organic molecule takes. SET orders the two exponents
// and fills the auxiliary integrals A_k and B_k (AINTGS, BINTGS); the overlap of each shell pair
// is then the ellipsoidal expansion over those integrals.
// Reads principal quantum numbers    Writes OVINTS
#include <cmath>

#include "electronic/electronic.h"
#include "electronic/workareas.h"

namespace quelt {

OvintsArea OVINTS;

void AINTGS(double x, int k) {
  auto& ov = OVINTS;
  const double e = std::exp(-x);
  ov.A[0] = e / x;
  for (int i = 1; i <= k; ++i) ov.A[i] = (i * ov.A[i - 1] + e) / x;
}

void BINTGS(double x, int k) {
  auto& ov = OVINTS;
  const double ax = std::fabs(x);
  if (ax <= 1e-6) {
    for (int i = 0; i <= k; ++i) ov.B[i] = i % 2 == 0 ? 2.0 / (i + 1) : 0.0;
    return;
  }
  // The recursion loses digits to cancellation at small |x| and high order; the power series
  // takes over there.
  const bool recursion = ax > 3.0 || (ax > 2.0 && k < 11) || (ax > 1.0 && ax <= 2.0 && k < 8) ||
                         (ax > 0.5 && ax <= 1.0 && k < 6);
  if (recursion) {
    const double ep = std::exp(x), em = std::exp(-x);
    ov.B[0] = (ep - em) / x;
    for (int i = 1; i <= k; ++i) ov.B[i] = (i * ov.B[i - 1] + (i % 2 == 0 ? ep : -ep) - em) / x;
    return;
  }
  const int last = ax > 2.0 ? 15 : ax > 1.0 ? 12 : ax > 0.5 ? 7 : 6;
  for (int i = 0; i <= k; ++i) {
    double sum = 0, term = 1;  // term = (-x)^j / j!
    for (int j = 0; j <= last; ++j) {
      if ((i + j) % 2 == 0) sum += term * 2.0 / (i + j + 1);
      term *= -x / (j + 1);
    }
    ov.B[i] = sum;
  }
}

void SET(double zeta1, double zeta2, int n1, int n2, double R, int orderIndex) {
  auto& ov = OVINTS;
  // The atom of the smaller principal quantum number comes first; on a tie the first atom.
  if (n2 < n1) {
    ov.SA = zeta2;
    ov.SB = zeta1;
    ov.ISP = 2;
    ov.IPS = 1;
  } else {
    ov.SA = zeta1;
    ov.SB = zeta2;
    ov.ISP = 1;
    ov.IPS = 2;
  }
  const int k = orderIndex < 4 ? orderIndex + 1 : orderIndex;
  AINTGS((ov.SA + ov.SB) * R / 2, k);
  BINTGS((ov.SB - ov.SA) * R / 2, k);
}

void DIAT2(int elemA, double zsA, double zpA, double R, int elemB, double zsB, double zpB, double S[27]) {
  const auto& ov = OVINTS;
  for (int i = 0; i < 27; ++i) S[i] = 0.0;
  const int nA = principalQuantumNumber(elemA), nB = principalQuantumNumber(elemB);
  const double rb = R * 1.889762589125928;
  const double zA[2] = {zsA, zpA}, zB[2] = {zsB, zpB};
  for (int la = 0; la < std::min(nA, 2); ++la)
    for (int lb = 0; lb < std::min(nB, 2); ++lb) {
      if (zA[la] <= 0.0 || zB[lb] <= 0.0) continue;  // a shell without an exponent has no function
      SET(zA[la], zB[lb], nA, nB, rb, nA + nB);
      // SET may have swapped the atoms; the pair-frame overlap with each sigma pointing at the
      // other atom is the same either way round, so the expansion runs in SET's order.
      const bool swapped = ov.ISP == 2;
      const int n1 = swapped ? nB : nA, n2 = swapped ? nA : nB;
      const int l1 = swapped ? lb : la, l2 = swapped ? la : lb;
      // OVINTS holds B at (zeta2 - zeta1) R/2; the expansion wants (zeta1 - zeta2) R/2.
      double B[7];
      for (int k = 0; k <= 6; ++k) B[k] = k % 2 == 0 ? ov.B[k] : -ov.B[k];
      for (int m = 0; m <= std::min(la, lb); ++m)
        S[la + 3 * lb + 9 * m] = ellipsoidalOverlap(n1, n2, l1, l2, m, ov.SA, ov.SB, rb, ov.A, B);
    }
}

}  // namespace quelt
