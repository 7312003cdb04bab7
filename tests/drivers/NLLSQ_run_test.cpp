// Whole least-squares runs of the program: near a minimum it ends where the default optimiser
// ends, near a transition state where eigenvector following ends; a force-constant job
// optimises with it first; a job stopped by its time limit or by the operator resumes with
// RESTART to the end of the uninterrupted job.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/program_run.h"
#include "../support/test_molecules.h"

namespace quelt {
namespace {

using namespace testing;

const char* const kTitle = "A TEST OF THE OPTIMISERS";

struct Start {
  const char* name;
  const char* geometry;
};
void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

class NllsqMinimum : public ::testing::TestWithParam<Start> {
 protected:
  ScratchFolder folder_;
};

TEST_P(NllsqMinimum, EndsAtTheMinimumOfTheDefaultOptimiser) {
  const OptimisationRun flepo = runOptimisation(jobText("MNDO GNORM=0.01", kTitle, GetParam().geometry));
  const OptimisationRun nllsq =
      runOptimisation(jobText("MNDO NLLSQ GNORM=0.01", kTitle, GetParam().geometry));
  ASSERT_FALSE(std::isnan(flepo.heat) || std::isnan(nllsq.heat));
  EXPECT_NEAR(nllsq.heat, flepo.heat, 0.01);
  expectSameGeometry(nllsq, flepo, 0.001, 0.1);
  EXPECT_EQ(nllsq.count("0TEST ON SSQ SATISFIED, NUMBER OF FUNCTION CALLS ="), 1);
  EXPECT_EQ(nllsq.count(" GEOMETRY OPTIMIZED USING NLLSQ. GRADIENT NORM MINIMIZED"), 1);
  EXPECT_GE(nllsq.count(" CYCLE:"), 1);
}

const Start kMinima[] = {{"water", kWater}, {"ammonia", kAmmonia}, {"formaldehyde", kFormaldehyde}};
INSTANTIATE_TEST_SUITE_P(Molecules, NllsqMinimum, ::testing::ValuesIn(kMinima),
                         [](const auto& info) { return std::string(info.param.name); });

class NllsqTransitionState : public ::testing::TestWithParam<Start> {
 protected:
  ScratchFolder folder_;
};

TEST_P(NllsqTransitionState, EndsAtTheTransitionStateOfEigenvectorFollowing) {
  const OptimisationRun ts = runOptimisation(jobText("MNDO TS GNORM=0.005 LET", kTitle, GetParam().geometry));
  const OptimisationRun nllsq =
      runOptimisation(jobText("MNDO NLLSQ GNORM=0.005 LET", kTitle, GetParam().geometry));
  ASSERT_FALSE(std::isnan(ts.heat) || std::isnan(nllsq.heat));
  EXPECT_NEAR(nllsq.heat, ts.heat, 0.01);
  expectSameGeometry(nllsq, ts, 0.001, 0.1);
}

const Start kTransitionStates[] = {{"ammonia_inversion", kPlanarAmmonia}, {"hcn_isomerisation", kBridgedHcn}};
INSTANTIATE_TEST_SUITE_P(Reactions, NllsqTransitionState, ::testing::ValuesIn(kTransitionStates),
                         [](const auto& info) { return std::string(info.param.name); });

// The frequencies of the normal-coordinate table, in the order printed.
std::vector<double> frequencies(const OptimisationRun& o) {
  return tableValues(o.listing, "NORMAL COORDINATE ANALYSIS");
}

TEST(NLLSQRun, TheForceConstantJobOptimisesWithItToATransitionStateOfOneImaginaryFrequency) {
  ScratchFolder folder;
  // Stretched bonds give a gradient too large for the force constants, so NLLSQ runs first.
  const char* stretched = R"( N
 H    1.10  1
 H    1.10  1   118.0  1      0.0  0    1  2
 H    1.10  1   118.0  1    178.0  1    1  2  3
)";
  // THERMO takes the force-constant route; FORCE itself would count as a second geometry option.
  const OptimisationRun o =
      runOptimisation(jobText("MNDO THERMO ROT=3 TRANS NLLSQ GNORM=0.01", kTitle, stretched));
  ASSERT_EQ(o.status, 0) << o.stderrText;
  EXPECT_EQ(o.count("** GRADIENT IS TOO LARGE TO ALLOW "), 1);
  EXPECT_EQ(o.count("               USING NLLSQ"), 1);
  EXPECT_GE(o.count(" GEOMETRY OPTIMIZED USING NLLSQ. GRADIENT NORM MINIMIZED"), 1);
  EXPECT_NEAR(o.heat, 5.2089, 0.001);
  EXPECT_EQ(o.count("SYSTEM IS A TRANSITION STATE"), 1);
  const std::vector<double> nu = frequencies(o);
  ASSERT_EQ(nu.size(), 12u);
  // Six genuine modes and six trivial ones: only the inversion is imaginary.
  int imaginary = 0, trivial = 0;
  for (double v : nu) {
    imaginary += v < -100.0;
    trivial += std::abs(v) < 100.0;
  }
  EXPECT_EQ(imaginary, 1);
  EXPECT_EQ(trivial, 6);
}

TEST(NLLSQRun, AForceConstantJobOutOfTimeInNllsqKeepsItsFileAndResumesFromIt) {
  ScratchFolder folder;
  const char* stretched = R"( N
 H    1.10  1
 H    1.10  1   118.0  1      0.0  0    1  2
 H    1.10  1   118.0  1    178.0  1    1  2  3
)";
  const std::string keys = "MNDO THERMO ROT=3 TRANS NLLSQ GNORM=0.01";
  const OptimisationRun stopped = runOptimisation(jobText(keys + " T=0.0001", kTitle, stretched));
  ASSERT_EQ(stopped.status, 0) << stopped.stderrText;
  EXPECT_EQ(stopped.count("           **** TIME UP ****"), 1);
  // The job ends there: no force constants, and the file is still the minimiser's (the six
  // coordinates of the atoms).
  EXPECT_EQ(stopped.count("FORCE MATRIX IN MILLIDYNES/ANGSTROM"), 0);
  const std::uintmax_t v = 6, cap = 660;
  EXPECT_EQ(std::filesystem::file_size("FOR009"),
            (28 + 48 + 8 * cap + 4 + 8 * v + 4 + 8) + 2 * (8 * v * v + 8) + (8 * v + 8));
  const OptimisationRun resumed = runOptimisation(jobText(keys + " RESTART", kTitle, stretched));
  ASSERT_EQ(resumed.status, 0) << resumed.stderrText;
  EXPECT_EQ(resumed.count("SYSTEM IS A TRANSITION STATE"), 1);
  EXPECT_NEAR(resumed.heat, 5.2089, 0.001);
}

