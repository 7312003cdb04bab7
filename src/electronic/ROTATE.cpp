// ROTATE - everything one atom pair contributes: its two-electron integrals in the molecular
// frame (appended to the integral list), the electron-core attraction of both atoms, and the
// pair's core-core repulsion. MNDO, AM1 and PM3 rotate the 22 local integrals of the multipole
// model; MINDO/3 uses one Coulomb-type integral per pair.
// Reads METHPEP.METHIDX, ELEMTAB, MPOLPAR, CORECORE, MIN3SET, KEYLINE    Writes CORECORE (AM1
// boron terms), ROTATW, the scratch records on unit 2 under ANALYT
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "electronic/electronic.h"
#include "control/paramdata.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {

void pairFrame(const double d[3], double R, double X[3], double Y[3], double Z[3]) {
  for (int m = 0; m < 3; ++m) X[m] = d[m] / R;
  if (std::fabs(X[2]) > 0.99999999) {
    // Within about 1.4e-4 R of the z axis the perpendicular axes are the fixed ones (1, 0, 0) and
    // (0, 1, 0), made orthogonal to the true axis: the pair's small tilt must stay in the
    // frame, or the frame is not orthonormal and the energy jumps at the edge of this region.
    // Z is (1, 0, 0) less its part along X, Y = sign(x_z) X x Z; on the axis they are exactly
    // the fixed axes.
    const double n = std::sqrt(1 - X[0] * X[0]);
    Z[0] = (1 - X[0] * X[0]) / n;
    Z[1] = -X[0] * X[1] / n;
    Z[2] = -X[0] * X[2] / n;
    const double s = X[2] > 0 ? 1.0 : -1.0;
    Y[0] = s * (X[1] * Z[2] - X[2] * Z[1]);
    Y[1] = s * (X[2] * Z[0] - X[0] * Z[2]);
    Y[2] = s * (X[0] * Z[1] - X[1] * Z[0]);
    return;
  }
  const double c = std::sqrt(1 - X[2] * X[2]);
  const double sx = X[0] >= 0 ? 1.0 : -1.0;
  Y[0] = -sx * X[1] / c;
  Y[1] = std::fabs(X[0]) / c;
  Y[2] = 0;
  Z[0] = -X[2] * X[0] / c;
  Z[1] = -X[1] * X[2] / c;
  Z[2] = c;
}

namespace {

// Kinds of a one-centre orbital pair in the pair frame (s, sigma, pi1, pi2).
enum Kind { kSS, kSSig, kSigSig, kSPi, kSigPi, kPiPi, kPi1Pi2 };

struct PairKind {
  Kind kind;
  int pi;  // which pi orbital (1 or 2) for kSPi, kSigPi, kPiPi
};

// Local orbitals 1 s, 2 sigma, 3 pi1, 4 pi2; a >= b.
PairKind kindOf(int a, int b) {
  if (a == 1) return {kSS, 0};
  if (a == 2) return b == 1 ? PairKind{kSSig, 0} : PairKind{kSigSig, 0};
  const int pi = a - 2;
  if (b == 1) return {kSPi, pi};
  if (b == 2) return {kSigPi, pi};
  if (b == a) return {kPiPi, pi};
  return {kPi1Pi2, 0};
}

// The local integral (ab|cd) from the 22 unique ones; zero where cylindrical symmetry makes it so.
double localIntegral(const double RI[22], PairKind A, PairKind B) {
  auto ri = [&](int k) { return RI[k - 1]; };
  auto diag = [](Kind k) { return k == kSS ? 0 : k == kSSig ? 1 : k == kSigSig ? 2 : k == kPiPi ? 3 : -1; };
  const int da = diag(A.kind), db = diag(B.kind);
  if (da >= 0 && db >= 0) {
    static const int table[4][4] = {
        // B: ss  s-sigma  sigma-sigma  pi-pi
        {1, 5, 11, 12},   // A ss
        {2, 6, 13, 14},   // A s-sigma
        {3, 8, 16, 18},   // A sigma-sigma
        {4, 9, 17, 19}};  // A pi-pi (19 for the same pi, 21 for the other)
    if (da == 3 && db == 3 && A.pi != B.pi) return ri(21);
    return ri(table[da][db]);
  }
  const bool mixA = A.kind == kSPi || A.kind == kSigPi, mixB = B.kind == kSPi || B.kind == kSigPi;
  if (mixA && mixB) {
    if (A.pi != B.pi) return 0.0;
    if (A.kind == kSPi) return B.kind == kSPi ? ri(7) : ri(15);
    return B.kind == kSPi ? ri(10) : ri(20);
  }
  if (A.kind == kPi1Pi2 && B.kind == kPi1Pi2) return ri(22);
  return 0.0;
}

}  // namespace

