// Whole optimisations run by the program: small molecules end near their published heats of
// formation with small gradients, whatever coordinates they are given in, and a job stopped by
// its time limit or by the operator resumes with RESTART to the end the uninterrupted job reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/program_run.h"
#include "../support/test_molecules.h"

namespace quelt {
namespace {

using testing::expectSameGeometry;
using testing::jobText;
using testing::kAmmonia;
using testing::kFormaldehyde;
using testing::kWater;
using testing::numberAfter;
using testing::ScratchFolder;

const char* const kMethane = R"( C
 H    1.09  1
 H    1.09  1   109.4712  1      0.0  0    1  2
 H    1.09  1   109.4712  1    120.0  1    1  2  3
 H    1.09  1   109.4712  1   -120.0  1    1  2  3
)";
const char* const kMethaneXyz = R"( C     0.000000  1     0.000000  1     0.000000  1
 H     0.629312  1     0.629312  1     0.629312  1
 H    -0.629312  1    -0.629312  1     0.629312  1
 H    -0.629312  1     0.629312  1    -0.629312  1
 H     0.629312  1    -0.629312  1    -0.629312  1
)";
// The same ammonia in Cartesian coordinates (three atoms are always read as internal
// coordinates, so water has no Cartesian form).
const char* const kAmmoniaXyz = R"( N     0.000000  1     0.000000  1     0.000000  1
 H     0.931410  1     0.000000  1    -0.390648  1
 H    -0.465705  1     0.806625  1    -0.390648  1
 H    -0.465705  1    -0.806625  1    -0.390648  1
)";
const char* const kEthylene = R"( C
 C    1.33  1
 H    1.09  1   121.0  1      0.0  0    1  2
 H    1.09  1   121.0  1    180.0  1    1  2  3
 H    1.09  1   121.0  1      0.0  1    2  1  3
 H    1.09  1   121.0  1    180.0  1    2  1  3
)";
const char* const kBenzene = R"( C
 C    1.40  1
 C    1.40  1   120.0  1     0.0  0    2  1
 C    1.40  1   120.0  1     0.0  1    3  2  1
 C    1.40  1   120.0  1     0.0  1    4  3  2
 C    1.40  1   120.0  1     0.0  1    5  4  3
 H    1.08  1   120.0  1   180.0  1    1  2  3
 H    1.08  1   120.0  1   180.0  1    2  1  6
 H    1.08  1   120.0  1   180.0  1    3  2  1
 H    1.08  1   120.0  1   180.0  1    4  3  2
 H    1.08  1   120.0  1   180.0  1    5  4  3
 H    1.08  1   120.0  1   180.0  1    6  5  4
)";

const char* const kTitle = "OPTIMISATION";

// What a run left, with the gradient norm of its report; the report prints one only above 2.0.
struct Outcome : testing::OptimisationRun {
  double gnorm = 0.0;
  bool gnormShown = false;
};

// Runs the program on the data in the current folder, with a fresh listing and archive.
Outcome run(const std::string& data) {
  Outcome o;
  static_cast<testing::OptimisationRun&>(o) = testing::runOptimisation(data);
  EXPECT_EQ(o.status, 0) << o.stderrText;
  const std::vector<double> gnorms = o.numbersAfter("GRADIENT NORM           =");
  if (!gnorms.empty()) {
    o.gnorm = gnorms.back();
    o.gnormShown = true;
  }
  return o;
}

// ---- Published heats

struct Molecule {
  const char* name;
  const char* method;
  const char* geometry;
  double published;  // kcal/mol
  int nvar;
};
void PrintTo(const Molecule& m, std::ostream* os) { *os << m.name << " " << m.method; }

class PublishedHeat : public ::testing::TestWithParam<Molecule> {
 protected:
  ScratchFolder folder_;
};

