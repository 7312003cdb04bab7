// The SIGMA minimiser and its secant search on analytic surfaces: it ends at the stationary
// point nearest its start, saddle or minimum; one variable takes one search; a constant
// gradient, which gives the search no secant and the update no line, ends by the time budget
// with finite matrices.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "gradient_surfaces.h"

namespace quelt {
namespace {

using namespace testing;

SurfaceRun powsq(GradientSurface& s, const std::vector<double>& start) {
  return runOnSurface(s, start, [](double* x, int& n) {
    double heat = 0.0;
    POWSQ(x, n, heat);
  });
}

struct Case {
  const char* name;
  std::vector<double> start, end;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PowsqOnTheDoubleWell : public ::testing::TestWithParam<Case> {
 protected:
  ScratchFolder folder_;
};

TEST_P(PowsqOnTheDoubleWell, EndsAtTheStationaryPointNearItsStart) {
  const Case& c = GetParam();
  newDriverJob("SIGMA GNORM=0.05 NOLOG NOGLOG", 2);
  // Should it fail to converge, the time budget ends the job instead of the test hanging.
  GradientSurface s{doubleWell, [](int calls) {
                      if (calls == 500) TIMELIM.TLEFT = -1.0;
                    }};
  const SurfaceRun r = powsq(s, c.start);
  EXPECT_EQ(r.termcode, 11);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(r.x[static_cast<std::size_t>(i)], c.end[static_cast<std::size_t>(i)], 0.02);
  // The report's gradient is the best one of the last search, every component below the limit.
  for (int i = 1; i <= 2; ++i) EXPECT_LT(std::fabs(GRADVEC.GRAD(i)), 0.05);
  EXPECT_NEAR(GRADVEC.GNORM, std::hypot(GRADVEC.GRAD(1), GRADVEC.GRAD(2)), 1e-15);
}

const Case kCases[] = {
    {"saddle", {0.15, 0.1}, {0.0, 0.0}},
    {"right_minimum", {0.8, 0.1}, {1.0, 0.3}},
    {"left_minimum", {-1.2, -0.5}, {-1.0, -0.3}},
};
INSTANTIATE_TEST_SUITE_P(Starts, PowsqOnTheDoubleWell, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(POWSQ, WithOneVariableTakesOneSearchAndEnds) {
  ScratchFolder folder;
  newDriverJob("SIGMA NOLOG NOGLOG", 1);
  GradientSurface s{[](const double* x, double* g) {
                      g[0] = 2.0 * (x[0] - 1.3);
                      return (x[0] - 1.3) * (x[0] - 1.3);
                    },
                    nullptr};
  const SurfaceRun r = powsq(s, {1.2});
  EXPECT_EQ(r.termcode, 11);
  EXPECT_EQ(countLines(r.listing, " CYCLE:"), 0);
  // The start, one row of the matrix, at most ten points of the search, the final point.
  EXPECT_LE(s.calls, 1 + 1 + 10 + 1);
  // The search stops once the projected gradient has fallen below its absolute limit.
  EXPECT_NEAR(r.x[0], 1.3, 0.05);
}

TEST(POWSQ, AConstantGradientEndsByTheTimeBudgetWithFiniteMatrices) {
  ScratchFolder folder;
  newDriverJob("SIGMA NOLOG NOGLOG", 2);
  // The search sees the same projected gradient at every point, so it has no secant, and the
  // gradient change along the line is zero, so the update has no direction; after a few cycles
  // the time is up.
  GradientSurface s{[](const double* x, double* g) {
                      g[0] = 1.0;
                      g[1] = 2.0;
                      return x[0] + 2.0 * x[1];
                    },
                    [](int calls) {
                      if (calls == 30) TIMELIM.TLEFT = -1.0;
                    }};
  // No division by zero on the way (the program runs with the trap on, which would end the run).
  std::feclearexcept(FE_ALL_EXCEPT);
  const SurfaceRun r = powsq(s, {0.5, 0.5});
  EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_INVALID));
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.termcode, -1);
  EXPECT_GE(countLines(r.listing, " CYCLE:"), 2);
  EXPECT_EQ(countLines(r.listing, "          - - - - - - - TIME UP - - - - - - -"), 1);
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 2; ++i) {
      EXPECT_TRUE(std::isfinite(HESS1(i, j)));
      EXPECT_TRUE(std::isfinite(HESS2(i, j)));
    }
  for (double v : r.x) EXPECT_TRUE(std::isfinite(v));
}

TEST(POWSQ, AGradientCriterionBelowTheFloorIsRaisedUnlessLet) {
  for (const char* keys : {"SIGMA GNORM=0.005 NOLOG NOGLOG", "SIGMA GNORM=0.005 LET NOLOG NOGLOG"}) {
    SCOPED_TRACE(keys);
    ScratchFolder folder;
    newDriverJob(keys, 2);
    GradientSurface s{doubleWell, nullptr};
    const SurfaceRun r = powsq(s, {0.15, 0.1});
    const bool let = std::string(keys).find("LET") != std::string::npos;
    EXPECT_EQ(countLines(r.listing, "  GNORM HAS BEEN SET TOO LOW, RESET TO 0.01"), let ? 0 : 1);
  }
}

}  // namespace
}  // namespace quelt
