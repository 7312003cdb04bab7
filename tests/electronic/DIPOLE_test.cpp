#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "electronic/electronic.h"
#include "report_fixture.h"

namespace quelt {
namespace {

using testing::ReportTest;

// The hybridisation factor per bohr of charge separation, as single precision holds 5.0832.
constexpr double kFactor = 5.083199977874756;

class DIPOLETest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    keywords("1SCF");
    for (int z = 1; z <= kElements; ++z) MPOLPAR.MPDD(z) = 0.0;
    MPOLPAR.MPDD(8) = 0.2;
    MPOLPAR.MPDD(6) = 0.3;
  }
  // Real atoms at the given points with the given element codes, none dummy.
  void atoms(const std::vector<int>& codes, const std::vector<std::array<double, 3>>& at) {
    std::vector<testing::Atom> list;
    for (std::size_t i = 0; i < codes.size(); ++i) list.push_back({codes[i], at[i][0], at[i][1], at[i][2], 0, 0, 0});
    geometry(list, true);
    xyz_ = Array2<double>("test.xyz", 3, SIZES.atoms);
    for (std::size_t i = 0; i < codes.size(); ++i)
      for (int m = 0; m < 3; ++m) xyz_(m + 1, static_cast<int>(i) + 1) = at[i][static_cast<std::size_t>(m)];
    for (int k = 1; k <= packedIndex(MOLSPEC.NORBTOT, MOLSPEC.NORBTOT); ++k) DENSMAT.PTOT(k) = 0.0;
  }
  double dipole(const std::vector<double>& q, int mode = 0) {
    q_ = q;
    return DIPOLE(DENSMAT.PTOT.raw(), q_.data(), xyz_, dipv_, mode);
  }
  Array2<double> xyz_{"test.xyz"};
  std::vector<double> q_;
  double dipv_[3] = {7.0, 7.0, 7.0};
};

TEST_F(DIPOLETest, PointChargesGiveChargeTimesDistance) {
  atoms({1, 1}, {{{0.0, 0.0, 0.0}, {0.0, 0.0, 1.5}}});
  const double mu = dipole({-0.25, 0.25}, 1);
  EXPECT_DOUBLE_EQ(mu, 0.25 * 1.5 * 4.803);
  EXPECT_DOUBLE_EQ(DIPCHG.DIPVEC(3), 0.25 * 1.5 * 4.803);
  EXPECT_EQ(DIPCHG.CHARGE(1), -0.25);
  EXPECT_EQ(DIPCHG.CHARGE(2), 0.25);
  // Hydrogen has no p orbitals: no hybridisation term. 1.80113 prints as 1.801.
  const std::vector<std::string> want{" DIPOLE           X         Y         Z       TOTAL",
                                      " POINT-CHG.     0.000     0.000     1.801     1.801",
                                      " HYBRID         0.000     0.000     0.000     0.000",
                                      " SUM            0.000     0.000     1.801     1.801"};
  EXPECT_EQ(lines("FOR006"), want);
  EXPECT_EQ(dipv_[0], 7.0);  // the vector is given back only to FORCE and IRC jobs
}

TEST_F(DIPOLETest, HybridTermTakesTheSpElementsWithTheSinglePrecisionFactor) {
  atoms({8}, {{{0.0, 0.0, 0.0}}});
  DENSMAT.PTOT(packedIndex(2, 1)) = 0.1;   // px with s
  DENSMAT.PTOT(packedIndex(4, 1)) = -0.05;  // pz with s
  DENSMAT.PTOT(packedIndex(3, 2)) = 0.9;   // p-p elements add nothing
  const double mu = dipole({0.0});
  const double hx = -0.1 * kFactor * 0.2, hz = 0.05 * kFactor * 0.2;
  EXPECT_DOUBLE_EQ(DIPCHG.DIPVEC(1), hx);
  EXPECT_EQ(DIPCHG.DIPVEC(2), 0.0);
  EXPECT_DOUBLE_EQ(DIPCHG.DIPVEC(3), hz);
  EXPECT_DOUBLE_EQ(mu, std::sqrt(hx * hx + hz * hz));
}

