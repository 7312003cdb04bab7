// Whole runs of the program with configuration interaction: the spins of the printed states,
// microstates read from the data file against the same ones generated, several MICROS jobs in
// one data file, open shells under RHF with C.I. against UHF, and the limits of the C.I.
// tables stopping the run with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/program_run.h"
#include "../support/test_molecules.h"

namespace quelt {
namespace {

using testing::ScratchFolder;

std::string job(const std::string& keys, const std::string& title, const std::string& geometry,
                const std::string& after = "") {
  return " " + keys + "\n " + title + "\n \n" + geometry + "\n" + after;
}
const std::string kMethyl =
    " C\n H 1.08 1\n H 1.08 1 120.0 1 1 2\n H 1.08 1 120.0 1 180.0 1 1 2 3\n";
const std::string kMethylene = " C\n H 1.08 1\n H 1.08 1 135.0 1 1 2\n";
const std::string kFormaldehyde = testing::kShortFormaldehyde;
const std::string kEthylene =
    " C\n C 1.33 1\n H 1.08 1 121.0 1 2 1\n H 1.08 1 121.0 1 180.0 1 2 1 3\n H 1.08 1 121.0 1 0.0 1 1 2 3\n"
    " H 1.08 1 121.0 1 180.0 1 1 2 3\n";

const std::string kTwistedEthylene =
    " C\n C 1.45 1\n H 1.08 1 121.0 1 2 1\n H 1.08 1 121.0 1 180.0 1 2 1 3\n H 1.08 1 121.0 1 90.0 1 1 2 3\n"
    " H 1.08 1 121.0 1 270.0 1 1 2 3\n";

class MECIRun : public ::testing::Test {
 protected:
  // Runs the program on the data file; the listing and standard output are kept.
  void run(const std::string& data) {
    const testing::ProgramRun r = testing::runProgram(data, {.seconds = 60});
    status_ = r.status;
    listing_ = r.listing;
    stdout_ = r.stdoutText;
    stderr_ = r.stderrText;
  }
  std::vector<std::string> withText(const std::string& text) const {
    std::vector<std::string> r;
    for (const auto& s : listing_)
      if (s.find(text) != std::string::npos) r.push_back(s);
    return r;
  }
  // The heats of formation of the jobs, in order.
  std::vector<double> heats() const {
    std::vector<double> h;
    for (const auto& s : withText("FINAL HEAT OF FORMATION =")) h.push_back(std::stod(s.substr(s.find('=') + 1)));
    return h;
  }
  // The state lines of the C.I. printout: number, energy, name, S**2, S.
  struct State {
    int number;
    double energy;
    std::string name;
    double s2;
  };
  std::vector<State> states() const {
    std::vector<State> r;
    bool in = false;
    for (const auto& s : listing_) {
      if (s.find(" STATE ENERGIES ") != std::string::npos) {
        in = true;
        continue;
      }
      if (!in || s.empty()) continue;
      if (s.size() < 50 || s[4] == ' ') {
        in = false;
        continue;
      }
      r.push_back({std::stoi(s.substr(0, 5)), std::stod(s.substr(5, 12)), s.substr(20, 8), std::stod(s.substr(28, 15))});
    }
    return r;
  }
  bool stopped() const { return stdout_.find("Stop - Program terminated.") != std::string::npos; }
  ScratchFolder folder_;
  int status_ = -1;
  std::vector<std::string> listing_;
  std::string stdout_;
  std::string stderr_;
};

TEST_F(MECIRun, TripletAndSingletStatesHaveSquaredSpinsTwoAndZero) {
  run(job("1SCF C.I.=2 SINGLET MECI", "SINGLET", kFormaldehyde) + job("1SCF TRIPLET MECI", "TRIPLET", kMethylene));
  ASSERT_EQ(status_, 0) << stderr_;
  const auto s = states();
  // Two electrons in two M.O.s, spin component 0: three singlets and the triplet's component;
  // the triplet alone with its one microstate of spin component 1.
  ASSERT_EQ(s.size(), 5u);
  int singlets = 0, triplets = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (s[k].name == "SINGLET ") {
      ++singlets;
      EXPECT_NEAR(s[k].s2, 0.0, 1e-5);
    } else {
      ++triplets;
      EXPECT_EQ(s[k].name, "TRIPLET ");
      EXPECT_NEAR(s[k].s2, 2.0, 1e-5);
    }
  }
  EXPECT_EQ(singlets, 3);
  EXPECT_EQ(triplets, 1);
  EXPECT_EQ(s[4].name, "TRIPLET ");
  EXPECT_NEAR(s[4].s2, 2.0, 1e-5);
  // The energy added to the SCF is that of the state selected: the lowest singlet.
  EXPECT_EQ(s[0].name, "SINGLET ");
}

TEST_F(MECIRun, MicrostatesReadInGiveTheStatesOfTheGeneratedOnes) {
  // The four microstates of two electrons in two M.O.s with spin component 0, in another order.
  const std::string micro = "MICROSTATES\n 0101\n 1001\n 0110\n 1010\n";
  run(job("1SCF C.I.=2 MECI", "GENERATED", kFormaldehyde) + job("1SCF C.I.=2 MICROS=4 MECI", "READ IN", kFormaldehyde, micro));
  ASSERT_EQ(status_, 0) << stderr_;
  const auto h = heats();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_NEAR(h[0], h[1], 1e-5);
  const auto s = states();
  ASSERT_EQ(s.size(), 8u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(s[k].energy, s[k + 4].energy, 1e-6);
    EXPECT_EQ(s[k].name, s[k + 4].name);
  }
}

TEST_F(MECIRun, TwoMicrosJobsInOneFileEachReadTheirOwnBlockAndRunInTurn) {
  const std::string first = "MICROSTATES\n 1010\n 0101\n";
  const std::string second = "MICROSTATES\n 1010\n 1001\n 0110\n 0101\n";
  run(job("1SCF C.I.=2 MICROS=2 MECI", "FIRST", kFormaldehyde, first) +
      job("1SCF C.I.=2 MICROS=4 MECI", "SECOND", kEthylene, second) + job("1SCF C.I.=2 MECI", "THIRD", kEthylene));
  ASSERT_EQ(status_, 0) << stderr_;
  EXPECT_EQ(withText("== QUELT DONE ==").size(), 3u);
  // The first job's C.I. holds its two closed-shell microstates, the second its four; the
  // second job reads the same states as the third generates.
  const auto s = states();
  ASSERT_EQ(s.size(), 2u + 4u + 4u);
  const auto h = heats();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_NEAR(h[1], h[2], 1e-5);
}

TEST_F(MECIRun, OpenShellsUnderRhfWithCiComeCloseToUhfAndRepeatExactly) {
  const struct {
    const char* name;
    std::string rhf, uhf, geometry;
  } cases[] = {
      {"methyl radical", "1SCF", "1SCF UHF", kMethyl},
      {"triplet methylene", "1SCF TRIPLET", "1SCF UHF TRIPLET", kMethylene},
      {"twisted ethylene triplet", "1SCF TRIPLET C.I.=2", "1SCF UHF TRIPLET", kTwistedEthylene},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(job(c.rhf, "RHF", c.geometry) + job(c.uhf, "UHF", c.geometry) + job(c.rhf, "RHF AGAIN", c.geometry));
    ASSERT_EQ(status_, 0) << stderr_;
    const auto h = heats();
    ASSERT_EQ(h.size(), 3u);
    // Spin contamination and polarisation make UHF lower, by a few kcal/mol.
    EXPECT_LT(std::fabs(h[0] - h[1]), 6.0) << h[0] << " " << h[1];
    EXPECT_EQ(withText("FINAL HEAT OF FORMATION =")[0], withText("FINAL HEAT OF FORMATION =")[2]);
  }
}

TEST_F(MECIRun, LimitsOfTheCiTablesStopTheRunWithAMessage) {
  const struct {
    const char* name;
    std::string data;
    const char* message;
  } cases[] = {
      {"more than ten active M.O.s", job("1SCF C.I.=11", "ELEVEN", kEthylene),
       "C.I. ACTIVE SPACE OF  11 M.O.S IS OUTSIDE THE LIMITS 1 TO 10"},
      {"more microstates than the tables hold", job("1SCF C.I.=7", "SEVEN", kEthylene),
       "C.I. NEEDS    1225 MICROSTATES, MORE THAN THE 400 IT CAN HOLD"},
      {"more microstates read than the tables hold", job("1SCF C.I.=2 MICROS=401", "MANY", kEthylene, "MICROSTATES\n 1010\n"),
       "MICROS=   401 IS MORE THAN THE 400 MICROSTATES THE C.I. CAN HOLD"},
      {"an active space below the first M.O.", job("1SCF C.I.=(9,7)", "LOW", kFormaldehyde),
       "C.I. ACTIVE SPACE OF   9 M.O.S AND  14 ELECTRONS DOES NOT FIT THE   10 M.O.S AND   12 ELECTRONS"},
      {"a root above the C.I. size", job("1SCF C.I.=2 TRIPLET ROOT=3", "ROOT", kEthylene),
       "C.I. IS OF SIZE LESS THAN ROOT SPECIFIED"},
      {"a microstate given twice", job("1SCF C.I.=2 MICROS=2", "TWICE", kEthylene, "MICROSTATES\n 0101\n 0101\n"),
       "MICROSTATE   2 IS THE SAME AS MICROSTATE   1: EACH MAY BE GIVEN ONCE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(c.data);
    EXPECT_EQ(status_, 0) << stderr_;
    EXPECT_TRUE(stopped());
    EXPECT_EQ(withText(c.message).size(), 1u) << listing_.back();
    EXPECT_TRUE(withText("== QUELT DONE ==").empty());
  }
}

}  // namespace
}  // namespace quelt
