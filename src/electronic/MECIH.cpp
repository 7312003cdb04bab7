// MECIH - the C.I. matrix over the current microstates, packed lower triangle, with the
// elements between microstates that differ in one or two electrons from the active-space
// integrals; on the way it records, for each microstate, the earlier microstates that differ
// from it by exchanging an alpha and a beta electron between two singly occupied M.O.s (their
// couplings give the S**2 of the states).
//
// Spin orbitals are ordered alpha(1), beta(1), alpha(2), beta(2), ..., so the sign of an
// element is (-1)^n with n the occupied spin orbitals passed over in bringing the two
// determinants into coincidence.
// Reads  ROTMAT (MSALPH, MSBETA), MECIW.NALMIC, CIINTS, CIWRK.OCCREF
// Writes MECIW (NPART, IPART, loop indices)
#include <algorithm>
#include <cstdlib>

#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"

namespace quelt {
namespace {

inline int at(const int* v, int k) { return v[k - 1]; }

// The orbitals I < J at which two occupation vectors differ by one electron.
void oneDifference(const int* x1, const int* x2, int n, int& I, int& J) {
  I = J = 0;
  for (int k = 1; k <= n; ++k)
    if (x1[k - 1] != x2[k - 1]) (I == 0 ? I : J) = k;
}

// Orbitals C < D occupied only in x1 and A < B occupied only in x2.
void twoDifferences(const int* x1, const int* x2, int n, int& C, int& D, int& A, int& B) {
  C = D = A = B = 0;
  for (int k = 1; k <= n; ++k) {
    if (x1[k - 1] > x2[k - 1]) (C == 0 ? C : D) = k;
    if (x2[k - 1] > x1[k - 1]) (A == 0 ? A : B) = k;
  }
}

// Occupied spin orbitals strictly between alpha(I) and alpha(J), I < J.
int betweenAlpha(const int* a, const int* b, int I, int J) {
  int n = at(b, I);
  for (int k = I + 1; k < J; ++k) n += at(a, k) + at(b, k);
  return n;
}
// Occupied spin orbitals strictly between beta(I) and beta(J), I < J.
int betweenBeta(const int* a, const int* b, int I, int J) {
  int n = at(a, J);
  for (int k = I + 1; k < J; ++k) n += at(a, k) + at(b, k);
  return n;
}

inline double parity(int n) { return n % 2 == 0 ? 1.0 : -1.0; }

// The one-electron part of a single move I <-> J of a same-spin electron: the other spin's
// electrons X and the same spin's Y, each less the reference occupation.
double singleMove(const int* other, const int* same, int I, int J, int n) {
  const auto& xy = CIINTS;
  const auto& occ = CIWRK.OCCREF;
  double sum = 0.0;
  for (int k = 1; k <= n; ++k) {
    const double c = xy(I, J, k, k);
    sum += (at(other, k) - occ(k)) * c + (at(same, k) - occ(k)) * (c - xy(I, k, J, k));
  }
  return sum;
}

}  // namespace

double AABABC(const int* A1, const int* B1, const int* A2, int NACTMO) {
  int I, J;
  oneDifference(A1, A2, NACTMO, I, J);
  return parity(betweenAlpha(A1, B1, I, J)) * singleMove(B1, A1, I, J, NACTMO);
}

double BABBBC(const int* A1, const int* B1, const int* B2, int NACTMO) {
  int I, J;
  oneDifference(B1, B2, NACTMO, I, J);
  return parity(betweenBeta(A1, B1, I, J)) * singleMove(A1, B1, I, J, NACTMO);
}

double AABACD(const int* A1, const int* B1, const int* A2, const int* B2, int NACTMO) {
  int C, D, A, B;
  twoDifferences(A1, A2, NACTMO, C, D, A, B);
  const auto& xy = CIINTS;
  const int n = betweenAlpha(A1, B1, C, D) + betweenAlpha(A2, B2, A, B);
  return parity(n) * (xy(A, C, B, D) - xy(A, D, B, C));
}

double BABBCD(const int* A1, const int* B1, const int* A2, const int* B2, int NACTMO) {
  int C, D, A, B;
  twoDifferences(B1, B2, NACTMO, C, D, A, B);
  const auto& xy = CIINTS;
  const int n = betweenBeta(A1, B1, C, D) + betweenBeta(A2, B2, A, B);
  return parity(n) * (xy(A, C, B, D) - xy(A, D, B, C));
}

double AABBCD(const int* A1, const int* B1, const int* A2, const int* B2, int NACTMO) {
  int a1 = 0, a2 = 0, b1 = 0, b2 = 0;
  for (int k = 1; k <= NACTMO; ++k) {
    if (at(A1, k) > at(A2, k)) a1 = k;
    if (at(A2, k) > at(A1, k)) a2 = k;
    if (at(B1, k) > at(B2, k)) b1 = k;
    if (at(B2, k) > at(B1, k)) b2 = k;
  }
  // The alpha move taken in microstate 1, then the beta move in the microstate between them
  // (alpha as in 2, beta as in 1).
  const int n = betweenAlpha(A1, B1, std::min(a1, a2), std::max(a1, a2)) +
                betweenBeta(A2, B1, std::min(b1, b2), std::max(b1, b2));
  // An alpha and a beta electron exchanged between two singly occupied M.O.s: microstate
  // LOOP2 is a spin-exchange partner of microstate LOOP1.
  auto& w = MECIW;
  const int lo = std::min(a1, a2);
  if (std::min(b1, b2) == lo && std::max(b1, b2) == std::max(a1, a2) && at(A1, lo) + at(B1, lo) == 1) {
    if (w.LOOP3 > kCiPartners) {
      WRITEF(6, "(/10X,'MICROSTATE',I4,' HAS MORE THAN',I2,' SPIN-EXCHANGE PARTNERS IN THE C.I.')", w.LOOP1,
             kCiPartners);
      STOP("too many spin-exchange partners");
    }
    w.IPART(w.LOOP1, w.LOOP3) = w.LOOP2;
    ++w.LOOP3;
  }
  return parity(n) * CIINTS(a1, a2, b1, b2);
}

void MECIH(const double* DIAG, double* CIMAT, int NACTMO, int NMICRO) {
  auto& w = MECIW;
  auto& ms = ROTMAT;
  for (int I = 1; I <= NMICRO; ++I) {
    w.LOOP1 = I;
    w.LOOP3 = 1;  // partners recorded for I, plus one
    const int* a1 = &ms.MSALPH(1, I);
    const int* b1 = &ms.MSBETA(1, I);
    for (int J = 1; J <= I; ++J) {
      w.LOOP2 = J;
      const int* a2 = &ms.MSALPH(1, J);
      const int* b2 = &ms.MSBETA(1, J);
      int ix = 0, iy = 0;
      for (int k = 0; k < NACTMO; ++k) {
        ix += std::abs(a1[k] - a2[k]);
        iy += std::abs(b1[k] - b2[k]);
      }
      double e = 0.0;
      // Microstates of different electron counts (possible only when they are read in) give
      // an odd difference and do not interact.
      if (ix + iy < 5 && w.NALMIC(I) == w.NALMIC(J)) {
        if (ix + iy == 4) {
          if (ix == 0) e = BABBCD(a1, b1, a2, b2, NACTMO);
          else if (ix == 2) e = AABBCD(a1, b1, a2, b2, NACTMO);
          else if (ix == 4) e = AABACD(a1, b1, a2, b2, NACTMO);
        } else if (ix + iy == 2) {
          if (ix == 2) e = AABABC(a1, b1, a2, NACTMO);
          else e = BABBBC(a1, b1, b2, NACTMO);
        } else if (ix + iy == 0) {
          e = DIAG[I - 1];
        }
      }
      CIMAT[packedIndex(I, J) - 1] = e;
    }
    w.NPART(I) = w.LOOP3;
  }
}

}  // namespace quelt
