#include "control/control.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../support/case_name.h"
#include "geometry_fixture.h"

namespace quelt {
namespace {

using testing::GeometryTest;
using testing::kDeg;
using testing::Points;
using testing::toArray;

using XYZINTTest = GeometryTest;

const double kDegreesPerRadian = 90.0 / std::asin(1.0);

// Every reference atom is an earlier atom and the three of an atom are distinct: anything
// else makes the conversion back read an atom that is not there.
void expectSoundReferences(int n) {
  const auto& zm = ZMCONN;
  for (int i = 2; i <= n; ++i) {
    EXPECT_GE(zm.NA(i), 1) << "atom " << i;
    EXPECT_LT(zm.NA(i), i) << "atom " << i;
    if (i >= 3) {
      EXPECT_GE(zm.NB(i), 1) << "atom " << i;
      EXPECT_LT(zm.NB(i), i) << "atom " << i;
      EXPECT_NE(zm.NB(i), zm.NA(i)) << "atom " << i;
    }
    if (i >= 4) {
      EXPECT_GE(zm.NC(i), 1) << "atom " << i;
      EXPECT_LT(zm.NC(i), i) << "atom " << i;
      EXPECT_NE(zm.NC(i), zm.NA(i)) << "atom " << i;
      EXPECT_NE(zm.NC(i), zm.NB(i)) << "atom " << i;
    }
  }
}

// Cartesian -> internal -> Cartesian must give the same molecule up to a rigid motion, so
// every interatomic distance must come back.
void expectRoundTrip(const Points& points, double tolerance = 1e-9) {
  const int n = static_cast<int>(points.size());
  const auto xyz = toArray(points);
  auto& zm = ZMCONN;
  zm.NATALL = n;
  for (int i = 1; i <= n; ++i) zm.ATLAB(i) = 6;
  zm.NA(1) = 99;  // as the geometry printer calls it on a Cartesian geometry
  XYZINT(xyz, n, zm.NA, zm.NB, zm.NC, 1.0, GEOARR.GEO);
  expectSoundReferences(n);
  Array2<double> back("test.back", 3, SIZES.atoms);
  GMETRY(GEOARR.GEO, back);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j < i; ++j)
      EXPECT_NEAR(testing::distance(back, i, back, j), testing::distance(xyz, i, xyz, j), tolerance)
          << "atoms " << i << " and " << j;
}

TEST_F(XYZINTTest, ConvertsWaterWithAtomOneAsTheAngleReference) {
  const double c = 0.96 * std::cos(104.5 * kDeg), s = 0.96 * std::sin(104.5 * kDeg);
  const auto xyz = toArray({{0, 0, 0}, {0.96, 0, 0}, {c, s, 0}});
  Array2<double> internal("test.internal", 3, 3);
  auto& zm = ZMCONN;
  XYZINT(xyz, 3, zm.NA, zm.NB, zm.NC, kDegreesPerRadian, internal);
  EXPECT_EQ(zm.NA(2), 1);
  EXPECT_EQ(zm.NA(3), 1);
  EXPECT_EQ(zm.NB(3), 2);
  EXPECT_NEAR(internal(1, 2), 0.96, 1e-12);
  EXPECT_NEAR(internal(1, 3), 0.96, 1e-12);
  EXPECT_NEAR(internal(2, 3), 104.5, 1e-10);
  EXPECT_EQ(internal(2, 2), 0.0);
  EXPECT_EQ(internal(3, 3), 0.0);
  EXPECT_EQ(XYZFLG, 99);
}

TEST_F(XYZINTTest, RoundTripsWater) {
  expectRoundTrip({{0, 0, 0}, {0.96, 0, 0}, {-0.2404, 0.9294, 0}});
}

TEST_F(XYZINTTest, RoundTripsMethane) {
  const double a = 1.09 / std::sqrt(3.0);
  expectRoundTrip({{0, 0, 0}, {a, a, a}, {-a, -a, a}, {-a, a, -a}, {a, -a, -a}});
}

TEST_F(XYZINTTest, RoundTripsAmmonia) {
  Points p{{0, 0, 0.12}};
  for (int k = 0; k < 3; ++k)
    p.push_back({0.94 * std::cos(120.0 * k * kDeg), 0.94 * std::sin(120.0 * k * kDeg), -0.26});
  expectRoundTrip(p);
}

TEST_F(XYZINTTest, RoundTripsBenzene) {
  Points p;
  for (int k = 0; k < 6; ++k) p.push_back({1.39 * std::cos(60.0 * k * kDeg), 1.39 * std::sin(60.0 * k * kDeg), 0});
  for (int k = 0; k < 6; ++k) p.push_back({2.47 * std::cos(60.0 * k * kDeg), 2.47 * std::sin(60.0 * k * kDeg), 0});
  expectRoundTrip(p);
}

TEST_F(XYZINTTest, RoundTripsABranchedChain) {
  expectRoundTrip({{0, 0, 0},
                   {1.53, 0, 0},
                   {2.04, 1.44, 0},
                   {2.06, -0.75, -1.22},
                   {3.56, 1.50, 0.12},
                   {4.10, 2.93, 0.20},
                   {1.60, 2.10, 1.15},
                   {-0.37, 1.02, 0.05},
                   {-0.36, -0.52, 0.89},
                   {1.71, -1.79, -1.10}});
}

// The first three atoms on one line, a branch off the far end and an atom on the line behind
// atom 1: the dihedral partners on the line are replaced by atoms that make a proper angle.
// Angles of 180 degrees come back only to about 1e-8 radians (arccos near -1), hence the
// wider tolerance.
TEST_F(XYZINTTest, RoundTripsALinearChainWithABranch) {
  expectRoundTrip({{0, 0, 0},
                   {1.2, 0, 0},
                   {2.66, 0, 0},
                   {3.02, 1.03, 0},
                   {3.02, -0.51, 0.89},
                   {3.02, -0.51, -0.89},
                   {-1.06, 0, 0}},
                  1e-7);
}

TEST_F(XYZINTTest, TakesTheLowerNumberedOfTwoEquallyNearAtoms) {
  const auto xyz = toArray({{0, 0, 0}, {2, 0, 0}, {1, 1.5, 0}});
  Array2<double> internal("test.internal", 3, 3);
  auto& zm = ZMCONN;
  XYZINT(xyz, 3, zm.NA, zm.NB, zm.NC, 1.0, internal);
  EXPECT_EQ(zm.NA(3), 1);
  EXPECT_EQ(zm.NB(3), 2);
}

TEST_F(XYZINTTest, KeepsGivenReferenceAtomsWithinAJob) {
  const auto xyz = toArray({{0, 0, 0}, {1.1, 0, 0}, {1.5, 1.0, 0}, {0.3, 0.9, 0.8}});
  Array2<double> internal("test.internal", 3, 4);
  auto& zm = ZMCONN;
  zm.NA(2) = -1;  // first call of the job: the atoms are chosen
  XYZINT(xyz, 4, zm.NA, zm.NB, zm.NC, 1.0, internal);
  EXPECT_EQ(zm.NA(2), 1);
  EXPECT_EQ(zm.NA(4), 1);
  // Later calls of the job keep what the caller gives.
  zm.NA(2) = -1;
  zm.NA(3) = 2, zm.NB(3) = 1;
  zm.NA(4) = 3, zm.NB(4) = 2, zm.NC(4) = 1;
  XYZINT(xyz, 4, zm.NA, zm.NB, zm.NC, 1.0, internal);
  EXPECT_EQ(zm.NA(2), 1);
  EXPECT_EQ(zm.NA(4), 3);
  EXPECT_NEAR(internal(1, 4), testing::distance(xyz, 4, xyz, 3), 1e-12);
  // A new job chooses again.
  ++CALCNO;
  zm.NA(2) = -1;
  XYZINT(xyz, 4, zm.NA, zm.NB, zm.NC, 1.0, internal);
  EXPECT_EQ(zm.NA(4), 1);
}

// XYZGEO: a dihedral partner in line with the bond and angle partners is replaced.
struct PartnerCase {
  const char* what;
  Points points;  // atom 5 is converted with the partners 4, 3, 2
  int nc;         // its dihedral partner afterwards
};

void PrintTo(const PartnerCase& c, std::ostream* os) { *os << c.what; }

class XYZGEOPartner : public GeometryTest, public ::testing::WithParamInterface<PartnerCase> {};

Points partnerPoints(double jkl, double jkm, double mDistance) {
  // Atom 3 at the origin, atom 4 along +x; atom 2 at angle jkl from atom 4, atom 1 at jkm.
  return {{mDistance * std::cos(jkm * kDeg), mDistance * std::sin(jkm * kDeg) * 0.6,
           mDistance * std::sin(jkm * kDeg) * 0.8},
          {1.5 * std::cos(jkl * kDeg), 1.5 * std::sin(jkl * kDeg), 0},
          {0, 0, 0},
          {1.5, 0, 0},
          {2.0, 1.0, 0.5}};
}

TEST_P(XYZGEOPartner, ReplacesADihedralPartnerInLineWithTheOthers) {
  const auto& c = GetParam();
  const auto xyz = toArray(c.points);
  Array1<int> na("na", 5), nb("nb", 5), nc("nc", 5);
  na(2) = 1, na(3) = 2, nb(3) = 1, na(4) = 3, nb(4) = 2, nc(4) = 1;
  na(5) = 4, nb(5) = 3, nc(5) = 2;
  Array2<double> internal("test.internal", 3, 5);
  XYZGEO(xyz, 5, na, nb, nc, 1.0, internal);
  EXPECT_EQ(nc(5), c.nc) << c.what;
  double d;
  DIHED(xyz, 5, 4, 3, nc(5), d);
  EXPECT_EQ(internal(3, 5), d) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XYZGEOPartner,
    ::testing::Values(PartnerCase{"170 degrees, a proper partner nearby", partnerPoints(170, 100, 1.5), 1},
                      PartnerCase{"170 degrees, the other atom too far", partnerPoints(170, 100, 10.5), 2},
                      PartnerCase{"178 degrees, a partner at 170 only", partnerPoints(178, 170, 1.5), 1},
                      PartnerCase{"120 degrees: kept", partnerPoints(120, 100, 1.5), 2}),
    testing::NamedByWhat());

}  // namespace
}  // namespace quelt
