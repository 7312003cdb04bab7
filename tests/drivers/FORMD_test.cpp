// The eigenvector follower's step and the mode it follows, against hand computations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "driver_testing.h"
#include "shared/stop.h"

namespace quelt {
namespace {

using testing::countLines;
using testing::newDriverJob;
using testing::ScratchFolder;

void identityVectors(int n) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) OPTHESS.EFVECS(i, j) = i == j ? 1.0 : 0.0;
}

TEST(FORMD, GivesTheRationalFunctionAndPartitionedStepsOfHandComputations) {
  newDriverJob(" EF NOLOG", 2);
  OPEN(6, "FOR006");
  identityVectors(2);
  // One mode: lambda = (b - sqrt(b^2 + 4 F^2)) / 2 solves lambda = F^2 / (lambda - b).
  auto rfo = [](double bb, double f) {
    const double l = 0.5 * (bb - std::sqrt(bb * bb + 4 * f * f));
    return f / (l - bb);
  };
  struct Case {
    int ts;
    double b[2], F[2];
    double step[2];
  };
  // Minimum, one gradient component: the other mode carries nothing and lambda is the one-mode
  // root. Transition state with mode 1 followed: mode 1 climbs with the maximising shift, mode 2
  // descends with its one-mode root.
  const double lp = 0.5 * (-2.0 + std::sqrt(4.0 + 4 * 0.25));
  const Case cases[] = {
      {0, {3.0, 5.0}, {0.8, 0.0}, {rfo(3.0, 0.8), 0.0}},
      {0, {3.0, 5.0}, {0.0, 0.0}, {0.0, 0.0}},
      {1, {-2.0, 3.0}, {0.5, 0.7}, {0.5 / (lp + 2.0), rfo(3.0, 0.7)}},
      {1, {-2.0, 3.0}, {0.0, 0.7}, {0.0, rfo(3.0, 0.7)}},
      // the followed mode curves upwards and has no gradient: no step along it (no 0/0)
      {1, {2.0, 3.0}, {0.0, 0.7}, {0.0, rfo(3.0, 0.7)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ts);
    OPTHESS.EFTSFL = c.ts;
    OPTHESS.EFMODE = 0;
    int ierr = 0;
    FORMD(c.b, c.F, 2, ierr, false);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(OPTHESS.EFSTEP(1), c.step[0], 1e-9);
    EXPECT_NEAR(OPTHESS.EFSTEP(2), c.step[1], 1e-9);
    EXPECT_FALSE(std::isnan(OPTHESS.EFSTEP(1)));
  }
  CLOSE(6);
}

TEST(FORMD, SolvesTheSecularEquationOfAMinimumWithTwoModes) {
  newDriverJob(" EF NOLOG", 2);
  OPEN(6, "FOR006");
  // Eigenvectors at 30 degrees: the step in Cartesian form is the rotation of the mode step.
  const double cs = std::cos(M_PI / 6), sn = std::sin(M_PI / 6);
  OPTHESS.EFVECS(1, 1) = cs;
  OPTHESS.EFVECS(2, 1) = sn;
  OPTHESS.EFVECS(1, 2) = -sn;
  OPTHESS.EFVECS(2, 2) = cs;
  OPTHESS.EFTSFL = 0;
  const double b[2] = {1.5, 4.0}, F[2] = {2.0, -3.0};
  int ierr = 0;
  FORMD(b, F, 2, ierr, false);
  ASSERT_EQ(ierr, 0);
  // Independent root of lambda = sum F^2 / (lambda - b) below b_1 by plain bisection.
  auto h = [&](double l) { return F[0] * F[0] / (l - b[0]) + F[1] * F[1] / (l - b[1]) - l; };
  double lo = -100.0, hi = b[0] - 1e-12;
  for (int k = 0; k < 200; ++k) {
    const double m = 0.5 * (lo + hi);
    (h(m) > 0) == (h(lo) > 0) ? lo = m : hi = m;
  }
  const double l = 0.5 * (lo + hi);
  const double t1 = F[0] / (l - b[0]), t2 = F[1] / (l - b[1]);
  EXPECT_NEAR(OPTHESS.EFSTEP(1), t1 * cs - t2 * sn, 1e-8);
  EXPECT_NEAR(OPTHESS.EFSTEP(2), t1 * sn + t2 * cs, 1e-8);
  CLOSE(6);
}

TEST(OVERLP, StopsOnAModeThatDoesNotExistAndFollowsTheLargestOverlap) {
  newDriverJob(" TS NOLOG", 2);
  OPEN(6, "FOR006");
  identityVectors(2);
  OPTHESS.EFCYCL = 1;
  OPTHESS.EFMODE = 3;
  int mode = 0;
  EXPECT_THROW(OVERLP(mode, 2), StopRun);
  OPTHESS.EFMODE = 2;
  OVERLP(mode, 2);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(OPTHESS.EFMODV(2), 1.0);
  // Next step: the modes have swapped places, the followed one is now column 1 (reversed).
  OPTHESS.EFCYCL = 2;
  OPTHESS.EFVECS(1, 1) = 0.0;
  OPTHESS.EFVECS(2, 1) = -1.0;
  OPTHESS.EFVECS(1, 2) = 1.0;
  OPTHESS.EFVECS(2, 2) = 0.0;
  OVERLP(mode, 2);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(OPTHESS.EFMODV(2), -1.0);
  const auto l = testing::listingLines();
  EXPECT_EQ(countLines(l, "ERROR!! MODE IS LARGER THAN NVAR"), 1);
  EXPECT_EQ(countLines(l, "     FOLLOWING MODE   2"), 1);
  EXPECT_EQ(countLines(l, "     OVERLAP OF CURRENT MODE WITH PREVIOUS MODE IS     1.000000"), 1);
}

}  // namespace
}  // namespace quelt
