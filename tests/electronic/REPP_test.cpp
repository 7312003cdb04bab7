/*
 * Checks the two-centre integrals that reppMultipole computes in the local frame of an atom pair,
 * along with the core-electron terms. Each case goes through repp, which fills both arrays with a
 * marker before the call, so a test sees values and also which entries were left alone. The
 * expected numbers come from reference values, from the symmetry of exchanging the atoms, and from
 * the limits of zero and very large distance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "electronic/electronic.h"

namespace quelt {
namespace {

// MNDO hydrogen and carbon
const MultipoleAtom kH{false, 0, 0, 0.4721793, 0.4721793, 0.4721793, 1};
const MultipoleAtom kC{true, 0.8074662, 0.6851578, 0.4494671, 0.6149474, 0.6685897, 4};
const MultipoleAtom kN{true, 0.6399037, 0.5429763, 0.4994487, 0.7843643, 0.8126445, 5};

struct Local {
  double RI[22], CORE[8];
};

// The order of a and b matters: it decides which entries are written and the sign of those odd
// along the axis.
Local repp(const MultipoleAtom& a, const MultipoleAtom& b, double R) {
  Local l;
  for (double& x : l.RI) x = -777;  // marks entries the routine must leave alone
  for (double& x : l.CORE) x = -777;
  reppMultipole(a, b, R, l.RI, l.CORE);
  return l;
}

TEST(REPP, HydrogenPairWritesOnlyTheMonopoleTerms) {
  const Local l = repp(kH, kH, 0.74);
  // With charges only, the integral is 27.21 / sqrt(r^2 + (0.5/AM + 0.5/AM)^2) with r in bohr: r =
  // 1.3984 and 1/AM = 2.1178 give 10.7215.
  EXPECT_NEAR(l.RI[0], 10.721547, 5e-7);
  EXPECT_DOUBLE_EQ(l.CORE[0], l.RI[0]);
  EXPECT_DOUBLE_EQ(l.CORE[4], l.RI[0]);
  for (int k = 2; k <= 22; ++k) EXPECT_EQ(l.RI[k - 1], -777) << k;
  for (int k : {2, 3, 4, 6, 7, 8}) EXPECT_EQ(l.CORE[k - 1], -777) << k;
}

TEST(REPP, CarbonHydrogenAtBondLength) {
  const Local l = repp(kC, kH, 1.1);
  const double want[4] = {9.05196, -2.057536, 9.364499, 8.534802};
  for (int k = 1; k <= 4; ++k) EXPECT_NEAR(l.RI[k - 1], want[k - 1], 5e-6) << k;
  for (int k = 5; k <= 22; ++k) EXPECT_EQ(l.RI[k - 1], -777) << k;
  // hydrogen's electron in carbon's core field, and carbon's distributions in hydrogen's
  EXPECT_NEAR(l.CORE[4], 4 * l.RI[0], 1e-12);
  // Carbon's core charge 4 times 9.05196.
  EXPECT_NEAR(l.CORE[4], 36.20784, 2e-5);
  for (int k = 1; k <= 4; ++k) EXPECT_DOUBLE_EQ(l.CORE[k - 1], l.RI[k - 1]);
  for (int k = 6; k <= 8; ++k) EXPECT_EQ(l.CORE[k - 1], -777);
}

TEST(REPP, HydrogenFirstWritesTheMirroredEntries) {
  const Local hc = repp(kH, kC, 1.1), ch = repp(kC, kH, 1.1);
  EXPECT_DOUBLE_EQ(hc.RI[0], ch.RI[0]);
  EXPECT_NEAR(hc.RI[4], -ch.RI[1], 1e-12);   // (ss|sz) = -(sz|ss) with the axis reversed
  EXPECT_NEAR(hc.RI[10], ch.RI[2], 1e-12);
  EXPECT_NEAR(hc.RI[11], ch.RI[3], 1e-12);
  for (int k : {2, 3, 4, 6, 7, 8, 9, 10, 13, 22}) EXPECT_EQ(hc.RI[k - 1], -777) << k;
  EXPECT_NEAR(hc.CORE[0], 4 * hc.RI[0], 1e-12);
  EXPECT_NEAR(hc.CORE[5], hc.RI[4], 1e-12);
}

TEST(REPP, CarbonAtZeroDistanceGivesItsOneCentreIntegral) {
  const Local l = repp(kC, kC, 0.0);
  // At R = 0 only the charge term remains, 27.21 x 0.4494671 = 12.23.
  EXPECT_NEAR(l.RI[0], 12.23, 1e-6);
}

TEST(REPP, HomonuclearPairIsSymmetric) {
  for (double R : {0.5, 1.2, 2.5, 7.0}) {
    const Local l = repp(kC, kC, R);
    auto ri = [&](int k) { return l.RI[k - 1]; };
    EXPECT_NEAR(ri(5), -ri(2), 1e-12);
    EXPECT_NEAR(ri(11), ri(3), 1e-12);
    EXPECT_NEAR(ri(12), ri(4), 1e-12);
    EXPECT_NEAR(ri(17), ri(18), 1e-12);
    EXPECT_NEAR(ri(13), -ri(8), 1e-12);
    EXPECT_NEAR(ri(14), -ri(9), 1e-12);
    EXPECT_NEAR(ri(15), -ri(10), 1e-12);
  }
}

TEST(REPP, SwappingTheAtomsMirrorsEveryIntegral) {
  // Reversing the pair turns the local z axis round: odd powers of z change sign.
  const Local cn = repp(kC, kN, 1.3), nc = repp(kN, kC, 1.3);
  // Entry k names the integral that k becomes when the atoms change places, counted from 1:
  // integral 2 of C-N is minus integral 5 of N-C.
  const int partner[22] = {1, 5, 11, 12, 2, 6, 7, 13, 14, 15, 3, 4, 8, 9, 10, 16, 18, 17, 19, 20, 21, 22};
  const int sign[22] = {1, -1, 1, 1, -1, 1, 1, -1, -1, -1, 1, 1, -1, -1, -1, 1, 1, 1, 1, 1, 1, 1};
  for (int k = 1; k <= 22; ++k) EXPECT_NEAR(cn.RI[k - 1], sign[k - 1] * nc.RI[partner[k - 1] - 1], 1e-11) << k;
}

TEST(REPP, FarApartEveryDistributionActsAsItsCharge) {
  // At 100 angstrom the charge terms approach 27.21 eV bohr / r and the others vanish faster.
  const double R = 100.0, r = R / 0.529167;
  const Local l = repp(kC, kN, R);
  for (int k : {1, 3, 4, 11, 12, 16, 17, 18, 19, 21}) EXPECT_NEAR(l.RI[k - 1] * r / 27.21, 1.0, 1e-4) << k;
  for (int k : {2, 5, 6, 7, 8, 9, 10, 13, 14, 15, 20, 22}) EXPECT_LT(std::fabs(l.RI[k - 1]), 1e-3) << k;
}

}  // namespace
}  // namespace quelt
