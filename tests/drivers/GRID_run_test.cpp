// Grids run by the program: the points are walked in serpentine order and the table and the
// plot file come out in ascending order of both coordinates whatever the signs of the steps; a
// grid stopped by its time limit or by the operator resumes to the table of the uninterrupted
// grid; grids without two coordinates, without steps or too large are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../support/program_run.h"

namespace quelt {
namespace {

using testing::jobText;
using testing::numbersOf;
using testing::pointLines;
using testing::ProgramRun;
using testing::runWithoutErrors;
using testing::ScratchFolder;

// Propane with the two H-C-C-C dihedrals of its methyl groups as the grid coordinates.
const char* const kPropane = R"( C
 C    1.54  1
 C    1.54  1   112.0  1     0.0  0    2  1
 H    1.10  1   110.0  1    60.0 -1    1  2  3
 H    1.10  1   110.0  1   120.0  1    1  2  4
 H    1.10  1   110.0  1   240.0  1    1  2  4
 H    1.10  1   110.0  1   120.0  1    2  1  3
 H    1.10  1   110.0  1   240.0  1    2  1  3
 H    1.10  1   110.0  1    60.0 -1    3  2  1
 H    1.10  1   110.0  1   120.0  1    3  2  9
 H    1.10  1   110.0  1   240.0  1    3  2  9
)";

// The rows of the table after its heading, up to the end-of-job lines.
std::vector<std::vector<double>> tableOf(const std::vector<std::string>& lines, const std::string& start) {
  std::vector<std::vector<double>> t;
  std::size_t k = 0;
  while (k < lines.size() && lines[k].find(start) == std::string::npos) ++k;
  for (++k; k < lines.size() && lines[k].find("TOTAL CPU TIME:") == std::string::npos; ++k) {
    const std::vector<double> n = numbersOf(lines[k]);
    if (!n.empty()) t.push_back(n);
  }
  return t;
}
std::vector<std::vector<double>> tableOf(const ProgramRun& r) {
  return tableOf(r.listing, "WHOLE OF GRID, SUITABLE FOR PLOTTING");
}

void expectSameTable(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b,
                     double tolerance) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].size(), b[i].size()) << "row " << i;
    for (std::size_t j = 0; j < a[i].size(); ++j) EXPECT_NEAR(a[i][j], b[i][j], tolerance) << i << "," << j;
  }
}

TEST(GRID, TheTableIsInAscendingOrderOfBothCoordinatesForEitherSignOfTheSteps) {
  struct Case {
    double step1, step2;
  };
  const Case cases[] = {{30, 30}, {-30, -30}, {30, -30}, {-30, 30}};
  std::vector<std::vector<double>> reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.step1) + " " + std::to_string(c.step2));
    ScratchFolder folder;
    const std::string keys =
        "STEP1=" + std::to_string(c.step1) + " STEP2=" + std::to_string(c.step2) + " POINT1=3 POINT2=4 PREC";
    const ProgramRun r = runWithoutErrors(jobText(keys, "PROPANE GRID", kPropane));
    ASSERT_EQ(r.status, 0);
    // The walk: rows along the first coordinate, each row the other way along the second, the
    // first row in the sense of STEP2, starting at the end that makes the grid run upward from
    // the geometry's values.
    const auto points = pointLines(r);
    ASSERT_EQ(points.size(), 12u);
    std::map<std::pair<long, long>, double> heat;
    for (std::size_t k = 0; k < 12; ++k) {
      const int row = static_cast<int>(k) / 4, pos = static_cast<int>(k) % 4;
      const int column = row % 2 == 0 ? pos : 3 - pos;
      const double v1 = c.step1 > 0 ? 60.0 + 30.0 * row : 120.0 - 30.0 * row;
      const double v2 = c.step2 > 0 ? 60.0 + 30.0 * column : 150.0 - 30.0 * column;
      EXPECT_NEAR(points[k][0], v1, 1e-4) << k;
      EXPECT_NEAR(points[k][1], v2, 1e-4) << k;
      heat[{std::lround(points[k][0]), std::lround(points[k][1])}] = points[k][2];
    }
    const auto table = tableOf(r);
    ASSERT_EQ(table.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(table[static_cast<std::size_t>(i)].size(), 4u);
      for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], (heat[{60 + 30 * i, 60 + 30 * j}]),
                    0.005 + 1e-9);
    }
    // The archive holds the same table; the plot file one line per point in the same order,
    // the second coordinate first, both in radians.
    const std::vector<std::string> a = ScratchFolder::lines("FOR012");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a[0], " ARCHIVE FILE FOR GRID CALCULATION");
    expectSameTable(tableOf(a, " TOTAL CPU TIME IN FLEPO : "), table, 0.0);
    const std::vector<std::string> plot = ScratchFolder::lines("UMP");
    ASSERT_EQ(plot.size(), 12u);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) {
        const std::vector<double> p = numbersOf(plot[static_cast<std::size_t>(4 * i + j)]);
        ASSERT_EQ(p.size(), 3u);
        EXPECT_NEAR(p[0], (60.0 + 30.0 * j) * M_PI / 180.0, 0.0005 + 1e-9);
        EXPECT_NEAR(p[1], (60.0 + 30.0 * i) * M_PI / 180.0, 0.0005 + 1e-9);
        EXPECT_NEAR(p[2], (heat[{60 + 30 * i, 60 + 30 * j}]), 0.0005 + 1e-9);
      }
    // Whichever corner the walk starts from, the grid is the same.
    if (reference.empty())
      reference = table;
    else
      expectSameTable(table, reference, 0.02);
  }
}