namespace {

// The packed orbital pairs (ij), i >= j, of s, px, py, pz (ss = 0, ps = 1, pp = 2, ...) listed
// by class: (ss), then the three (ps), then the six (pp), each class in increasing pair order.
// The rotation keeps s apart from p, so the transformation over pairs is block diagonal over
// these classes.
constexpr int kPairI[10] = {1, 2, 2, 3, 3, 3, 4, 4, 4, 4};
constexpr int kPairJ[10] = {1, 1, 2, 1, 2, 3, 1, 2, 3, 4};
constexpr int kByClass[10] = {0, 1, 3, 6, 2, 4, 5, 7, 8, 9};

// Block of P(ij, ab) for one class, positions Off..Off+Size-1 of the class order.
template <int Off, int Size>
void formBlock(const double T[5][5], double (&Pb)[Size][Size]) {
  for (int r = 0; r < Size; ++r)
    for (int t = 0; t < Size; ++t) {
      const int u = kByClass[Off + r], v = kByClass[Off + t];
      const int i = kPairI[u], j = kPairJ[u], a = kPairI[v], b = kPairJ[v];
      Pb[r][t] = a == b ? T[i][a] * T[j][a] : T[i][a] * T[j][b] + T[i][b] * T[j][a];
    }
}

// W1(r, c) = sum over t of the class of P(r, t) L(t, c), for the class's rows.
template <int Off, int Size>
void leftBlock(const double (&Pb)[Size][Size], const double L[10][10], int cols, double W1[10][10]) {
  for (int r = 0; r < Size; ++r)
    for (int c = 0; c < cols; ++c) {
      double s = 0;
      for (int t = 0; t < Size; ++t) s += Pb[r][t] * L[Off + t][c];
      W1[Off + r][c] = s;
    }
}

// W(r, q) = sum over t of the class of W1(r, t) P(q, t), for the class's columns.
template <int Off, int Size>
void rightBlock(const double (&Pb)[Size][Size], const double W1[10][10], int rows, double W[10][10]) {
  for (int r = 0; r < rows; ++r)
    for (int q = 0; q < Size; ++q) {
      double s = 0;
      for (int t = 0; t < Size; ++t) s += W1[r][Off + t] * Pb[q][t];
      W[r][Off + q] = s;
    }
}

}  // namespace

int molecularBlock(const double RI[22], bool manyA, bool manyB, const double X[3], const double Y[3],
                   const double Z[3], double* W) {
  // T(i, a): molecular orbital i (s, px, py, pz) on local orbital a (s, sigma, pi1, pi2)
  double T[5][5] = {};
  T[1][1] = 1;
  for (int m = 0; m < 3; ++m) {
    T[2 + m][2] = X[m];
    T[2 + m][3] = Y[m];
    T[2 + m][4] = Z[m];
  }
  const int nA = manyA ? 10 : 1, nB = manyB ? 10 : 1;
  // The block is P L P^T over orbital pairs, P(ij, ab) molecular i >= j by local a >= b (the
  // same for both atoms) and L the local integrals (ab|cd). It is formed in the class order,
  // where P is block diagonal: the elements outside the blocks are exact zeros, so every sum
  // keeps its non-zero terms in their order. An s-only atom has the (ss) pair alone, first in
  // that order.
  // Which of the 22 local integrals (1-based, 0 for none) each (ab|cd) is, in the class order:
  // fixed by the orbital kinds alone, so it is found once, by looking up the numbers 1..22.
  static const auto which = [] {
    std::array<std::array<int, 10>, 10> t{};
    double numbers[22];
    for (int k = 0; k < 22; ++k) numbers[k] = k + 1;
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 10; ++c) {
        const int u = kByClass[r], v = kByClass[c];
        t[r][c] = static_cast<int>(
            localIntegral(numbers, kindOf(kPairI[u], kPairJ[u]), kindOf(kPairI[v], kPairJ[v])));
      }
    return t;
  }();
  double L[10][10];
  for (int r = 0; r < nA; ++r)
    for (int c = 0; c < nB; ++c) L[r][c] = which[r][c] > 0 ? RI[which[r][c] - 1] : 0.0;
  double P0[1][1], P1[3][3], P2[6][6];
  formBlock<0, 1>(T, P0);
  if (manyA || manyB) {
    formBlock<1, 3>(T, P1);
    formBlock<4, 6>(T, P2);
  }
  double W1[10][10], Wc[10][10];
  leftBlock<0, 1>(P0, L, nB, W1);
  if (manyA) {
    leftBlock<1, 3>(P1, L, nB, W1);
    leftBlock<4, 6>(P2, L, nB, W1);
  }
  rightBlock<0, 1>(P0, W1, nA, Wc);
  if (manyB) {
    rightBlock<1, 3>(P1, W1, nA, Wc);
    rightBlock<4, 6>(P2, W1, nA, Wc);
  }
  // back to the packed pair order, A's pairs by rows
  for (int r = 0; r < nA; ++r)
    for (int q = 0; q < nB; ++q) W[kByClass[r] * nB + kByClass[q]] = Wc[r][q];
  return nA * nB;
}

