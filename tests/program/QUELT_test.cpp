#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "control/control.h"
#include "program/program.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

using quelt::testing::ScratchFolder;

TEST(QUELT, CreatesAMissingDataFileAndStopsBeforeOpeningTheListing) {
  ScratchFolder scratch;
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(QUELT(), StopRun);
  closeAllUnits();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " INPUT FILE MISSING OR EMPTY\n");
  EXPECT_TRUE(ScratchFolder::exists("FOR005"));
  EXPECT_TRUE(ScratchFolder::read("FOR005").empty());
  EXPECT_FALSE(ScratchFolder::exists("FOR006"));
}

TEST(GETDA1, CopiesTheFirstEightyColumnsOfEveryLine) {
  ScratchFolder scratch;
  const std::string longLine = std::string(80, 'L') + "CUT";
  ScratchFolder::write("FOR005", " 1SCF\n" + longLine + "\n\n last line without its end");
  GETDA1();
  std::string line;
  std::vector<std::string> read;
  while (readLine(5, line) == ReadResult::Ok) read.push_back(line);
  closeAllUnits();
  const std::vector<std::string> want = {std::string(" 1SCF") + std::string(75, ' '), std::string(80, 'L'),
                                         std::string(80, ' '), " last line without its end" + std::string(54, ' ')};
  EXPECT_EQ(read, want);  // read back from unit 5, rewound
  EXPECT_EQ(ScratchFolder::lines("quelt6.tmp"), want);
  EXPECT_EQ(ScratchFolder::read("FOR005").size(), 6 + 84 + 1 + 26u);  // the data file as it was
}

// Runs the jobs of a data file through the whole program in a scratch folder and returns the
// listing's lines.
std::vector<std::string> runJobs(const std::string& data) {
  initialiseStorage(kSize220);
  loadInitialData();
  ScratchFolder scratch;
  ScratchFolder::write("FOR005", data);
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(QUELT(), StopRun);
  closeAllUnits();
  ::testing::internal::GetCapturedStdout();
  return ScratchFolder::lines("FOR006");
}

std::vector<double> heatsOf(const std::vector<std::string>& listing) {
  const std::string key = "          FINAL HEAT OF FORMATION =";
  std::vector<double> heats;
  for (const std::string& l : listing)
    if (l.rfind(key, 0) == 0) heats.push_back(std::stod(l.substr(key.size(), 17)));
  return heats;
}

std::string job(const std::string& keys, const std::string& geometry) {
  return keys + "\n CONVERGER CHECK\n\n" + geometry + "\n";
}

// The convergers change the road to self-consistence, not where it ends: every variant gives
// the default heat to within the SCF criterion, closed shell and UHF alike.
TEST(QUELT, ConvergersReachTheSameHeat) {
  const std::string water =
      "  O\n  H    0.9572  1\n  H    0.9572  1   104.52  1    0.0  0    1  2\n";
  const std::string methyl =
      "  C\n  H    1.08  1\n  H    1.08  1   120.0  1    0.0  0    1  2\n  H    1.08  1   120.0  1  180.0  0    1  2  3\n";
  const char* convergers[] = {"", " PULAY", " CAMP", " SHIFT=5", " SHIFT=20", " CAMP PULAY"};
  for (const char* spin : {"", " UHF"}) {
    SCOPED_TRACE(spin);
    std::string data;
    for (const char* c : convergers)
      data += job(std::string(" 1SCF") + spin + c, *spin ? methyl : water);
    const std::vector<double> heats = heatsOf(runJobs(data));
    ASSERT_EQ(heats.size(), std::size(convergers));
    for (std::size_t k = 1; k < heats.size(); ++k) EXPECT_NEAR(heats[k], heats[0], 2e-4) << convergers[k];
    // Water against its six-Gaussian-overlap reference heat; the Slater overlaps differ by less
    // than 0.16 kcal/mol.
    if (!*spin) {
      EXPECT_NEAR(heats[0], -60.62, 0.16);
    }
  }
}

// An SCF that cannot converge within ITRY iterations forces all convergers on once, then ends
// with its lines, the report's failure sentences and the geometry, termination code 9 and no
// end-of-job lines.
TEST(QUELT, FailedSCFEndsTheRunWithItsReport) {
  const auto listing = runJobs(
      " 1SCF ITRY=3\n WATER\n\n  O\n  H    0.9572  1\n  H    0.9572  1   104.52  1    0.0  0    1  2\n\n");
  EXPECT_EQ(ITCOUNT.TERMCODE, 9);
  EXPECT_EQ(ITCOUNT.SCFSTAT, 2);
  const std::vector<std::string> wanted = {
      " ALL CONVERGERS ARE NOW FORCED ON",
      " SHIFT=10, PULAY ON, CAMP-KING ON",
      " AND ITERATION COUNTER RESET",
      "          \"\"\"\"\"\"\"\"\"\"\"\"\"UNABLE TO ACHIEVE SELF-CONSISTENCE",
      " -------------------------------------------------------------------------------",
      "     A FAILURE HAS OCCURRED, TREAT RESULTS WITH CAUTION!!     ",
      "      ++++----**** FAILED TO ACHIEVE SCF. ****----++++        ",
      " FOR SOME REASON THE SCF CALCULATION FAILED.",
      " THE RESULTS WOULD BE MEANINGLESS, SO WILL NOT BE PRINTED.",
      " TRY TO FIND THE REASON FOR THE FAILURE BY USING \"PL\".",
      " CHECK YOUR GEOMETRY AND ALSO TRY USING SHIFT OR PULAY. ",
      "      3      H         0.95720  *     104.52000  *                 1    2"};
  auto at = listing.begin();
  for (const std::string& w : wanted) {
    at = std::find(at, listing.end(), w);
    ASSERT_NE(at, listing.end()) << "missing, or out of order: " << w;
  }
  EXPECT_EQ(at + 1, listing.end());  // the geometry table is the last thing printed
  const auto deltas = std::find_if(listing.begin(), listing.end(),
                                   [](const std::string& l) { return l.rfind("          DELTAE= ", 0) == 0; });
  ASSERT_NE(deltas, listing.end());
  EXPECT_EQ(deltas->substr(30, 13), "     DELTAP= ");
  EXPECT_TRUE(heatsOf(listing).empty());
}

