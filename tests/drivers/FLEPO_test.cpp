#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/control.h"
#include "driver_testing.h"
#include "shared/stop.h"

namespace quelt {
namespace {

using testing::Bowl;
using testing::countLines;
using testing::newDriverJob;
using testing::ScratchFolder;

// Six variables with the stiffnesses of bonds and angles (kcal/mol per square angstrom or
// radian), coupled and slightly anharmonic, the start well away from the minimum.
Bowl molecularBowl() {
  Bowl b;
  b.minimum = {1.2, 0.96, 1.75, 0.96, 1.75, 1.9};
  b.k = {350.0, 330.0, 40.0, 330.0, 40.0, 5.0};
  b.coupling = 60.0;
  b.quartic = 80.0;
  return b;
}
const std::vector<double> kStart = {1.35, 1.05, 1.95, 0.9, 1.6, 1.5};

struct Outcome {
  std::vector<double> x;
  double heat = 0.0;
  std::vector<std::string> listing;
  std::string console;
};

Outcome optimise(Bowl& bowl, const std::vector<double>& start) {
  Outcome r;
  r.x = start;
  for (std::size_t i = 0; i < start.size(); ++i) OPTVAR.XPARAM(static_cast<int>(i) + 1) = start[i];
  bowl.install();
  OPEN(6, "FOR006");
  ::testing::internal::CaptureStdout();
  FLEPO(r.x.data(), OPTVAR.NVAR, r.heat);
  r.console = ::testing::internal::GetCapturedStdout();
  driverEnergyForTests = nullptr;
  r.listing = testing::listingLines();
  return r;
}

// Each cycle line is on the listing and the log on disk before the next point is evaluated, so
// a chemist watching the files sees every cycle as it ends.
TEST(FLEPO, EachCycleLineReachesTheListingAndTheLogAsItIsWritten) {
  ScratchFolder folder;
  newDriverJob(" GNORM=0.01 NOGLOG");
  OPEN(11, "FOR011");
  OPEN(6, "FOR006");
  Bowl b = molecularBowl();
  std::vector<double> x = kStart;
  b.install();
  const DriverEnergy bowl = driverEnergyForTests;
  int onDisk = 0, inLog = 0;
  driverEnergyForTests = [&](const double* X, bool integrals, double& heat, bool full, double* G, bool wantGrad) {
    bowl(X, integrals, heat, full, G, wantGrad);
    onDisk = std::max(onDisk, countLines(ScratchFolder::lines("FOR006"), " CYCLE:"));
    inLog = std::max(inLog, countLines(ScratchFolder::lines("FOR011"), " CYCLE:"));
  };
  double heat = 0.0;
  ::testing::internal::CaptureStdout();
  FLEPO(x.data(), OPTVAR.NVAR, heat);
  ::testing::internal::GetCapturedStdout();
  driverEnergyForTests = nullptr;
  CLOSE(11);
  const int cycles = countLines(testing::listingLines(), " CYCLE:");
  ASSERT_GE(cycles, 2);
  EXPECT_GE(onDisk, cycles - 1);
  EXPECT_GE(inLog, cycles - 1);
}

TEST(FLEPO, ReachesTheMinimumOfAnAnharmonicCoupledBowl) {
  struct Case {
    const char* keys;
  };
  const Case cases[] = {{" NOLOG GNORM=0.01"}, {" NOLOG GNORM=0.01 NODIIS"}, {" NOLOG GNORM=0.01 DFP"},
                        {" NOLOG GNORM=0.01 NOTHIE"}};
  for (const Case& c : cases) {
    ScratchFolder folder;
    newDriverJob(c.keys);
    Bowl b = molecularBowl();
    const Outcome r = optimise(b, kStart);
    SCOPED_TRACE(c.keys);
    EXPECT_TRUE(ITCOUNT.TERMCODE == 3 || ITCOUNT.TERMCODE == 6 || ITCOUNT.TERMCODE == 8)
        << "code " << ITCOUNT.TERMCODE;
    // The gradient test of GNORM=0.01 holds the point within 0.01 / 10 of the minimum (the
    // softest curvature is 10) and the heat within 0.01^2 / 20 of the bottom.
    std::vector<double> g(6);
    b.gradient(r.x.data(), g.data());
    double gn = 0.0;
    for (double v : g) gn += v * v;
    EXPECT_LE(std::sqrt(gn), 0.01);
    EXPECT_LT(b.distanceToMinimum(r.x.data()), 1e-3);
    EXPECT_NEAR(r.heat, b.base, 1e-5);
    EXPECT_GE(countLines(r.listing, " CYCLE:"), 2);
    EXPECT_EQ(OPTCTL.PASSFLG, 1);  // the final evaluation
  }
}

TEST(FLEPO, TheDefaultCriteriaStopWithTheGradientWithinTheirLimit) {
  ScratchFolder folder;
  newDriverJob(" NOLOG");
  Bowl b = molecularBowl();
  const Outcome r = optimise(b, kStart);
  std::vector<double> g(6);
  b.gradient(r.x.data(), g.data());
  double gn = 0.0;
  for (double v : g) gn += v * v;
  EXPECT_TRUE(ITCOUNT.TERMCODE == 3 || ITCOUNT.TERMCODE == 6) << ITCOUNT.TERMCODE;
  // Herbert's and the heat test may end it before the gradient test, but no component of
  // the gradient stays above the criterion once the Peters test has passed.
  if (countLines(r.listing, "PETERS TEST SATISFIED") == 1) {
    for (double v : g) EXPECT_LE(std::fabs(v), 1.0);
  }
  EXPECT_LT(std::sqrt(gn), 5.0);
}

TEST(FLEPO, AStartBelowTheCriterionEndsAtOnceWithCode2) {
  ScratchFolder folder;
  newDriverJob(" NOLOG");
  Bowl b = molecularBowl();
  std::vector<double> start = b.minimum;
  start[0] += 0.001;  // gradient 0.7 + coupling 0.06 < 1.0
  const Outcome r = optimise(b, start);
  EXPECT_EQ(ITCOUNT.TERMCODE, 2);
  EXPECT_EQ(b.calls, 2);
  EXPECT_EQ(countLines(r.listing, " CYCLE:"), 0);
  EXPECT_EQ(r.x, start);
}

TEST(FLEPO, OneVariableTakesOneLineSearchAndEndsWithCode14) {
  ScratchFolder folder;
  newDriverJob(" NOLOG", 1);
  Bowl b;
  b.minimum = {1.1};
  b.k = {300.0};
  const Outcome r = optimise(b, {1.0});
  EXPECT_EQ(ITCOUNT.TERMCODE, 14);
  EXPECT_EQ(countLines(r.listing, " ONLY ONE VARIABLE, THEREFORE ENERGY A MINIMUM"), 1);
  EXPECT_NEAR(r.x[0], 1.1, 1e-3);
  EXPECT_EQ(b.gradientCalls, 0);  // no "GRAD": the final evaluation takes no gradient
}

TEST(FLEPO, AGnormBelow0Point01IsRaisedUnlessLetIsGiven) {
  struct Case {
    const char* keys;
    int message;
  };
  const Case cases[] = {{" NOLOG GNORM=0.005", 1}, {" NOLOG GNORM=0.005 LET", 0}, {" NOLOG GNORM=0.01", 0}};
  for (const Case& c : cases) {
    ScratchFolder folder;
    newDriverJob(c.keys);
    Bowl b = molecularBowl();
    const Outcome r = optimise(b, kStart);
    EXPECT_EQ(countLines(r.listing, "  GNORM HAS BEEN SET TOO LOW, RESET TO 0.01"), c.message) << c.keys;
  }
}

TEST(FLEPO, CycleLinesGoToTheLogAndTheConsoleUnlessNolog) {
  for (bool nolog : {false, true}) {
    ScratchFolder folder;
    newDriverJob(nolog ? " NOLOG" : " ");
    OPEN(11, "FOR011");
    Bowl b = molecularBowl();
    const Outcome r = optimise(b, kStart);
    CLOSE(11);
    const auto log = ScratchFolder::lines("FOR011");
    const int cycles = countLines(r.listing, " CYCLE:");
    EXPECT_GE(cycles, 1);
    EXPECT_EQ(countLines(log, " CYCLE:"), nolog ? 0 : cycles);
    EXPECT_EQ(r.console.empty(), nolog);
    if (!nolog) {
      EXPECT_EQ(r.console.rfind(" CYCLE:   1 TIME:", 0), 0u) << r.console;
    }
  }
}

TEST(FLEPO, ACycleLineHasTheFixedLayout) {
  ScratchFolder folder;
  newDriverJob(" NOLOG");
  Bowl b = molecularBowl();
  const Outcome r = optimise(b, kStart);
  for (const auto& l : r.listing)
    if (l.rfind(" CYCLE:", 0) == 0) {
      ASSERT_EQ(l.size(), 7u + 4 + 6 + 7 + 11 + 9 + 7 + 10 + 6 + 13) << l;
      EXPECT_EQ(l.substr(11, 6), " TIME:");
      EXPECT_EQ(l.substr(24, 11), " TIME LEFT:");
      EXPECT_EQ(l.substr(44, 7), " GRAD.:");
    }
}

TEST(FLEPO, UnderSaddleTheListingKeepsOnlyTheCriterionLine) {
  ScratchFolder folder;
  newDriverJob(" NOLOG SADDLE");
  for (int i = 1; i <= 6; ++i) GRADVEC.GRAD(i) = 0.0;
  Bowl b = molecularBowl();
  const Outcome r = optimise(b, kStart);
  EXPECT_EQ(countLines(r.listing, " GRADIENT CRITERION IN FLEPO =     1.00000"), 1);
  EXPECT_EQ(countLines(r.listing, " CYCLE:"), 0);
  EXPECT_EQ(countLines(r.listing, "SATISFIED"), 0);
}

TEST(FLEPO, APeriodicDumpReplacesTheCycleLine) {
  ScratchFolder folder;
  newDriverJob(" NOLOG");
  TIMELIM.TDUMP = -1.0;  // every cycle is past the dump interval
  Bowl b = molecularBowl();
  const Outcome r = optimise(b, kStart);
  EXPECT_EQ(countLines(r.listing, " CYCLE:"), 0);
  EXPECT_GE(countLines(r.listing, " RESTART FILE WRITTEN,   TIME LEFT:"), 1);
  EXPECT_EQ(countLines(r.listing, "TIME UP"), 0);  // a periodic dump is silent
  EXPECT_TRUE(ScratchFolder::exists("FOR009"));
}

// Out of time after the first cycle: the dump, its lines and code -1; the same job with
// RESTART then resumes from the dump and ends where an uninterrupted run ends.
TEST(FLEPO, ATimeOutDumpsAndARestartEndsAtTheSameMinimum) {
  ScratchFolder folder;
  newDriverJob(" NOLOG GNORM=0.01");
  Bowl full = molecularBowl();
  const Outcome reference = optimise(full, kStart);

  newDriverJob(" NOLOG GNORM=0.01 T=1");
  TIMELIM.TLEFT = 0.0;
  Bowl first = molecularBowl();
  const Outcome stopped = optimise(first, kStart);
  EXPECT_EQ(ITCOUNT.TERMCODE, -1);
  EXPECT_EQ(countLines(stopped.listing, "THERE IS NOT ENOUGH TIME FOR ANOTHER CYCLE"), 1);
  EXPECT_EQ(countLines(stopped.listing, "NOW GOING TO FINAL"), 1);
  EXPECT_EQ(countLines(stopped.listing, "- - - - - - - TIME UP - - - - - - -"), 1);
  EXPECT_EQ(countLines(stopped.listing, " - THE CALCULATION IS BEING DUMPED TO DISK"), 1);
  EXPECT_EQ(countLines(stopped.listing, "RESTART IT USING THE MAGIC WORD \"RESTART\""), 1);
  EXPECT_EQ(countLines(stopped.listing, "CURRENT VALUE OF HEAT OF FORMATION ="), 1);
  EXPECT_GT(first.distanceToMinimum(stopped.x.data()), 1e-3);  // not there yet

  newDriverJob(" NOLOG GNORM=0.01 RESTART");
  Bowl second = molecularBowl();
  const Outcome resumed = optimise(second, {0, 0, 0, 0, 0, 0});  // the start comes from the file
  EXPECT_EQ(countLines(resumed.listing, "TOTAL TIME USED SO FAR:"), 1);
  EXPECT_TRUE(ITCOUNT.TERMCODE == 3 || ITCOUNT.TERMCODE == 6) << ITCOUNT.TERMCODE;
  EXPECT_NEAR(resumed.heat, reference.heat, 1e-6);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(resumed.x[i], reference.x[i], 1e-4) << i;
}

TEST(FLEPO, RestartWith1scfEvaluatesTheSavedPointOnceWithCode13) {
  ScratchFolder folder;
  newDriverJob(" NOLOG T=1");
  TIMELIM.TLEFT = 0.0;
  Bowl b = molecularBowl();
  const Outcome stopped = optimise(b, kStart);
  ASSERT_EQ(ITCOUNT.TERMCODE, -1);

  newDriverJob(" NOLOG RESTART 1SCF");
  Bowl again = molecularBowl();
  const Outcome r = optimise(again, {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(ITCOUNT.TERMCODE, 13);
  EXPECT_EQ(again.calls, 1);
  EXPECT_EQ(r.x, stopped.x);
  EXPECT_DOUBLE_EQ(r.heat, again.value(stopped.x.data()));
}

TEST(FLEPO, ARestartWithoutARestartFileStops) {
  ScratchFolder folder;
  newDriverJob(" NOLOG RESTART");
  Bowl b = molecularBowl();
  b.install();
  OPEN(6, "FOR006");
  std::vector<double> x = kStart;
  double heat = 0.0;
  EXPECT_THROW(FLEPO(x.data(), 6, heat), StopRun);
  driverEnergyForTests = nullptr;
  const auto lines = testing::listingLines();
  EXPECT_EQ(countLines(lines, "          NO RESTART FILE EXISTS!"), 1);
  EXPECT_TRUE(ScratchFolder::exists("FOR009"));
}

// The operator stop: a line in SHUTDOWN sends the optimiser to its time-out branch at the end
// of its next cycle. The clock keeps its offset for the whole process, so this runs in a child.
bool operatorStop() {
  newDriverJob(" NOLOG");
  OPTCTL.TSTART = SECOND();
  ScratchFolder::write("SHUTDOWN", "STOP\n");
  Bowl b = molecularBowl();
  const Outcome r = optimise(b, kStart);
  if (ITCOUNT.TERMCODE != -1) return false;
  if (countLines(r.listing, "****   JOB STOPPED BY OPERATOR   ****") != 1) return false;
  if (countLines(r.listing, "THERE IS NOT ENOUGH TIME FOR ANOTHER CYCLE") != 1) return false;
  if (countLines(r.listing, " CYCLE:   1 TIME:   0.00") != 0 && countLines(r.listing, " CYCLE:") != 1) return false;
  // The resumed job reports the time used without the offset and finishes.
  newDriverJob(" NOLOG RESTART");
  OPTCTL.TSTART = SECOND();
  Bowl again = molecularBowl();
  const Outcome resumed = optimise(again, {0, 0, 0, 0, 0, 0});
  for (const auto& l : resumed.listing)
    if (l.find("TOTAL TIME USED SO FAR:") != std::string::npos && std::atof(l.substr(33).c_str()) > 1000.0)
      return false;
  return countLines(resumed.listing, "TOTAL TIME USED SO FAR:") == 1;
}

TEST(FLEPO, AShutdownFileEndsTheJobWithARestartDump) {
  EXPECT_EXIT(
      {
        bool ok;
        {
          ScratchFolder scratch;
          ok = operatorStop();
        }
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quelt
