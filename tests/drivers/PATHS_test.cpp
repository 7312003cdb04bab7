// The prediction of the next path point: the parabola through the last three points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver_testing.h"

namespace quelt {
namespace {

using testing::countLines;
using testing::newDriverJob;
using testing::ScratchFolder;

// Three variables that depend on the path value r as parabolas.
double variable(int i, double r) {
  const double a[3] = {0.05, -0.02, 0.0}, b[3] = {0.10, 0.03, -0.04}, c[3] = {1.10, 1.90, 2.00};
  return (a[i - 1] * r + b[i - 1]) * r + c[i - 1];
}

void setHistory(double c1, double c2, double c3) {
  PATHSV.PSC1 = c1;
  PATHSV.PSC2 = c2;
  PATHSV.PSC3 = c3;
  for (int i = 1; i <= 3; ++i) {
    PATHSV.PSVARS(1, i) = variable(i, c1);
    PATHSV.PSVARS(2, i) = variable(i, c2);
    PATHSV.PSVARS(3, i) = variable(i, c3);
  }
}

TEST(extrapolatePath, ReproducesAParabolaThroughThreePointsAndMovesTheHistoryDown) {
  ScratchFolder folder;
  newDriverJob(" ", 3);
  OPEN(6, "FOR006");
  const double cases[][4] = {{1.0, 1.3, 1.5, 1.8}, {0.2, 0.5, 0.8, 1.1}, {2.0, 1.6, 1.1, 0.9}};
  for (const auto& c : cases) {
    setHistory(c[0], c[1], c[2]);
    extrapolatePath(c[3]);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_NEAR(OPTVAR.XPARAM(i), variable(i, c[3]), 1e-12) << i;
      EXPECT_EQ(PATHSV.PSVARS(1, i), variable(i, c[1]));
      EXPECT_EQ(PATHSV.PSVARS(2, i), variable(i, c[2]));
      EXPECT_EQ(PATHSV.PSVARS(3, i), variable(i, c[2]));  // until the point is optimised
    }
    EXPECT_EQ(PATHSV.PSC1, c[1]);
    EXPECT_EQ(PATHSV.PSC2, c[2]);
    EXPECT_EQ(PATHSV.PSC3, c[3]);
  }
  EXPECT_EQ(countLines(testing::listingLines(), "TOO UNSTABLE"), 0);
}

TEST(extrapolatePath, TwoEqualOldestValuesGiveTheLineThroughTheNewestTwo) {
  ScratchFolder folder;
  newDriverJob(" ", 3);
  OPEN(6, "FOR006");
  // The first prediction of a path: its first value stands for the two oldest points.
  setHistory(1.0, 1.0, 1.2);
  extrapolatePath(1.4);
  for (int i = 1; i <= 3; ++i) {
    const double slope = (variable(i, 1.2) - variable(i, 1.0)) / 0.2;
    EXPECT_NEAR(OPTVAR.XPARAM(i), variable(i, 1.2) + 0.2 * slope, 1e-12) << i;
  }
}

TEST(extrapolatePath, APredictionThatMovesAVariableTooFarKeepsTheLastPoint) {
  ScratchFolder folder;
  newDriverJob(" ", 3);
  OPEN(6, "FOR006");
  setHistory(0.0, 1.0, 2.0);
  PATHSV.PSVARS(3, 2) += 0.5;  // a kink in the second variable throws its parabola far out
  const std::vector<double> last = {PATHSV.PSVARS(3, 1), PATHSV.PSVARS(3, 2), PATHSV.PSVARS(3, 3)};
  extrapolatePath(3.0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(OPTVAR.XPARAM(i), last[static_cast<std::size_t>(i - 1)]);
  EXPECT_EQ(countLines(testing::listingLines(), " GEOMETRY TOO UNSTABLE FOR EXTRAPOLATION TO BE USED"), 1);
}

}  // namespace
}  // namespace quelt