// ---- Stopped and resumed

class NllsqResumed : public ::testing::Test {
 protected:
  static constexpr const char* kKeys = "MNDO NLLSQ GNORM=0.01";
  void SetUp() override {
    uninterrupted_ = runOptimisation(jobText(kKeys, kTitle, kFormaldehyde));
    ASSERT_FALSE(std::isnan(uninterrupted_.heat));
  }
  static void expectTimeUp(const OptimisationRun& o) {
    EXPECT_EQ(o.count("           **** TIME UP ****"), 1);
    EXPECT_EQ(o.count("           CURRENT VALUES OF GEOMETRIC VARIABLES"), 1);
    EXPECT_EQ(o.count("TO RESTART CALCULATION USE THE KEYWORD \"RESTART\"."), 1);
    EXPECT_TRUE(std::isnan(o.heat)) << "a job out of time has no results report";
    // The restart file: NLLSQS with the residuals of the whole capacity (660 of quelt220),
    // Q and R, the direction; six variables, each record framed by 8 bytes.
    const std::uintmax_t v = 6, cap = 660;
    EXPECT_EQ(std::filesystem::file_size("FOR009"),
              (28 + 48 + 8 * cap + 4 + 8 * v + 4 + 8) + 2 * (8 * v * v + 8) + (8 * v + 8));
  }
  void expectResumesToTheEnd() {
    const OptimisationRun resumed =
        runOptimisation(jobText(std::string(kKeys) + " RESTART", kTitle, kFormaldehyde));
    ASSERT_EQ(resumed.status, 0) << resumed.stderrText;
    EXPECT_NEAR(resumed.heat, uninterrupted_.heat, 0.005);
    expectSameGeometry(resumed, uninterrupted_, 0.002, 0.3);
  }
  ScratchFolder folder_;
  OptimisationRun uninterrupted_;
};

