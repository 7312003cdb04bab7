// Reaction paths of constant steps run by the program: the ethane rotation shows its three-fold
// symmetry and the barrier of separate optimisations, the profile prints in the units of the
// points, the archive of an earlier job is kept, and a path stopped by its time limit resumes
// to the profile of the uninterrupted path.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/program_run.h"
#include "../support/test_molecules.h"

namespace quelt {
namespace {

using testing::ethane;
using testing::jobText;
using testing::numbersOf;
using testing::pointLines;
using testing::ProgramRun;
using testing::runWithoutErrors;
using testing::ScratchFolder;

// The profile after the line that holds start (on the listing its heading, in the archive the
// CPU-time line): values and heats, block by block.
struct Profile {
  std::vector<double> values, heats;
};
Profile profileOf(const std::vector<std::string>& lines, const std::string& start = "AND CORRESPONDING HEATS") {
  Profile p;
  std::size_t k = 0;
  while (k < lines.size() && lines[k].find(start) == std::string::npos) ++k;
  bool heats = false;
  for (++k; k < lines.size(); ++k) {
    if (lines[k].find("TOTAL CPU TIME:") != std::string::npos) break;
    const std::vector<double> n = numbersOf(lines[k]);
    if (n.empty()) continue;
    auto& to = heats ? p.heats : p.values;
    to.insert(to.end(), n.begin(), n.end());
    heats = !heats;
  }
  return p;
}

double optimisedHeat(double dihedral) {
  const ProgramRun r = runWithoutErrors(jobText("PREC", "ETHANE", ethane(dihedral, 0)));
  return r.numbersAfter("FINAL HEAT OF FORMATION =").at(0);
}

TEST(PATHK, EthaneRotationHasThreeEqualMinimaAndMaximaAndTheOptimisedBarrier) {
  ScratchFolder folder;
  const ProgramRun r = runWithoutErrors(jobText("STEP=10 POINT=37 PREC", "ETHANE ROTATION", ethane(0.0, -1)));
  ASSERT_EQ(r.status, 0);
  const auto points = pointLines(r);
  ASSERT_EQ(points.size(), 37u);
  std::vector<double> heat;
  for (std::size_t k = 0; k < points.size(); ++k) {
    EXPECT_NEAR(points[k][0], 10.0 * static_cast<double>(k), 1e-4);
    heat.push_back(points[k][1]);
  }
  // Eclipsed at 0, 120, 240 and 360 degrees, staggered at 60, 180 and 300: each a strict local
  // extremum of the profile, and the three of a kind equal.
  for (int e : {0, 12, 24, 36}) {
    EXPECT_NEAR(heat[static_cast<std::size_t>(e)], heat[0], 0.01) << e * 10;
    if (e > 0) {
      EXPECT_GT(heat[static_cast<std::size_t>(e)], heat[static_cast<std::size_t>(e - 1)]);
    }
    if (e < 36) {
      EXPECT_GT(heat[static_cast<std::size_t>(e)], heat[static_cast<std::size_t>(e + 1)]);
    }
  }
  for (int s : {6, 18, 30}) {
    EXPECT_NEAR(heat[static_cast<std::size_t>(s)], heat[6], 0.01) << s * 10;
    EXPECT_LT(heat[static_cast<std::size_t>(s)], heat[static_cast<std::size_t>(s - 1)]);
    EXPECT_LT(heat[static_cast<std::size_t>(s)], heat[static_cast<std::size_t>(s + 1)]);
  }
  // The profile repeats the points at two decimals.
  const Profile p = profileOf(r.listing);
  ASSERT_EQ(p.values.size(), 37u);
  ASSERT_EQ(p.heats.size(), 37u);
  for (std::size_t k = 0; k < 37; ++k) {
    EXPECT_NEAR(p.values[k], 10.0 * static_cast<double>(k), 1e-9);
    EXPECT_NEAR(p.heats[k], heat[k], 0.005 + 1e-9);
  }
  const double barrier = heat[0] - heat[6];
  EXPECT_GT(barrier, 0.5);
  EXPECT_NEAR(barrier, optimisedHeat(0.0) - optimisedHeat(60.0), 0.01);
}

TEST(PATHK, TheProfileOfAnAnglePathStartsAtItsValueInDegrees) {
  ScratchFolder folder;
  const ProgramRun r = runWithoutErrors(jobText("STEP=30 POINT=3", "ETHANE ROTATION", ethane(60.0, -1)));
  const Profile p = profileOf(r.listing);
  EXPECT_EQ(p.values, (std::vector<double>{60.0, 90.0, 120.0}));
  // The archive holds the same profile after its header and the job's lines.
  const std::vector<std::string> a = ScratchFolder::lines("FOR012");
  ASSERT_GE(a.size(), 2u);
  EXPECT_EQ(a[0], " ARCHIVE FILE FOR PATH CALCULATION");
  EXPECT_EQ(a[1], "A PROFIL OF COORDINATES - HEATS");
  const Profile archived = profileOf(a, " TOTAL CPU TIME IN FLEPO : ");
  EXPECT_EQ(archived.values, p.values);
  EXPECT_EQ(archived.heats, p.heats);
}

TEST(PATHK, ThePathArchiveKeepsTheArchiveOfAnEarlierJob) {
  ScratchFolder folder;
  const std::string water = testing::kShortWaterWithDihedral;
  const ProgramRun r = runWithoutErrors(jobText("1SCF", "WATER FIRST", water) +
                                        jobText("STEP=30 POINT=3", "ETHANE ROTATION", ethane(60.0, -1)));
  ASSERT_EQ(r.status, 0);
  const std::string first = ScratchFolder::read("FOR012");
  EXPECT_NE(first.find(" WATER FIRST"), std::string::npos);
  EXPECT_EQ(first.find("ARCHIVE FILE FOR PATH CALCULATION"), std::string::npos);
  EXPECT_EQ(ScratchFolder::lines("FOR012aa").at(0), " ARCHIVE FILE FOR PATH CALCULATION");
}

TEST(PATHK, APathOutOfTimeEndsAtThatPointAndResumesToTheSameProfile) {
  ScratchFolder folder;
  const std::string keys = "STEP=10 POINT=37 PREC";
  const Profile whole = profileOf(runWithoutErrors(jobText(keys, "ETHANE", ethane(0.0, -1))).listing);
  ASSERT_EQ(whole.heats.size(), 37u);
  std::filesystem::remove("FOR012");

  const ProgramRun stopped = runWithoutErrors(jobText(keys + " T=0.02", "ETHANE", ethane(0.0, -1)));
  ASSERT_EQ(stopped.status, 0);
  EXPECT_EQ(stopped.count("- - - - - - - TIME UP - - - - - - -"), 1);
  EXPECT_EQ(stopped.count("POINTS ON REACTION PATH"), 0);
  const std::size_t done = pointLines(stopped).size();
  ASSERT_LT(done, 37u);
  EXPECT_FALSE(ScratchFolder::exists("FOR012"));

  const ProgramRun resumed = runWithoutErrors(jobText(keys + " RESTART", "ETHANE", ethane(0.0, -1)));
  ASSERT_EQ(resumed.status, 0);
  EXPECT_EQ(resumed.numbersAfter(" RESTARTING AT POINT ").at(0), static_cast<double>(done + 1));
  EXPECT_EQ(pointLines(resumed).size(), 37u - done);
  const Profile p = profileOf(resumed.listing);
  EXPECT_EQ(p.values, whole.values);
  ASSERT_EQ(p.heats.size(), 37u);
  for (std::size_t k = 0; k < 37; ++k) EXPECT_NEAR(p.heats[k], whole.heats[k], 0.01 + 1e-9) << k;
}

}  // namespace
}  // namespace quelt