TEST_P(PublishedHeat, DefaultOptimisationEndsNearThePublishedHeat) {
  const Molecule& m = GetParam();
  const Outcome o = run(jobText(m.method, kTitle, m.geometry));
  ASSERT_FALSE(std::isnan(o.heat)) << "no final heat";
  EXPECT_NEAR(o.heat, m.published, 0.1);
  // Twice the gradient test of the optimiser: the square root of the variable count.
  if (o.gnormShown) {
    EXPECT_LT(o.gnorm, 2.0 * std::sqrt(static_cast<double>(m.nvar)));
  }
  EXPECT_EQ(o.count("A FAILURE HAS OCCURRED"), 0);
}

const Molecule kMolecules[] = {
    {"water", "MNDO", kWater, -60.9, 3},
    {"water", "AM1", kWater, -59.2, 3},
    {"water", "PM3", kWater, -53.4, 3},
    {"methane", "MNDO", kMethane, -11.9, 9},
    {"methane", "AM1", kMethane, -8.8, 9},
    {"methane", "PM3", kMethane, -13.0, 9},
    {"ammonia", "MNDO", kAmmonia, -6.4, 6},
    {"ammonia", "AM1", kAmmonia, -7.3, 6},
    {"ammonia", "PM3", kAmmonia, -3.1, 6},
    {"ethylene", "MNDO", kEthylene, 15.4, 10},
    {"ethylene", "AM1", kEthylene, 16.5, 10},
    {"ethylene", "PM3", kEthylene, 16.6, 10},
    {"formaldehyde", "MNDO", kFormaldehyde, -32.9, 5},
    {"formaldehyde", "AM1", kFormaldehyde, -31.5, 5},
    {"formaldehyde", "PM3", kFormaldehyde, -34.1, 5},
    {"benzene", "MNDO", kBenzene, 21.3, 30},
    {"benzene", "AM1", kBenzene, 22.0, 30},
    {"benzene", "PM3", kBenzene, 23.5, 30},
};
INSTANTIATE_TEST_SUITE_P(Molecules, PublishedHeat, ::testing::ValuesIn(kMolecules),
                         [](const auto& info) { return std::string(info.param.name) + "_" + info.param.method; });

// ---- Coordinates

struct CoordinatePair {
  const char* name;
  const char* method;
  const char* internal;
  const char* cartesian;
};
void PrintTo(const CoordinatePair& c, std::ostream* os) { *os << c.name << " " << c.method; }

class SameMinimum : public ::testing::TestWithParam<CoordinatePair> {
 protected:
  ScratchFolder folder_;
};

TEST_P(SameMinimum, CartesianAndInternalCoordinatesEndAtTheSameHeat) {
  const CoordinatePair& c = GetParam();
  const double internal = run(jobText(c.method, kTitle, c.internal)).heat;
  const double cartesian = run(jobText(c.method, kTitle, c.cartesian)).heat;
  ASSERT_FALSE(std::isnan(internal) || std::isnan(cartesian));
  EXPECT_NEAR(internal, cartesian, 0.01);
}

const CoordinatePair kPairs[] = {
    {"methane", "MNDO", kMethane, kMethaneXyz}, {"methane", "AM1", kMethane, kMethaneXyz},
    {"ammonia", "MNDO", kAmmonia, kAmmoniaXyz}, {"ammonia", "PM3", kAmmonia, kAmmoniaXyz},
};
INSTANTIATE_TEST_SUITE_P(Molecules, SameMinimum, ::testing::ValuesIn(kPairs),
                         [](const auto& info) { return std::string(info.param.name) + "_" + info.param.method; });

// ---- Stopped and resumed