TEST_F(NllsqResumed, AJobOutOfTimeDumpsAndResumesToTheEndOfTheUninterruptedJob) {
  const OptimisationRun stopped =
      runOptimisation(jobText(std::string(kKeys) + " T=0.0001", kTitle, kFormaldehyde));
  EXPECT_EQ(stopped.count(" CYCLE:    1 "), 1);
  EXPECT_EQ(stopped.count(" CYCLE:    2 "), 0);
  expectTimeUp(stopped);
  expectResumesToTheEnd();
  // RESTART with 1SCF reads the file back and reports the point it holds.
  const OptimisationRun once =
      runOptimisation(jobText(std::string(kKeys) + " RESTART 1SCF", kTitle, kFormaldehyde));
  EXPECT_EQ(once.count(" 1SCF RUN AFTER RESTART.  GEOMETRY MIGHT NOT BE OPTIMIZED"), 1);
  EXPECT_EQ(once.count(" CYCLE:"), 0);
}

TEST_F(NllsqResumed, AJobStoppedByTheOperatorDumpsAndResumesToTheEndOfTheUninterruptedJob) {
  // The stop file is the geometry log under another name: empty until the first cycle line.
  std::filesystem::remove("geolog.dat");
  std::filesystem::remove("SHUTDOWN");
  std::filesystem::create_symlink("geolog.dat", "SHUTDOWN");
  const OptimisationRun stopped = runOptimisation(jobText(kKeys, kTitle, kFormaldehyde));
  std::filesystem::remove("SHUTDOWN");
  EXPECT_EQ(stopped.count("****   JOB STOPPED BY OPERATOR   ****"), 1);
  EXPECT_EQ(stopped.count(" CYCLE:    1 "), 1);
  expectTimeUp(stopped);
  expectResumesToTheEnd();
}

TEST_F(NllsqResumed, APeriodicDumpIsAnnouncedInPlaceOfTheNextCycleLine) {
  // Every cycle dumps, so from the second on each line is the dump line (on the listing only).
  const OptimisationRun dumping =
      runOptimisation(jobText(std::string(kKeys) + " DUMP=0", kTitle, kFormaldehyde));
  const int cycles = dumping.count(" CYCLE:") + dumping.count("  RESTART FILE WRITTEN,  TIME LEFT:");
  EXPECT_EQ(dumping.count(" CYCLE:    1 "), 1);
  EXPECT_EQ(dumping.count(" CYCLE:    2 "), 0);
  EXPECT_GE(dumping.count("  RESTART FILE WRITTEN,  TIME LEFT:"), 2);
  EXPECT_EQ(cycles, uninterrupted_.count(" CYCLE:"));
  EXPECT_EQ(ScratchFolder::read("FOR011").find("RESTART FILE WRITTEN"), std::string::npos);
  EXPECT_NEAR(dumping.heat, uninterrupted_.heat, 1e-5);
}

TEST(NLLSQRun, MissingOrForeignRestartFilesAreRefused) {
  ScratchFolder folder;
  const OptimisationRun missing = runOptimisation(jobText("MNDO NLLSQ RESTART", kTitle, kWater));
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.count("          NO RESTART FILE EXISTS!"), 1);
  EXPECT_TRUE(std::isnan(missing.heat));
  // Water's file offered to ammonia: another variable count.
  runOptimisation(jobText("MNDO NLLSQ T=0.0001", kTitle, kWater));
  const OptimisationRun other = runOptimisation(jobText("MNDO NLLSQ RESTART", kTitle, kAmmonia));
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.stderrText.find("The restart file FOR009 was not written by the least-squares minimiser for this "
                                  "job and program size"),
            std::string::npos)
      << other.stderrText;
  // The default optimiser's file is refused too.
  runOptimisation(jobText("MNDO T=0.0001", kTitle, kWater));
  const OptimisationRun foreign = runOptimisation(jobText("MNDO NLLSQ RESTART", kTitle, kWater));
  EXPECT_EQ(foreign.status, 1);
  EXPECT_NE(foreign.stderrText.find("was not written by the least-squares minimiser"), std::string::npos);
}

}  // namespace
}  // namespace quelt
