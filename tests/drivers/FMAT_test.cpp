// The finite-difference force-constant matrix of water with the real SCF gradients: symmetric,
// translation invariant, equal to differences of the gradient taken independently, with three
// vibrations and six near-zero modes; a job stopped by its time budget resumes from the
// restart file to the same matrix; restart files of the wrong kind are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "../derivatives/derivatives_fixture.h"
#include "drivers/drivers.h"
#include "jacobi_eigenvalues.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::ScratchFolder;

constexpr double kFact = 0.00695125;
const double kMass[3] = {15.9994, 1.00790, 1.00790};

// Water near its MNDO minimum, Cartesian, all nine coordinates.
void waterJob(const std::string& keys) {
  const double r = 0.9430, half = 0.5 * 106.8 * testing::kDeg;
  std::vector<testing::GeoAtom> atoms = {{8, 0.0, 0.0, 0.0},
                                         {1, r * std::sin(half), 0.0, r * std::cos(half)},
                                         {1, -r * std::sin(half), 0.0, r * std::cos(half)}};
  std::vector<std::pair<int, int>> vars;
  for (int i = 1; i <= 3; ++i)
    for (int m = 1; m <= 3; ++m) vars.push_back({i, m});
  testing::setJob(1, atoms, true, vars, "FORCE NOLOG SCFCRT=1.D-11 " + keys);
  testing::setElectrons(false);
  for (int i = 1; i <= 3; ++i) {
    ISOMASS(i) = kMass[i - 1];
    for (int m = 1; m <= 3; ++m) XYZREF(m, i) = GEOARR.GEO(m, i);
  }
  TIMELIM.TLEFT = 1.0e5;
  TIMELIM.TDUMP = 1.0e5;
  for (int i = 1; i <= 9; ++i)
    for (int j = 1; j <= 9; ++j) HESS1(i, j) = 0.0;
}

struct Result {
  std::vector<double> fc;   // packed, 45
  std::vector<double> dip;  // 27
  int nvibr = 3;
  double heat = -60.0;
};

Result runFmat(double tleft = 1.0e5) {
  Result r;
  r.fc.assign(45, 0.0);
  r.dip.assign(27, 0.0);
  TIMELIM.TLEFT = tleft;
  FMAT(r.fc.data(), r.nvibr, 0.5, 0.5, r.dip.data(), r.heat);
  return r;
}

using testing::eigenvalues;

TEST(FMAT, WaterMatrixIsTheSymmetrisedHalfScaleHessianOfIndependentGradientDifferences) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  waterJob("");
  const Result r = runFmat();
  ASSERT_EQ(r.nvibr, 3);
  ASSERT_EQ(OPTVAR.NVAR, 9);

  // The Hessian from central differences of the gradient with a different step.
  const double h = 0.003;
  std::vector<double> x(XYZREF.raw(), XYZREF.raw() + 9), gp(9), gm(9);
  double H[9][9];
  for (int j = 0; j < 9; ++j) {
    std::vector<double> xp = x, xm = x;
    xp[j] += h;
    xm[j] -= h;
    double heat = 0.0;
    COMPFG(xp.data(), true, heat, true, gp.data(), true);
    COMPFG(xm.data(), true, heat, true, gm.data(), true);
    for (int i = 0; i < 9; ++i) H[i][j] = (gp[i] - gm[i]) / (2 * h);
  }
  double largest = 0.0;
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) largest = std::max(largest, std::abs(H[i][j]));
  ASSERT_GT(largest, 100.0);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j <= i; ++j) {
      // The gradient differences themselves are symmetric: the matrix is a true Hessian.
      EXPECT_NEAR(H[i][j], H[j][i], 2e-3 * largest) << i + 1 << "," << j + 1;
      EXPECT_NEAR(r.fc[packedIndex(i + 1, j + 1) - 1], 0.25 * kFact * (H[i][j] + H[j][i]),
                  2e-3 * kFact * largest)
          << i + 1 << "," << j + 1;
    }
  // Moving the whole molecule costs nothing: each row sums to zero over the atoms.
  auto fc = [&](int i, int j) { return r.fc[packedIndex(std::max(i, j), std::min(i, j)) - 1]; };
  for (int i = 1; i <= 9; ++i)
    for (int m = 1; m <= 3; ++m) {
      double s = 0.0;
      for (int a = 0; a < 3; ++a) s += fc(i, 3 * a + m);
      EXPECT_NEAR(s, 0.0, 2e-3 * kFact * largest) << "row " << i << " direction " << m;
    }
}

