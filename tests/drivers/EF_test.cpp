// The eigenvector follower on analytic surfaces: the Mueller-Brown surface, whose minima and
// saddle points are known, and small quadratic bowls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "control/control.h"
#include "driver_testing.h"
#include "shared/stop.h"

namespace quelt {
namespace {

using testing::countLines;
using testing::newDriverJob;
using testing::ScratchFolder;

// The Mueller-Brown surface (Theor. Chim. Acta 53, 75 (1979)).
struct MuellerBrown {
  // Column k of these six tables holds one term of the sum, A exp(a u^2 + b u w + c w^2) with u =
  // x - x0 and w = y - y0, so the tables must keep the same order.
  static constexpr double A[4] = {-200.0, -100.0, -170.0, 15.0};
  static constexpr double a[4] = {-1.0, -1.0, -6.5, 0.7};
  static constexpr double b[4] = {0.0, 0.0, 11.0, 0.6};
  static constexpr double c[4] = {-10.0, -10.0, -6.5, 0.7};
  static constexpr double x0[4] = {1.0, 0.0, -0.5, -1.0};
  static constexpr double y0[4] = {0.0, 0.5, 1.5, 1.0};
  // Sums the four terms and their analytic derivatives in one pass. Either gradient pointer may be
  // null, which lets a caller ask for the height alone.
  static double value(double x, double y, double* gx = nullptr, double* gy = nullptr) {
    double v = 0.0, dx = 0.0, dy = 0.0;
    for (int k = 0; k < 4; ++k) {
      const double u = x - x0[k], w = y - y0[k];
      // At the centre of a term u = w = 0, so the term contributes its full A and no slope: at (1,
      // 0) the first one gives v = -200 and adds 0 to dx and dy.
      const double e = A[k] * std::exp(a[k] * u * u + b[k] * u * w + c[k] * w * w);
      v += e;
      dx += e * (2.0 * a[k] * u + b[k] * w);
      dy += e * (b[k] * u + 2.0 * c[k] * w);
    }
    if (gx) *gx = dx;
    if (gy) *gy = dy;
    return v;
  }
};

// A surface in place of the SCF, recording every point it is asked for.
struct Surface {
  // Returns the height at a zero-based point and writes the gradient to its second argument. It
  // must accept a gradient buffer on every call, since install() passes one even when no gradient
  // was asked for.
  std::function<double(const double*, double*)> f;
  // Points in order of evaluation, but only those whose gradient was wanted. The tests read step
  // lengths and evaluation counts from it, so a heat-only call must not add to it.
  std::vector<std::vector<double>> gradientPoints;
  std::function<void()> onEnergy;  // called after every evaluation, when set
  void install() {
    // The hook keeps a pointer to this Surface, so the object must stay alive and in place until
    // driverEnergyForTests is cleared, which follow() does on both of its exits.
    driverEnergyForTests = [this](const double* X, bool, double& heat, bool, double* G, bool wantGrad) {
      // The point is also written into the shared geometry, so that GEO agrees with the X just
      // evaluated. VARLOC(2, v) is the first index of GEO and VARLOC(1, v) the second; X counts
      // from 0 and v from 1.
      for (int v = 1; v <= OPTVAR.NVAR; ++v) GEOARR.GEO(OPTVAR.VARLOC(2, v), OPTVAR.VARLOC(1, v)) = X[v - 1];
      // The gradient goes to a scratch vector first, so G is left untouched when wantGrad is
      // false.
      std::vector<double> g(static_cast<std::size_t>(OPTVAR.NVAR));
      heat = f(X, g.data());
      if (wantGrad) {
        for (int i = 0; i < OPTVAR.NVAR; ++i) G[i] = g[static_cast<std::size_t>(i)];
        gradientPoints.emplace_back(X, X + OPTVAR.NVAR);
      }
      if (onEnergy) onEnergy();
    };
  }
};

Surface muellerBrown() {
  Surface s;
  s.f = [](const double* x, double* g) { return MuellerBrown::value(x[0], x[1], &g[0], &g[1]); };
  return s;
}

// What is left of one search: x holds the start on entry to EF and the final point on return, and
// the texts are collected after the search has ended.
struct Followed {
  std::vector<double> x;
  double heat = 0.0;
  std::vector<std::string> listing;
  std::string console;
};

// Runs one search on the surface with the keywords and variable count of the preceding
// newDriverJob call, which must therefore come first. An exception is passed on to the test, so
// the Followed is lost then and the test has to read the listing file itself.
Followed follow(Surface& s, std::vector<double> start) {
  Followed r;
  r.x = start;
  s.install();
  OPEN(6, "FOR006");
  ::testing::internal::CaptureStdout();
  int nvar = OPTVAR.NVAR;
  try {
    // EF works on r.x in place, which is why the start was copied there.
    EF(r.x.data(), nvar, r.heat);
  } catch (...) {
    // The clean-up has to happen on this path too: a capture left open would break the next one,
    // and the hook would go on pointing at a surface that the test is about to destroy.
    r.console = ::testing::internal::GetCapturedStdout();
    driverEnergyForTests = nullptr;
    r.listing = testing::listingLines();
    throw;
  }
  r.console = ::testing::internal::GetCapturedStdout();
  driverEnergyForTests = nullptr;
  r.listing = testing::listingLines();
  return r;
}

// The Hessian of the Mueller-Brown surface by central differences of its analytic gradient.
int negativeEigenvalues(double x, double y) {
  // Only first differences are needed because the gradient is analytic. The truncation error goes
  // with h squared, about 1e-10 times the third derivatives, far too small to change the sign of a
  // curvature here.
  const double h = 1e-5;
  double gxp, gyp, gxm, gym, hx[2], hy[2];
  MuellerBrown::value(x + h, y, &gxp, &gyp);
  MuellerBrown::value(x - h, y, &gxm, &gym);
  hx[0] = (gxp - gxm) / (2 * h);
  hx[1] = (gyp - gym) / (2 * h);
  MuellerBrown::value(x, y + h, &gxp, &gyp);
  MuellerBrown::value(x, y - h, &gxm, &gym);
  hy[0] = (gxp - gxm) / (2 * h);
  hy[1] = (gyp - gym) / (2 * h);
  // The two mixed derivatives are equal in theory but not in rounding, so their mean is used to
  // keep the matrix symmetric.
  const double hxy = 0.5 * (hx[1] + hy[0]);
  const double det = hx[0] * hy[1] - hxy * hxy, tr = hx[0] + hy[1];
  // The determinant is the product of the two eigenvalues: below zero they differ in sign, so
  // exactly one is negative. Otherwise they share a sign and the trace, their sum, tells which.
  if (det < 0) return 1;
  return tr < 0 ? 2 : 0;
}

TEST(EF, FindsTheMinimaAndSaddlePointsOfTheMuellerBrownSurface) {
  struct Case {
    const char* keys;
    std::vector<double> start, expected;
    double heat;
    int code;
  };
  // The starts lie within 0.18 of their targets, the first one hypot(0.108, 0.142) = 0.178 away,
  // so each row leads to one particular stationary point. The last column is the expected
  // TERMCODE.
  const Case cases[] = {
      {" EF NOLOG NOGLOG", {-0.45, 1.30}, {-0.5582, 1.4417}, -146.700, 15},
      {" EF NOLOG NOGLOG", {0.50, 0.10}, {0.6235, 0.0280}, -108.167, 15},
      {" TS NOLOG NOGLOG", {0.15, 0.35}, {0.2125, 0.2930}, -72.249, 15},
      {" TS NOLOG NOGLOG", {-0.75, 0.60}, {-0.8220, 0.6243}, -40.665, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " from " + std::to_string(c.start[0]) + ", " + std::to_string(c.start[1]));
    ScratchFolder folder;
    newDriverJob(c.keys, 2);
    Surface s = muellerBrown();
    const Followed r = follow(s, c.start);
    EXPECT_EQ(ITCOUNT.TERMCODE, c.code);
    EXPECT_NEAR(r.x[0], c.expected[0], 2e-3);
    EXPECT_NEAR(r.x[1], c.expected[1], 2e-3);
    EXPECT_NEAR(r.heat, c.heat, 2e-3);
    // EFTSFL is 0 for a minimum search and 1 for a saddle search, which is also the number of
    // negative curvatures the end point must have. The count comes from the surface itself and not
    // from the follower's updated Hessian.
    EXPECT_EQ(negativeEigenvalues(r.x[0], r.x[1]), OPTHESS.EFTSFL);
    EXPECT_EQ(OPTCTL.PASSFLG, 1);
    EXPECT_GE(countLines(r.listing, " CYCLE:"), 2);
    EXPECT_EQ(r.console, "");  // NOLOG
  }
}

TEST(EF, NoStepIsLongerThanTheTrustLength) {
  for (const char* keys : {" EF NOLOG NOGLOG DMAX=0.05", " EF NOLOG NOGLOG"}) {
    SCOPED_TRACE(keys);
    ScratchFolder folder;
    newDriverJob(keys, 2);
    // The default is the single-precision 0.2 widened to double. It exceeds 0.2 by 1.5e-8 of its
    // value, more than the tolerances below allow, so a plain 0.2 here would fail on steps cut to
    // the full length.
    const double dmax = std::string(keys).find("DMAX") != std::string::npos ? 0.05 : 0.20000000298023224;
    Surface s = muellerBrown();
    const Followed r = follow(s, {0.9, 0.6});
    EXPECT_EQ(ITCOUNT.TERMCODE, 15);
    int full = 0;
    // Neighbouring entries are the two ends of a step, so the loop begins at the second point.
    for (std::size_t k = 1; k < s.gradientPoints.size(); ++k) {
      const double d = std::hypot(s.gradientPoints[k][0] - s.gradientPoints[k - 1][0],
                                  s.gradientPoints[k][1] - s.gradientPoints[k - 1][1]);
      EXPECT_LE(d, dmax * (1 + 1e-12));
      if (d > dmax * (1 - 1e-9)) ++full;
    }
    EXPECT_GE(full, 1);  // the start is far enough for steps to be cut to the trust length
  }
}

TEST(EF, AStartBelowTheLimitEndsAtOnceWithoutACycle) {
  ScratchFolder folder;
  newDriverJob(" EF NOLOG NOGLOG", 2);
  Surface s;
  // largest component 0.39, norm above 0.4: the start test looks at the largest component
  s.f = [](const double* x, double* g) {
    // The term 0 * x[0] merely uses the parameter. The gradient is (0.39, 0.39) everywhere, with a
    // norm of 0.39 sqrt(2) = 0.552, so a test on the norm would not have stopped here.
    g[0] = 0.39 + 0 * x[0];
    g[1] = 0.39;
    return 1.0;
  };
  const Followed r = follow(s, {1.0, 1.0});
  EXPECT_EQ(ITCOUNT.TERMCODE, 2);
  EXPECT_EQ(countLines(r.listing, " CYCLE:"), 0);
  // The single evaluation is the one at the start itself.
  EXPECT_EQ(s.gradientPoints.size(), 1u);
}

TEST(EF, RefusesInconsistentKeywords) {
  struct Case {
    const char* keys;
    const char* message;
  };
  const Case cases[] = {
      {" TS IUPD=2 NOLOG", " TS SEARCH AND BFGS UPDATE WILL NOT WORK"},
      {" TS HESS=0 NOLOG", " TS SEARCH REQUIRE BETTER THAN DIAGONAL HESSIAN"},
      {" EF EIGINV NOLOG", " MIN SEARCH AND EIGINV WILL NOT WORK"},
      {" EF HESS=4 NOLOG", " UNRECOGNIZED HESS OPTION"},
      {" EF HESS=-2 NOLOG", " UNRECOGNIZED HESS OPTION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ScratchFolder folder;
    newDriverJob(c.keys, 2);
    Surface s = muellerBrown();
    EXPECT_THROW(follow(s, {0.0, 0.0}), StopRun);
    // follow() has thrown, so the listing is read from disk. The folder is new for each case,
    // hence the count of exactly 1.
    EXPECT_EQ(countLines(testing::listingLines(), c.message), 1);
    // The refusal must come before the surface is evaluated with a gradient at all.
    EXPECT_TRUE(s.gradientPoints.empty());
  }
}

TEST(EF, PrintsTheCycleLineAndTheGnormReset) {
  ScratchFolder folder;
  newDriverJob(" EF NOLOG NOGLOG GNORM=0.001", 2);
  Surface s = muellerBrown();
  const Followed r = follow(s, {-0.5, 1.4});
  EXPECT_EQ(countLines(r.listing, "  GNORM HAS BEEN SET TOO LOW, RESET TO 0   .01"), 1);
  ASSERT_GE(r.listing.size(), 3u);
  bool seen = false;
  for (const auto& l : r.listing)
    if (l.rfind(" CYCLE:   1 TIME:", 0) == 0) {
      seen = true;
      // The sample text stands for the line up to HEAT: and 13 more characters follow for the
      // heat. The numbers in it are placeholders: the length is compared, not the times, which
      // differ from run to run.
      EXPECT_EQ(l.size(), std::string(" CYCLE:   1 TIME:   0.00 TIME LEFT:   3600.0 GRAD.:    12.345 HEAT:").size() + 13);
      EXPECT_NE(l.find(" TIME LEFT:"), std::string::npos);
    }
  EXPECT_TRUE(seen);
}

TEST(EF, ResumesFromItsRestartFileAtTheSavedStep) {
  ScratchFolder folder;
  // An uninterrupted search that dumps after every step.
  newDriverJob(" EF NOLOG NOGLOG", 2);
  // With so short an interval some time is sure to have passed by the end of a step, so a dump is
  // always due.
  TIMELIM.TDUMP = 1e-9;
  Surface s = muellerBrown();
  const Followed whole = follow(s, {-0.2, 1.0});
  ASSERT_EQ(ITCOUNT.TERMCODE, 15);
  EXPECT_GE(countLines(whole.listing, " RESTART FILE WRITTEN,   TIME LEFT:"), 1);
  // The restart files are on these two units; they are closed so that the next job opens them
  // afresh from the start.
  CLOSE(9);
  CLOSE(10);
  // Resume from the last dump: a complete Hessian, so the optimisation goes on at its step.
  newDriverJob(" EF NOLOG NOGLOG RESTART", 2);
  Surface s2 = muellerBrown();
  // The start passed in is a dummy, since the restart file supplies the point.
  const Followed resumed = follow(s2, {0.0, 0.0});
  EXPECT_EQ(countLines(resumed.listing, "RESTARTING OPTIMIZATION AT STEP"), 1);
  EXPECT_EQ(ITCOUNT.TERMCODE, 15);
  // The last dump was made at the last step, so the resumed job ends where the whole one did,
  // with fewer evaluations.
  EXPECT_NEAR(resumed.x[0], whole.x[0], 1e-6);
  EXPECT_NEAR(resumed.x[1], whole.x[1], 1e-6);
  // The resumed search does not repeat the steps before the dump. Had it begun again from a start
  // of its own, the saving would be lost.
  EXPECT_LT(s2.gradientPoints.size(), s.gradientPoints.size());
}

// More dump intervals than an integer counts have passed since the start: every step still
// dumps. (A run stopped by the operator jumps its clock by a million seconds.)
TEST(EF, DumpsWhenMoreIntervalsHavePassedThanAnIntegerHolds) {
  ScratchFolder folder;
  newDriverJob(" EF NOLOG NOGLOG", 2);
  TIMELIM.TDUMP = 1e-9;
  // With the interval of 1e-9 s this gives 10 / 1e-9 = 1e10, well beyond the 2147483647 a 32-bit
  // integer holds, so the count of intervals cannot be formed in one.
  OPTCTL.TSTART = -10.0;  // 1e10 intervals ago
  Surface s = muellerBrown();
  const Followed r = follow(s, {-0.2, 1.0});
  ASSERT_EQ(ITCOUNT.TERMCODE, 15);
  EXPECT_GE(countLines(r.listing, " RESTART FILE WRITTEN,   TIME LEFT:"), 1);
  // A second cycle line would mean that a later step had ended without its dump.
  EXPECT_EQ(countLines(r.listing, " CYCLE:"), 1);  // only the first line precedes any dump
}

// A quadratic surface 1/2 x.A x + b.x with a known Hessian A.
Surface quadratic(double a11, double a12, double a22) {
  Surface s;
  s.f = [=](const double* x, double* g) {
    // The gradient is A x + b with b = (1, -2), so it must be changed together with the value
    // returned below, and the minimum lies at -A^-1 b.
    g[0] = a11 * x[0] + a12 * x[1] + 1.0;
    g[1] = a12 * x[0] + a22 * x[1] - 2.0;
    return 0.5 * (a11 * x[0] * x[0] + 2 * a12 * x[0] * x[1] + a22 * x[1] * x[1]) + x[0] - 2.0 * x[1];
  };
  return s;
}

TEST(EF, ReadsItsStartHessianFromTheTextStream) {
  ScratchFolder folder;
  // The exact Hessian, once with decimal points and once with two implied decimals.
  for (const char* rows : {"     400.0     -50.0\n     -50.0     300.0\n", "     40000     -5000\n     -5000     30000\n"}) {
    SCOPED_TRACE(rows);
    // The line before the marker is there to be skipped. The fields are ten columns wide, and a
    // number without a point has its last two digits taken as decimals: 40000 reads as 400.00.
    ScratchFolder::write("HESS.TXT", std::string("ANY TEXT\nHESSIAN MATRIX\n") + rows);
    ASSERT_TRUE(openForReading(8, "HESS.TXT"));
    newDriverJob(" EF HESS=3 NOLOG NOGLOG GNORM=0.01", 2);
    Surface s = quadratic(400.0, -50.0, 300.0);
    const Followed r = follow(s, {0.05, -0.04});
    // The next pass rewrites HESS.TXT and opens it on unit 8 again, so the unit must be free.
    CLOSE(8);
    EXPECT_EQ(ITCOUNT.TERMCODE, 15);
    EXPECT_EQ(countLines(r.listing, "          HESSIAN READ FROM INPUT"), 1);
    // With the exact Hessian the rational-function steps reach the minimum in very few cycles.
    EXPECT_LE(countLines(r.listing, " CYCLE:"), 4);
    // det = 117500, which puts the minimum at x = -200 / 117500 = -0.00170 and y = 750 / 117500 =
    // 0.00638.
    const double det = 400.0 * 300.0 - 2500.0;
    // x = -A^-1 (1, -2)
    EXPECT_NEAR(r.x[0], -(300.0 * 1.0 + 50.0 * -2.0) / det, 1e-5);
    EXPECT_NEAR(r.x[1], -(50.0 * 1.0 + 400.0 * -2.0) / det, 1e-5);
  }
}

TEST(EF, StopsOnAnUnreadableHessianStream) {
  // The three texts have no marker line, too few numbers, and a letter inside a number. All must
  // end with the same message and a stop.
  for (const char* text : {"NO MARKER HERE\n", "HESSIAN\n     400.0\n", "HESSIAN\n     4x0.0     -50.0\n"}) {
    SCOPED_TRACE(text);
    ScratchFolder folder;
    ScratchFolder::write("HESS.TXT", text);
    ASSERT_TRUE(openForReading(8, "HESS.TXT"));
    newDriverJob(" EF HESS=3 NOLOG NOGLOG", 2);
    Surface s = quadratic(400.0, -50.0, 300.0);
    EXPECT_THROW(follow(s, {0.05, -0.04}), StopRun);
    CLOSE(8);
    EXPECT_EQ(countLines(testing::listingLines(), "     ERROR DURING READ OF HESSIAN FROM INPUT"), 1);
    EXPECT_EQ(ScratchFolder::read("HESS.TXT"), text);  // only read
  }
}

TEST(EF, RebuildsTheHessianAfterRecalcSteps) {
  struct Case {
    const char* keys;
    int builds;
  };
  for (const Case& c : {Case{" TS NOLOG NOGLOG", 1}, Case{" TS NOLOG NOGLOG RECALC=2", 2}}) {
    SCOPED_TRACE(c.keys);
    ScratchFolder folder;
    newDriverJob(c.keys, 2);
    Surface s = muellerBrown();
    const Followed r = follow(s, {0.05, 0.45});
    EXPECT_EQ(ITCOUNT.TERMCODE, 15);
    EXPECT_NEAR(r.x[0], 0.2125, 2e-3);
    const int built = countLines(r.listing, "          HESSIAN CALCULATED NUMERICALLY");
    // The number of steps to the saddle is not fixed by the test, so with RECALC=2 only a lower
    // bound can be given. Without it the Hessian is built once at the start and then updated.
    if (c.builds == 1) EXPECT_EQ(built, 1);
    else EXPECT_GE(built, 2);
  }
}

TEST(EF, ATimeOutInTheHessianEndsTheJobAndTheRestartResumesTheHessian) {
  ScratchFolder folder;
  newDriverJob(" TS NOLOG NOGLOG", 2);
  // A saddle search builds its Hessian numerically before its first step, so with no time left it
  // stops there, at coordinate 1.
  TIMELIM.TLEFT = 0.0;
  Surface s = muellerBrown();
  // This stop returns normally with TERMCODE -1, whereas running out of time at a step throws
  // StopRun.
  const Followed cut = follow(s, {0.15, 0.35});
  EXPECT_EQ(ITCOUNT.TERMCODE, -1);
  EXPECT_EQ(countLines(cut.listing, " NOT ENOUGH TIME TO COMPLETE HESSIAN"), 1);
  EXPECT_EQ(countLines(cut.listing, " STOPPING IN HESSIAN AT COORDINATE:   1"), 1);
  EXPECT_EQ(countLines(cut.listing, "CURRENT VALUE OF GRADIENT NORM"), 1);
  CLOSE(9);
  CLOSE(10);

  newDriverJob(" TS NOLOG NOGLOG RESTART", 2);
  Surface s2 = muellerBrown();
  const Followed resumed = follow(s2, {0.0, 0.0});
  EXPECT_EQ(countLines(resumed.listing, "          RESTARTING HESSIAN AT POINT   1"), 1);
  // The interrupted Hessian was the starting one, not a rebuild in the middle of the optimisation,
  // so no step may be named.
  EXPECT_EQ(countLines(resumed.listing, "IN OPTIMIZATION STEP"), 0);
  EXPECT_EQ(ITCOUNT.TERMCODE, 15);
  EXPECT_NEAR(resumed.x[0], 0.2125, 2e-3);
  EXPECT_NEAR(resumed.x[1], 0.2930, 2e-3);
}

TEST(EF, ATimeOutAtAStepWritesTheRestartFilesAndStopsTheRun) {
  ScratchFolder folder;
  newDriverJob(" EF NOLOG NOGLOG", 2);
  TIMELIM.TLEFT = 0.0;
  Surface s = muellerBrown();
  // A minimum search has no numerical Hessian to build first, so the lack of time is noticed at
  // the step and ends the whole run.
  EXPECT_THROW(follow(s, {-0.45, 1.30}), StopRun);
  const auto l = testing::listingLines();
  EXPECT_EQ(countLines(l, "     NOT ENOUGH TIME FOR ANOTHER CYCLE"), 1);
  EXPECT_EQ(countLines(l, "CURRENT VALUE OF GRADIENT NORM"), 1);
  EXPECT_TRUE(std::filesystem::exists("FOR009"));
}

TEST(EF, ReplacesSmallEigenvaluesButNotAnExactZero) {
  ScratchFolder folder;
  // The matrix is diagonal, so its eigenvalues are 0.05 and 300 and the first lies below the floor
  // of 0.100. It is deliberately not the Hessian of the surface used.
  ScratchFolder::write("HESS.TXT", "HESSIAN\n      0.05       0.0\n       0.0     300.0\n");
  ASSERT_TRUE(openForReading(8, "HESS.TXT"));
  newDriverJob(" EF HESS=3 NOLOG NOGLOG", 2);
  Surface s = quadratic(400.0, -50.0, 300.0);
  const Followed r = follow(s, {0.05, -0.04});
  CLOSE(8);
  EXPECT_GE(countLines(r.listing, "     WARNING! EIGENVALUE  1 TOO SMALL, REPLACED BY  0.100"), 1);
}

TEST(EF, AJobStartedAtTheSaddleJudgesItsOwnHessianNotThePreviousJobs) {
  ScratchFolder folder;
  // The tighter GNORM carries this search closer to the saddle than the default limit asks for, so
  // the third job, which uses the default, starts with its gradient already small enough.
  newDriverJob(" TS NOLOG NOGLOG GNORM=0.01", 2);
  Surface s = muellerBrown();
  const Followed saddle = follow(s, {0.15, 0.35});
  ASSERT_EQ(ITCOUNT.TERMCODE, 15);
  // A minimum search leaves eigenvalues without a negative one behind.
  newDriverJob(" EF NOLOG NOGLOG", 2);
  Surface s2 = muellerBrown();
  follow(s2, {-0.45, 1.30});
  ASSERT_EQ(ITCOUNT.TERMCODE, 15);
  // Started where the gradient is already below the limit, the search computes its own
  // Hessian's eigenvalues before it judges the structure.
  newDriverJob(" TS NOLOG NOGLOG", 2);
  Surface s3 = muellerBrown();
  const Followed r = follow(s3, saddle.x);
  EXPECT_EQ(ITCOUNT.TERMCODE, 15);
  EXPECT_EQ(countLines(r.listing, "HESSIAN DOES NOT HAVE THE REQUIRED STRUCTURE"), 0);
  // The one cycle is spent on confirming the structure. A minimum search started below the limit
  // ends without a cycle and with TERMCODE 2 instead.
  EXPECT_EQ(countLines(r.listing, " CYCLE:"), 1);
}

TEST(EF, ARestartWithOneScfEvaluatesTheRestoredPoint) {
  ScratchFolder folder;
  newDriverJob(" EF NOLOG NOGLOG", 2);
  TIMELIM.TDUMP = 1e-9;
  Surface s = muellerBrown();
  const Followed whole = follow(s, {-0.45, 1.30});
  CLOSE(9);
  CLOSE(10);
  newDriverJob(" EF NOLOG NOGLOG RESTART 1SCF", 2);
  Surface s2 = muellerBrown();
  const Followed r = follow(s2, {0.0, 0.0});
  EXPECT_EQ(ITCOUNT.TERMCODE, 1);
  ASSERT_EQ(s2.gradientPoints.size(), 1u);
  // Exact equality is meant: the point returned is the point evaluated, with no step taken
  // afterwards.
  EXPECT_EQ(s2.gradientPoints[0], r.x);
  EXPECT_NEAR(r.heat, MuellerBrown::value(r.x[0], r.x[1]), 1e-12);
  double gx = 0, gy = 0;
  MuellerBrown::value(r.x[0], r.x[1], &gx, &gy);
  // The norm is worked out anew from the analytic gradient, so a GNORM left over from the first
  // job would show up.
  EXPECT_NEAR(GRADVEC.GNORM, std::hypot(gx, gy), 1e-12);
}

TEST(EF, PrintsItsDebugLinesAndLogsTheCyclesWithTheLogOn) {
  ScratchFolder folder;
  newDriverJob(" TS MODE=1 DEBUG BAKER NOGLOG", 2);
  // NOLOG is absent from the keywords, so the cycle lines also go to the log, which the test has
  // to open on unit 11 before the search.
  OPEN(11, "FOR011");
  Surface s = muellerBrown();
  const Followed r = follow(s, {0.15, 0.35});
  CLOSE(11);
  EXPECT_EQ(ITCOUNT.TERMCODE, 15);
  EXPECT_EQ(OPTHESS.EFPRLV, 2);
  EXPECT_EQ(countLines(r.listing, "     HESSIAN MODE FOLLOWING SWITCHED ON"), 1);
  EXPECT_EQ(countLines(r.listing, "     FOLLOWING MODE   1"), 1);
  EXPECT_EQ(countLines(r.listing, "     MODE FOLLOWING SWITCHED OFF"), 1);
  EXPECT_EQ(countLines(r.listing, "          HESSIAN HAS  1 NEGATIVE EIGENVALUE(S)"), 1);
  EXPECT_GE(countLines(r.listing, "     TS MODE IS NUMBER  1 WITH EIGENVALUE"), 1);
  EXPECT_GE(countLines(r.listing, "     LAMDA THAT MAXIMIZES ALONG TS MODE ="), 1);
  EXPECT_GE(countLines(r.listing, "     STEPSIZE USED IS"), 1);
  EXPECT_EQ(countLines(r.listing, "     MAXIMUM GRADIENT ="), 1);
  EXPECT_GE(countLines(r.listing, " XPARAM "), 1);
  // The cycle lines go to the listing, the log and the console alike.
  const int cycles = countLines(r.listing, " CYCLE:");
  EXPECT_GE(cycles, 2);
  EXPECT_EQ(countLines(ScratchFolder::lines("FOR011"), " CYCLE:"), cycles);
  int onConsole = 0;
  // The console is one string and not a list of lines, so hits are counted by searching on from
  // one character past the last one.
  for (std::size_t p = r.console.find(" CYCLE:"); p != std::string::npos; p = r.console.find(" CYCLE:", p + 1))
    ++onConsole;
  EXPECT_EQ(onConsole, cycles);
}

// Each cycle line is on the listing and the log on disk before the next point is evaluated, so
// a chemist watching the files sees every step as it ends.
TEST(EF, EachCycleLineReachesTheListingAndTheLogAsItIsWritten) {
  ScratchFolder folder;
  newDriverJob(" EF NOGLOG", 2);
  OPEN(11, "FOR011");
  Surface s = muellerBrown();
  int onDisk = 0, inLog = 0;
  // The hook runs inside an evaluation, while both files are still open for writing. It reads them
  // from disk, so a line held back in a buffer is not counted.
  s.onEnergy = [&] {
    onDisk = std::max(onDisk, countLines(ScratchFolder::lines("FOR006"), " CYCLE:"));
    inLog = std::max(inLog, countLines(ScratchFolder::lines("FOR011"), " CYCLE:"));
  };
  const Followed r = follow(s, {-0.2, 1.0});
  CLOSE(11);
  const int cycles = countLines(r.listing, " CYCLE:");
  ASSERT_GE(cycles, 2);
  // The last cycle line may follow the last evaluation, when no call of the hook is left to see
  // it, hence one fewer.
  EXPECT_GE(onDisk, cycles - 1);
  EXPECT_GE(inLog, cycles - 1);
}

TEST(EF, SearchesASingleVariableForItsMinimumAndItsMaximum) {
  // f = 50 (x^2 - 1)^2: minima at x = +-1 (curvature 400), a maximum at 0 (curvature -200).
  struct Case {
    const char* keys;
    double start, expected;
  };
  for (const Case& c : {Case{" EF NOLOG NOGLOG", 0.8, 1.0}, Case{" TS NOLOG NOGLOG", 0.15, 0.0}}) {
    SCOPED_TRACE(c.keys);
    ScratchFolder folder;
    newDriverJob(c.keys, 1);
    Surface s;
    s.f = [](const double* x, double* g) {
      // The derivative of the height below. The curvature is 200 (3x^2 - 1), so the starts already
      // have the sign their search wants: +184 at 0.8 and -186.5 at 0.15.
      g[0] = 200.0 * x[0] * (x[0] * x[0] - 1.0);
      return 50.0 * (x[0] * x[0] - 1.0) * (x[0] * x[0] - 1.0);
    };
    const Followed r = follow(s, {c.start});
    EXPECT_EQ(ITCOUNT.TERMCODE, 15);
    EXPECT_NEAR(r.x[0], c.expected, 2e-3);
  }
}

TEST(EF, TakesTheHessianOfAnEarlierJobFromDisk) {
  ScratchFolder folder;
  newDriverJob(" TS NOLOG NOGLOG", 2);
  // Dumping after the steps is what leaves a Hessian on disk for the second job.
  TIMELIM.TDUMP = 1e-9;
  Surface s = muellerBrown();
  follow(s, {0.15, 0.35});
  ASSERT_EQ(ITCOUNT.TERMCODE, 15);
  CLOSE(9);
  CLOSE(10);
  newDriverJob(" TS HESS=2 NOLOG NOGLOG", 2);
  Surface s2 = muellerBrown();
  const Followed r = follow(s2, {0.18, 0.32});
  EXPECT_EQ(countLines(r.listing, "          HESSIAN READ FROM DISK"), 1);
  // A saddle search would otherwise compute its Hessian first, so this shows that the stored one
  // took its place.
  EXPECT_EQ(countLines(r.listing, "HESSIAN CALCULATED NUMERICALLY"), 0);
  EXPECT_EQ(ITCOUNT.TERMCODE, 15);
  EXPECT_NEAR(r.x[0], 0.2125, 2e-3);
  EXPECT_NEAR(r.x[1], 0.2930, 2e-3);
  // The point is the job's own, not the one stored in the file.
  EXPECT_EQ(s2.gradientPoints.front(), (std::vector<double>{0.18, 0.32}));
}

TEST(EF, TheTimeOfTheInterruptedRunIsNotChargedAgainstTheNewBudget) {
  ScratchFolder folder;
  newDriverJob(" EF NOLOG NOGLOG", 2);
  OPEN(6, "FOR006");
  // A dump of a run that had used 5000 s, at step 3 with a complete Hessian.
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) HESS1(i, j) = i == j ? 2500.0 : 0.0;
  std::vector<double> x = {-0.5, 1.4}, g(2);
  double heat = MuellerBrown::value(x[0], x[1], &g[0], &g[1]);
  for (int i = 1; i <= 2; ++i) {  // no step before the dump: the first update has nothing to learn
    // The OPTHESS arrays count from 1 and the vectors from 0, hence the i - 1.
    OPTHESS.EFOLDG(i) = g[static_cast<std::size_t>(i - 1)];
    OPTHESS.EFSTEP(i) = 0.0;
  }
  OPTHESS.EFSTLN = 0.0;
  OPTHESS.EFTSFL = 0;  // the file's search kind is the one that resumes
  OPTHESS.EFMODE = 0;
  OPTHESS.EFCYCL = 3;
  // More than the 3600 s the resumed job is given: charged against that budget it would leave
  // -1400 s and stop the job at its first step.
  double used = 5000.0;
  int ihess = -3, nstep = 3;
  int state[9] = {3, 0, 0, 0, 0, 0, 0, 0, 2};
  // Writes the restart files directly, without a search. The OPTHESS values above must be set
  // before this call, since the dump is made from them.
  BKRSAV(used, HESS1, heat, g.data(), x.data(), HESS3.raw(), ihess, nstep, HESS2, state);
  // follow() opens the listing again and the resumed job needs the restart files, so all three
  // units are released here.
  CLOSE(6);
  CLOSE(9);
  CLOSE(10);

  newDriverJob(" EF NOLOG NOGLOG RESTART", 2);  // 3600 s left for this run
  Surface s = muellerBrown();
  const Followed r = follow(s, {0.0, 0.0});
  EXPECT_EQ(countLines(r.listing, "          RESTARTING OPTIMIZATION AT STEP   3"), 1);
  EXPECT_EQ(ITCOUNT.TERMCODE, 15);
  // The search may end well and still have its clock wrong, so the remaining time is checked
  // separately.
  EXPECT_GT(TIMELIM.TLEFT, 0.0);
  EXPECT_NEAR(r.x[0], -0.5582, 2e-3);
  EXPECT_EQ(countLines(r.listing, " CYCLE:   4"), 1);  // the step counter goes on
}

}  // namespace
}  // namespace quelt
