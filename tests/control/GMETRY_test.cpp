/*
 * Checks that GMETRY turns the internal coordinates in GEOARR.GEO into Cartesian positions, and
 * that applyBarConstraint pulls a geometry towards a reference. A test loads rows through
 * setZmatrix, makes the call and then reads the 1-based coordinate array, the listing text or the
 * vectors in SOLIDS. The rows give angles in degrees, while GEOARR.GEO holds them in radians.
 * Geometry, connectivity, XYZFLG and CALCNO are shared state, so they have to be set before the
 * GMETRY call that is meant to see them.
 */
#include "control/control.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry_fixture.h"

namespace quelt {
namespace {

using testing::GeometryTest;
using testing::kDeg;
using testing::Listing;
using testing::setZmatrix;

using GMETRYTest = GeometryTest;

Array2<double> cartesian() { return Array2<double>("test.coordinates", 3, SIZES.atoms); }

// Here i numbers the atoms of the result, from which dummies and translation vectors have been
// dropped, so it can be lower than the row number in the input. A tolerance of 0 demands exact
// equality.
void expectPoint(const Array2<double>& xyz, int i, double x, double y, double z, double tol) {
  EXPECT_NEAR(xyz(1, i), x, tol) << "atom " << i;
  EXPECT_NEAR(xyz(2, i), y, tol) << "atom " << i;
  EXPECT_NEAR(xyz(3, i), z, tol) << "atom " << i;
}

TEST_F(GMETRYTest, PlacesWaterInTheXyPlane) {
  setZmatrix({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 1, 0, 0}, {1, 0.96, 104.5, 0, 1, 2, 0}});
  auto xyz = cartesian();
  GMETRY(GEOARR.GEO, xyz);
  expectPoint(xyz, 1, 0, 0, 0, 0);
  expectPoint(xyz, 2, 0.96, 0, 0, 0);
  // The rounded literals pin the sign and axis independently of the cosine and sine below: 0.96
  // cos 104.5 is about -0.24037 and 0.96 sin 104.5 about 0.92942, both within 5e-5.
  expectPoint(xyz, 3, -0.2404, 0.9294, 0.0, 5e-5);
  expectPoint(xyz, 3, 0.96 * std::cos(104.5 * kDeg), 0.96 * std::sin(104.5 * kDeg), 0.0, 1e-12);
}

TEST_F(GMETRYTest, PlacesAThirdAtomBondedToAtomTwoFromItsEnd) {
  setZmatrix({{6, 0, 0, 0, 0, 0, 0}, {6, 1.5, 0, 0, 1, 0, 0}, {1, 1.1, 60, 0, 2, 1, 0}});
  auto xyz = cartesian();
  GMETRY(GEOARR.GEO, xyz);
  // The angle is measured at atom 2 from atom 1, so the new bond leans back towards the origin: x
  // = 1.5 - 1.1 * 0.5 = 0.95 and y is about 0.953.
  expectPoint(xyz, 3, 1.5 - 1.1 * std::cos(60 * kDeg), 1.1 * std::sin(60 * kDeg), 0.0, 1e-12);
  double angle;
  BANGLE(xyz, 3, 2, 1, angle);
  EXPECT_NEAR(angle, 60 * kDeg, 1e-12);
}

// Atom 4 on atom 3 with a right angle at 3 and dihedral d about 3-2 from atom 1: with atoms
// 1 (0,0,0), 2 (1,0,0) and 3 (1,1,0) it lies at (1 + sin d, 1, -cos d)... in the convention
// where a positive dihedral turns clockwise seen from atom 3 towards atom 2.
TEST_F(GMETRYTest, PlacesAFourthAtomByItsDihedral) {
  // Atom 4 hangs on atom 3 at (1,1,0). Dihedral 0 puts it on the side of atom 1, at x = 0, and 180
  // on the far side, at x = 2; 90 and -90 differ just in the sign of z, which fixes the sense of
  // rotation.
  struct Case {
    double d;
    double x, y, z;
  } cases[] = {{0, 0, 1, 0}, {180, 2, 1, 0}, {90, 1, 1, 1}, {-90, 1, 1, -1}};
  for (const auto& c : cases) {
    setZmatrix({{6, 0, 0, 0, 0, 0, 0},
                {6, 1, 0, 0, 1, 0, 0},
                {6, 1, 90, 0, 2, 1, 0},
                {6, 1, 90, c.d, 3, 2, 1}});
    auto xyz = cartesian();
    GMETRY(GEOARR.GEO, xyz);
    expectPoint(xyz, 4, c.x, c.y, c.z, 1e-12);
  }
}

TEST_F(GMETRYTest, StopsWhenTheReferenceAtomsAreNearlyOnALine) {
  // Atom 1 lies 0.0087 angstrom off the line through atoms 3 and 2.
  setZmatrix({{6, 0, 0, 0, 0, 0, 0},
              {6, 1, 0, 0, 1, 0, 0},
              {6, 1, 179.5, 0, 2, 1, 0},
              {1, 1, 100, 60, 3, 2, 1}});
  auto xyz = cartesian();
  {
    Listing listing("gmetry_straight.txt");
    EXPECT_THROW(GMETRY(GEOARR.GEO, xyz), StopRun);
    const auto lines = listing.lines();
    EXPECT_TRUE(testing::contains(lines, "ALMOST STRAIGHT"));
    EXPECT_TRUE(testing::contains(lines, "THE FAULTY ATOM IS ATOM NUMBER"));
  }
  XYZFLG = 99;  // once a Cartesian geometry has been converted the stop is off
  EXPECT_NO_THROW(GMETRY(GEOARR.GEO, xyz));
  // With the stop off, atom 4 must still come out at its bond length of 1.0 from atom 3.
  EXPECT_NEAR(testing::distance(xyz, 4, xyz, 3), 1.0, 1e-12);
}

// An angle of exactly 180 is accepted although 179.5 stops the run. A straight line leaves the
// dihedral without a plane to start from, so the bond angle is checked here and not the position.
TEST_F(GMETRYTest, AcceptsExactlyStraightReferenceAtoms) {
  setZmatrix({{6, 0, 0, 0, 0, 0, 0},
              {6, 1, 0, 0, 1, 0, 0},
              {6, 1, 180, 0, 2, 1, 0},
              {1, 1, 90, 60, 3, 2, 1}});
  auto xyz = cartesian();
  EXPECT_NO_THROW(GMETRY(GEOARR.GEO, xyz));
  double angle;
  BANGLE(xyz, 4, 3, 2, angle);
  EXPECT_NEAR(angle, 90 * kDeg, 1e-9);
}

// The dummy has bond length 0 and sits on atom 1, so the line from 1 to 2 that the later atoms
// measure their angles from has no direction.
TEST_F(GMETRYTest, StopsWhenTwoReferenceAtomsCoincide) {
  setZmatrix({{6, 0, 0, 0, 0, 0, 0},
              {99, 0, 0, 0, 1, 0, 0},
              {6, 1, 90, 0, 1, 2, 0},
              {1, 1, 90, 60, 1, 2, 3}});
  auto xyz = cartesian();
  Listing listing("gmetry_coincident.txt");
  EXPECT_THROW(GMETRY(GEOARR.GEO, xyz), StopRun);
  EXPECT_TRUE(testing::contains(listing.lines(), " ARE COINCIDENT"));
}

// A reference bond shorter than 0.1 angstrom along x has no xy length once the axes are
// swapped; the atom must still be placed at its bond length and angle.
TEST_F(GMETRYTest, PlacesAnAtomOnAShortReferenceBondAlongX) {
  setZmatrix({{6, 0, 0, 0, 0, 0, 0},
              {99, 0.05, 0, 0, 1, 0, 0},
              {6, 1.2, 90, 0, 1, 2, 0},
              {1, 1.1, 70, 40, 1, 2, 3}});
  auto xyz = cartesian();
  GMETRY(GEOARR.GEO, xyz);
  // The dummy atom drops out: real atoms 1, 2, 3 are input atoms 1, 3, 4.
  EXPECT_NEAR(std::hypot(std::hypot(xyz(1, 3), xyz(2, 3)), xyz(3, 3)), 1.1, 1e-12);
  // Atom 1 is the origin and the reference bond runs along x, so x divided by the bond length is
  // the cosine of the bond angle.
  EXPECT_NEAR(std::acos(xyz(1, 3) / 1.1), 70 * kDeg, 1e-12);
}

TEST_F(GMETRYTest, TakesCartesianInputAsItIsAndDropsDummyAtoms) {
  setZmatrix({{8, 0.1, 0.2, 0.3, 0, 0, 0}, {99, 5, 5, 5, 0, 0, 0}, {1, 1, 2, 3, 0, 0, 0}});
  // Overwrites the values from setZmatrix with plain coordinates; atom 1 becomes (0.25, 0.5, 0.75)
  // and atom 3 becomes (1, 2, 3).
  for (int m = 1; m <= 3; ++m) {
    GEOARR.GEO(m, 1) = 0.25 * m;
    GEOARR.GEO(m, 2) = 5.0;
    GEOARR.GEO(m, 3) = m;
  }
  // The 99 marks GEO as Cartesian, so its three rows are copied as x, y and z.
  ZMCONN.NA(1) = 99;
  auto xyz = cartesian();
  GMETRY(GEOARR.GEO, xyz);
  expectPoint(xyz, 1, 0.25, 0.5, 0.75, 0);
  expectPoint(xyz, 2, 1, 2, 3, 0);
}

TEST_F(GMETRYTest, FindsThePolymerVectorAndReportsTheSystemOncePerJob) {
  setZmatrix({{6, 0, 0, 0, 0, 0, 0},
              {6, 1.5, 0, 0, 1, 0, 0},
              {99, 1.0, 90, 0, 2, 1, 0},
              {107, 2.5, 180, 0, 1, 2, 3}});
  auto xyz = cartesian();
  Listing listing("gmetry_polymer.txt");
  GMETRY(GEOARR.GEO, xyz);
  EXPECT_EQ(SOLIDS.NTVEC, 1);
  EXPECT_NEAR(SOLIDS.TVEC(1, 1), -2.5, 1e-12);  // from atom 1 away from atom 2
  EXPECT_NEAR(SOLIDS.TVEC(2, 1), 0.0, 1e-12);
  EXPECT_NEAR(SOLIDS.TVEC(3, 1), 0.0, 1e-12);
  expectPoint(xyz, 2, 1.5, 0, 0, 0);  // real atoms only: the dummy and the vector are gone
  // Same CALCNO as the call before, so the system line must not be printed a second time.
  GMETRY(GEOARR.GEO, xyz);
  // A new job number allows one more system line, this time for a molecule; NTVEC must also fall
  // back to 0.
  ++CALCNO;
  setZmatrix({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 1, 0, 0}});
  GMETRY(GEOARR.GEO, xyz);
  EXPECT_EQ(SOLIDS.NTVEC, 0);
  const auto lines = listing.lines();
  EXPECT_EQ(testing::count(lines, "POLYMER"), 1);
  EXPECT_EQ(testing::count(lines, "MOLECULE"), 1);
}