TEST_F(DIPOLETest, DOrbitalsContributeOnlyThroughTheirAtomsSAndP) {
  int z = 1;
  while (z < kElements && ELEMTAB.ELNORB(z) != 9) ++z;
  ASSERT_EQ(ELEMTAB.ELNORB(z), 9);
  atoms({z}, {{{0.0, 0.0, 0.0}}});
  MPOLPAR.MPDD(z) = 0.5;
  DENSMAT.PTOT(packedIndex(3, 1)) = 0.2;   // py with s
  DENSMAT.PTOT(packedIndex(7, 1)) = 0.7;   // d with s
  DENSMAT.PTOT(packedIndex(8, 2)) = 0.7;   // d with p
  EXPECT_DOUBLE_EQ(dipole({0.0}), 0.2 * kFactor * 0.5);
  EXPECT_DOUBLE_EQ(DIPCHG.DIPVEC(2), -0.2 * kFactor * 0.5);
}

TEST_F(DIPOLETest, Mindo3UsesItsFixedFactors) {
  METHPEP.METHIDX = 4;
  atoms({6, 13}, {{{0.0, 0.0, 0.0}, {3.0, 0.0, 0.0}}});
  DENSMAT.PTOT(packedIndex(2, 1)) = 0.1;  // carbon px-s
  DENSMAT.PTOT(packedIndex(6, 5)) = 0.1;  // aluminium px-s: no factor under MINDO/3
  MPOLPAR.MPDD(13) = 1.0;
  dipole({0.0, 0.0});
  EXPECT_DOUBLE_EQ(DIPCHG.DIPVEC(1), -0.1 * 4.253676);
}

TEST_F(DIPOLETest, NeutralMoleculeIsOriginIndependentAndNotMoved) {
  const std::vector<std::array<double, 3>> at{{{0.1, 0.2, 0.3}, {1.0, 0.5, -0.2}, {-0.4, 0.9, 0.0}}};
  atoms({8, 1, 1}, at);
  const double mu = dipole({-0.4, 0.2, 0.2});
  EXPECT_EQ(xyz_(1, 1), 0.1);
  EXPECT_EQ(xyz_(3, 2), -0.2);
  for (int i = 1; i <= 3; ++i) xyz_(1, i) += 25.0, xyz_(2, i) -= 7.0;
  EXPECT_NEAR(dipole({-0.4, 0.2, 0.2}), mu, 1e-12);
}

TEST_F(DIPOLETest, IonIsMovedToItsCentreOfMass) {
  const std::vector<std::array<double, 3>> at{{{5.0, 0.0, 0.0}, {6.0, 0.0, 0.0}}};
  atoms({8, 1}, at);
  const double mo = ELMASS(8), mh = ELMASS(1);
  const double centre = (mo * 5.0 + mh * 6.0) / (mo + mh);
  const double mu = dipole({0.3, 0.7});
  EXPECT_NEAR(xyz_(1, 1), 5.0 - centre, 1e-12);
  EXPECT_NEAR(xyz_(1, 2), 6.0 - centre, 1e-12);
  EXPECT_NEAR(mu, std::abs(4.803 * (0.3 * (5.0 - centre) + 0.7 * (6.0 - centre))), 1e-12);
  // The charges and flags of the job's first call hold for its later calls: a neutral set of
  // charges in the same job still has its coordinates moved.
  xyz_(1, 1) = 5.0, xyz_(1, 2) = 6.0;
  dipole({0.5, -0.5});
  EXPECT_NEAR(xyz_(1, 1), 5.0 - centre, 1e-12);
}

TEST_F(DIPOLETest, ForceAndIrcKeepTheCoordinatesAndReturnTheVector) {
  for (const char* key : {"FORCE", "IRC"}) {
    SCOPED_TRACE(key);
    ++CALCNO;
    keywords(key);
    atoms({1, 1}, {{{5.0, 0.0, 0.0}, {6.0, 0.0, 0.0}}});
    const double mu = dipole({0.3, 0.7});
    EXPECT_EQ(xyz_(1, 1), 5.0);
    EXPECT_DOUBLE_EQ(dipv_[0], 4.803 * (0.3 * 5.0 + 0.7 * 6.0));
    EXPECT_DOUBLE_EQ(mu, dipv_[0]);
  }
  EXPECT_TRUE(lines("FOR006").empty());  // mode 0 prints nothing
}

TEST_F(DIPOLETest, IonWithoutMassIsNotMoved) {
  // Point charges have no mass: there is no centre of mass to move to.
  atoms({104, 104}, {{{1.0, 0.0, 0.0}, {2.0, 0.0, 0.0}}});
  ASSERT_EQ(ELMASS(104), 0.0);
  const double mu = dipole({1.0, 1.0});
  EXPECT_EQ(xyz_(1, 1), 1.0);
  EXPECT_DOUBLE_EQ(mu, 4.803 * 3.0);
}

}  // namespace
}  // namespace quelt
