// The Hessian updates of the eigenvector follower against hand computations and the secant
// condition.
#include <gtest/gtest.h>

#include <cmath>

#include "driver_testing.h"
#include "shared/stop.h"

namespace quelt {
namespace {

using testing::countLines;
using testing::newDriverJob;
using testing::ScratchFolder;

// One update problem: the starting Hessian H, the step d and the gradient change y it caused.
// Option 1 selects the Powell update, 2 the BFGS update and 0 leaves the Hessian alone.
struct UpdateCase {
  int option;
  double H[2][2];
  double d[2], y[2];
};

// Fills the shared areas as they stand after a step. The arrays there count from 1, the case's
// from 0.
void loadUpdate(const UpdateCase& c) {
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 2; ++j) HESS1(i, j) = c.H[i - 1][j - 1];
    OPTHESS.EFSTEP(i) = c.d[i - 1];
    // With the old gradient at 1 and the new one at 1 + y, their difference is y up to rounding.
    OPTHESS.EFOLDG(i) = 1.0;
    GRADVEC.GRAD(i) = 1.0 + c.y[i - 1];
  }
  // The step length must agree with EFSTEP; it is zero in the Powell case without a step.
  OPTHESS.EFSTLN = std::hypot(c.d[0], c.d[1]);
}

TEST(UPDHES, PowellAndBfgsMatchHandComputationsAndMeetTheSecantCondition) {
  newDriverJob(" EF NOLOG", 2);
  OPEN(6, "FOR006");
  const UpdateCase cases[] = {
      {1, {{4.0, 1.0}, {1.0, -2.0}}, {0.1, -0.2}, {0.5, 0.3}},
      {2, {{4.0, 1.0}, {1.0, 3.0}}, {0.1, 0.2}, {0.5, 0.9}},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.option);
    loadUpdate(c);
    double w1[2], w2[2];
    UPDHES(w1, w2, 2, c.option);
    // Hand computation.
    const double t[2] = {c.H[0][0] * c.d[0] + c.H[0][1] * c.d[1], c.H[1][0] * c.d[0] + c.H[1][1] * c.d[1]};
    double expect[2][2];
    // For the first case t = H d = (0.2, 0.5), so r = y - t = (0.3, -0.2), dd = 0.05 and rd =
    // 0.07.
    if (c.option == 1) {
      const double r[2] = {c.y[0] - t[0], c.y[1] - t[1]};
      const double dd = c.d[0] * c.d[0] + c.d[1] * c.d[1];
      const double rd = r[0] * c.d[0] + r[1] * c.d[1];
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
          expect[i][j] = c.H[i][j] + (r[i] * c.d[j] + c.d[i] * r[j]) / dd - rd * c.d[i] * c.d[j] / (dd * dd);
    } else {
      // For the second case t = (0.6, 0.7), giving s = y.d = 0.23 and q = d.H d = 0.20, both
      // positive.
      const double s = c.y[0] * c.d[0] + c.y[1] * c.d[1], q = c.d[0] * t[0] + c.d[1] * t[1];
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) expect[i][j] = c.H[i][j] + c.y[i] * c.y[j] / s - t[i] * t[j] / q;
    }
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) EXPECT_NEAR(HESS1(i, j), expect[i - 1][j - 1], 1e-12);
    // Both updates make the new Hessian map the step onto the gradient change.
    for (int i = 1; i <= 2; ++i)
      EXPECT_NEAR(HESS1(i, 1) * c.d[0] + HESS1(i, 2) * c.d[1], c.y[i - 1], 1e-12);
  }
  CLOSE(6);
}

TEST(UPDHES, SkipsABfgsUpdateThatWouldLosePositiveDefiniteness) {
  newDriverJob(" EF NOLOG", 2);
  OPEN(6, "FOR006");
  struct Case {
    UpdateCase u;
    int warnings;
  };
  // In the first row y.d = -0.05 - 0.18 = -0.23; in the second 0.02 - 0.02 cancels.
  const Case cases[] = {
      {{2, {{4.0, 1.0}, {1.0, 3.0}}, {0.1, 0.2}, {-0.5, -0.9}}, 1},  // y.d < 0
      {{2, {{4.0, 1.0}, {1.0, 3.0}}, {0.1, 0.2}, {0.2, -0.1}}, 0},   // y.d = 0
      {{1, {{4.0, 1.0}, {1.0, 3.0}}, {0.0, 0.0}, {0.2, -0.1}}, 0},   // Powell after no step
      {{0, {{4.0, 1.0}, {1.0, 3.0}}, {0.1, 0.2}, {0.5, 0.9}}, 0},    // no update
  };
  // A skipped update must leave every element untouched, so the comparison is exact, without a
  // tolerance.
  for (const Case& c : cases) {
    loadUpdate(c.u);
    double w1[2], w2[2];
    UPDHES(w1, w2, 2, c.u.option);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) EXPECT_EQ(HESS1(i, j), c.u.H[i - 1][j - 1]);
  }
  // The four cases share one listing, so the counts below are totals over all of them.
  const auto l = testing::listingLines();
  EXPECT_EQ(countLines(l, "     WARNING! HEREDITARY POSITIVE DEFINITENESS ENDANGERED"), 1);
  EXPECT_EQ(countLines(l, "     UPDATE SKIPPED THIS CYCLE"), 1);
}

}  // namespace
}  // namespace quelt
