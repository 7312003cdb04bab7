// Whole SIGMA runs of the program: near a minimum it ends where the default optimiser ends,
// near a transition state where eigenvector following ends; a job stopped while it builds its
// matrix, or in its cycles, by its time limit or by the operator resumes with RESTART to the end
// of the uninterrupted job; a missing restart file is a run-time error.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "../support/program_run.h"
#include "../support/test_molecules.h"

namespace quelt {
namespace {

using namespace testing;

const char* const kTitle = "A TEST OF THE OPTIMISERS";

struct Case {
  const char* name;
  const char* geometry;
  const char* reference;  // the keywords of the driver whose end point is the reference
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SigmaEndPoint : public ::testing::TestWithParam<Case> {
 protected:
  ScratchFolder folder_;
};

TEST_P(SigmaEndPoint, IsTheStationaryPointTheOtherDriverFinds) {
  const Case& c = GetParam();
  const OptimisationRun reference = runOptimisation(jobText(c.reference, kTitle, c.geometry));
  const OptimisationRun sigma = runOptimisation(jobText("MNDO SIGMA GNORM=0.03", kTitle, c.geometry));
  ASSERT_FALSE(std::isnan(reference.heat) || std::isnan(sigma.heat));
  EXPECT_NEAR(sigma.heat, reference.heat, 0.01);
  expectSameGeometry(sigma, reference, 0.001, 0.1);
  EXPECT_EQ(sigma.count(" GEOMETRY OPTIMIZED USING POWSQ. GRADIENT NORM MINIMIZED"), 1);
}

const Case kCases[] = {
    {"water", kWater, "MNDO GNORM=0.01"},
    {"ammonia", kAmmonia, "MNDO GNORM=0.01"},
    {"formaldehyde", kFormaldehyde, "MNDO GNORM=0.01"},
    {"ammonia_inversion", kPlanarAmmonia, "MNDO TS GNORM=0.005 LET"},
    {"hcn_isomerisation", kBridgedHcn, "MNDO TS GNORM=0.005 LET"},
};
INSTANTIATE_TEST_SUITE_P(Molecules, SigmaEndPoint, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Stopped and resumed

// Formaldehyde's six variables: the build takes five rows, then several cycles follow.
class SigmaResumed : public ::testing::Test {
 protected:
  static constexpr const char* kKeys = "MNDO SIGMA GNORM=0.03";
  void SetUp() override {
    uninterrupted_ = runOptimisation(jobText(kKeys, kTitle, kDistortedFormaldehyde));
    ASSERT_FALSE(std::isnan(uninterrupted_.heat));
  }
  static void expectTimeUp(const OptimisationRun& o) {
    EXPECT_EQ(o.count("          - - - - - - - TIME UP - - - - - - -"), 1);
    EXPECT_EQ(o.count("           - THE CALCULATION IS BEING DUMPED TO DISK"), 1);
    EXPECT_EQ(o.count("             RESTART IT USING THE KEY-WORD \"RESTART\""), 1);
    EXPECT_EQ(o.count("          CURRENT VALUE OF GRADIENT NORM ="), 1);
    EXPECT_TRUE(std::isnan(o.heat)) << "a job out of time has no results report";
    // Nine integers and the row counter, the variables, the gradient, J, K, the packed block.
    const std::uintmax_t v = 6;
    EXPECT_EQ(std::filesystem::file_size("FOR009"),
              (40 + 8) + 2 * (8 * v + 8) + 2 * (8 * v * v + 8) + (8 * v * (v + 1) / 2 + 8));
  }
  OptimisationRun resume(const std::string& extra = "") {
    const OptimisationRun o =
        runOptimisation(jobText(std::string(kKeys) + " RESTART" + extra, kTitle, kDistortedFormaldehyde));
    EXPECT_EQ(o.status, 0) << o.stderrText;
    EXPECT_EQ(o.count("           RESTORING DATA FROM DISK"), 1);
    EXPECT_EQ(o.count("          FUNCTION ="), 1);
    return o;
  }
  void expectTheEndOfTheUninterruptedJob(const OptimisationRun& resumed) {
    EXPECT_NEAR(resumed.heat, uninterrupted_.heat, 0.005);
    expectSameGeometry(resumed, uninterrupted_, 0.002, 0.3);
  }
  ScratchFolder folder_;
  OptimisationRun uninterrupted_;
};

TEST_F(SigmaResumed, AJobOutOfTimeInTheBuildEndsTheRunAndResumesAtTheNextRow) {
  const OptimisationRun stopped =
      runOptimisation(jobText(std::string(kKeys) + " T=0.0001", kTitle, kDistortedFormaldehyde));
  expectTimeUp(stopped);
  EXPECT_NE(stopped.stdoutText.find("Stop - Program terminated."), std::string::npos);
  const OptimisationRun resumed = resume();
  EXPECT_EQ(resumed.count("           RESTARTING AT POINT  2"), 1);
  expectTheEndOfTheUninterruptedJob(resumed);
}

TEST_F(SigmaResumed, AJobStoppedByTheOperatorInTheBuildResumesAtTheNextRow) {
  // The stop file is the restart file under another name: it gets its first line when the
  // dump after the first row is written, and the second row ends the run.
  std::filesystem::remove("FOR009");
  std::filesystem::remove("SHUTDOWN");
  std::filesystem::create_symlink("FOR009", "SHUTDOWN");
  const OptimisationRun stopped =
      runOptimisation(jobText(std::string(kKeys) + " DUMP=0.000001", kTitle, kDistortedFormaldehyde));
  std::filesystem::remove("SHUTDOWN");
  EXPECT_EQ(stopped.count("****   JOB STOPPED BY OPERATOR   ****"), 1);
  expectTimeUp(stopped);
  const OptimisationRun resumed = resume();
  EXPECT_EQ(resumed.count("           RESTARTING AT POINT  3"), 1);
  expectTheEndOfTheUninterruptedJob(resumed);
}

TEST_F(SigmaResumed, AJobStoppedInItsCyclesResumesInTheCyclesByOperatorOrTimeLimit) {
  // Stopped by the operator after the first cycle line has written the geometry log.
  std::filesystem::remove("geolog.dat");
  std::filesystem::remove("SHUTDOWN");
  std::filesystem::create_symlink("geolog.dat", "SHUTDOWN");
  const OptimisationRun stopped = runOptimisation(jobText(kKeys, kTitle, kDistortedFormaldehyde));
  std::filesystem::remove("SHUTDOWN");
  EXPECT_EQ(stopped.count("****   JOB STOPPED BY OPERATOR   ****"), 1);
  EXPECT_EQ(stopped.count(" CYCLE:    1 "), 1);
  expectTimeUp(stopped);
  // Resumed with a time limit that one cycle outlasts: it dumps again with the row counter of
  // the cycles, so the next restart goes on with the cycles too.
  const OptimisationRun again = resume(" T=0.0001");
  EXPECT_EQ(again.count("          RESTARTING IN OPTIMISATION ROUTINES"), 1);
  expectTimeUp(again);
  const OptimisationRun resumed = resume();
  EXPECT_EQ(resumed.count("          RESTARTING IN OPTIMISATION ROUTINES"), 1);
  expectTheEndOfTheUninterruptedJob(resumed);
  const OptimisationRun once = resume(" 1SCF");
  EXPECT_EQ(once.count(" 1SCF RUN AFTER RESTART.  GEOMETRY MIGHT NOT BE OPTIMIZED"), 1);
}

TEST(POWSQRun, AMissingOrForeignRestartFileIsARunTimeError) {
  ScratchFolder folder;
  const OptimisationRun missing = runOptimisation(jobText("MNDO SIGMA RESTART", kTitle, kWater));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.stderrText, "The restart file FOR009 is missing, empty or unreadable\n");
  // The least-squares minimiser's file is refused.
  runOptimisation(jobText("MNDO NLLSQ T=0.0001", kTitle, kWater));
  const OptimisationRun foreign = runOptimisation(jobText("MNDO SIGMA RESTART", kTitle, kWater));
  EXPECT_EQ(foreign.status, 1);
  EXPECT_NE(foreign.stderrText.find("was not written by the SIGMA minimiser"), std::string::npos);
  // Water's file offered to ammonia.
  runOptimisation(jobText("MNDO SIGMA T=0.0001", kTitle, kWater));
  const OptimisationRun other = runOptimisation(jobText("MNDO SIGMA RESTART", kTitle, kAmmonia));
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.stderrText.find("it holds 3 variables, this job has 6"), std::string::npos) << other.stderrText;
}

}  // namespace
}  // namespace quelt
