/*
 * Checks the overlap block that gaussianOverlapMatrix builds for two atoms against fixed reference
 * numbers, once for s shells alone and once for s and p shells on a pair lying along z.
 */
#include <gtest/gtest.h>

#include "electronic/electronic.h"

namespace quelt {
namespace {

// Six-Gaussian fits to Slater functions of exponent 1: 1s, 2s and 2p.
const double c1s[6] = {0.00916359628, 0.04936149294, 0.1685383049, 0.3705627997, 0.4164915298, 0.1303340841};
const double a1s[6] = {23.10303149, 4.235915534, 1.185056519, 0.4070988982, 0.1580884151, 0.06510953954};
const double c2s[6] = {-0.004151277819, -0.02067024148, -0.05150303337, 0.3346271174, 0.5621061301, 0.1712994697};
const double a2s[6] = {27.68496241, 5.077140627, 1.42678605, 0.2040335729, 0.09260298399, 0.04416183978};
const double c2p[6] = {0.007924233646, 0.05144104825, 0.189840006, 0.4049863191, 0.4012362861, 0.1051855189};
const double a2p[6] = {5.868285913, 1.530329631, 0.5475665231, 0.2288932733, 0.1046655969, 0.04948220127};

// Stretching a unit-exponent fit to Slater exponent z multiplies each Gaussian exponent by z
// squared and leaves the coefficients as they are: for 1.331967 the factor is 1.774136, so
// 0.0651095 becomes 0.115513. A null cp means no p shell; ap and zp are then ignored.
GaussianShells shells(const double* cs, const double* as, double zs, const double* cp, const double* ap, double zp) {
  GaussianShells g{};
  for (int k = 0; k < 6; ++k) {
    g.cs[k] = cs[k];
    g.as[k] = as[k] * zs * zs;
  }
  g.hasP = cp != nullptr;
  if (g.hasP)
    for (int k = 0; k < 6; ++k) {
      g.cp[k] = cp[k];
      g.ap[k] = ap[k] * zp * zp;
    }
  return g;
}

TEST(GOVER, HydrogenPairHasOnlyTheSBlock) {
  const GaussianShells h = shells(c1s, a1s, 1.331967, nullptr, nullptr, 0);
  const double a[3] = {0, 0, 0}, b[3] = {0.74, 0, 0};
  Block9 DI;
  double R = 0.74;
  gaussianOverlapMatrix(h, h, a, b, R, DI);
  EXPECT_NEAR(DI(1, 1), 0.62401295, 5e-9);
  // R is overwritten: it goes in as 0.74 angstrom and comes back as the squared distance in bohr,
  // about 1.9556, so a caller must set it again before reuse.
  EXPECT_NEAR(R, 0.74 * 0.74 * 1.889762589125928 * 1.889762589125928, 1e-12);
  for (int k = 2; k <= 4; ++k) EXPECT_EQ(DI(k, 1), 0.0);
}

TEST(GOVER, CarbonPairAlongZCarriesTheSignsOfTheAxis) {
  const GaussianShells c = shells(c2s, a2s, 1.787537, c2p, a2p, 1.787537);
  const double a[3] = {0, 0, 1.3}, b[3] = {0, 0, 0};  // A above B
  Block9 DI;
  double R = 1.3;
  gaussianOverlapMatrix(c, c, a, b, R, DI);
  EXPECT_NEAR(DI(1, 1), 0.391756, 5e-7);
  // The first index belongs to A, the second to B. B's pz points up towards A's s, giving plus;
  // A's pz points away from B, giving minus.
  EXPECT_NEAR(DI(1, 4), 0.40316, 5e-6);
  EXPECT_NEAR(DI(4, 1), -0.40316, 5e-6);
  // Along the axis, lobes of opposite sign face each other, while the sideways px and py pairs
  // overlap with equal sign.
  EXPECT_NEAR(DI(4, 4), -0.332312, 5e-7);
  EXPECT_NEAR(DI(2, 2), 0.232195, 5e-7);
  EXPECT_NEAR(DI(3, 3), 0.232195, 5e-7);
  EXPECT_NEAR(DI(2, 3), 0.0, 1e-15);
}

}  // namespace
}  // namespace quelt
