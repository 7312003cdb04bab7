// Whole ESP jobs: MNDO charges of water, formaldehyde, methanol and acetonitrile of the sign and
// size that surface-fitted charges have, with small deviations; the printed charges refitted
// independently from the points and potentials that POTWRT wrote; UHF against RHF on a closed
// shell; two ESP jobs in one run; and a job stopped during the integrals that resumes from
// ESP.DUMP and prints the charges of an uninterrupted run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../bench/alkane.h"
#include "../support/program_run.h"

namespace quelt {
namespace {

using testing::ScratchFolder;

const char* const kWater = "  O\n  H 0.96 1\n  H 0.96 1 104.5 1 0.0 0 1 2\n";
const char* const kFormaldehyde = "  C\n  O 1.22 1\n  H 1.10 1 122.0 1 0.0 0 1 2\n  H 1.10 1 122.0 1 180.0 0 1 2 3\n";
const char* const kMethanol =
    "  C\n  O 1.43 1\n  H 0.96 1 109.0 1 0.0 0 2 1\n  H 1.09 1 109.5 1 180.0 1 1 2 3\n"
    "  H 1.09 1 109.5 1 60.0 1 1 2 3\n  H 1.09 1 109.5 1 -60.0 1 1 2 3\n";
// Cartesian, the first three atoms off the C-C-N line
const char* const kAcetonitrile =
    "  C 0.0 1 0.0 1 0.0 1\n  H -0.36 1 1.03 1 0.0 1\n  C 1.46 1 0.0 1 0.0 1\n  N 2.62 1 0.0 1 0.0 1\n"
    "  H -0.36 1 -0.515 1 0.892 1\n  H -0.36 1 -0.515 1 -0.892 1\n";

std::string job(const std::string& keys, const std::string& geometry) { return " " + keys + "\n TITLE\n \n" + geometry + "\n"; }

class ESPRun : public ::testing::Test {
 protected:
  std::vector<std::string> run(const std::string& data) {
    const testing::ProgramRun r = testing::runProgram(data);
    EXPECT_EQ(r.status, 0) << r.stderrText;
    return r.listing;
  }
  struct Fit {
    std::vector<std::string> symbols;
    std::vector<double> q, scaled;
    int points = 0;
    double rms = 0.0, rrms = 0.0;
  };
  // The charge blocks of the listing, in order.
  static std::vector<Fit> fits(const std::vector<std::string>& l) {
    std::vector<Fit> r;
    for (std::size_t k = 0; k < l.size(); ++k) {
      if (l[k] != "       ATOM NO.    TYPE    CHARGE   SCALED CHARGE") continue;
      Fit f;
      std::size_t m = k + 1;
      for (; m < l.size() && !l[m].empty(); ++m) {
        f.symbols.push_back(l[m].substr(20, 2));
        f.q.push_back(std::stod(l[m].substr(23, 10)));
        f.scaled.push_back(std::stod(l[m].substr(35, 10)));
      }
      f.points = std::stoi(l.at(m + 1).substr(40));
      f.rms = std::stod(l.at(m + 2).substr(37));
      f.rrms = std::stod(l.at(m + 3).substr(37));
      r.push_back(f);
    }
    return r;
  }
  ScratchFolder folder_;
};

TEST_F(ESPRun, SmallMoleculesGetSurfaceChargesOfTheExpectedSignAndSize) {
  const auto l = run(job("ESP", kWater) + job("ESP", kFormaldehyde) + job("ESP", kMethanol) + job("1SCF ESP", kAcetonitrile));
  const auto f = fits(l);
  ASSERT_EQ(f.size(), 4u);
  for (const Fit& x : f) {
    double sum = 0.0;
    for (double q : x.q) sum += q;
    EXPECT_NEAR(sum, 0.0, 3e-4);  // four-decimal charges of a neutral molecule
    EXPECT_GT(x.rms, 0.0);
    EXPECT_LT(x.rms, 3.0);  // kcal/mol
    EXPECT_LT(x.rrms, 0.2);
    for (std::size_t i = 0; i < x.q.size(); ++i) EXPECT_NEAR(x.scaled[i], 1.422 * x.q[i], 1e-4);
  }
  // Water: O near -0.6 unscaled, -0.8 scaled; hydrogens alike.
  EXPECT_NEAR(f[0].q[0], -0.6, 0.08);
  EXPECT_NEAR(f[0].scaled[0], -0.8, 0.1);
  EXPECT_NEAR(f[0].q[1], f[0].q[2], 2e-4);
  // Formaldehyde: C+ O-, the hydrogens near neutral.
  EXPECT_GT(f[1].q[0], 0.25);
  EXPECT_LT(f[1].q[1], -0.25);
  EXPECT_LT(std::fabs(f[1].q[2]), 0.1);
  // Methanol: O-, its hydrogen clearly positive.
  EXPECT_LT(f[2].q[1], -0.35);
  EXPECT_GT(f[2].q[2], 0.2);
  // Acetonitrile: N-, the nitrile carbon positive, the methyl carbon negative.
  EXPECT_EQ(f[3].symbols[3], " N");
  EXPECT_LT(f[3].q[3], -0.15);
  EXPECT_GT(f[3].q[2], 0.05);
  EXPECT_LT(f[3].q[0], 0.0);
}

TEST_F(ESPRun, PrintedChargesAreTheLeastSquaresFitOfTheWrittenPotentials) {
  const auto l = run(job("1SCF ESP POTWRT", kWater));
  const auto f = fits(l);
  ASSERT_EQ(f.size(), 1u);
  // FOR021: the count, then V, x, y, z (bohr) per point.
  std::ifstream in("FOR021");
  int n = 0;
  in >> n;
  ASSERT_EQ(n, f[0].points);
  std::vector<double> V(static_cast<std::size_t>(n)), P(3 * static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) in >> V[k] >> P[3 * k] >> P[3 * k + 1] >> P[3 * k + 2];
  ASSERT_TRUE(in);
  // The atoms from the listing's Cartesian coordinates (angstrom), then the fit with q3 =
  // -q1 - q2 eliminated: 2 x 2 normal equations.
  std::vector<double> xyz;
  for (std::size_t k = 0; k < l.size(); ++k)
    if (l[k].find("CARTESIAN COORDINATES") != std::string::npos) {
      for (int a = 0; a < 3; ++a) {
        std::istringstream row(l.at(k + 4 + a));
        int no = 0;
        std::string sym;
        double x = 0, y = 0, z = 0;
        row >> no >> sym >> x >> y >> z;
        for (double c : {x, y, z}) xyz.push_back(c / 0.529167);
      }
      break;
    }
  ASSERT_EQ(xyz.size(), 9u);
  double A[2][2] = {}, b[2] = {}, dev = 0.0, vv = 0.0;
  auto inv = [&](int a, int k) {
    return 1.0 / std::hypot(xyz[3 * a] - P[3 * k], xyz[3 * a + 1] - P[3 * k + 1], xyz[3 * a + 2] - P[3 * k + 2]);
  };
  for (int k = 0; k < n; ++k) {
    const double x[2] = {inv(0, k) - inv(2, k), inv(1, k) - inv(2, k)};
    for (int i = 0; i < 2; ++i) {
      b[i] += x[i] * V[k];
      for (int j = 0; j < 2; ++j) A[i][j] += x[i] * x[j];
    }
  }
  const double det = A[0][0] * A[1][1] - A[0][1] * A[1][0];
  const double q1 = (b[0] * A[1][1] - b[1] * A[0][1]) / det, q2 = (A[0][0] * b[1] - A[1][0] * b[0]) / det, q3 = -q1 - q2;
  EXPECT_NEAR(f[0].q[0], q1, 2e-4);
  EXPECT_NEAR(f[0].q[1], q2, 2e-4);
  EXPECT_NEAR(f[0].q[2], q3, 2e-4);
  for (int k = 0; k < n; ++k) {
    const double fit = q1 * inv(0, k) + q2 * inv(1, k) + q3 * inv(2, k);
    dev += (fit - V[k]) * (fit - V[k]);
    vv += V[k] * V[k];
  }
  EXPECT_NEAR(f[0].rms, std::sqrt(dev / n) * 627.51, 2e-3);
  EXPECT_NEAR(f[0].rrms, std::sqrt(dev / vv), 2e-4);
}

TEST_F(ESPRun, UhfOfAClosedShellGivesTheRhfChargesAndEachJobStartsFromZeroPoints) {
  const auto l = run(job("1SCF ESP", kWater) + job("1SCF ESP UHF", kWater) + job("1SCF ESP NSURF=2", kWater));
  const auto f = fits(l);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[1].points, f[0].points);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(f[1].q[i], f[0].q[i], 1.5e-4) << i;
  // the first two surfaces of the same molecule
  EXPECT_LT(f[2].points, f[0].points);
  EXPECT_GT(f[2].points, 0);
}

TEST_F(ESPRun, AfterPolarisabilitiesTheDipoleConstraintTakesTheReorientedMolecule) {
  // The polarisabilities turn the molecule onto its principal axes; the dipole the fit must
  // reproduce is that of the current density in that frame, not the report's components, which
  // were taken before the turn (the totals agree).
  const auto l = run(job("1SCF POLAR ESP DIPOLE", "  N\n  H 1.01 1\n  H 1.01 1 107 1\n  H 1.01 1 107 1 114 1 1 2 3\n"));
  double report = 0.0;
  for (const auto& s : l)
    if (s.rfind(" SUM", 0) == 0) report = std::stod(s.substr(41));
  ASSERT_GT(report, 1.0);
  std::vector<double> fitted;
  for (std::size_t k = 0; k + 1 < l.size(); ++k)
    if (l[k] == "             X        Y        Z       TOTAL") {
      std::istringstream row(l[k + 1]);
      for (double v; row >> v;) fitted.push_back(v);
    }
  ASSERT_EQ(fitted.size(), 4u);
  EXPECT_NEAR(fitted[3], report, 2e-3);
  // The polarisability printout's dipole components (atomic units, its own sign) in the frame
  // the ESP calculation works in.
  std::vector<double> polar;
  for (std::size_t k = 0; k < l.size(); ++k)
    if (l[k].find("****** DIPOLE ******") != std::string::npos) {
      for (std::size_t m = k + 5; m < k + 8 && m < l.size(); ++m) polar.push_back(std::stod(l[m].substr(30)) * 2.541563);
      break;
    }
  ASSERT_EQ(polar.size(), 3u);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(std::fabs(fitted[static_cast<std::size_t>(c)]), std::fabs(polar[static_cast<std::size_t>(c)]), 2e-3) << c;
}

// The head of ESP.DUMP: the progress counter and the points done.
bool dumpHead(std::int32_t& counter, std::int32_t& done) {
  std::ifstream in("ESP.DUMP", std::ios::binary);
  char b[12];
  if (!in.read(b, 12)) return false;
  std::memcpy(&counter, b + 4, 4);
  std::memcpy(&done, b + 8, 4);
  return true;
}

TEST_F(ESPRun, AJobStoppedDuringTheIntegralsResumesAndPrintsTheUninterruptedCharges) {
  // Decane at three points per square angstrom: about 3800 points, 32 s functions.
  std::ostringstream geo;
  for (const auto& [code, p] : bench::alkane(10)) geo << (code == 6 ? "  C " : "  H ") << p.x << " 1 " << p.y << " 1 " << p.z << " 1\n";
  const std::string keys = "1SCF ESP DEN=3";
  const auto whole = run(job(keys, geo.str()));
  const auto want = fits(whole);
  ASSERT_EQ(want.size(), 1u);
  std::remove("ESP.DUMP");

  // Run again and stop it with SIGKILL once the dump says that some, not all, s functions are
  // done.
  std::int32_t counter = 0, done = 0;
  testing::RunSetup setup;
  setup.whileRunning = [&] { return dumpHead(counter, done) && counter >= 3 && counter <= 28 && done == 0; };
  const bool stopped = testing::runProgram(job(keys, geo.str()), setup).stopped;
  ASSERT_TRUE(stopped) << "the run ended before it could be stopped";
  ASSERT_TRUE(dumpHead(counter, done));
  ASSERT_GE(counter, 3);

  const auto resumed = run(job(keys + " ESPRST", geo.str()));
  const auto got = fits(resumed);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].points, want[0].points);
  EXPECT_EQ(got[0].q, want[0].q);
  EXPECT_EQ(got[0].rms, want[0].rms);
  // Only the functions after the stop were done again.
  int lines = 0;
  for (const auto& s : resumed) lines += s.rfind("NAICAS DUMPED:", 0) == 0;
  EXPECT_EQ(lines, 32 - counter);
}

}  // namespace
}  // namespace quelt
