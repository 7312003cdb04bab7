/*
 * Checks AXIS, which finds an atom set's weight, centre of mass, principal axes and rotational
 * constants, against values worked out by hand. A test places a molecule in the shared geometry,
 * runs AXIS through a helper that captures its listing, then compares the returned numbers, the
 * moved coordinates in XYZREF or the printed lines. Whether a call prints depends on state kept
 * between calls, so placing a molecule again is what starts a new job. The geometry is changed in
 * place, so the expected positions are computed from a fresh copy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "vibration_testing.h"

namespace quelt {
namespace {

using testing::PointMass;
using testing::captureListing;
using testing::placeMolecule;

constexpr double kMH = 1.00790, kMO = 15.99940;
constexpr double kR = 0.9572, kHalfAngle = 104.52 / 2.0 * 3.14159265358979323846 / 180.0;

// Water in the xy plane, the C2 axis along y, displaced from the origin.
std::vector<PointMass> water() {
  // d is half the H-H distance and h the drop from oxygen to the H-H line: 0.9572 A at a half
  // angle of 52.26 degrees gives d = 0.757 and h = 0.586.
  const double d = kR * std::sin(kHalfAngle), h = kR * std::cos(kHalfAngle);
  return {{8, kMO, 1.0, 2.0, 3.0}, {1, kMH, 1.0 + d, 2.0 - h, 3.0}, {1, kMH, 1.0 - d, 2.0 - h, 3.0}};
}

// Hand values of the principal moments of the planar C2v molecule, amu A^2, ascending.
std::vector<double> waterMoments() {
  const double d = kR * std::sin(kHalfAngle), h = kR * std::cos(kHalfAngle);
  const double M = kMO + 2.0 * kMH;
  // Oxygen and the hydrogen pair act as two masses h apart, so the moment is their reduced mass
  // times h squared: 2.0158 * 15.9994 / 18.0153 * 0.343 = 0.615.
  const double inPlanePerp = 2.0 * kMH * h * h * kMO / M;  // about the axis in the plane, across C2
  const double alongC2 = 2.0 * kMH * d * d;
  // In a planar molecule the moment about the normal is the sum of the two in-plane moments, here
  // 0.615 + 1.155 = 1.770, so the list is ascending as built.
  return {inPlanePerp, alongC2, inPlanePerp + alongC2};
}

std::string f12(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%12.6f", v);
  return b;
}

struct Result {
  // The constants start at -1, which no real rotational constant can be, so a test can tell that a
  // call left them alone.
  double A = -1.0, B = -1.0, C = -1.0, molwt = 0.0;
  double evec[9] = {};
  std::vector<std::string> lines;
};

Result runAxis(int mode) {
  Result r;
  r.lines = captureListing("axis.lis", [&] {
    AXIS(XYZREF.raw(), MOLSPEC.NATREAL, r.A, r.B, r.C, r.molwt, mode, r.evec);
  }).lines;
  return r;
}

TEST(AXIS, WaterGivesTheHandRotationalConstantsAndPrintsThem) {
  placeMolecule(water());
  const Result r = runAxis(1);
  const auto I = waterMoments();
  // The tensor starts from tiny distinct values (1e-10 and up), so agreement is to about 1e-9.
  EXPECT_NEAR(r.C, 16.8576522 / I[0], 1e-7);
  // The constants run opposite to the moments: C belongs to the smallest moment and A to the
  // largest. The listing labels them the other way round, so r.C is expected after "A =" below.
  EXPECT_NEAR(r.B, 16.8576522 / I[1], 1e-7);
  EXPECT_NEAR(r.A, 16.8576522 / I[2], 1e-7);
  EXPECT_NEAR(r.C, 27.44, 0.01);  // published-style values for this geometry
  EXPECT_NEAR(r.B, 14.59, 0.01);
  EXPECT_NEAR(r.A, 9.53, 0.01);
  EXPECT_NEAR(r.molwt, kMO + 2 * kMH, 1e-12);
  const std::vector<std::string> want = {
      "",
      "          MOLECULAR WEIGHT =   18.02",
      "",
      "",
      "",
      "           PRINCIPAL MOMENTS OF INERTIA IN CM(-1)",
      "",
      "          A =" + f12(r.C) + "   B =" + f12(r.B) + "   C =" + f12(r.A),
      "",
      "",
      "",
      "           PRINCIPAL MOMENTS OF INERTIA IN UNITS OF 10**(-40)*GRAM-CM**2",
      "",
      "          A =" + f12(I[0] * 1.66053) + "   B =" + f12(I[1] * 1.66053) + "   C =" + f12(I[2] * 1.66053),
      "",
  };
  EXPECT_EQ(r.lines, want);
}

TEST(AXIS, MovesTheAtomsToTheCentreOfMassWithoutTurningThem) {
  placeMolecule(water());
  const auto before = water();
  runAxis(2);
  const double M = kMO + 2 * kMH;
  // By symmetry the centre of mass keeps x = 1 and z = 3. Only y needs the weighted mean: the
  // hydrogens at 1.414 pull it from 2 to about 1.934.
  const double cy = (kMO * 2.0 + 2 * kMH * before[1].y) / M;
  for (int a = 1; a <= 3; ++a) {
    EXPECT_NEAR(XYZREF(1, a), before[a - 1].x - 1.0, 1e-12);
    EXPECT_NEAR(XYZREF(2, a), before[a - 1].y - cy, 1e-12);
    EXPECT_NEAR(XYZREF(3, a), before[a - 1].z - 3.0, 1e-12);
  }
}

TEST(AXIS, ReturnsRightHandedAxesThatDiagonaliseTheInertiaTensor) {
  // An asymmetric, non-planar set turned off the coordinate axes.
  placeMolecule({{6, 12.0, 0.1, 0.2, 0.3}, {8, 16.0, 1.3, 0.4, -0.2}, {1, 1.0, -0.5, 1.1, 0.7}, {7, 14.0, 0.2, -1.0, 0.9}});
  const Result r = runAxis(1);
  // evec is stored by columns: axis j takes three consecutive entries, so component 2 of axis 3 is
  // evec[7].
  auto E = [&](int k, int j) { return r.evec[(j - 1) * 3 + (k - 1)]; };
  // A determinant of +1 means a right-handed set of unit axes; a mirrored set would give -1.
  const double det = E(1, 1) * (E(2, 2) * E(3, 3) - E(3, 2) * E(2, 3)) - E(1, 2) * (E(2, 1) * E(3, 3) - E(3, 1) * E(2, 3)) +
                     E(1, 3) * (E(2, 1) * E(3, 2) - E(3, 1) * E(2, 2));
  EXPECT_NEAR(det, 1.0, 1e-12);
  // Off-diagonal products of inertia vanish in the principal frame.
  for (int p = 1; p <= 3; ++p)
    for (int q = p + 1; q <= 3; ++q) {
      double s = 0.0;
      for (int a = 1; a <= 4; ++a) {
        double u = 0.0, v = 0.0;
        for (int k = 1; k <= 3; ++k) {
          // u and v are the atom's coordinates along axes p and q. The sum needs positions
          // measured from the centre of mass, which the AXIS call has already left in XYZREF.
          u += E(k, p) * XYZREF(k, a);
          v += E(k, q) * XYZREF(k, a);
        }
        s += ISOMASS(a) * u * v;
      }
      EXPECT_NEAR(s, 0.0, 1e-8) << p << "," << q;
    }
  EXPECT_LE(r.A, r.B);
  EXPECT_LE(r.B, r.C);
}

TEST(AXIS, PrintsOncePerJobAndOtherCallsLeaveTheConstantsAlone) {
  placeMolecule(water());
  runAxis(1);
  Result again = runAxis(1);
  // The second weighted call on the same placement prints nothing and leaves A and C at their -1
  // start values.
  EXPECT_TRUE(again.lines.empty());
  EXPECT_EQ(again.A, -1.0);
  EXPECT_EQ(again.C, -1.0);

  placeMolecule(water());  // a new job prints again; the unweighted call never prints
  Result plain = runAxis(0);
  EXPECT_TRUE(plain.lines.empty());
  EXPECT_EQ(plain.C, -1.0);
  // Mode 0 counts every atom with weight one, so three atoms weigh 3.
  EXPECT_NEAR(plain.molwt, 3.0, 1e-12);
  // The unweighted call has not used up the job's one printing: the weighted call after it still
  // gives the full 15 lines.
  EXPECT_EQ(runAxis(1).lines.size(), 15u);
}

TEST(AXIS, UnderRcOnlyTheMolecularWeightIsPrinted) {
  placeMolecule(water(), "IRC=1");
  const Result r = runAxis(1);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"", "          MOLECULAR WEIGHT =   18.02", ""}));
  // With this keyword the constants are not returned either, so A keeps its start value.
  EXPECT_EQ(r.A, -1.0);
}

TEST(AXIS, ALinearMoleculeHasAZeroConstant) {
  // Carbon dioxide along a skew line.
  const double u[3] = {1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0)};
  std::vector<PointMass> co2;
  for (int i = -1; i <= 1; ++i)
    co2.push_back({i == 0 ? 6 : 8, i == 0 ? 12.011 : 15.9994, 1.162 * i * u[0], 1.162 * i * u[1], 1.162 * i * u[2]});
  placeMolecule(co2);
  const Result r = runAxis(1);
  // The moment about the molecular line vanishes, and dividing by it would give a huge constant.
  // The expected result is exactly zero, hence the comparison without tolerance.
  EXPECT_EQ(r.C, 0.0);
  // Carbon sits at the centre of mass and adds nothing; the two oxygens give 2 * 15.9994 * 1.162^2
  // = 43.2, so A and B are both about 0.390.
  const double I = 2.0 * 15.9994 * 1.162 * 1.162;
  EXPECT_NEAR(r.A, 16.8576522 / I, 1e-9);
  EXPECT_NEAR(r.B, 16.8576522 / I, 1e-9);
  EXPECT_EQ(r.lines[7].substr(0, 25), "          A =    0.000000");
  EXPECT_EQ(r.lines[13].substr(0, 25), "          A =    0.000000");
}

TEST(AXIS, AVeryHeavySetPrintsTheLargestMolecularWeight) {
  placeMolecule({{92, 60000.0, 0.0, 0.0, 0.0}, {92, 60000.0, 3.0, 0.0, 0.0}});
  const Result r = runAxis(1);
  // The total of 120000 does not fit the eight-character field, so the listing shows the largest
  // value that does, while the returned weight stays exact.
  EXPECT_EQ(r.lines[1], "          MOLECULAR WEIGHT =99999.99");
  EXPECT_NEAR(r.molwt, 120000.0, 1e-9);
}

}  // namespace
}  // namespace quelt
