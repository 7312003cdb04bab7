// Whole trajectories run by the program: an undamped DRC keeps its total energy, a bond set
// swinging along its normal mode has the half-cycle time of the frequency FORCE gives, IRCs from
// the HCN/HNC transition state found by TS end at the two minima the default optimiser finds
// (from FORCE's modes and from a start without a Hessian), a trajectory stopped by its time
// budget resumes with RESTART, and bad starts end cleanly with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../support/program_run.h"

namespace quelt {
namespace {

using testing::ProgramRun;
using testing::runProgram;
using testing::ScratchFolder;

using Job = std::vector<std::string>;

// Runs the data in the current folder, expecting the exit status given.
ProgramRun run(const std::string& data, int wantStatus = 0) {
  ProgramRun r = runProgram(data);
  EXPECT_EQ(r.status, wantStatus) << r.stderrText;
  return r;
}

// The listing of a run cut into its jobs.
std::vector<Job> jobsOf(const ProgramRun& r) {
  std::vector<Job> jobs(1);
  for (const auto& l : r.listing) {
    jobs.back().push_back(l);
    if (l.find("== QUELT DONE ==") != std::string::npos) jobs.emplace_back();
  }
  return jobs;
}

std::vector<Job> runJobs(const std::string& data) { return jobsOf(run(data)); }

bool has(const Job& j, const std::string& text) {
  for (const auto& l : j)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// The numbers of the trajectory's report lines (those with a '%' before the movement).
std::vector<std::vector<double>> points(const Job& j) {
  std::vector<std::vector<double>> r;
  for (const auto& l : j) {
    const std::size_t p = l.find('%');
    if (p == std::string::npos || l.find("REF%") != std::string::npos || l.size() < 60) continue;
    std::string s = l;
    s[p] = ' ';
    std::istringstream in(s);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    r.push_back(v);
  }
  return r;
}

double finalHeat(const Job& j) {
  for (const auto& l : j) {
    const std::size_t p = l.find("FINAL HEAT OF FORMATION =");
    if (p != std::string::npos) return std::stod(l.substr(p + 25));
  }
  return NAN;
}

std::vector<double> halfCycles(const Job& j) {
  std::vector<double> r;
  for (const auto& l : j)
    if (l.find("HALF-CYCLE TIME =") != std::string::npos) r.push_back(std::stod(l.substr(19)));
  return r;
}

const char* const kWater = " O\n H    0.96  1\n H    0.96  1   104.5  1    0.0  0    1  2\n";
// Carbon monoxide at its MNDO bond length; the T flags ask for the turning points.
const char* const kCarbonMonoxide = " C  0.0 T 0.0 0 0.0 0\n O    1.16323  T\n";
// The HCN/HNC transition state region, and the two sides of the transition state.
const char* const kBridgedHydrogen = " C\n N    1.18  1\n H    1.20  1    70.0  1\n";
std::string tilted(double angle) {
  return " C\n N    1.22136  1\n H    1.38225  1    " + std::to_string(angle) + "  1\n";
}

TEST(DRC, AnUndampedWaterTrajectoryStartedWithKineKeepsItsTotalEnergy) {
  ScratchFolder folder;
  // GNORM=0.0: the slow bend would otherwise soon pass for a constant gradient.
  const auto jobs = runJobs(std::string(" DRC IRC=1 KINE=5 GNORM=0.0\n WATER\n\n") + kWater + "\n");
  const auto p = points(jobs[0]);
  ASSERT_GE(p.size(), 4990u);
  double worst = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (i < 300) worst = std::max(worst, std::fabs(p[i][5]));
    EXPECT_LT(std::fabs(p[i][5]), 0.1) << "point " << p[i][1];
  }
  EXPECT_LT(worst, 0.1);
  // The kinetic energy of the first point is the energy asked for.
  EXPECT_NEAR(p[0][3], 5.0, 1e-5);
  EXPECT_TRUE(has(jobs[0], "RUNNING OUT OF TIME, RESTART FILE WRITTEN"));
}

TEST(DRC, ABondSwingingAlongItsNormalModeHasTheHalfCycleOfItsFrequency) {
  ScratchFolder folder;
  const auto jobs = runJobs(std::string(" FORCE\n CO\n\n C\n O    1.16323  1\n\n") +
                            " DRC IRC=1 KINE=0.02 PREC\n CO\n\n" + kCarbonMonoxide + "\n");
  // The stretch is the first line of frequencies of the force-constant job.
  double nu = 0.0;
  for (std::size_t i = 0; i + 2 < jobs[0].size(); ++i)
    if (jobs[0][i].find("ROOT NO.") != std::string::npos) {
      nu = std::stod(jobs[0][i + 2]);
      break;
    }
  ASSERT_GT(nu, 1000.0);
  const double want = 1.0e15 / (2.0 * 2.99792458e10 * nu);  // fs
  const std::vector<double> half = halfCycles(jobs[1]);
  ASSERT_GE(half.size(), 8u);
  for (std::size_t i = 1; i < half.size(); ++i) EXPECT_NEAR(half[i], want, 0.01 * want) << i;
}

TEST(DRC, IrcsFromTheHcnTransitionStateEndAtTheTwoMinima) {
  ScratchFolder folder;
  const std::string data = std::string(" TS PREC\n HCN HNC TS\n\n") + kBridgedHydrogen + "\n" +
                           " IRC=1 OLDGEO\n FORWARD\n\n" + " IRC=-1 OLDGEO\n BACK\n\n" +
                           " PREC GNORM=0.01\n HCN\n\n C\n N    1.16  1\n H    1.06  1   178.0  1    0.0  0    1  2\n\n" +
                           " PREC GNORM=0.01\n HNC\n\n C\n N    1.18  1\n H    1.00  1   178.0  1    0.0  0    2  1\n\n" +
                           " IRC\n WITHOUT A HESSIAN, TOWARDS C\n\n" + tilted(52.0) + "\n" +
                           " IRC\n WITHOUT A HESSIAN, TOWARDS N\n\n" + tilted(63.0) + "\n";
  const auto jobs = runJobs(data);
  ASSERT_GE(jobs.size(), 7u);
  const double hcn = finalHeat(jobs[3]), hnc = finalHeat(jobs[4]);
  ASSERT_FALSE(std::isnan(hcn));
  ASSERT_FALSE(std::isnan(hnc));
  ASSERT_GT(std::fabs(hcn - hnc), 1.0);
  struct End {
    int job;
    double minimum;
  };
  // Mode 1 and its reverse go to opposite sides; which side is the sign of the computed mode.
  const double forward = points(jobs[1]).back()[1];
  const bool forwardToHcn = std::fabs(forward - hcn) < std::fabs(forward - hnc);
  const End ends[] = {{1, forwardToHcn ? hcn : hnc}, {2, forwardToHcn ? hnc : hcn}, {5, hcn}, {6, hnc}};
  for (const End& e : ends) {
    SCOPED_TRACE("job " + std::to_string(e.job + 1));
    const Job& j = jobs[static_cast<std::size_t>(e.job)];
    EXPECT_TRUE(has(j, " IRC CALCULATION COMPLETE"));
    EXPECT_FALSE(has(j, "RUNNING OUT OF TIME"));
    const auto p = points(j);
    ASSERT_FALSE(p.empty());
    EXPECT_NEAR(p.back()[1], e.minimum, 0.05);
  }
}

TEST(DRC, ATrajectoryStoppedByItsTimeBudgetResumesWhereItStopped) {
  ScratchFolder folder;
  // A stretched water set free; the SCF is converged tightly, since a resumed SCF starts from the
  // saved density without the converger's history and its gradient differs within its tolerance.
  const std::string job = "\n W\n\n O\n H    1.05  1\n H    0.943  1   120.8  1    0.0  0    1  2\n\n";
  const auto whole = points(runJobs(" DRC SCFCRT=1.E-11" + job)[0]);
  const auto first = runJobs(" DRC SCFCRT=1.E-11 T=0.1" + job)[0];
  ASSERT_TRUE(has(first, "RUNNING OUT OF TIME, RESTART FILE WRITTEN"));
  const auto part1 = points(first);
  const auto second = runJobs(" DRC SCFCRT=1.E-11 RESTART" + job)[0];
  EXPECT_TRUE(has(second, "CALCULATION RESTARTED, CURRENT KINETIC ENERGY="));
  const auto part2 = points(second);
  ASSERT_FALSE(part2.empty());
  ASSERT_LT(part1.size(), whole.size());
  // The point numbers, the time axis and the line counter go on from the first part.
  const double lastNumber = part1.empty() ? 0.0 : part1.back()[1];
  const double lastLine = part1.empty() ? 0.0 : part1.back()[6];
  EXPECT_EQ(part2.front()[1], lastNumber + 1);
  EXPECT_EQ(part2.front()[6], lastLine + 1);
  // The points after the restart are the uninterrupted run's to the listing's last digits: within
  // twenty units of the last printed digit for 1000 points (a release build keeps the first
  // hundred within two; where the stop falls depends on the machine's speed, and the sanitizer
  // build has come to eleven); further on the SCF's own tolerance, from which the resumed SCF
  // converges afresh, slowly moves the two runs apart.
  std::size_t compared = 0;
  for (const auto& p : part2) {
    const std::size_t k = static_cast<std::size_t>(p[1]) - 1;
    if (k >= whole.size() || compared == 1000) break;
    ++compared;
    const double units = 20.01;
    EXPECT_NEAR(p[0], whole[k][0], 1.01e-3) << "point " << p[1];
    for (int c = 2; c <= 5; ++c)
      EXPECT_NEAR(p[static_cast<std::size_t>(c)], whole[k][static_cast<std::size_t>(c)], units * 1e-5) << "point " << p[1];
  }
  EXPECT_EQ(compared, std::min<std::size_t>(1000, whole.size() - part1.size()));
}

TEST(DRC, BadStartsEndCleanlyWithAMessage) {
  ScratchFolder folder;
  const ProgramRun modes = run(std::string(" IRC=12\n WATER HAS NINE MODES\n\n") + kWater + "\n");
  auto jobs = jobsOf(modes);
  EXPECT_TRUE(has(jobs[0], " IRC= ASKS FOR MODE    12, BUT THERE ARE ONLY   9 NORMAL MODES"));
  EXPECT_EQ(modes.stdoutText.find("Stop - Program terminated.") != std::string::npos, true);

  const ProgramRun missing = run(std::string(" DRC RESTART\n NO RESTART FILE\n\n") + kWater + "\n", 1);
  EXPECT_NE(missing.stderrText.find("The trajectory restart file FOR009 is missing"), std::string::npos);
}

}  // namespace
}  // namespace quelt