TEST_F(GMETRYTest, CountsTrailingVectorsForLayersAndSolids) {
  for (int n = 2; n <= 3; ++n) {
    std::vector<testing::ZAtom> atoms{{6, 0, 0, 0, 0, 0, 0}, {6, 1.4, 0, 0, 1, 0, 0}, {6, 1.4, 120, 0, 2, 1, 0}};
    // Vector t, counted from 0, has length 2.0 + t. The check below counts from 1 and therefore
    // expects 1.0 + t.
    for (int t = 0; t < n; ++t) atoms.push_back({107, 2.0 + t, 90, 90.0 * t, 1, 2, 3});
    setZmatrix(atoms);
    auto xyz = cartesian();
    GMETRY(GEOARR.GEO, xyz);
    EXPECT_EQ(SOLIDS.NTVEC, n);
    for (int t = 1; t <= n; ++t) {
      const double len = std::hypot(std::hypot(SOLIDS.TVEC(1, t), SOLIDS.TVEC(2, t)), SOLIDS.TVEC(3, t));
      EXPECT_NEAR(len, 1.0 + t, 1e-12);
    }
  }
}

TEST_F(GMETRYTest, RefusesAFourthTranslationVector) {
  std::vector<testing::ZAtom> atoms{{6, 0, 0, 0, 0, 0, 0}, {6, 1.4, 0, 0, 1, 0, 0}, {6, 1.4, 120, 0, 2, 1, 0}};
  for (int t = 0; t < 4; ++t) atoms.push_back({107, 2.0, 90, 90.0 * t, 1, 2, 3});
  setZmatrix(atoms);
  auto xyz = cartesian();
  Listing listing("gmetry_fourvec.txt");
  EXPECT_THROW(GMETRY(GEOARR.GEO, xyz), StopRun);
  EXPECT_TRUE(testing::contains(listing.lines(), "TRANSLATION VECTORS"));
}

