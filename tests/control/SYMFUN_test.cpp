/*
 * Checks the symmetry relations on two levels. SYMFUN is called directly with a small geometry
 * array, indexed by coordinate and then atom, and must return both the dependent value and the
 * coordinate it belongs to: 1 for bond, 2 for angle, 3 for dihedral. SYMTRY is then run on a list
 * of relations in the shared SYMDEP area and must change GEOARR in place.
 */
#include "control/control.h"

#include <gtest/gtest.h>

#include "geometry_fixture.h"
#include "shared/text.h"

namespace quelt {
namespace {

using testing::GeometryTest;
using testing::Listing;

using SYMFUNTest = GeometryTest;

// It lies about 1e-11 above pi, far more than the 1e-15 tolerance below, so a full-precision pi
// would fail the cases that use it.
constexpr double kPi = 3.1415926536;  // the value the relations are defined with

TEST_F(SYMFUNTest, EachFunctionFollowsItsDefinition) {
  Array2<double> geo("test.geo", 3, 3);
  const double r = 1.5, a = 1.2, d = 0.7;  // the reference atom 2's bond, angle, dihedral
  geo(1, 2) = r, geo(2, 2) = a, geo(3, 2) = d;
  struct Case {
    int function;
    int coordinate;
    double value;
  } cases[] = {
      {1, 1, r},
      {2, 2, a},
      {3, 3, d},
      {4, 3, kPi / 2 - d},
      {5, 3, kPi / 2 + d},
      {6, 3, 2 * kPi / 3 - d},
      {7, 3, 2 * kPi / 3 + d},
      {8, 3, kPi - d},
      {9, 3, kPi + d},
      {10, 3, 4 * kPi / 3 - d},
      {11, 3, 4 * kPi / 3 + d},
      {12, 3, 1.5 * kPi - d},
      {13, 3, 270 * kPi / 180 + d},
      {14, 3, -d},
      {15, 1, r / 2},
      {16, 2, a / 2},
      {17, 2, kPi - a},
  };
  for (const auto& c : cases) {
    // Both results are reset so that a value left by the preceding function cannot pass for this
    // one.
    double value = 0;
    int coordinate = 0;
    SYMFUN(value, coordinate, c.function, 2, geo);
    EXPECT_EQ(coordinate, c.coordinate) << "function " << c.function;
    EXPECT_NEAR(value, c.value, 1e-15) << "function " << c.function;
  }
}

// The first call reads 1.5 and gives 2.1, the second adds no record, and the third, in the next
// job, reads 2 and gives 2.8: three calls, two listing lines.
TEST_F(SYMFUNTest, FunctionEighteenTakesTheKeywordMultipleOncePerJob) {
  KEYLINE = padded(" 1SCF DEPVAR=1.5", 241);
  Array2<double> geo("test.geo", 3, 3);
  geo(1, 2) = 1.4;
  Listing listing("symfun_depvar.txt");
  double value = 0;
  int coordinate = 0;
  SYMFUN(value, coordinate, 18, 2, geo);
  EXPECT_EQ(coordinate, 1);
  EXPECT_DOUBLE_EQ(value, 1.5 * 1.4);
  SYMFUN(value, coordinate, 18, 2, geo);
  ++CALCNO;
  KEYLINE = padded(" DEPVAR=2", 241);
  SYMFUN(value, coordinate, 18, 2, geo);
  EXPECT_DOUBLE_EQ(value, 2.0 * 1.4);
  const auto lines = listing.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "  UNIT CELL LENGTH =     1.5000000 TIMES BOND LENGTH");
  EXPECT_EQ(lines[1], "  UNIT CELL LENGTH =     2.0000000 TIMES BOND LENGTH");
}

TEST_F(SYMFUNTest, StopsOnAnUndefinedFunction) {
  Array2<double> geo("test.geo", 3, 3);
  Listing listing("symfun_undefined.txt");
  double value;
  int coordinate;
  // 19 and 0 lie just outside the defined numbers 1 to 18.
  EXPECT_THROW(SYMFUN(value, coordinate, 19, 2, geo), StopRun);
  EXPECT_THROW(SYMFUN(value, coordinate, 0, 2, geo), StopRun);
  const auto lines = listing.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "          UNDEFINED SYMMETRY FUNCTION USED");
}

TEST_F(SYMFUNTest, SymtryAppliesTheRelationsInOrder) {
  testing::setZmatrix({{6, 0, 0, 0, 0, 0, 0},
                       {6, 1.5, 0, 0, 1, 0, 0},
                       {1, 1.1, 110, 0, 2, 1, 0},
                       {1, 1.0, 100, 60, 2, 1, 3},
                       {1, 1.0, 100, 60, 2, 1, 3}});
  auto& sym = SYMDEP;
  // Atom 4 takes atom 3's bond length; atom 5 then takes atom 4's, the value just set, and
  // the negative of atom 4's dihedral.
  const int rel[3][3] = {{3, 1, 4}, {4, 1, 5}, {4, 14, 5}};
  sym.NDEP = 3;
  for (int k = 1; k <= 3; ++k) sym.LOCPAR(k) = rel[k - 1][0], sym.IDEPFN(k) = rel[k - 1][1], sym.LOCDEP(k) = rel[k - 1][2];
  SYMTRY();
  // Atom 5 starts with a bond of 1.0 and so does atom 4; it reaches 1.1 just because the first
  // relation has already changed atom 4 when the second reads it.
  EXPECT_EQ(GEOARR.GEO(1, 4), 1.1);
  EXPECT_EQ(GEOARR.GEO(1, 5), 1.1);
  EXPECT_EQ(GEOARR.GEO(3, 5), -GEOARR.GEO(3, 4));
  EXPECT_EQ(GEOARR.GEO(2, 5), 100 * testing::kDeg);  // untouched
}

}  // namespace
}  // namespace quelt
