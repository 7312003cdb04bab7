// The force-constant job on water with the real SCF: the matrix it leaves has three vibrations
// and six near-zero modes whatever the input's dummy atoms, the listing shows the gradient and
// the block norms, and the job's geometry, atom list and connectivity come back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "../derivatives/derivatives_fixture.h"
#include "drivers/drivers.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::GeoAtom;
using testing::ScratchFolder;

// Cyclic Jacobi eigenvalues of a small symmetric matrix (row-major n x n), ascending.
std::vector<double> eigenvalues(std::vector<double> a, int n) {
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) off += a[p * n + q] * a[p * n + q];
    if (off < 1e-22) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        const double apq = a[p * n + q];
        if (std::abs(apq) < 1e-300) continue;
        const double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = a[k * n + p], akq = a[k * n + q];
          a[k * n + p] = c * akp - s * akq;
          a[k * n + q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = a[p * n + k], aqk = a[q * n + k];
          a[p * n + k] = c * apk - s * aqk;
          a[q * n + k] = s * apk + c * aqk;
        }
      }
  }
  std::vector<double> e(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) e[static_cast<std::size_t>(i)] = a[i * n + i];
  std::sort(e.begin(), e.end());
  return e;
}

TEST(FORCE, WaterGivesThreeVibrationsAndTheJobsGeometryComesBack) {
  struct Case {
    const char* what;
    std::vector<GeoAtom> atoms;
  };
  const Case cases[] = {
      {"plain", {{8, 0, 0, 0}, {1, 0.943, 0, 0, 1}, {1, 0.943, 106.8, 0, 1, 2}}},
      {"with a dummy atom",
       {{8, 0, 0, 0}, {99, 1.0, 0, 0, 1}, {1, 0.943, 53.4, 0, 1, 2}, {1, 0.943, 53.4, 180.0, 1, 2, 3}}},
  };
  const double masses[3] = {15.9994, 1.00790, 1.00790};
  for (const Case& c : cases) {
    ScratchFolder folder;
    OPEN(6, "FOR006");
    std::vector<std::pair<int, int>> vars;
    testing::setJob(1, c.atoms, false, vars, "FORCE NOLOG SCFCRT=1.D-11");
    testing::setElectrons(false);
    ELEMTAB.ELSYM(1) = " H";
    ELEMTAB.ELSYM(8) = " O";
    for (int i = 1; i <= 3; ++i) ISOMASS(i) = masses[i - 1];
    TIMELIM.TLEFT = TIMELIM.TDUMP = 1.0e5;
    const int natall = ZMCONN.NATALL;
    std::vector<double> geo;
    std::vector<int> conn;
    for (int i = 1; i <= natall; ++i) {
      for (int m = 1; m <= 3; ++m) geo.push_back(GEOARR.GEO(m, i));
      for (int v : {ZMCONN.ATLAB(i), ZMCONN.NA(i), ZMCONN.NB(i), ZMCONN.NC(i)}) conn.push_back(v);
    }

    FORCE();

    EXPECT_EQ(OPTVAR.NVAR, 0) << c.what;
    ASSERT_EQ(ZMCONN.NATALL, natall) << c.what;
    std::size_t g = 0, q = 0;
    for (int i = 1; i <= natall; ++i) {
      for (int m = 1; m <= 3; ++m) EXPECT_DOUBLE_EQ(GEOARR.GEO(m, i), geo[g++]) << c.what << " atom " << i;
      for (int v : {ZMCONN.ATLAB(i), ZMCONN.NA(i), ZMCONN.NB(i), ZMCONN.NC(i)})
        EXPECT_EQ(v, conn[q++]) << c.what << " atom " << i;
    }

    // Mass-weighted full-scale matrix (twice the stored one), frequencies in cm-1.
    std::vector<double> a(81);
    for (int i = 1; i <= 9; ++i)
      for (int j = 1; j <= 9; ++j)
        a[(i - 1) * 9 + (j - 1)] = 2.0 * OPTHESS.HPACKED(packedIndex(std::max(i, j), std::min(i, j))) /
                                   std::sqrt(masses[(i - 1) / 3] * masses[(j - 1) / 3]);
    std::vector<double> nu;
    for (double v : eigenvalues(a, 9)) nu.push_back(1302.79 * (v < 0 ? -std::sqrt(-v) : std::sqrt(v)));
    for (int k = 0; k < 6; ++k) EXPECT_LT(std::abs(nu[static_cast<std::size_t>(k)]), 150.0) << c.what;
    for (int k = 6; k < 9; ++k) EXPECT_GT(nu[static_cast<std::size_t>(k)], 1300.0) << c.what;

    CLOSE(6);
    auto has = [](const std::string& t) {
      for (const auto& l : ScratchFolder::lines("FOR006"))
        if (l.find(t) != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(has("INTERNAL COORDINATE DERIVATIVES")) << c.what;
    EXPECT_TRUE(has("GRADIENT NORM =")) << c.what;
    EXPECT_TRUE(has("FORCE MATRIX IN MILLIDYNES/ANGSTROM")) << c.what;
    EXPECT_FALSE(has("GEOMETRY WILL BE OPTIMIZED FIRST")) << c.what;
    closeAllUnits();
  }
}

}  // namespace
}  // namespace quelt
