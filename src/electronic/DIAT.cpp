// DIAT - overlap integrals between the valence Slater orbitals of two atoms in the molecular
// axes: the local overlaps of the pair frame (closed s/p route for light elements, general
// expansion otherwise, Gaussian expansions under ANALYT) rotated by COE.
// Reads ZETAS, KEYLINE    Writes OVINTS (through DIAT2)
#include <algorithm>
#include <cmath>

#include "electronic/electronic.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {

int principalQuantumNumber(int e) {
  if (e == 1) return 1;
  if (e == 2 || e == 10 || e == 11 || e == 18 || e == 19 || e == 36) return 0;
  if (e >= 3 && e <= 9) return 2;
  if ((e >= 12 && e <= 17) || e == 102) return 3;
  if (e >= 20 && e <= 35) return 4;
  if (e >= 37 && e <= 54) return 5;
  if (e >= 55 && e <= 86) return 6;
  return 0;
}

namespace {

// Block and slot of each molecular orbital 1..9 in the rotation coefficients.
constexpr int kBlock[9] = {1, 2, 2, 2, 3, 3, 3, 3, 3};
constexpr int kSlot[9] = {3, 4, 2, 3, 1, 4, 3, 2, 5};
// |m| of each slot 1..5
constexpr int kAbsM[5] = {2, 1, 0, 1, 2};

// Which overlaps this job uses.
struct DiatState {
  int myCalcno = -1;
  bool analyt = false;  // ANALYT: overlaps from the Gaussian expansion
};
DiatState diat;
const StateReset diatReset("DIAT", Lifetime::Job, [] { diat = DiatState{}; });

}  // namespace

void slaterOverlapMatrix(int elemA, const double zetaA[3], int elemB, const double zetaB[3], const double xyzA[3],
                         const double xyzB[3], Block9& DI) {
  DI.zero();
  const int nA = principalQuantumNumber(elemA), nB = principalQuantumNumber(elemB);
  const bool closedForm = elemA < 18 && elemB < 18;
  double C[75], R;
  COE(xyzA[0], xyzA[1], xyzA[2], xyzB[0], xyzB[1], xyzB[2], nA, nB, C, R);
  if (nA == 0 || nB == 0 || R < 0.0010000000474974513 || R >= 10.0) return;
  // S[la + 3 lb + 9 m]: local overlaps with each p sigma pointing at the other atom
  double S[27] = {};
  const int lmaxA = std::min(nA, 3) - 1, lmaxB = std::min(nB, 3) - 1;
  if (closedForm) {
    DIAT2(elemA, zetaA[0], zetaA[1], R, elemB, zetaB[0], zetaB[1], S);
  } else {
    const double rb = R * 1.889762589125928;
    for (int la = 0; la <= lmaxA; ++la)
      for (int lb = 0; lb <= lmaxB; ++lb) {
        const double za = la < 2 ? zetaA[la] : std::max(zetaA[2], 0.3);
        const double zb = lb < 2 ? zetaB[lb] : std::max(zetaB[2], 0.3);
        for (int m = 0; m <= std::min(la, lb); ++m) S[la + 3 * lb + 9 * m] = SS(nA, nB, la + 1, lb + 1, m + 1, za, zb, rb);
      }
  }
  const int shells[3] = {1, 4, 9};
  const int kmax = shells[closedForm ? std::min(lmaxA, 1) : lmaxA];
  const int lmax = shells[closedForm ? std::min(lmaxB, 1) : lmaxB];
  for (int k = 1; k <= kmax; ++k)
    for (int l = 1; l <= lmax; ++l) {
      const int bk = kBlock[k - 1], bl = kBlock[l - 1];
      const int la = bk - 1, lb = bl - 1;
      double sum = 0;
      for (int c = 1; c <= 5; ++c) {
        const int m = kAbsM[c - 1];
        if (m > la || m > lb) continue;
        // The second atom's sigma points back at the first: in the common pair frame its
        // harmonic changes sign by (-1)^(l + m).
        const double sc = ((lb + m) % 2 == 0 ? 1.0 : -1.0) * S[la + 3 * lb + 9 * m];
        sum += C[coeIndex(bk, kSlot[k - 1], c)] * C[coeIndex(bl, kSlot[l - 1], c)] * sc;
      }
      DI(k, l) = sum;
    }
}

void DIAT(int ni, int nj, const double xi[3], const double xj[3], Block9& DI) {
  if (newJob(diat.myCalcno)) diat.analyt = hasKey(KEYLINE, "ANALYT");
  if (!diat.analyt) {
    const auto& z = ZETAS;
    const double za[3] = {z.ZS(ni), z.ZP(ni), z.ZD(ni)}, zb[3] = {z.ZS(nj), z.ZP(nj), z.ZD(nj)};
    slaterOverlapMatrix(ni, za, nj, zb, xi, xj, DI);
    return;
  }
  DI.zero();
  double C[75], R;
  COE(xi[0], xi[1], xi[2], xj[0], xj[1], xj[2], principalQuantumNumber(ni), principalQuantumNumber(nj), C, R);
  if (principalQuantumNumber(ni) == 0 || principalQuantumNumber(nj) == 0 || R < 0.0010000000474974513 || R >= 10.0) return;
  GOVER(ni, nj, xi, xj, R, DI);
}

}  // namespace quelt
