// A force-constant job run by the program: water's listing shows three real vibrations and six
// near-zero trivial modes, the zero-point energy of all its printed frequencies, and the same
// frequencies again in the mass-weighted analysis. (The frequencies themselves are checked
// against an independently diagonalised Hessian in FORCE_test.)
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/program_run.h"

namespace quelt {
namespace {

using testing::ProgramRun;
using testing::runProgram;
using testing::ScratchFolder;
using testing::tableValues;

TEST(FORCE, AWaterJobPrintsItsFrequenciesAndZeroPointEnergy) {
  struct Case {
    const char* keys;
    const char* geometry;
    bool optimisedFirst;
    const char* also;  // a line the job must print besides the analyses
  };
  const Case cases[] = {
      {" FORCE", " O\n H    0.943  1\n H    0.943  1   106.8  1    0.0  0    1  2\n", false,
       "FORCE MATRIX IN MILLIDYNES/ANGSTROM"},
      // Far from the minimum: the geometry is optimised first, then the trivial modes are small.
      {" FORCE", " O\n H    1.200  1\n H    1.200  1   106.8  1    0.0  0    1  2\n", true, "USING FLEPO"},
      {" FORCE THERMO ROT=2", " O\n H    0.943  1\n H    0.943  1   106.8  1    0.0  0    1  2\n", false,
       "SYSTEM IS A GROUND STATE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + (c.optimisedFirst ? " stretched" : ""));
    ScratchFolder folder;
    const ProgramRun r = runProgram(std::string(c.keys) + "\n WATER\n\n" + c.geometry + "\n");
    ASSERT_EQ(r.status, 0) << r.stderrText;
    const std::vector<std::string>& l = r.listing;
    auto has = [&](const std::string& t) {
      for (const auto& s : l)
        if (s.find(t) != std::string::npos) return true;
      return false;
    };
    EXPECT_EQ(has("GEOMETRY WILL BE OPTIMIZED FIRST"), c.optimisedFirst);
    EXPECT_TRUE(has(c.also));
    const std::vector<double> nu = tableValues(l, "NORMAL COORDINATE ANALYSIS");
    ASSERT_EQ(nu.size(), 9u);
    // Three genuine vibrations first, real and in the range of O-H bends and stretches; the six
    // trivial motions after them, small.
    for (int k = 0; k < 3; ++k) {
      EXPECT_GT(nu[static_cast<std::size_t>(k)], 1000.0);
      EXPECT_LT(nu[static_cast<std::size_t>(k)], 5000.0);
    }
    for (int k = 3; k < 9; ++k) EXPECT_LT(std::abs(nu[static_cast<std::size_t>(k)]), 150.0);
    double sum = 0.0;
    for (double v : nu) sum += v;
    bool zpe = false;
    for (const auto& s : l)
      if (s.find("ZERO POINT ENERGY") != std::string::npos) {
        zpe = true;
        EXPECT_NEAR(std::stod(s.substr(s.find("ENERGY") + 6)), 0.0014295718 * sum, 0.002);
      }
    EXPECT_TRUE(zpe);
    // The mass-weighted table repeats the frequencies.
    const std::vector<double> mw = tableValues(l, "MASS-WEIGHTED COORDINATE ANALYSIS");
    ASSERT_EQ(mw.size(), 9u);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(mw[static_cast<std::size_t>(k)], nu[static_cast<std::size_t>(k)], 1e-3);
  }
}

// Under AIDER the correction belongs to the job's internal coordinates; the force constants
// work in Cartesian ones, where it does not apply (and must not be read past its end).
TEST(FORCE, AnAiderJobReachesItsFrequencies) {
  ScratchFolder folder;
  const ProgramRun r = runProgram(
      " MNDO FORCE AIDER\n WATER\n\n O\n H    0.96  1\n H    0.96  1   104.5  1    0.0  0    1  2\n"
      "\nAIDER\n1.0 2.0 3.0\n");
  ASSERT_EQ(r.status, 0) << r.stderrText;
  EXPECT_EQ(tableValues(r.listing, "NORMAL COORDINATE ANALYSIS").size(), 9u);
}

}  // namespace
}  // namespace quelt