TEST_F(GMETRYTest, BarConstraintMovesTheGeometryToItsLengthFromTheReference) {
  setZmatrix({{8, 0, 0, 0, 0, 0, 0}, {1, 1.2, 0, 0, 1, 0, 0}, {1, 1.0, 100, 0, 1, 2, 0}});
  const Array2<double> start = GEOARR.GEO;
  Array2<double> reference = start, work("test.work", 3, SIZES.atoms);
  reference(1, 2) = 0.9;
  reference(2, 3) = 110 * kDeg;

  applyBarConstraint(GEOARR.GEO, 3, 0.0, reference, work);  // no bar: nothing moves
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(GEOARR.GEO(k), start(k));

  // The start differs from the reference by 0.3 in the bond and -0.1745 rad in the angle, a
  // distance of about 0.347. Scaling by 0.1 / 0.347 leaves a bond near 0.986 and an angle near
  // 107.1 degrees.
  applyBarConstraint(GEOARR.GEO, 3, 0.1, reference, work);
  double sum = 0.0;
  for (int k = 1; k <= 9; ++k) sum += std::pow(GEOARR.GEO(k) - reference(k), 2);
  EXPECT_NEAR(std::sqrt(sum), 0.1, 1e-12);
  // Along the straight line: the two changed values keep their ratio of differences.
  const double d1 = GEOARR.GEO(1, 2) - 0.9, d2 = GEOARR.GEO(2, 3) - 110 * kDeg;
  EXPECT_NEAR(d1 / d2, (1.2 - 0.9) / (100 * kDeg - 110 * kDeg), 1e-9);
}

// The distance to the reference is zero here, so there is no direction to move along and a scale
// of 0.1 over that distance would not be finite.
TEST_F(GMETRYTest, BarConstraintLeavesAGeometryEqualToItsReference) {
  setZmatrix({{8, 0, 0, 0, 0, 0, 0}, {1, 1.2, 0, 0, 1, 0, 0}, {1, 1.0, 100, 0, 1, 2, 0}});
  const Array2<double> start = GEOARR.GEO;
  Array2<double> work("test.work", 3, SIZES.atoms);
  applyBarConstraint(GEOARR.GEO, 3, 0.1, start, work);
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(GEOARR.GEO(k), start(k));
}

}  // namespace
}  // namespace quelt
