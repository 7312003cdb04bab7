// The trajectory driver on a harmonic bond in place of the SCF: the closed-form half-cycle
// time and energy conservation, the limits of the time step, the stops, a resumed trajectory
// that prints what an uninterrupted one prints, and the refusals of bad starts and damaged
// restart files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "../control/listing_capture.h"
#include "shared/stop.h"
#include "trajectory_testing.h"

namespace quelt {
namespace {

using testing::captureListing;
using testing::HarmonicBond;
using testing::Listed;
using testing::newDiatomicJob;
using testing::reportLines;
using testing::reportNumbers;
using testing::ScratchFolder;

constexpr double kPi = 3.14159265358979;

// Half the period of the harmonic bond: pi sqrt(mu / K), K = 2k in SI units.
double halfCycle(const HarmonicBond& b) {
  const double K = 2.0 * b.k * 4184.0 / 6.02214076e23 * 1.0e20;  // J/m^2
  const double mu = 12.0 * 16.0 / 28.0 * 1.66053907e-27;           // kg
  return kPi * std::sqrt(mu / K) * 1.0e15;                          // fs
}

void setVelocities();

Listed runDrc(const std::string& keys, HarmonicBond& bond, double r = 1.2) {
  newDiatomicJob(keys, r);
  if (keys.find("VELO") != std::string::npos) setVelocities();
  bond.calls = 0;
  bond.install();
  return captureListing("FOR006", [] { DRC(nullptr, nullptr); });
}

// The velocities of a data file: the oxygen moves away from the carbon along x.
void setVelocities() {
  for (int i = 1; i <= 6; ++i) PATHCT.PATHVAL(i) = 0.0;
  PATHCT.PATHVAL(1) = -2.0e5;
  PATHCT.PATHVAL(4) = 1.5e5;
}

TEST(DRC, AHarmonicBondSwingsWithItsClosedFormHalfCycleAndKeepsItsEnergy) {
  ScratchFolder folder;
  HarmonicBond bond;
  bond.stopAt = 600;
  const Listed out = runDrc(" DRC", bond);
  const auto lines = reportLines(out.lines);
  ASSERT_GT(lines.size(), 100u);
  // The first step only evaluates the starting point.
  const auto first = reportNumbers(lines[0]);
  EXPECT_NEAR(first[2], bond.base + bond.k * 0.07 * 0.07, 1e-5);
  EXPECT_EQ(first[7], 0.0);
  double previous = -1.0, worst = 0.0;
  for (const auto& l : lines) {
    const auto n = reportNumbers(l);
    if (l.find("%MIN") != std::string::npos || l.find("%MAX") != std::string::npos) continue;
    worst = std::max(worst, std::fabs(n[5]));
    if (previous >= 0.0) {
      // Every step lies between 1.0E-16 and 2.0E-15 s.
      EXPECT_GE(n[0] - previous, 0.1 - 1.5e-3) << l;
      EXPECT_LE(n[0] - previous, 2.0 + 1.5e-3) << l;
    }
    previous = n[0];
  }
  EXPECT_LT(worst, 0.05);
  std::vector<double> half;
  for (const auto& l : out.lines)
    if (l.find("HALF-CYCLE TIME =") != std::string::npos) half.push_back(std::stod(l.substr(19)));
  ASSERT_GE(half.size(), 3u);
  for (std::size_t i = 1; i < half.size(); ++i) EXPECT_NEAR(half[i], halfCycle(bond), 0.005 * halfCycle(bond)) << i;
  EXPECT_EQ(testing::countLines(out.lines, "RUNNING OUT OF TIME, RESTART FILE WRITTEN"), 1);
}

TEST(DRC, AResumedTrajectoryPrintsThePointsOfAnUninterruptedOne) {
  ScratchFolder folder;
  const std::string keys = " DRC KINE=2 VELO";
  HarmonicBond bond;
  bond.stopAt = 300;
  const auto whole = reportLines(runDrc(keys, bond).lines);

  // A restart file of another kind is in the way; it is replaced.
  const char junk[] = "\x10\0\0\0 not a trajectory file";
  ScratchFolder::write("FOR009", std::string(junk, sizeof junk - 1));
  resetRunState();
  bond.stopAt = 120;
  const auto part1 = reportLines(runDrc(keys, bond).lines);
  EXPECT_EQ(ScratchFolder::lines("FOR009").at(0), " CARTESIAN GEOMETRY PARAMETERS IN ANGSTROMS");
  // A new run resumes it: nothing of the first run's private state is left.
  resetRunState();
  bond.stopAt = 180;
  const Listed resumed = runDrc(keys + " RESTART", bond);
  EXPECT_EQ(testing::countLines(resumed.lines, "CALCULATION RESTARTED, CURRENT KINETIC ENERGY="), 1);
  const auto part2 = reportLines(resumed.lines);

  std::vector<std::string> joined = part1;
  joined.insert(joined.end(), part2.begin(), part2.end());
  // The same points with the same numbers and line counters; the values agree to the last
  // printed digit (the velocities are kept to 0.001 cm/s in the file, which may turn a digit).
  ASSERT_EQ(joined.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const auto a = reportNumbers(joined[i]), b = reportNumbers(whole[i]);
    ASSERT_EQ(a.size(), b.size()) << joined[i];
    const double digit[8] = {1e-3, 0, 1e-5, 1e-5, 1e-5, 1e-5, 0, 1e-4};
    for (std::size_t c = 0; c < a.size(); ++c) EXPECT_NEAR(a[c], b[c], 1.01 * digit[c]) << joined[i] << "\n" << whole[i];
  }
  // The extra energy went in once: the total stays where the uninterrupted run has it.
  EXPECT_NEAR(reportNumbers(part2.back())[4], reportNumbers(whole.back())[4], 1e-5);
}

TEST(DRC, StopsWhenTheGradientStaysConstantButNotBeforeItsHistoryHasFilled) {
  ScratchFolder folder;
  HarmonicBond bond;
  const Listed out = runDrc(" DRC", bond, bond.r0);
  EXPECT_EQ(testing::countLines(out.lines, "GRADIENT CONSTANT AND SMALL -- ASSUME ALL MOTION STOPPED"), 1);
  EXPECT_EQ(bond.calls, 5);
  EXPECT_EQ(testing::countLines(out.lines, "RESTART FILE WRITTEN"), 0);
}

TEST(DRC, AnIrcDescendsToTheMinimumAndSaysSo) {
  ScratchFolder folder;
  HarmonicBond bond;
  const Listed out = runDrc(" IRC", bond, 1.3);
  EXPECT_EQ(testing::countLines(out.lines, "IRC CALCULATION COMPLETE"), 1);
  const auto lines = reportLines(out.lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_NEAR(reportNumbers(lines.back())[1], bond.base, 0.01);
}

// Six Cartesian "modes" of the bond: 1 the stretch (2100 cm-1), 2 a translation, 3 the stretch
// again as if it were a soft mode of 100 cm-1, the rest unused.
struct Modes {
  std::vector<double> vectors = std::vector<double>(36, 0.0), freqs = std::vector<double>(6, 0.0);
  Modes() {
    vectors[0] = -1.0, vectors[3] = 0.75;
    vectors[6] = 1.0, vectors[9] = 1.0;
    vectors[12] = -1.0, vectors[15] = 0.75;
    freqs[0] = 2100.0;
    freqs[2] = 100.0;
  }
};

Listed runFromMode(const std::string& keys, HarmonicBond& bond, const Modes& m) {
  newDiatomicJob(keys, bond.r0);
  bond.calls = 0;
  bond.install();
  return captureListing("FOR006", [&] { DRC(m.vectors.data(), m.freqs.data()); });
}

TEST(DRC, StartsAlongANormalModeOnlyWhenTheModeExistsAndMoves) {
  const Modes modes;
  struct Case {
    const char* keys;
    const char* text;  // what the listing says
    int times;         // how often
    bool stops;
  };
  const Case cases[] = {
      {" DRC IRC=7", " IRC= ASKS FOR MODE     7, BUT THERE ARE ONLY   6 NORMAL MODES", 1, true},
      {" DRC IRC=0", " IRC= ASKS FOR MODE     0, BUT THERE ARE ONLY   6 NORMAL MODES", 1, true},
      {" DRC IRC=-9", " IRC= ASKS FOR MODE    -9, BUT THERE ARE ONLY   6 NORMAL MODES", 1, true},
      {" DRC IRC=2", " SYSTEM IS APPARENTLY NOT MOVING!", 1, false},
      {" DRC IRC=-1", " BY DEFAULT, ONE QUANTUM OF ENERGY, EQUIVALENT TO  2100.000 CM(-1)", 1, false},
      {" DRC IRC=3", " THE VIBRATIONAL FREQUENCY (   100.00CM(-1)) IS TOO SMALL", 1, false},
      {" DRC IRC=3", " INSTEAD 0.3KCAL/MOLE WILL BE USED TO START THE IRC", 1, false},
      // An IRC takes its 0.3 kcal/mol silently.
      {" IRC=3", "KCAL", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ScratchFolder folder;
    HarmonicBond bond;
    bond.stopAt = 50;
    const Listed out = runFromMode(c.keys, bond, modes);
    EXPECT_EQ(out.stopped, c.stops);
    EXPECT_EQ(testing::countLines(out.lines, c.text), c.times);
  }
}

TEST(DRC, AMinusSignStartsAlongTheModeReversed) {
  const Modes modes;
  // Velocities carry the sign of the gradient, so the atoms move against the mode's vector:
  // mode 1 first shortens the bond (its first turning point a quarter period on is the bond's
  // minimum), and the reversed mode first lengthens it.
  for (const auto& [keys, first] : {std::pair{" DRC IRC=1", "%MINBL  2"}, std::pair{" DRC IRC=-1", "%MAXBL  2"}}) {
    SCOPED_TRACE(keys);
    ScratchFolder folder;
    HarmonicBond bond;
    bond.stopAt = 100;
    const Listed out = runFromMode(keys, bond, modes);
    std::string seen;
    for (const auto& l : out.lines)
      if (l.find("BL  2") != std::string::npos) {
        seen = l;
        break;
      }
    EXPECT_NE(seen.find(first), std::string::npos) << seen;
    EXPECT_NEAR(reportNumbers(seen)[0], halfCycle(bond) / 2.0, 0.01 * halfCycle(bond));
  }
}

TEST(DRC, ARestartFileThatIsMissingOrDamagedIsRefusedWithAClearMessage) {
  ScratchFolder folder;
  HarmonicBond bond;
  bond.stopAt = 20;
  runDrc(" DRC", bond);
  const std::vector<std::string> good = ScratchFolder::lines("FOR009");
  ASSERT_GT(good.size(), 20u);
  struct Case {
    const char* name;
    int keep;         // lines of the good file kept; -1 none (no file)
    int spoil;        // line made unreadable, 0 none
    const char* what;  // words of the message
  };
  const Case cases[] = {
      {"missing", -1, 0, "missing"},
      {"cut after the velocities", 8, 0, "gradients"},
      {"letters among the coordinates", 100, 3, "geometry"},
      {"cut inside the reporter's records", 22, 0, "FOR009"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("FOR009");
    if (c.keep >= 0) {
      std::ofstream f("FOR009");
      for (int i = 0; i < static_cast<int>(good.size()) && i < c.keep; ++i)
        f << (i + 1 == c.spoil ? std::string("    1.2ABCDEFGHIJKL") : good[static_cast<std::size_t>(i)]) << "\n";
    }
    bond.stopAt = 10;
    try {
      runDrc(" DRC RESTART", bond);
      ADD_FAILURE() << "the damaged file was accepted";
    } catch (const RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
    closeAllUnits();
  }
}

}  // namespace
}  // namespace quelt