struct Molecule {
  const char* name;
  std::vector<std::array<double, 4>> atoms;  // element code, x, y, z
};

// Cartesian input is turned into internal coordinates and back: the coordinates the job prints
// describe the same molecule, all interatomic distances equal to the printed precision. (A
// molecule of three atoms or fewer is always read as internal coordinates.)
TEST(QUELT, CartesianInputComesBackAsTheSameMolecule) {
  const double s = 0.629;  // methane's tetrahedral offsets
  std::vector<Molecule> molecules = {
      {"METHANE", {{6, 0, 0, 0}, {1, s, s, s}, {1, -s, -s, s}, {1, -s, s, -s}, {1, s, -s, -s}}},
      {"AMMONIA", {{7, 0, 0, 0.12}, {1, 0.94, 0, -0.26}, {1, -0.47, 0.81, -0.26}, {1, -0.47, -0.81, -0.26}}},
      {"BENZENE", {}},
      // Isobutane with one methyl turned into an ethyl: a carbon with three carbon neighbours.
      {"BRANCHED CHAIN",
       {{6, 0, 0, 0}, {6, 1.53, 0, 0}, {6, -0.51, 1.44, 0.02}, {6, -0.52, -0.71, 1.25},
        {6, -2.04, -0.73, 1.27}, {1, -0.37, -0.53, -0.88}, {1, 1.9, 1.02, 0.1}, {1, -1.6, 1.46, 0.1}}},
  };
  for (int k = 0; k < 6; ++k) {
    const double a = k * 3.1415926536 / 3.0;
    molecules[2].atoms.push_back({6, 1.397 * std::cos(a) + 0.3, 1.397 * std::sin(a) - 0.2, 0.05 * k});
  }
  for (int k = 0; k < 6; ++k) {
    const double a = k * 3.1415926536 / 3.0;
    molecules[2].atoms.push_back({1, 2.481 * std::cos(a) + 0.3, 2.481 * std::sin(a) - 0.2, 0.05 * k});
  }
  for (Molecule& m : molecules)  // the coordinates as the data lines give them
    for (auto& at : m.atoms)
      for (int c = 1; c <= 3; ++c) at[c] = std::round(at[c] * 1e6) / 1e6;
  const char* symbols[] = {"", "H", "", "", "", "", "C", "N", "O"};
  std::string data;
  for (const Molecule& m : molecules) {
    data += std::string(" 0SCF\n ") + m.name + "\n\n";
    for (const auto& at : m.atoms) {
      char line[96];
      std::snprintf(line, sizeof line, "  %-2s %12.6f  1 %12.6f  1 %12.6f  1\n", symbols[static_cast<int>(at[0])],
                    at[1], at[2], at[3]);
      data += line;
    }
    data += "\n";
  }
  const auto listing = runJobs(data);
  auto at = listing.begin();
  for (const Molecule& m : molecules) {
    SCOPED_TRACE(m.name);
    at = std::find(at, listing.end(), "   GEOMETRY IN CARTESIAN COORDINATE FORMAT");
    ASSERT_NE(at, listing.end());
    at += 4;  // the keyword and the two title lines
    std::vector<std::array<double, 3>> back;
    for (std::size_t i = 0; i < m.atoms.size(); ++i, ++at) {
      ASSERT_NE(at, listing.end());
      back.push_back({std::stod(at->substr(5, 19)), std::stod(at->substr(24 + 3, 19)), std::stod(at->substr(46 + 3, 19))});
    }
    for (std::size_t i = 0; i < back.size(); ++i)
      for (std::size_t j = 0; j < i; ++j) {
        double din = 0.0, dout = 0.0;
        for (int c = 0; c < 3; ++c) {
          din += std::pow(m.atoms[i][c + 1] - m.atoms[j][c + 1], 2);
          dout += std::pow(back[i][c] - back[j][c], 2);
        }
        EXPECT_NEAR(std::sqrt(dout), std::sqrt(din), 1e-9) << "atoms " << i + 1 << " and " << j + 1;
      }
  }
}

}  // namespace
}  // namespace quelt
