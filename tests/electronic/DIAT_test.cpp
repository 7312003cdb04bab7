#include <gtest/gtest.h>

#include <cmath>

#include "electronic/electronic.h"
#include "overlap_oracle.h"
#include "shared/stop.h"

namespace quelt {
namespace {

constexpr double kBohr = 1.889762589125928;

Block9 overlaps(int eA, const double zA[3], int eB, const double zB[3], const double a[3], const double b[3]) {
  Block9 DI;
  slaterOverlapMatrix(eA, zA, eB, zB, a, b, DI);
  return DI;
}

TEST(DIAT, HydrogenPairAtBondLength) {
  const double z[3] = {1.331967, 0, 0};
  const double a[3] = {0, 0, 0}, b[3] = {0.74, 0, 0};
  EXPECT_NEAR(overlaps(1, z, 1, z, a, b)(1, 1), 0.62401262, 5e-9);
}

TEST(DIAT, OneSOverlapMatchesClosedForm) {
  // S = exp(-p) (1 + p + p^2/3), p = zeta R (bohr), for equal exponents
  for (double zeta : {0.8, 1.3, 2.0})
    for (double r : {0.3, 0.74, 1.5, 4.0}) {
      const double z[3] = {zeta, 0, 0};
      const double a[3] = {0, 0, 0}, b[3] = {0.2 * r, -0.3 * r, std::sqrt(0.87) * r};
      const double p = zeta * r * kBohr;
      EXPECT_NEAR(overlaps(1, z, 1, z, a, b)(1, 1), std::exp(-p) * (1 + p + p * p / 3), 1e-9) << zeta << " " << r;
      EXPECT_NEAR(SS(1, 1, 1, 1, 1, zeta, zeta, r * kBohr), std::exp(-p) * (1 + p + p * p / 3), 1e-9);
    }
}

TEST(DIAT, CarbonNitrogenLocalOverlaps) {
  // N 1.3 angstrom above C: C's pz points at N, N's pz points away from C.
  const double zc[3] = {1.787537, 1.787537, 0}, zn[3] = {2.255614, 2.255614, 0};
  const double a[3] = {0, 0, 0}, b[3] = {0, 0, 1.3};
  const Block9 DI = overlaps(6, zc, 7, zn, a, b);
  EXPECT_NEAR(DI(1, 1), 0.30803727, 5e-8);
  EXPECT_NEAR(DI(4, 1), 0.37968497, 5e-8);
  EXPECT_NEAR(DI(1, 4), -0.29163766, 5e-8);
  EXPECT_NEAR(DI(4, 4), -0.30984073, 5e-8);
  EXPECT_NEAR(DI(2, 2), 0.16645559, 5e-8);
  EXPECT_NEAR(DI(3, 3), 0.16645559, 5e-8);
  EXPECT_NEAR(DI(2, 3), 0.0, 1e-15);
  EXPECT_NEAR(DI(2, 1), 0.0, 1e-15);
}

struct Case {
  int eA, eB;           // element codes (pick the route and the principal quantum numbers)
  double zA[3], zB[3];  // s, p, d exponents
  double dir[3];        // direction of B from A
  double R;             // angstrom
};

// Every orbital pair of the block against the quadrature oracle, in a tilted molecular frame.
TEST(DIAT, AgreesWithQuadratureForEveryOrbitalPair) {
  const Case cases[] = {
      {6, 1, {1.787537, 1.787537, 0}, {1.331967, 0, 0}, {0.3, -0.5, 0.8}, 1.1},   // n 2-1 closed
      {16, 8, {2.312962, 2.009146, 0}, {2.699905, 2.699905, 0}, {-0.7, 0.2, 0.4}, 1.6},  // 3-2 closed
      {14, 16, {1.435, 1.2, 0}, {2.0, 1.6, 0}, {0.1, 0.9, -0.3}, 2.3},            // 3-3 closed, unequal zetas
      {102, 6, {4.0, 0.3, 0.3}, {1.787537, 1.787537, 0}, {0.0, 0.6, 0.8}, 1.0},  // 3 general with d
      {24, 6, {1.5, 1.3, 2.884549}, {1.787537, 1.6, 0}, {0.5, 0.5, 0.7}, 2.0},   // 4 with d
      {35, 53, {2.59, 2.03, 0}, {2.27, 2.17, 0}, {-0.2, -0.3, 0.9}, 2.5},         // 4-5
      {80, 1, {2.22, 2.07, 0}, {1.33, 0, 0}, {0.8, 0.1, 0.1}, 1.7},               // 6-1
      {80, 82, {2.22, 2.07, 0.3}, {2.49, 1.99, 0.3}, {0.4, -0.8, 0.2}, 3.0},      // 6-6 with d
  };
  for (const Case& c : cases) {
    const double nrm = std::sqrt(c.dir[0] * c.dir[0] + c.dir[1] * c.dir[1] + c.dir[2] * c.dir[2]);
    const double a[3] = {0.1, 0.2, -0.1};
    const double b[3] = {a[0] + c.R * c.dir[0] / nrm, a[1] + c.R * c.dir[1] / nrm, a[2] + c.R * c.dir[2] / nrm};
    const Block9 DI = overlaps(c.eA, c.zA, c.eB, c.zB, a, b);
    const int nA = principalQuantumNumber(c.eA), nB = principalQuantumNumber(c.eB);
    const bool closed = c.eA < 18 && c.eB < 18;
    const int shells[3] = {1, 4, 9};
    const int kA = shells[std::min(nA, closed ? 2 : 3) - 1], kB = shells[std::min(nB, closed ? 2 : 3) - 1];
    double ab[3], bb[3];
    for (int q = 0; q < 3; ++q) ab[q] = a[q] * kBohr, bb[q] = b[q] * kBohr;
    const double zqA[3] = {c.zA[0], c.zA[1], std::max(c.zA[2], 0.3)}, zqB[3] = {c.zB[0], c.zB[1], std::max(c.zB[2], 0.3)};
    double want[9][9];
    test::overlapQuadrature(nA, zqA, kA, nB, zqB, kB, ab, bb, want);
    // The B integrals at small arguments are power series truncated by the program's own rule,
    // which costs up to a few 1e-7.
    for (int k = 1; k <= kA; ++k)
      for (int l = 1; l <= kB; ++l)
        EXPECT_NEAR(DI(k, l), want[k - 1][l - 1], closed ? 3e-7 : 1e-6) << c.eA << "-" << c.eB << " orbitals " << k << "," << l;
  }
}

TEST(DIAT, ClosedRouteAgreesWithGeneralExpansion) {
  // every s/p shell pair and |m| for principal quantum numbers 1..3, R in angstrom
  const int elems[3] = {1, 6, 15};
  for (int ea : elems)
    for (int eb : elems)
      for (double R : {0.6, 1.4, 3.0}) {
        const double zsA = 1.1 + 0.1 * ea / 6, zpA = 0.9 + 0.05 * ea / 6, zsB = 1.7, zpB = 1.45;
        double S[27];
        DIAT2(ea, zsA, zpA, R, eb, zsB, zpB, S);
        const int nA = principalQuantumNumber(ea), nB = principalQuantumNumber(eb);
        for (int la = 0; la < std::min(nA, 2); ++la)
          for (int lb = 0; lb < std::min(nB, 2); ++lb)
            for (int m = 0; m <= std::min(la, lb); ++m) {
              const double want = SS(nA, nB, la + 1, lb + 1, m + 1, la ? zpA : zsA, lb ? zpB : zsB, R * kBohr);
              EXPECT_NEAR(S[la + 3 * lb + 9 * m], want, 1e-6) << ea << "-" << eb << " R " << R;
            }
      }
}

TEST(DIAT, PairOnTheZAxisIsTheLimitOfATiltedPair) {
  const double zc[3] = {1.787537, 1.787537, 0}, zcr[3] = {1.5, 1.3, 2.884549};
  for (double sign : {1.0, -1.0}) {
    const double a[3] = {0, 0, 0}, onAxis[3] = {0, 0, 1.4 * sign}, tilted[3] = {1e-9, 2e-9, 1.4 * sign};
    const Block9 P = overlaps(24, zcr, 6, zc, a, onAxis), Q = overlaps(24, zcr, 6, zc, a, tilted);
    for (int k = 1; k <= 9; ++k)
      for (int l = 1; l <= 4; ++l) EXPECT_NEAR(P(k, l), Q(k, l), 1e-8) << k << "," << l << " sign " << sign;
  }
}

TEST(DIAT, NoOverlapsAtTenAngstromOrWithoutAValenceShell) {
  const double zh[3] = {1.331967, 0, 0};
  const double a[3] = {0, 0, 0}, near10[3] = {0, 9.99, 0}, at10[3] = {0, 10.0, 0}, close[3] = {0.0009, 0, 0};
  EXPECT_GT(overlaps(1, zh, 1, zh, a, near10)(1, 1), 0.0);
  EXPECT_EQ(overlaps(1, zh, 1, zh, a, at10)(1, 1), 0.0);
  EXPECT_EQ(overlaps(1, zh, 1, zh, a, close)(1, 1), 0.0);
  const double b[3] = {0, 0, 1.0};
  for (int e : {2, 11, 104, 107}) {
    const Block9 DI = overlaps(e, zh, 1, zh, a, b);
    EXPECT_EQ(DI(1, 1), 0.0) << e;
  }
}

// The expansion's degree covers principal quantum numbers up to 6 and l up to 2: beyond them the
// product polynomial would not fit, so the request is refused instead of losing terms. The
// valid neighbour is asked first.
TEST(DIAT, QuantumNumbersBeyondTheExpansionAreARunTimeError) {
  EXPECT_NO_THROW(SS(6, 6, 3, 3, 3, 1.5, 1.5, 3.0));
  EXPECT_THROW(SS(7, 1, 1, 1, 1, 1.5, 1.5, 3.0), RuntimeError);
  EXPECT_THROW(SS(2, 2, 4, 1, 1, 1.5, 1.5, 3.0), RuntimeError);
}

TEST(COE, RotationBlocksAreOrthogonal) {
  double C[75], R;
  COE(0.3, -0.2, 0.5, 1.1, 0.7, -0.4, 3, 3, C, R);
  EXPECT_NEAR(R, std::sqrt(0.64 + 0.81 + 0.81), 1e-14);
  for (int block = 2; block <= 3; ++block) {
    const int lo = block == 2 ? 2 : 1, hi = block == 2 ? 4 : 5;
    for (int i = lo; i <= hi; ++i)
      for (int j = lo; j <= hi; ++j) {
        double s = 0;
        for (int k = lo; k <= hi; ++k) s += C[coeIndex(block, i, k)] * C[coeIndex(block, j, k)];
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13) << block << " " << i << "," << j;
      }
  }
  // the pair-frame sigma axis is the unit vector from A to B
  EXPECT_NEAR(C[coeIndex(2, 4, 3)], 0.8 / R, 1e-14);
  EXPECT_NEAR(C[coeIndex(2, 2, 3)], 0.9 / R, 1e-14);
  EXPECT_NEAR(C[coeIndex(2, 3, 3)], -0.9 / R, 1e-14);
}

}  // namespace
}  // namespace quelt
