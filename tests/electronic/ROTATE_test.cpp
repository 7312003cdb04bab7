/*
 * Checks how local pair integrals become a block over molecular orbitals, and the core-core
 * repulsion rules that use the resulting gamma. In the first half block builds a frame with
 * pairFrame and passes it to molecularBlock; at then reads single integrals so they can be
 * compared with the local values or with a block rotated as a tensor. In the second half atom and
 * gammaOf supply the inputs of coreCoreNDDO and coreCoreMINDO3, whose results are set against
 * reference numbers or the written-out formula.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "electronic/electronic.h"

namespace quelt {
namespace {

const MultipoleAtom kC{true, 0.8074662, 0.6851578, 0.4494671, 0.6149474, 0.6685897, 4};
const MultipoleAtom kN{true, 0.6399037, 0.5429763, 0.4994487, 0.7843643, 0.8126445, 5};

// Block of a pair with A - B = d from the given local integrals.
void block(const double RI[22], bool manyA, bool manyB, const double d[3], double W[100]) {
  const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  double X[3], Y[3], Z[3];
  pairFrame(d, R, X, Y, Z);
  molecularBlock(RI, manyA, manyB, X, Y, Z, W);
}

// (ij|kl) of a 100-entry block for orbitals i, j of A and k, l of B (1 s, 2-4 px py pz)
double at(const double W[100], int i, int j, int k, int l) {
  // Packs an orbital pair in either order into 1 to 10; B's pair runs fastest in the block. For
  // (42|21) the pairs are 8 and 2, so the entry is W[10 x 7 + 1] = W[71].
  auto pair = [](int a, int b) { return a >= b ? a * (a - 1) / 2 + b : b * (b - 1) / 2 + a; };
  return W[10 * (pair(i, j) - 1) + pair(k, l) - 1];
}

TEST(ROTATE, PairAlongZMapsEveryLocalIntegral) {
  double RI[22];
  // Distinct made-up values, so an integral placed in the wrong entry cannot pass by chance.
  for (int k = 1; k <= 22; ++k) RI[k - 1] = k + 0.125;
  auto ri = [&](int k) { return RI[k - 1]; };
  // s=1, x=2, y=3, z=4; {i, j, k, l, local index, power of z (sign when A is below B)}
  const int table[][6] = {{1, 1, 1, 1, 1, 0},  {4, 1, 1, 1, 2, 1},  {4, 4, 1, 1, 3, 0},  {2, 2, 1, 1, 4, 0},
                          {3, 3, 1, 1, 4, 0},  {1, 1, 4, 1, 5, 1},  {4, 1, 4, 1, 6, 0},  {2, 1, 2, 1, 7, 0},
                          {3, 1, 3, 1, 7, 0},  {4, 4, 4, 1, 8, 1},  {2, 2, 4, 1, 9, 1},  {4, 2, 2, 1, 10, 1},
                          {1, 1, 4, 4, 11, 0}, {1, 1, 2, 2, 12, 0}, {4, 1, 4, 4, 13, 1}, {4, 1, 3, 3, 14, 1},
                          {2, 1, 4, 2, 15, 1}, {4, 4, 4, 4, 16, 0}, {2, 2, 4, 4, 17, 0}, {4, 4, 3, 3, 18, 0},
                          {2, 2, 2, 2, 19, 0}, {3, 3, 3, 3, 19, 0}, {4, 2, 4, 2, 20, 0}, {4, 3, 4, 3, 20, 0},
                          {2, 2, 3, 3, 21, 0}, {3, 2, 3, 2, 22, 0}};
  // Turning the pair round reverses its local axis while the molecular z stays, so integrals with
  // an odd power of z change sign: (41|11) is 2.125 for A above B and -2.125 below.
  for (double sign : {1.0, -1.0}) {
    const double d[3] = {0, 0, 1.2 * sign};
    double W[100];
    block(RI, true, true, d, W);
    for (const auto& t : table)
      EXPECT_DOUBLE_EQ(at(W, t[0], t[1], t[2], t[3]), (t[5] && sign < 0 ? -1 : 1) * ri(t[4]))
          << t[0] << t[1] << "|" << t[2] << t[3] << " sign " << sign;
    // integrals that mix the two pi orbitals singly, or sigma and pi singly, vanish
    EXPECT_EQ(at(W, 2, 1, 3, 1), 0.0);
    EXPECT_EQ(at(W, 2, 1, 1, 1), 0.0);
    EXPECT_EQ(at(W, 4, 2, 4, 3), 0.0);
  }
}

TEST(ROTATE, BlockSizesFollowTheOrbitalCounts) {
  double RI[22];
  for (int k = 1; k <= 22; ++k) RI[k - 1] = k;
  // X is the pair axis and Y and Z complete a right-handed orthonormal frame, given by hand so
  // that this test does not depend on pairFrame.
  double X[3] = {0.6, 0, 0.8}, Y[3] = {0, 1, 0}, Z[3] = {-0.8, 0, 0.6}, W[100], F[100];
  EXPECT_EQ(molecularBlock(RI, true, true, X, Y, Z, F), 100);
  EXPECT_EQ(molecularBlock(RI, true, false, X, Y, Z, W), 10);
  // A's pair is the slow index, so the entries with B in (ss) lie ten apart in the full block,
  // while those with A in (ss) are its first ten.
  for (int ij = 1; ij <= 10; ++ij) EXPECT_DOUBLE_EQ(W[ij - 1], F[10 * (ij - 1)]);  // (ij|ss)
  EXPECT_EQ(molecularBlock(RI, false, true, X, Y, Z, W), 10);
  for (int kl = 1; kl <= 10; ++kl) EXPECT_DOUBLE_EQ(W[kl - 1], F[kl - 1]);  // (ss|kl)
  EXPECT_EQ(molecularBlock(RI, false, false, X, Y, Z, W), 1);
  EXPECT_DOUBLE_EQ(W[0], RI[0]);
}

// Rotating the pair rotates the block as a tensor: (p_a p_b|..)' = Q(a,i) Q(b,j) (p_i p_j|..).
TEST(ROTATE, BlockTransformsAsATensorUnderRotation) {
  double RI[22], CORE[8];
  // Real integrals are needed here. Made-up ones would break the relation between the pi integrals
  // that makes the block independent of how the perpendicular axes are chosen.
  reppMultipole(kC, kN, 1.27, RI, CORE);
  const double d[3] = {0.3, -0.7, 0.9};
  // a rotation from three angles
  const double a = 0.4, b = 1.1, c = -0.7;
  const double Rz1[3][3] = {{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
  const double Ry[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
  const double Rz2[3][3] = {{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}};
  double Q[3][3] = {}, tmp[3][3] = {};
  // Q is Rz1 Ry Rz2, built from the right, and turns both the pair vector and the orbitals.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) tmp[i][j] += Ry[i][k] * Rz2[k][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) Q[i][j] += Rz1[i][k] * tmp[k][j];
  double dq[3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) dq[i] += Q[i][j] * d[j];
  double W[100], Wq[100];
  block(RI, true, true, d, W);
  block(RI, true, true, dq, Wq);
  // The s orbital is unchanged by a rotation and does not mix with p, so the transformation is 1
  // in the corner and Q in the p part.
  double T[4][4] = {{1, 0, 0, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) T[i + 1][j + 1] = Q[i][j];
  for (int p = 1; p <= 4; ++p)
    for (int q = 1; q <= p; ++q)
      for (int r = 1; r <= 4; ++r)
        for (int s = 1; s <= r; ++s) {
          // Each of the four orbital indices is transformed separately, so the sum has 4^4 = 256
          // terms.
          double want = 0;
          for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j)
              for (int k = 1; k <= 4; ++k)
                for (int l = 1; l <= 4; ++l)
                  want += T[p - 1][i - 1] * T[q - 1][j - 1] * T[r - 1][k - 1] * T[s - 1][l - 1] * at(W, i, j, k, l);
          EXPECT_NEAR(at(Wq, p, q, r, s), want, 1e-12) << p << q << "|" << r << s;
        }
}

TEST(ROTATE, PerpendicularAxesMayBeTurnedAboutThePairAxis) {
  double RI[22], CORE[8];
  // The result is independent of the turn only if ri(22) = (ri(19) - ri(21)) / 2, which integrals
  // of real charge distributions satisfy.
  reppMultipole(kN, kC, 1.4, RI, CORE);
  const double d[3] = {-0.5, 0.4, 1.1}, R = std::sqrt(0.25 + 0.16 + 1.21);
  double X[3], Y[3], Z[3], W[100], V[100];
  pairFrame(d, R, X, Y, Z);
  molecularBlock(RI, true, true, X, Y, Z, W);
  const double t = 0.83;
  double Y2[3], Z2[3];
  for (int m = 0; m < 3; ++m) {
    // Y and Z are turned together by one angle, which keeps the frame orthonormal and X fixed.
    Y2[m] = std::cos(t) * Y[m] + std::sin(t) * Z[m];
    Z2[m] = -std::sin(t) * Y[m] + std::cos(t) * Z[m];
  }
  molecularBlock(RI, true, true, X, Y2, Z2, V);
  for (int m = 0; m < 100; ++m) EXPECT_NEAR(V[m], W[m], 1e-12) << m;
}

TEST(ROTATE, PairAlongZIsTheLimitOfATiltedPair) {
  double RI[22], CORE[8];
  reppMultipole(kC, kN, 1.3, RI, CORE);
  for (double sign : {1.0, -1.0}) {
    // The side step of 1e-9 changes the block in proportion to the tilt, so 1e-8 leaves room for
    // that change but not for a jump in the frame.
    const double d[3] = {0, 0, 1.3 * sign}, e[3] = {1e-9, -1e-9, 1.3 * sign};
    double W[100], V[100];
    block(RI, true, true, d, W);
    block(RI, true, true, e, V);
    for (int m = 0; m < 100; ++m) EXPECT_NEAR(V[m], W[m], 1e-8) << m;
  }
}

// Block of a pair whose axis is tilted by theta from the z axis (azimuth phi), against the
// block of the pair exactly on the axis carried through the same rotation as a tensor: near the
// axis the frame must stay orthonormal, so that the pair energy is smooth there.
TEST(ROTATE, PairsJustOffTheZAxisAreTheTurnedAxialPair) {
  double RI[22], CORE[8];
  reppMultipole(kC, kN, 1.25, RI, CORE);
  // The tilts lie on both sides of 1.4142e-4, about sqrt(2e-8), where the cosine falls 1e-8 below
  // one. The close pair 1.41e-4 and 1.415e-4 would reveal a step at the switch between fixed and
  // computed axes.
  const double tilts[] = {1e-9, 3e-6, 5e-5, 1.0e-4, 1.41e-4, 1.415e-4, 3e-4, 2e-3, 0.05};
  const double azimuths[] = {0.0, 0.6, 2.2, -1.9, 3.14159};
  for (double sign : {1.0, -1.0}) {
    const double d0[3] = {0, 0, 1.25 * sign};
    double W0[100];
    block(RI, true, true, d0, W0);
    for (double theta : tilts)
      for (double phi : azimuths) {
        // rotation by theta about the unit axis n = (-sin phi, cos phi, 0)
        const double n[3] = {-std::sin(phi), std::cos(phi), 0.0}, c = std::cos(theta), s = std::sin(theta);
        // Rodrigues' formula: the symmetric part first, then the part with sin theta. n[2] is
        // zero, so two of those six terms contribute nothing; they are kept to show the full
        // pattern.
        double Q[3][3];
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) Q[i][j] = (i == j ? c : 0.0) + (1 - c) * n[i] * n[j];
        Q[0][1] -= s * n[2], Q[0][2] += s * n[1], Q[1][0] += s * n[2];
        Q[1][2] -= s * n[0], Q[2][0] -= s * n[1], Q[2][1] += s * n[0];
        double d[3] = {};
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) d[i] += Q[i][j] * d0[j];
        double W[100];
        block(RI, true, true, d, W);
        double T[4][4] = {{1, 0, 0, 0}};
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) T[i + 1][j + 1] = Q[i][j];
        // One largest deviation is kept for the whole block, so a failure reports a single line
        // for each geometry.
        double worst = 0.0;
        for (int p = 1; p <= 4; ++p)
          for (int q = 1; q <= p; ++q)
            for (int r = 1; r <= 4; ++r)
              for (int t = 1; t <= r; ++t) {
                double want = 0;
                for (int i = 1; i <= 4; ++i)
                  for (int j = 1; j <= 4; ++j)
                    for (int k = 1; k <= 4; ++k)
                      for (int l = 1; l <= 4; ++l)
                        want += T[p - 1][i - 1] * T[q - 1][j - 1] * T[r - 1][k - 1] * T[t - 1][l - 1] * at(W0, i, j, k, l);
                worst = std::max(worst, std::abs(at(W, p, q, r, t) - want));
              }
        // Just outside the fixed-axes region sqrt(1 - x_z^2) keeps only part of its digits.
        const double tolerance = 1e-11 + (theta > 1.4142e-4 ? 8e-15 / (theta * theta) : 0.0);
        // Just outside the region, at 1.415e-4, the second term allows about 4e-7. At 0.05 it has
        // shrunk to 3e-12 and the fixed 1e-11 dominates.
        EXPECT_LT(worst, tolerance) << "tilt " << theta << " azimuth " << phi << " sign " << sign;
      }
  }
}

// ---- core-core rules ----

CoreAtom atom(int code, double Z, bool orbitals, double alp) {
  // Only the four arguments are set here; a case that needs Gaussian terms fills K, L and M
  // itself.
  CoreAtom a{};
  a.code = code;
  a.Z = Z;
  a.hasOrbitals = orbitals;
  a.ALP = alp;
  return a;
}

// The (ss|ss) integral of two atoms that carry charges only. The quadrupole and dipole terms play
// no part, so one additive parameter for each atom is enough.
double gammaOf(double amA, double amB, double R) {
  const MultipoleAtom a{false, 0, 0, amA, amA, amA, 1}, b{false, 0, 0, amB, amB, amB, 1};
  double RI[22], CORE[8];
  reppMultipole(a, b, R, RI, CORE);
  return RI[0];
}

TEST(ROTATE, CarbonHydrogenCoreRepulsionOfTheThreeMethods) {
  const double R = 1.1;
  {
    // The repulsion is Z Z gamma (1 + exp(-alpha_C R) + exp(-alpha_H R)): 36.20784 x 1.12165 =
    // 40.6124.
    const CoreAtom c = atom(6, 4, true, 2.54638), h = atom(1, 1, true, 2.5441341);
    EXPECT_NEAR(coreCoreNDDO(1, c, h, R, gammaOf(0.4494671, 0.4721793, R)), 40.61240263, 5e-8);
  }
  {
    CoreAtom c = atom(6, 4, true, 2.648274), h = atom(1, 1, true, 2.882324);
    const double cK[4] = {0.011355, 0.045924, -0.020061, -0.00126}, cM[4] = {1.6, 1.85, 2.05, 2.65};
    // Carbon has four Gaussians and hydrogen three, so the two loops differ in length.
    for (int k = 0; k < 4; ++k) c.K[k] = cK[k], c.L[k] = 5.0, c.M[k] = cM[k];
    const double hK[3] = {0.122796, 0.00509, -0.018336}, hL[3] = {5, 5, 2}, hM[3] = {1.2, 1.8, 2.1};
    for (int k = 0; k < 3; ++k) h.K[k] = hK[k], h.L[k] = hL[k], h.M[k] = hM[k];
    EXPECT_NEAR(coreCoreNDDO(2, c, h, R, gammaOf(0.4494671, 0.4721793, R)), 40.13258017, 5e-8);
    // the Gaussians belong to AM1 and PM3 only
    EXPECT_NEAR(coreCoreNDDO(1, c, h, R, 1.0), coreCoreNDDO(1, atom(6, 4, true, 2.648274), atom(1, 1, true, 2.882324), R, 1.0), 1e-15);
  }
  {
    CoreAtom c = atom(6, 4, true, 2.707807), h = atom(1, 1, true, 3.356386);
    c.K[0] = 0.050107, c.L[0] = 6.003165, c.M[0] = 1.642214;
    c.K[1] = 0.050733, c.L[1] = 6.002979, c.M[1] = 0.892488;
    h.K[0] = 1.12875, h.L[0] = 5.096282, h.M[0] = 1.537465;
    h.K[1] = -1.060329, h.L[1] = 6.003788, h.M[1] = 1.570189;
    // The third method has its own gamma parameters, hence other arguments than in the two cases
    // above.
    EXPECT_NEAR(coreCoreNDDO(3, c, h, R, gammaOf(0.4116394, 0.5437048, R)), 39.99947595, 5e-8);
  }
}

TEST(ROTATE, NitrogenAndOxygenWithHydrogenAddTheirDistanceTerm) {
  for (int code : {7, 8}) {
    for (double R : {0.9, 1.0, 1.3}) {
      const double g = 9.0, alp = 2.86, zx = code - 2;
      const CoreAtom x = atom(code, zx, true, alp), h = atom(1, 1, true, 2.54);
      const CoreAtom plain = atom(6, zx, true, alp);  // same numbers, no rule
      const double extra = coreCoreNDDO(1, x, h, R, g) - coreCoreNDDO(1, plain, h, R, g);
      // For these pairs the heavy atom's exponential is multiplied by R, which adds Z gamma (R -
      // 1) exp(-alpha R). For nitrogen at 1.3 that is 5 x 9 x 0.3 x exp(-3.718) = 0.328; at R = 1
      // it is zero and below that negative.
      EXPECT_NEAR(extra, zx * g * (R - 1) * std::exp(-alp * R), 1e-12) << code << " " << R;
      if (R < 1.0) {
        EXPECT_LT(extra, 0.0);
      }
      // The rule must find the heavy atom in either argument position.
      EXPECT_NEAR(coreCoreNDDO(1, h, x, R, g), coreCoreNDDO(1, x, h, R, g), 1e-13);
    }
  }
  // a pair whose codes add up to 8 without N or O has no such term
  const CoreAtom li = atom(3, 1, true, 1.25), b = atom(5, 3, true, 2.13);
  EXPECT_NEAR(coreCoreNDDO(1, li, b, 0.9, 5.0), 3 * 5.0 * (1 + std::exp(-1.25 * 0.9) + std::exp(-2.13 * 0.9)), 1e-12);
}

TEST(ROTATE, GaussianTermAtExponentTwentyFiveIsStillAdded) {
  CoreAtom a = atom(6, 4, true, 50.0), h = atom(1, 1, true, 50.0);
  a.K[0] = 1.0, a.L[0] = 1.0, a.M[0] = 0.0;  // exponent argument R^2
  const double R5 = 5.0;
  // with gamma 0 and the exponentials negligible only the Gaussian term is left
  EXPECT_NEAR(coreCoreNDDO(2, a, h, R5, 0.0), 4 * std::exp(-25.0) / R5, 1e-24);
  // Here the argument is 25.0001, just over the limit, so the Gaussian is dropped completely. At R
  // = 5 it was exactly 25 and gave 4 exp(-25) / 5, about 1.1e-11.
  EXPECT_EQ(coreCoreNDDO(3, a, h, std::sqrt(25.0001), 0.0), 0.0);
}

TEST(ROTATE, PointChargeWithinOneAngstromHasNoCoreRepulsion) {
  // hasOrbitals is false, which makes this atom a point charge; the short-range cut-off must work
  // whichever atom comes first.
  const CoreAtom q = atom(104, 1, false, 1.5), c = atom(6, 4, true, 2.54638);
  EXPECT_EQ(coreCoreNDDO(1, q, c, 0.99, 8.0), 0.0);
  EXPECT_EQ(coreCoreNDDO(2, c, q, 0.5, 8.0), 0.0);
  EXPECT_GT(coreCoreNDDO(1, q, c, 1.0, 8.0), 0.0);
  EXPECT_EQ(coreCoreMINDO3(q, c, 0.0, 0.99, 8.0), 0.0);
  // The NDDO rule is tested at exactly 1.0, where repulsion is present; this one just above it, at
  // 1.01.
  EXPECT_GT(coreCoreMINDO3(q, c, 0.0, 1.01, 8.0), 0.0);
}

TEST(ROTATE, NegativePointChargeKeepsTheSignOfTheCoulombTerm) {
  const CoreAtom q = atom(105, -2, false, 1.5), c = atom(6, 4, true, 2.54638);
  const double R = 2.0, g = 6.0;
  const double f = std::exp(-1.5 * R) + std::exp(-2.54638 * R);
  // The exponential part takes the size of the charge product, not its sign, so it stays
  // repulsive. The charge product is -8, giving -48 + 48 x 0.0559 = -45.3.
  EXPECT_NEAR(coreCoreNDDO(1, q, c, R, g), -8 * g + 8 * g * f, 1e-12);
}

TEST(ROTATE, BoronTakesTheTermsOfItsPartnerClass) {
  double K[3], L[3], M[3];
  // The terms depend on the partner's class: hydrogen, carbon, the halogens, or other elements.
  // Carbon has only two Gaussians, so the third must come back as zero rather than keep an old
  // value.
  boronPartnerTerms(6, K, L, M);
  EXPECT_EQ(K[0], 0.261751);
  EXPECT_EQ(M[1], 1.936492);
  EXPECT_EQ(K[2], 0.0);
  boronPartnerTerms(1, K, L, M);
  EXPECT_EQ(L[0], 10.0);
  for (int partner : {9, 17, 35, 53}) {
    boronPartnerTerms(partner, K, L, M);
    EXPECT_EQ(K[0], 0.359244) << partner;
  }
  for (int partner : {5, 7, 8, 14}) {
    boronPartnerTerms(partner, K, L, M);
    EXPECT_EQ(K[2], -0.07328) << partner;
  }
}

TEST(ROTATE, MindoGammaAndCoreRepulsion) {
  // H-H: gamma = 14.399 / sqrt((2 x 7.1995 / 12.848)^2 + R^2)
  const double R = 0.74, g = mindo3Gamma(12.848, 12.848, R);
  // a = 1.1207, so gamma at 0.74 is 14.399 / sqrt(1.2560 + 0.5476) = 10.72.
  const double a = 2 * 7.1995 / 12.848;
  EXPECT_NEAR(g, 14.399 / std::sqrt(a * a + R * R), 1e-13);
  const CoreAtom h = atom(1, 1, true, 0);
  // Here the pair value is an exponent: the repulsion moves from the bare Coulomb value at short
  // range towards gamma as R grows.
  EXPECT_NEAR(coreCoreMINDO3(h, h, 1.48945, R, g), g + (14.399 / R - g) * std::exp(-1.48945 * R), 1e-12);
  // N-H (pair 22) and O-H (29): the table value multiplies exp(-R)
  const CoreAtom n = atom(7, 5, true, 0);
  // In this pair the same argument is a factor instead: 35 + 36.995 x 0.5 x exp(-1) = 41.80.
  EXPECT_NEAR(coreCoreMINDO3(n, h, 0.5, 1.0, 7.0), 5 * 7.0 + 5 * (14.399 - 7.0) * 0.5 * std::exp(-1.0), 1e-12);
  // beyond the pair table only atoms without orbitals bring their own exponent
  const CoreAtom q = atom(104, 1, false, 1.5);
  // The value 99 must be ignored. The point charge's own 1.5 gives the exponent 1.5 x 2 = 3; if 99
  // were used, the second term would vanish and the result would be 5.
  EXPECT_NEAR(coreCoreMINDO3(q, h, 99.0, 2.0, 5.0), 5.0 + (14.399 / 2 - 5.0) * std::exp(-3.0), 1e-12);
}

}  // namespace
}  // namespace quelt