double coreCoreNDDO(int method, const CoreAtom& A, const CoreAtom& B, double R, double gamma) {
  if (R < 1.0 && (!A.hasOrbitals || !B.hasOrbitals)) return 0.0;
  const double eA = std::exp(-A.ALP * R), eB = std::exp(-B.ALP * R);
  double f = eA + eB;
  const int sum = A.code + B.code;
  if (sum == 8 || sum == 9) {
    // the N-H and O-H pairs
    if (A.code == 7 || A.code == 8) f += (R - 1) * eA;
    if (B.code == 7 || B.code == 8) f += (R - 1) * eB;
  }
  const double zz = A.Z * B.Z;
  double E = zz * gamma + std::fabs(zz * gamma * f);
  if (method == 2 || method == 3) {
    for (const CoreAtom* X : {&A, &B})
      for (int k = 0; k < 10; ++k) {
        if (X->K[k] == 0.0) continue;
        const double a = X->L[k] * (R - X->M[k]) * (R - X->M[k]);
        if (a > 25.0) continue;
        E += zz * X->K[k] * std::exp(-a) / R;
      }
  }
  return E;
}

void boronPartnerTerms(int partner, double K[3], double L[3], double M[3]) {
  const BoronPartnerClass& c = am1BoronPartner(partner);
  for (int k = 0; k < 3; ++k) {
    K[k] = c.multiplier[k];
    L[k] = c.exponent[k];
    M[k] = c.centre[k];
  }
}

double mindo3Gamma(double gssA, double gssB, double R) {
  const double a = 7.1995 / gssA + 7.1995 / gssB;
  return 14.399 / std::sqrt(a * a + R * R);
}

double coreCoreMINDO3(const CoreAtom& A, const CoreAtom& B, double pairAlpha, double R, double gamma) {
  const int hi = std::max(A.code, B.code), lo = std::min(A.code, B.code);
  const int p = hi * (hi - 1) / 2 + lo;
  double f;
  if (p < 154) {
    f = (p == 22 || p == 29) ? pairAlpha * std::exp(-R) : std::exp(-pairAlpha * R);
  } else {
    f = 0.0;
    if (!A.hasOrbitals) f += std::exp(-A.ALP * R);
    if (!B.hasOrbitals) f += std::exp(-B.ALP * R);
  }
  if (R < 1.0 && (!A.hasOrbitals || !B.hasOrbitals)) return 0.0;
  const double zz = A.Z * B.Z;
  return zz * gamma + std::fabs(zz * (14.399 / R - gamma) * f);
}

namespace {

CoreAtom coreAtom(int e) {
  const auto& cc = CORECORE;
  CoreAtom a{};
  a.code = e;
  a.Z = ELEMTAB.ELCORE(e);
  a.hasOrbitals = ELEMTAB.ELNORB(e) > 0;
  a.ALP = cc.ALP(e);
  // Element e's row of each table: checked at both ends, then read directly (one per pair).
  const double* tables[3] = {&cc.GAUSS1(e, 1), &cc.GAUSS2(e, 1), &cc.GAUSS3(e, 1)};
  (void)cc.GAUSS1(e, 10), (void)cc.GAUSS2(e, 10), (void)cc.GAUSS3(e, 10);
  const std::size_t stride[3] = {static_cast<std::size_t>(cc.GAUSS1.rows()), static_cast<std::size_t>(cc.GAUSS2.rows()),
                                 static_cast<std::size_t>(cc.GAUSS3.rows())};
  for (std::size_t k = 0; k < 10; ++k) {
    a.K[k] = tables[0][k * stride[0]];
    a.L[k] = tables[1][k * stride[1]];
    a.M[k] = tables[2][k * stride[2]];
  }
  return a;
}

// Block size of a pair in the integral list.
int blockSize(int method, int orbA, int orbB) {
  if (method == 4) return 1;
  if (orbA == 0 || orbB == 0) return 0;
  return (orbA > 1 ? 10 : 1) * (orbB > 1 ? 10 : 1);
}


// Whether this job keeps the local integrals for the analytical derivatives.
struct RotateState {
  int myCalcno = -1;
  bool analyt = false;  // ANALYT: the local integrals also go to the scratch file
};
RotateState rotate;
const StateReset rotateReset("ROTATE", Lifetime::Job, [] { rotate = RotateState{}; });

}  // namespace