TEST(FMAT, WaterHasThreeVibrationsAndSixNearZeroModes) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  waterJob("");
  const Result r = runFmat();
  // Mass weighting of the full-scale matrix (twice the stored one), millidyne/(angstrom amu).
  std::vector<double> a(81);
  for (int i = 1; i <= 9; ++i)
    for (int j = 1; j <= 9; ++j) {
      const double f = 2.0 * r.fc[packedIndex(std::max(i, j), std::min(i, j)) - 1];
      a[(i - 1) * 9 + (j - 1)] = f / std::sqrt(kMass[(i - 1) / 3] * kMass[(j - 1) / 3]);
    }
  const std::vector<double> e = eigenvalues(a, 9);
  // 1302.79 cm-1 per square root of millidyne/(angstrom amu).
  std::vector<double> nu;
  for (double v : e) nu.push_back(1302.79 * (v < 0 ? -std::sqrt(-v) : std::sqrt(v)));
  for (int k = 0; k < 6; ++k) EXPECT_LT(std::abs(nu[static_cast<std::size_t>(k)]), 150.0) << "mode " << k + 1;
  for (int k = 6; k < 9; ++k) {
    EXPECT_GT(nu[static_cast<std::size_t>(k)], 1300.0) << "mode " << k + 1;
    EXPECT_LT(nu[static_cast<std::size_t>(k)], 4500.0) << "mode " << k + 1;
  }
  // Bend well below both stretches.
  EXPECT_LT(nu[6], 0.6 * nu[7]);
}

TEST(FMAT, AJobStoppedByItsTimeBudgetResumesToTheSameMatrix) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  waterJob("");
  const Result whole = runFmat();

  waterJob("");
  // Too little time for a second row: the first one is done, dumped, and the job stops.
  const Result part = runFmat(10.05);
  EXPECT_EQ(part.nvibr, -1);
  CLOSE(6);
  const std::vector<std::string> listing = ScratchFolder::lines("FOR006");
  auto has = [&](const std::string& t) {
    for (const auto& l : listing)
      if (l.find(t) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("TIME UP"));
  EXPECT_TRUE(has(" POINT REACHED =   1"));
  EXPECT_TRUE(has("FORCE MATRIX WRITTEN TO DISK"));

  OPEN(6, "FOR006");
  waterJob("RESTART");
  // Scramble the coordinates: the restart file brings back the ones it was written with.
  for (int m = 1; m <= 3; ++m) XYZREF(m, 2) += 0.1;
  const Result resumed = runFmat();
  EXPECT_EQ(resumed.nvibr, 3);
  EXPECT_DOUBLE_EQ(resumed.heat, -60.0);
  // The resumed rows start their SCF from other densities, so they agree to the SCF's noise
  // amplified by the difference quotient, far below the matrix's own size.
  double largest = 0.0;
  for (double v : whole.fc) largest = std::max(largest, std::abs(v));
  ASSERT_GT(largest, 0.5);
  for (std::size_t k = 0; k < 45; ++k) EXPECT_NEAR(resumed.fc[k], whole.fc[k], 1e-4 * largest) << k;
  for (std::size_t k = 0; k < 27; ++k) EXPECT_NEAR(resumed.dip[k], whole.dip[k], 1e-3) << k;
  CLOSE(6);
  bool again = false;
  for (const auto& l : ScratchFolder::lines("FOR006"))
    again = again || l.find("STARTING AGAIN AT LINE") != std::string::npos;
  EXPECT_TRUE(again);
}

TEST(FMAT, RestartFilesOfTheWrongKindAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> records;  // reals only, written as framed records
    bool stops;                                // a clean stop (else a run-time error)
    const char* message;
  };
  const Case cases[] = {
      {"no file", {}, true, "NO RESTART FILE EXISTS!"},
      {"another saver's file",
       {std::vector<double>(20, 0.0), std::vector<double>(9, 0.0)},
       true,
       "INSUFFICIENT DATA"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    OPEN(6, "FOR006");
    if (!c.records.empty()) {
      OPEN(9, "FOR009", FileStatus::Unknown, FileForm::Unformatted);
      for (const auto& rec : c.records) {
        RecordWriter w;
        w.put(rec.data(), static_cast<long>(rec.size())).writeTo(9);
      }
      CLOSE(9);
    }
    waterJob("RESTART");
    EXPECT_THROW(runFmat(), StopRun) << c.what;
    CLOSE(6);
    bool seen = false;
    for (const auto& l : ScratchFolder::lines("FOR006"))
      seen = seen || l.find(c.message) != std::string::npos;
    EXPECT_TRUE(seen) << c.what;
    closeAllUnits();
  }

  // A force-constant file written for a molecule of another size.
  ScratchFolder folder;
  OPEN(6, "FOR006");
  OPEN(9, "FOR009", FileStatus::Unknown, FileForm::Unformatted);
  RecordWriter w;
  w.put(1.0).put(static_cast<std::int32_t>(2)).put(-50.0).writeTo(9);
  std::vector<double> six(6, 0.0);
  w.put(six.data(), 6).writeTo(9);
  CLOSE(9);
  waterJob("RESTART");
  EXPECT_THROW(runFmat(), RuntimeError);
  closeAllUnits();
}

}  // namespace
}  // namespace quelt
