// The least-squares minimiser and its line search on analytic surfaces: it ends at the
// stationary point nearest its start, saddle or minimum; a surface with no way downhill ends
// the job as unconverged; the time budget ends it also after failed searches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "gradient_surfaces.h"

namespace quelt {
namespace {

using namespace testing;

SurfaceRun nllsq(GradientSurface& s, const std::vector<double>& start) {
  return runOnSurface(s, start, [](double* x, int& n) { NLLSQ(x, n); });
}

struct Case {
  const char* name;
  std::vector<double> start, end;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class NllsqOnTheDoubleWell : public ::testing::TestWithParam<Case> {
 protected:
  ScratchFolder folder_;
};

TEST_P(NllsqOnTheDoubleWell, EndsAtTheStationaryPointNearItsStart) {
  const Case& c = GetParam();
  newDriverJob("NLLSQ GNORM=0.01 NOLOG NOGLOG", 2);
  GradientSurface s{doubleWell, nullptr};
  const SurfaceRun r = nllsq(s, c.start);
  EXPECT_EQ(r.termcode, 10);
  EXPECT_EQ(OPTCTL.PASSFLG, 1);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(r.x[static_cast<std::size_t>(i)], c.end[static_cast<std::size_t>(i)], 0.003);
  EXPECT_EQ(countLines(r.listing, "TEST ON"), 1);
  // Every point of the line searches is counted.
  EXPECT_EQ(OPTCTL.NCALLS, s.calls);
}

const Case kCases[] = {
    {"saddle", {0.15, 0.1}, {0.0, 0.0}},
    {"right_minimum", {0.8, 0.1}, {1.0, 0.3}},
    {"left_minimum", {-1.2, -0.5}, {-1.0, -0.3}},
};
INSTANTIATE_TEST_SUITE_P(Starts, NllsqOnTheDoubleWell, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NLLSQ, KeepsTheJacobianFactorsOrthogonalAndTriangular) {
  ScratchFolder folder;
  newDriverJob("NLLSQ GNORM=0.01 NOLOG NOGLOG", 3);
  // A coupled bowl: its gradient is linear, A (x - m), with A far from the unit start of J.
  GradientSurface s{[](const double* x, double* g) {
                      const double d[3] = {x[0] - 1.0, x[1] + 0.5, x[2] - 0.2};
                      g[0] = 4.0 * d[0] + 1.0 * d[1];
                      g[1] = 1.0 * d[0] + 9.0 * d[1] - 2.0 * d[2];
                      g[2] = -2.0 * d[1] + 2.0 * d[2];
                      return 0.5 * (d[0] * g[0] + d[1] * g[1] + d[2] * g[2]);
                    },
                    nullptr};
  const SurfaceRun r = nllsq(s, {0.0, 0.0, 0.0});
  EXPECT_EQ(r.termcode, 10);
  EXPECT_GE(countLines(r.listing, " CYCLE:"), 2);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double qq = 0.0;
      for (int k = 1; k <= 3; ++k) qq += HESS1(k, i) * HESS1(k, j);
      EXPECT_NEAR(qq, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
      if (i > j) {
        EXPECT_EQ(HESS2(i, j), 0.0) << i << "," << j;
      }
    }
  EXPECT_NEAR(r.x[0], 1.0, 0.01);
  EXPECT_NEAR(r.x[1], -0.5, 0.01);
  EXPECT_NEAR(r.x[2], 0.2, 0.01);
}

// The gradient (3 + 10x^2 + 5x^3 + 4xy, 3 + 10y^2 - 3y^3 + 2x^2): its sum of squares has a
// strict local minimum of 18, not zero, at the origin, lopsided in every direction, so every
// line search from there goes uphill.
double noWayDown(const double* v, double* g) {
  const double x = v[0], y = v[1];
  g[0] = 3.0 + 10.0 * x * x + 5.0 * x * x * x + 4.0 * x * y;
  g[1] = 3.0 + 10.0 * y * y - 3.0 * y * y * y + 2.0 * x * x;
  return 3.0 * x + 10.0 * x * x * x / 3.0 + 1.25 * x * x * x * x + 2.0 * x * x * y + 3.0 * y + 10.0 * y * y * y / 3.0 -
         0.75 * y * y * y * y;
}

TEST(NLLSQ, WithNoWayDownhillEndsAfterOrthogonalSearchesAsNotMinimised) {
  ScratchFolder folder;
  newDriverJob("NLLSQ NOLOG NOGLOG", 2);
  GradientSurface s{noWayDown, nullptr};
  const SurfaceRun r = nllsq(s, {0.0, 0.0});
  EXPECT_EQ(countLines(r.listing, "      ATTEMPT TO GO DOWNHILL IS UNSUCCESSFUL AFTER    2     ORTHOGONAL SEARCHES"), 1);
  // Not the code of a minimised gradient: the report says the gradient was not minimised.
  EXPECT_EQ(r.termcode, 12);
  EXPECT_EQ(OPTCTL.PASSFLG, 1);
  // Each failed search went back to the start.
  EXPECT_EQ(r.x, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(countLines(r.listing, " CYCLE:"), 0);
}

TEST(NLLSQ, AFailedSearchStillEndsTheJobWhenTheTimeIsUp) {
  ScratchFolder folder;
  newDriverJob("NLLSQ NOLOG NOGLOG", 2);
  OPTCTL.TSTART = SECOND();
  TIMELIM.TLEFT = 0.0;
  GradientSurface s{noWayDown, nullptr};
  const SurfaceRun r = nllsq(s, {0.0, 0.0});
  EXPECT_EQ(r.termcode, -1);
  EXPECT_EQ(countLines(r.listing, "           **** TIME UP ****"), 1);
  EXPECT_EQ(countLines(r.listing, "ATTEMPT TO GO DOWNHILL"), 0);
  EXPECT_TRUE(ScratchFolder::exists("FOR009"));
}

TEST(NLLSQ, AGradientCriterionBelowTheFloorIsRaisedUnlessLet) {
  for (const char* keys : {"NLLSQ GNORM=0.005 NOLOG NOGLOG", "NLLSQ GNORM=0.005 LET NOLOG NOGLOG"}) {
    SCOPED_TRACE(keys);
    ScratchFolder folder;
    newDriverJob(keys, 2);
    GradientSurface s{doubleWell, nullptr};
    const SurfaceRun r = nllsq(s, {0.15, 0.1});
    const bool let = std::string(keys).find("LET") != std::string::npos;
    EXPECT_EQ(countLines(r.listing, "  GNORM HAS BEEN SET TOO LOW, RESET TO 0   .01"), let ? 0 : 1);
    EXPECT_EQ(r.termcode, 10);
  }
}

// A quadratic bowl: the gradient is linear, so the sum of squares along a line is a parabola
// with its minimum at a known step.
TEST(LOCMIN, ReturnsTheLowestSumOfSquaresAlongTheLineWithAPositiveStep) {
  for (double sign : {1.0, -1.0}) {
    SCOPED_TRACE(sign);
    ScratchFolder folder;
    newDriverJob("NLLSQ NOLOG", 2);
    GradientSurface s{[](const double* x, double* g) {
                        g[0] = 2.0 * (x[0] - 1.0);
                        g[1] = 6.0 * (x[1] + 0.5);
                        return (x[0] - 1.0) * (x[0] - 1.0) + 3.0 * (x[1] + 0.5) * (x[1] + 0.5);
                      },
                      nullptr};
    s.install();
    OPEN(6, "FOR006");
    // Along p = sign (1, -0.5) from the origin: g(t) = (2 sign t - 2, 3 - 3 sign t), smallest
    // at t = sign.
    std::vector<double> x{0.0, 0.0}, p{sign, -0.5 * sign}, g(2);
    double ssq = 4.0 + 9.0, alf = 0.4, heat = 0.0;
    int flag = -1;
    OPTCTL.NCALLS = 0;
    LOCMIN(2, x.data(), 2, p.data(), ssq, alf, g.data(), flag, heat);
    driverEnergyForTests = nullptr;
    EXPECT_NEAR(alf, 1.0, 1e-3);
    EXPECT_EQ(p, (std::vector<double>{1.0, -0.5}));
    EXPECT_NEAR(x[0], 1.0, 1e-3);
    EXPECT_NEAR(x[1], -0.5, 1e-3);
    EXPECT_NEAR(ssq, g[0] * g[0] + g[1] * g[1], 1e-12);
    EXPECT_LT(ssq, 1e-4);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(OPTCTL.NCALLS, s.calls);
    EXPECT_LE(s.calls, 29);
  }
}

}  // namespace
}  // namespace quelt