void ROTATE(int ni, int nj, const double xi[3], const double xj[3], double* W, int& kr, double E1B[10], double E2A[10],
            double& ENUC, double cutoff) {
  if (newJob(rotate.myCalcno)) {
    rotate.analyt = hasKey(KEYLINE, "ANALYT");
    if (rotate.analyt) {
      OPEN(2, "", FileStatus::Scratch, FileForm::Unformatted);
      REWIND(2);
    }
  }
  const int method = METHPEP.METHIDX;
  const int orbA = ELEMTAB.ELNORB(ni), orbB = ELEMTAB.ELNORB(nj);
  for (int k = 0; k < 10; ++k) E1B[k] = E2A[k] = 0.0;
  ENUC = 0.0;
  const double d[3] = {xi[0] - xj[0], xi[1] - xj[1], xi[2] - xj[2]};
  const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (r2 < 0.00002) {
    // Coincident atoms contribute nothing, but the pair keeps its place in the list: the Fock
    // build reads one block per pair, so a missing block would shift every later pair.
    const int n = blockSize(method, orbA, orbB);
    for (int k = 0; k < n; ++k) W[k] = 0.0;
    kr += n;
    return;
  }
  const CoreAtom A = coreAtom(ni), B = coreAtom(nj);
  if (method == 4) {
    const double R = std::sqrt(r2);
    const double gamma = mindo3Gamma(MIN3SET.M3GSS(ni), MIN3SET.M3GSS(nj), R);
    W[0] = gamma;
    kr += 1;
    for (int k : {1, 3, 6, 10}) {
      E1B[k - 1] = -B.Z * gamma;
      E2A[k - 1] = -A.Z * gamma;
    }
    const int hi = std::max(ni, nj), lo = std::min(ni, nj);
    const int p = hi * (hi - 1) / 2 + lo;
    ENUC = coreCoreMINDO3(A, B, p <= 153 ? MIN3SET.M3ALPHA(p) : 0.0, R, gamma);
    return;
  }
  const double R = std::sqrt(r2);
  const double rc = std::min(R, cutoff);
  double RI[22] = {}, CORE[8] = {};
  REPP(ni, nj, rc, RI, CORE);
  if (rotate.analyt) RecordWriter().put(RI, 22).writeTo(2);
  double X[3], Y[3], Z[3];
  pairFrame(d, R, X, Y, Z);
  if (orbA > 0 && orbB > 0) {
    const bool manyA = orbA > 1, manyB = orbB > 1;
    const int n = molecularBlock(RI, manyA, manyB, X, Y, Z, W);
    kr += n;
    for (int ij = 1; ij <= (manyA ? 10 : 1); ++ij) E1B[ij - 1] = -B.Z * W[manyB ? 10 * (ij - 1) : ij - 1];
    for (int kl = 1; kl <= (manyB ? 10 : 1); ++kl) E2A[kl - 1] = -A.Z * W[kl - 1];
  }
  if (method == 2 && (ni == 5 || nj == 5)) {
    // Boron's first three Gaussian terms depend on its partner; they stay in the tables.
    double K[3], L[3], M[3];
    boronPartnerTerms(ni == 5 ? nj : ni, K, L, M);
    for (int k = 1; k <= 3; ++k) {
      CORECORE.GAUSS1(5, k) = K[k - 1];
      CORECORE.GAUSS2(5, k) = L[k - 1];
      CORECORE.GAUSS3(5, k) = M[k - 1];
    }
  }
  ENUC = coreCoreNDDO(method, method == 2 && ni == 5 ? coreAtom(5) : A, method == 2 && nj == 5 ? coreAtom(5) : B, rc, RI[0]);
}

}  // namespace quelt
