// Reaction paths over a list of values run by the program: the list and the same points by
// constant steps give the same profile, a path stopped by its time limit resumes at the point
// that ran out, and paths without values or with too many are refused.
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
using testing::ProgramRun;
using testing::runWithoutErrors;
using testing::ScratchFolder;

// The values 10, 20, ..., 360 on two path lines.
const char* const kPathLines =
    " 10 20 30 40 50 60 70 80 90 100 110 120 130 140 150 160 170 180\n"
    " 190 200 210 220 230 240 250 260 270 280 290 300 310 320 330 340 350 360\n\n";

double round2(double x) { return std::round(100.0 * x) / 100.0; }

TEST(PATHS, AListOfValuesAndTheSameConstantStepsGiveTheSameProfile) {
  ScratchFolder folder;
  const ProgramRun list = runWithoutErrors(jobText("PREC", "ETHANE ROTATION", ethane(0.0, -1), kPathLines));
  ASSERT_EQ(list.status, 0);
  // A results report after every point, each at its value.
  const std::vector<double> heats = list.numbersAfter("FINAL HEAT OF FORMATION =");
  const std::vector<double> at = list.numbersAfter("FOR REACTION COORDINATE =");
  ASSERT_EQ(heats.size(), 37u);
  ASSERT_EQ(at.size(), 37u);
  for (std::size_t k = 0; k < 37; ++k) EXPECT_NEAR(at[k], 10.0 * static_cast<double>(k), 1e-4);
  EXPECT_EQ(list.count("  OPTIMIZED VALUES OF PARAMETERS, INITIAL POINT"), 1);
  EXPECT_EQ(list.count("REACTION COORDINATE =      10.0000  DEGREES"), 1);

  const ProgramRun steps =
      runWithoutErrors(jobText("STEP=10 POINT=37 PREC", "ETHANE ROTATION", ethane(0.0, -1)));
  const std::vector<std::vector<double>> points = testing::pointLines(steps);
  ASSERT_EQ(points.size(), 37u);
  for (std::size_t k = 0; k < 37; ++k) EXPECT_NEAR(round2(heats[k]), round2(points[k][1]), 0.01 + 1e-9) << k;
}

TEST(PATHS, APathOutOfTimeEndsAtThatPointAndResumesThere) {
  ScratchFolder folder;
  const std::vector<double> whole = runWithoutErrors(jobText("PREC", "ETHANE", ethane(0.0, -1), kPathLines))
                                        .numbersAfter("FINAL HEAT OF FORMATION =");
  ASSERT_EQ(whole.size(), 37u);

  const ProgramRun stopped = runWithoutErrors(jobText("PREC T=0.04", "ETHANE", ethane(0.0, -1), kPathLines));
  ASSERT_EQ(stopped.status, 0);
  EXPECT_EQ(stopped.count("- - - - - - - TIME UP - - - - - - -"), 1);
  const std::vector<double> before = stopped.numbersAfter("FINAL HEAT OF FORMATION =");
  ASSERT_LT(before.size(), 37u);

  const ProgramRun resumed = runWithoutErrors(jobText("PREC RESTART", "ETHANE", ethane(0.0, -1), kPathLines));
  ASSERT_EQ(resumed.status, 0);
  EXPECT_EQ(resumed.numbersAfter(" RESTARTING AT POINT").at(0), static_cast<double>(before.size() + 1));
  std::vector<double> all = before;
  for (double h : resumed.numbersAfter("FINAL HEAT OF FORMATION =")) all.push_back(h);
  ASSERT_EQ(all.size(), 37u);
  for (std::size_t k = 0; k < 37; ++k) EXPECT_NEAR(all[k], whole[k], 0.01) << k;
}

TEST(PATHS, PathsWithoutValuesOrWithTooManyStopTheRun) {
  std::string many;
  for (int k = 1; k <= 201; ++k) many += " " + std::to_string(k) + (k % 20 == 0 ? "\n" : "");
  struct Case {
    const char* name;
    const char* keys;
    std::string lines;
    const char* message;
  };
  const Case cases[] = {
      {"no values", "PREC", "\n", "           NO POINTS SUPPLIED FOR REACTION PATH"},
      {"over the capacity", "PREC", many + "\n\n", "    ONLY TWO HUNDRED POINTS ALLOWED IN REACTION COORDINATE"},
      // A step without a count reads no list: the values would be another job's.
      {"a step without its count", "STEP=10", "", "           A PATH OF CONSTANT STEPS NEEDS BOTH STEP AND POINT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const ProgramRun r = runWithoutErrors(jobText(c.keys, "ETHANE", ethane(0.0, -1), c.lines));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.count(c.message), 1);
    EXPECT_EQ(r.count("ABOUT TO ENTER FLEPO FROM PATH"), 0);
    EXPECT_NE(r.stdoutText.find("Stop - Program terminated."), std::string::npos);
  }
}

}  // namespace
}  // namespace quelt