// Runs the grid and writes the operator's stop file once the console shows that many
// optimiser cycles.
ProgramRun runStoppedByOperator(const std::string& data, int cycles) {
  bool written = false;
  testing::RunSetup setup;
  setup.whileRunning = [&] {
    if (written) return false;
    const std::string out = ScratchFolder::read(".stdout");
    int seen = 0;
    for (std::size_t at = out.find(" CYCLE:"); at != std::string::npos; at = out.find(" CYCLE:", at + 1))
      ++seen;
    if (seen >= cycles) {
      ScratchFolder::write("SHUTDOWN", "STOP\n");
      written = true;
    }
    return false;
  };
  ProgramRun r = testing::runProgram(data, setup);
  std::filesystem::remove("SHUTDOWN");
  return r;
}

TEST(GRID, AGridStoppedPartWayResumesToTheTableOfTheWholeGrid) {
  const std::string keys = "STEP1=30 STEP2=30 POINT1=5 POINT2=5 PREC";
  std::vector<std::vector<double>> whole;
  // A budget of a third of what the whole grid takes on this build and machine, so that the
  // stop falls part-way whatever the speed (the sanitizer build is many times slower).
  std::string budget;
  {
    ScratchFolder folder;
    const ProgramRun all = runWithoutErrors(jobText(keys, "PROPANE GRID", kPropane));
    whole = tableOf(all);
    ASSERT_EQ(whole.size(), 5u);
    const std::vector<double> cpu = all.numbersAfter("TOTAL CPU TIME:");
    ASSERT_EQ(cpu.size(), 1u);
    budget = " T=" + std::to_string(std::max(cpu[0] / 3.0, 0.05));
  }
  for (const char* how : {"time limit", "operator"}) {
    SCOPED_TRACE(how);
    ScratchFolder folder;
    const ProgramRun stopped = std::string(how) == "operator"
                                   ? runStoppedByOperator(jobText(keys, "PROPANE GRID", kPropane), 20)
                                   : runWithoutErrors(jobText(keys + budget, "PROPANE GRID", kPropane));
    EXPECT_EQ(stopped.count("- - - - - - - TIME UP - - - - - - -"), 1);
    EXPECT_EQ(stopped.count("WHOLE OF GRID"), 0);
    const std::size_t done = pointLines(stopped).size();
    EXPECT_GT(done, 0u);
    EXPECT_LT(done, 25u);
    EXPECT_FALSE(ScratchFolder::exists("UMP"));

    const ProgramRun resumed = runWithoutErrors(jobText(keys + " RESTART", "PROPANE GRID", kPropane));
    ASSERT_EQ(resumed.status, 0);
    EXPECT_EQ(pointLines(resumed).size(), 25u - done);
    // The point the stop fell in resumes its optimisation from the last dump, not from its
    // start, and so may end elsewhere within the optimiser's criteria; every other point, and
    // all the points after it, agree to the table's precision.
    const auto table = tableOf(resumed);
    ASSERT_EQ(table.size(), whole.size());
    int differing = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
      ASSERT_EQ(table[i].size(), whole[i].size()) << "row " << i;
      for (std::size_t j = 0; j < table[i].size(); ++j) {
        const double d = std::fabs(table[i][j] - whole[i][j]);
        differing += d > 0.01 + 1e-9;
        EXPECT_LT(d, 0.1) << i << "," << j;
      }
    }
    EXPECT_LE(differing, 1);
    EXPECT_EQ(ScratchFolder::lines("UMP").size(), 25u);
  }
}

TEST(GRID, MaxMakesTheLargestGridWhateverThePointCounts) {
  ScratchFolder folder;
  const std::string water = " O\n H 0.96 1\n H 0.96 -1 104.5 -1 0.0 0 1 2\n";
  const ProgramRun r =
      runWithoutErrors(jobText("STEP1=0.01 STEP2=1 POINT1=2 POINT2=2 MAX", "WATER GRID", water));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(pointLines(r).size(), 529u);
  // 23 values a row: eleven to a line, so three lines a row.
  const auto table = tableOf(r);
  ASSERT_EQ(table.size(), 69u);
  EXPECT_EQ(table[0].size(), 11u);
  EXPECT_EQ(table[2].size(), 1u);
  EXPECT_EQ(ScratchFolder::lines("UMP").size(), 529u);
}

TEST(GRID, GridsWithoutTwoCoordinatesOrStepsOrTooLargeAreRefused) {
  const std::string oneCoordinate = " O\n H 0.96 1\n H 0.96 -1 104.5 1 0.0 0 1 2\n";
  const std::string twoCoordinates = " O\n H 0.96 1\n H 0.96 -1 104.5 -1 0.0 0 1 2\n";
  struct Case {
    const char* name;
    std::string keys, geometry;
    const char* message;
  };
  const Case cases[] = {
      {"one coordinate", "STEP1=0.1 STEP2=5", oneCoordinate, "A GRID NEEDS TWO COORDINATES MARKED -1"},
      {"no second step", "STEP1=0.1", twoCoordinates, "A GRID NEEDS BOTH STEP1 AND STEP2"},
      {"a zero step", "STEP1=0.1 STEP2=0", twoCoordinates, "THE GRID STEPS STEP1 AND STEP2 MUST NOT BE ZERO"},
      {"too many points", "STEP1=0.1 STEP2=5 POINT1=24 POINT2=23", twoCoordinates,
       " A GRID OF  24 BY  23 POINTS IS TOO LARGE;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const ProgramRun r = runWithoutErrors(jobText(c.keys, "WATER GRID", c.geometry));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.count(c.message), 1);
    EXPECT_EQ(r.count("FIRST VARIABLE"), 0);
    EXPECT_NE(r.stdoutText.find("Stop - Program terminated."), std::string::npos);
    EXPECT_FALSE(ScratchFolder::exists("UMP"));
  }
}

}  // namespace
}  // namespace quelt
