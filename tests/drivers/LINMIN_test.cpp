#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "driver_testing.h"

namespace quelt {
namespace {

using testing::Bowl;
using testing::newDriverJob;
using testing::ScratchFolder;

struct Search {
  std::vector<double> x;
  std::vector<double> p;
  double alpha = 0.0;
  double heat = 0.0;
  int success = 0;
  int mode = 2;
};

// One search from x along p on the bowl; the start heat is the bowl's value there.
Search search(Bowl& bowl, std::vector<double> x, std::vector<double> p, double slope, int mode = 2) {
  Search s;
  s.x = std::move(x);
  s.p = std::move(p);
  s.heat = bowl.value(s.x.data());
  s.mode = mode;
  s.success = mode == 1 ? 1 : 0;
  bowl.install();
  LINMIN(s.x.data(), s.alpha, s.p.data(), static_cast<int>(s.x.size()), s.heat, s.success, s.mode, slope);
  driverEnergyForTests = nullptr;
  return s;
}

// A bowl in four variables, minimum at the origin with unit curvature along the first axis.
Bowl axisBowl() {
  Bowl b;
  b.minimum = {0, 0, 0, 0};
  b.k = {1, 1, 1, 1};
  return b;
}

TEST(LINMIN, AcceptsALowerSecondPointAtOnceWithTheDefaultTolerance) {
  ScratchFolder folder;
  newDriverJob(" ", 4);
  Bowl b = axisBowl();
  // f(alpha) = (alpha - 0.8)^2 ... along p = (0.1, 0, 0, 0) from x = -0.08: F2 at alpha 1 is
  // below F0, and the parabola's step lies below 2.0.
  const Search s = search(b, {-0.08, 0, 0, 0}, {0.1, 0, 0, 0}, -0.0128);
  EXPECT_EQ(b.calls, 1);
  EXPECT_DOUBLE_EQ(s.alpha, 1.0);
  EXPECT_DOUBLE_EQ(s.x[0], 0.02);
  EXPECT_EQ(s.success, 1);
  EXPECT_EQ(s.mode, 1);  // the last evaluation is the returned point
  EXPECT_EQ(LSTEP, 99.99);
}

TEST(LINMIN, WithNothTheThirdPointIsAlwaysEvaluatedAndTheParabolaFindsTheMinimum) {
  ScratchFolder folder;
  newDriverJob(" NOTHIE", 4);
  Bowl b = axisBowl();
  // f(alpha) = 0.01 (alpha - 0.8)^2 along the direction: the exact slope at 0 makes the first
  // parabola exact, so its step is the minimum.
  const Search s = search(b, {-0.08, 0, 0, 0}, {0.1, 0, 0, 0}, -0.016);
  EXPECT_GE(b.calls, 2);
  EXPECT_NEAR(s.x[0], 0.0, 1e-12);
  EXPECT_NEAR(s.alpha, 0.8, 1e-12);
  EXPECT_EQ(s.success, 1);
}

TEST(LINMIN, AGdiisStartTakesOneStepAndReturnsItEvenWhenHigher) {
  ScratchFolder folder;
  newDriverJob(" ", 4);
  Bowl b = axisBowl();
  const Search s = search(b, {0.0, 0, 0, 0}, {0.1, 0, 0, 0}, -1.0, 1);
  EXPECT_EQ(b.calls, 1);
  EXPECT_DOUBLE_EQ(s.x[0], 0.1);
  EXPECT_GT(s.heat, b.base);
  EXPECT_EQ(s.success, 1);
}

TEST(LINMIN, TheLargestElementLimitsEveryMoveTo0Point4) {
  ScratchFolder folder;
  newDriverJob(" ", 4);
  Bowl b = axisBowl();
  b.minimum = {4, 2, 0, 0};
  const Search s = search(b, {0, 0, 0, 0}, {2.0, 1.0, 0, 0}, -10.0);
  EXPECT_EQ(b.calls, 1);  // lower, accepted at once
  EXPECT_DOUBLE_EQ(s.alpha, 0.2);
  EXPECT_DOUBLE_EQ(s.x[0], 0.4);
  EXPECT_DOUBLE_EQ(s.x[1], 0.2);
}

TEST(LINMIN, ALowerPointBehindTheStartComesBackWithPositiveAlphaAndTheDirectionTurned) {
  ScratchFolder folder;
  newDriverJob(" NOTHIE", 4);
  Bowl b = axisBowl();
  // The direction points uphill: the minimum lies at alpha = -1.
  const Search s = search(b, {0.1, 0, 0, 0}, {0.1, 0, 0, 0}, -0.001);
  EXPECT_LT(s.heat, b.value(std::vector<double>{0.1, 0, 0, 0}.data()));
  EXPECT_GT(s.alpha, 0.0);
  EXPECT_LT(s.p[0], 0.0);
  EXPECT_EQ(s.success, 1);
  EXPECT_NEAR(s.x[0], 0.1 + s.alpha * s.p[0], 1e-15);
}

TEST(LINMIN, NothingLowerReturnsTheBestTrialPointWithSuccessZero) {
  ScratchFolder folder;
  newDriverJob(" ", 4);
  Bowl b = axisBowl();
  // At the minimum already: every trial point is higher.
  const Search s = search(b, {0, 0, 0, 0}, {0.1, 0, 0, 0}, -0.001);
  EXPECT_EQ(s.success, 0);
  EXPECT_GE(s.heat, b.base);
  EXPECT_LE(b.calls, 15);
}

// A third step between the start and the second point must be labelled in ascending order;
// with the labels out of order the refinement replaces the wrong points and stalls far from
// the minimum of this stiff, non-parabolic profile.
TEST(LINMIN, AThirdStepShortOfTheSecondPointStillRefinesToTheMinimum) {
  ScratchFolder folder;
  newDriverJob(" NOTHIE", 4);
  Bowl b = axisBowl();
  b.k = {50, 1, 1, 1};
  b.quartic = 400.0;
  const Search s = search(b, {-0.03, 0, 0, 0}, {0.1, 0, 0, 0}, -0.05);
  EXPECT_NEAR(s.x[0], 0.0, 2e-3);
  EXPECT_EQ(s.success, 1);
}

TEST(LINMIN, OneVariableEvaluatesTheStartAndWalksOnToTheMinimum) {
  ScratchFolder folder;
  newDriverJob(" ", 1);
  Bowl b;
  b.minimum = {0.05};
  b.k = {1.0};
  std::vector<double> x = {0.0}, p = {7.0};
  double alpha = 0, heat = 1.0e9;  // the start heat is not used
  int success = 0, mode = 2;
  b.install();
  LINMIN(x.data(), alpha, p.data(), 1, heat, success, mode, -1.0e15);
  driverEnergyForTests = nullptr;
  EXPECT_EQ(p[0], 0.01);  // set by the job's first search
  EXPECT_NEAR(x[0], 0.05, 1e-4);
  EXPECT_NEAR(heat, b.base, 1e-7);
  EXPECT_EQ(success, 1);
}

TEST(LINMIN, AZeroDirectionReturnsTheStartPointWithoutAnEnergy) {
  ScratchFolder folder;
  newDriverJob(" ", 4);
  Bowl b = axisBowl();
  const Search s = search(b, {0.3, 0, 0, 0}, {0, 0, 0, 0}, -1.0);
  EXPECT_EQ(b.calls, 0);
  EXPECT_EQ(s.x[0], 0.3);
  EXPECT_EQ(s.success, 0);
}

TEST(EXCHNG, CopiesTheThreeRealsAndTheVector) {
  double b = 0, d = 0, q = 0;
  const double x[3] = {1, 2, 3};
  double y[3] = {0, 0, 9};
  EXCHNG(1.5, b, 2.5, d, x, y, 3.5, q, 2);
  EXPECT_EQ(b, 1.5);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(q, 3.5);
  EXPECT_EQ(y[0], 1.0);
  EXPECT_EQ(y[1], 2.0);
  EXPECT_EQ(y[2], 9.0);
}

}  // namespace
}  // namespace quelt
