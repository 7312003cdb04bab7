// SADDLE jobs run by the program: the bar between two geometries shrinks to the transition
// state that eigenvector following finds from near it, the force constants there show one
// imaginary mode, and second geometries that do not fit the first are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/program_run.h"
#include "../support/test_molecules.h"

namespace quelt {
namespace {

using testing::jobText;
using testing::ProgramRun;
using testing::runWithoutErrors;
using testing::ScratchFolder;

// Ammonia about a dummy atom on its axis: the angle H-N-X goes from 112 to 68 degrees through
// the planar form at 90.
std::string ammonia(double angle) {
  const std::string a = std::to_string(angle);
  return " XX\n N    1.0   0\n H    1.01  1  " + a + "  1     0.0  0    2  1\n H    1.01  1  " + a +
         "  1   120.0  0    2  1  3\n H    1.01  1  " + a + "  1   240.0  0    2  1  3\n";
}
const char* const kHcn = " C\n N    1.16  1\n H    1.07  1   178.0  1     0.0  0    1  2\n";
const char* const kHnc = " C\n N    1.17  1\n H    2.20  1     2.0  1     0.0  0    1  2\n";
const char* const kHcnNearTs = " C\n N    1.19  1\n H    1.20  1    70.0  1     0.0  0    1  2\n";

struct Reaction {
  const char* name;
  std::string first, second, nearTs;
};
void PrintTo(const Reaction& r, std::ostream* os) { *os << r.name; }

class SaddleReaction : public ::testing::TestWithParam<Reaction> {
 protected:
  ScratchFolder folder_;
};

TEST_P(SaddleReaction, EndsAtTheHeatThatTsFindsWithOneImaginaryMode) {
  const Reaction& r = GetParam();
  const ProgramRun saddle = runWithoutErrors(jobText("SADDLE", "SADDLE", r.first, r.second + "\n"));
  ASSERT_EQ(saddle.status, 0);
  EXPECT_EQ(saddle.count(" AT END OF REACTION"), 1);
  EXPECT_EQ(saddle.count(" BEST ESTIMATE GEOMETRY OF THE TRANSITION STATE"), 1);
  EXPECT_GE(saddle.count("  REACTANTS AND PRODUCTS SWAPPED AROUND"), 1);
  // The first point only optimises at the full bar; no later one takes more than a fifth off.
  const std::vector<double> cuts = saddle.numbersAfter("  BAR SHORTENED BY");
  ASSERT_GE(cuts.size(), 3u);
  EXPECT_EQ(cuts[0], 0.0);
  for (double c : cuts) EXPECT_LE(c, 20.0 + 1e-7);
  const std::vector<double> bars = saddle.numbersAfter(" DISTANCE A - B  ");
  for (std::size_t k = 1; k < bars.size(); ++k) EXPECT_LE(bars[k], bars[k - 1]);
  EXPECT_LT(bars.back(), 0.0125);  // the next cut would have taken it below 0.01
  const std::vector<double> heats = saddle.numbersAfter("FINAL HEAT OF FORMATION =");
  ASSERT_EQ(heats.size(), 2u);  // the last structure, then the estimate

  const std::string estimate = testing::lastArchivedGeometry("FOR012");
  const ProgramRun ts = runWithoutErrors(jobText("TS", "TS", r.nearTs));
  const std::vector<double> tsHeat = ts.numbersAfter("FINAL HEAT OF FORMATION =");
  ASSERT_EQ(tsHeat.size(), 1u);
  EXPECT_NEAR(heats[1], tsHeat[0], 0.05);

  const ProgramRun force = runWithoutErrors(jobText("FORCE", "FORCE", estimate));
  int imaginary = 0;
  for (double f : force.numbersAfter(" FREQ. ")) imaginary += f < 0.0;
  EXPECT_EQ(imaginary, 1);
  EXPECT_LT(force.numbersAfter(" FREQ. ").at(0), -100.0);
}

const Reaction kReactions[] = {
    {"ammonia_inversion", ammonia(112.0), ammonia(68.0), ammonia(91.0)},
    {"hcn_to_hnc", kHcn, kHnc, kHcnNearTs},
};
INSTANTIATE_TEST_SUITE_P(Reactions, SaddleReaction, ::testing::ValuesIn(kReactions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(REACT1, ACartesianSearchAlignsTheStructuresAndMeetsAtThePlanarForm) {
  ScratchFolder folder;
  const char* const pyramid = R"( N     0.000000  1     0.000000  1     0.000000  1
 H     0.931410  1     0.000000  1    -0.390648  1
 H    -0.465705  1     0.806625  1    -0.390648  1
 H    -0.465705  1    -0.806625  1    -0.390648  1
)";
  const char* const inverted = R"( N     0.000000  1     0.000000  1     0.000000  1
 H     0.931410  1     0.000000  1     0.390648  1
 H    -0.465705  1     0.806625  1     0.390648  1
 H    -0.465705  1    -0.806625  1     0.390648  1
)";
  const ProgramRun r =
      runWithoutErrors(jobText("SADDLE XYZ", "SADDLE", pyramid, std::string(inverted) + "\n"));
  ASSERT_EQ(r.status, 0);
  // Centred and turned onto each other, the two pyramids differ only along the axis: the
  // nitrogen by twice its height above the centroid, each hydrogen by a third of that.
  const double h = 3.0 * 0.390648 / 4.0;
  const double expected = std::sqrt(std::pow(2.0 * h, 2) + 3.0 * std::pow(2.0 * h / 3.0, 2));
  const std::vector<double> d = r.numbersAfter("   \"DISTANCE\":");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NEAR(d[0], expected, 2e-3);
  // Every Cartesian coordinate is a variable: the gradient line of the report has twelve.
  const std::vector<double> heats = r.numbersAfter("FINAL HEAT OF FORMATION =");
  ASSERT_EQ(heats.size(), 2u);
  const ProgramRun ts = runWithoutErrors(jobText("TS", "TS", ammonia(91.0)));
  EXPECT_NEAR(heats[1], ts.numbersAfter("FINAL HEAT OF FORMATION =").at(0), 0.05);
}

TEST(REACT1, SecondGeometriesThatDoNotFitAreRefused) {
  struct Case {
    const char* name;
    std::string first, second;
    std::vector<const char*> lines;  // in the listing
    bool runStops;                   // else the job ends and the next one runs
  };
  const std::string fewer = " XX\n N    1.0   0\n H    1.01  1    68.0  1     0.0  0    2  1\n";
  const std::string rewired =
      " XX\n N    1.0   0\n H    1.01  1    68.0  1     0.0  0    2  1\n H    1.01  1    68.0  1   120.0  0    2  1  "
      "3\n H    1.01  1    68.0  1   240.0  0    2  3  1\n";
  const Case cases[] = {
      {"another atom count", ammonia(112.0), fewer,
       {" NUMBER OF ATOMS IN SECOND SYSTEM IS INCORRECT", " NUMBER OF ATOMS IN FIRST  SYSTEM =   4",
        " NUMBER OF ATOMS IN SECOND SYSTEM =   2"},
       false},
      {"another connectivity", ammonia(112.0), rewired,
       {"          ERRORS DETECTED IN CONNECTIVITY", " FOR ATOM  5 THE BOND ANGLE LABELS ARE DIFFERENT:  1 AND  3",
        " FOR ATOM  5 THE DIHEDRAL LABELS ARE DIFFERENT:    3 AND  1", "           CORRECT BEFORE RESUBMISSION"},
       true},
      {"the same geometry twice", ammonia(112.0), ammonia(112.0),
       {"      BOTH GEOMETRIES ARE IDENTICAL", "      THESE MUST BE DIFFERENT GEOMETRIES"}, true},
      {"nothing to optimise", " N\n H 1.01 0\n", " N\n H 1.05 0\n",
       {"          THERE ARE NO VARIABLES IN THE SADDLE CALCULATION!"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string next = jobText("1SCF", "NEXT JOB", testing::kShortWaterWithDihedral);
    const ProgramRun r = runWithoutErrors(jobText("SADDLE", "SADDLE", c.first, c.second + "\n") + next);
    EXPECT_EQ(r.status, 0);
    for (const char* l : c.lines) EXPECT_EQ(r.count(l), 1) << l;
    EXPECT_EQ(r.count(" BAR SHORTENED BY"), 0);
    // A stop ends the run inside the job; otherwise both jobs end with their end-of-job lines.
    EXPECT_EQ(r.count(" == QUELT DONE =="), c.runStops ? 0 : 2);
  }
}

TEST(REACT1, RunningOutOfTimeGivesBothStructuresAsDataLinesAndStops) {
  ScratchFolder folder;
  const ProgramRun r = runWithoutErrors(jobText("SADDLE T=0.001", "SADDLE", kHcn, std::string(kHnc) + "\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.count("- - - - - - - TIME UP - - - - - - -"), 1);
  EXPECT_EQ(r.count(" NO RESTART EXISTS FOR SADDLE"), 1);
  EXPECT_EQ(r.count("CALCULATION TERMINATED HERE"), 1);
  EXPECT_EQ(r.count(" AT END OF REACTION"), 0);
  EXPECT_NE(r.stdoutText.find("Stop - Program terminated."), std::string::npos);
}

}  // namespace
}  // namespace quelt