class Resumed : public ::testing::Test {
 protected:
  // The restart files of benzene: 30 variables, 30 orbitals. Each record is framed by a 4-byte
  // length before and after it.
  static void expectBenzeneRestartFiles() {
    const std::uintmax_t nvar = 30, orbitals = 30;
    const std::uintmax_t frame = 8;
    const std::uintmax_t for009 = (4 * 9 + 8 * 9 + 8 + 8 + frame) + 2 * (16 * nvar + frame) +
                                  (8 * nvar * (nvar + 1) / 2 + frame) + (8 * nvar + frame);
    EXPECT_EQ(std::filesystem::file_size("FOR009"), for009);
    EXPECT_EQ(std::filesystem::file_size("FOR010"), 8 * orbitals * (orbitals + 1) / 2 + frame);
  }
  static void expectDumpLines(const Outcome& o) {
    EXPECT_EQ(o.count("THERE IS NOT ENOUGH TIME FOR ANOTHER CYCLE"), 1);
    EXPECT_EQ(o.count("NOW GOING TO FINAL"), 1);
    EXPECT_EQ(o.count("- - - - - - - TIME UP - - - - - - -"), 1);
    EXPECT_EQ(o.count(" - THE CALCULATION IS BEING DUMPED TO DISK"), 1);
    EXPECT_EQ(o.count("   RESTART IT USING THE MAGIC WORD \"RESTART\""), 1);
    EXPECT_EQ(o.count("CURRENT VALUE OF HEAT OF FORMATION ="), 1);
    EXPECT_TRUE(std::isnan(o.heat)) << "a job out of time has no results report";
  }
  // The resumed job ends where the uninterrupted one does, to the scatter of the optimiser's
  // own end point (its tests stop it within a few thousandths of a kcal/mol of the minimum).
  void expectResumesToTheEnd(const std::string& keys) {
    const Outcome resumed = run(jobText(keys + " RESTART", kTitle, kBenzene));
    EXPECT_EQ(resumed.count("TOTAL TIME USED SO FAR:"), 1);
    EXPECT_EQ(resumed.count("SINCE COS WAS JUST RESET"), 0);
    EXPECT_NEAR(resumed.heat, uninterrupted_.heat, 0.005);
    expectSameGeometry(resumed, uninterrupted_, 0.003, 0.3);
  }
  void SetUp() override { uninterrupted_ = run(jobText("MNDO", kTitle, kBenzene)); }
  ScratchFolder folder_;
  Outcome uninterrupted_;
};

TEST_F(Resumed, AJobOutOfTimeDumpsAndResumesToTheEndOfTheUninterruptedJob) {
  ASSERT_NEAR(uninterrupted_.heat, 21.3, 0.1);
  // Any first cycle outlasts this limit, so the job stops after it.
  const Outcome stopped = run(jobText("MNDO T=0.0001", kTitle, kBenzene));
  EXPECT_EQ(stopped.count(" CYCLE:   1 "), 1);
  EXPECT_EQ(stopped.count(" CYCLE:   2 "), 0);
  expectDumpLines(stopped);
  expectBenzeneRestartFiles();
  expectResumesToTheEnd("MNDO");
}

TEST_F(Resumed, AJobStoppedByTheOperatorDumpsAndResumesToTheEndOfTheUninterruptedJob) {
  // The stop file is the geometry log under another name: it is empty until the first cycle
  // writes the log, so the operator stop comes in the middle of the job.
  std::filesystem::remove("geolog.dat");
  std::filesystem::remove("SHUTDOWN");
  std::filesystem::create_symlink("geolog.dat", "SHUTDOWN");
  const Outcome stopped = run(jobText("MNDO", kTitle, kBenzene));
  std::filesystem::remove("SHUTDOWN");
  EXPECT_EQ(stopped.count("****   JOB STOPPED BY OPERATOR   ****"), 1);
  EXPECT_EQ(stopped.count(" CYCLE:   1 "), 1);
  // The stop makes the time left drop by the offset, which is past the dump interval too.
  EXPECT_EQ(stopped.count(" RESTART FILE WRITTEN,   TIME LEFT:     -0.1"), 1);
  expectDumpLines(stopped);
  expectBenzeneRestartFiles();
  expectResumesToTheEnd("MNDO");
  // The offset of the operator stop is no time used.
  for (const auto& l : ScratchFolder::lines("FOR006"))
    if (l.find("TOTAL TIME USED SO FAR:") != std::string::npos) {
      EXPECT_LT(numberAfter(l, "SO FAR:"), 1000.0);
    }
}

}  // namespace
}  // namespace quelt
