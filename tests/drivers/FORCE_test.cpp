// The force-constant job on water with the real SCF: the printed frequencies agree with the
// mass-weighted Hessian diagonalised independently whatever the input's dummy atoms, the
// zero-point energy is the sum of the printed frequencies, the listing shows the gradient and
// the block norms, and the job's geometry, atom list and connectivity come back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "../derivatives/derivatives_fixture.h"
#include "../support/program_run.h"
#include "control/control.h"
#include "drivers/drivers.h"
#include "jacobi_eigenvalues.h"
#include "electronic/electronic.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::GeoAtom;
using testing::ScratchFolder;

using testing::eigenvalues;

// The frequencies of the first table after "NORMAL COORDINATE ANALYSIS".
std::vector<double> normalModeFrequencies(const std::vector<std::string>& listing) {
  return testing::tableValues(listing, "NORMAL COORDINATE ANALYSIS");
}

// Frequencies (cm-1, ascending, negative when imaginary) of water at the Cartesian coordinates
// xyz from central differences of the energy evaluator's gradients, mass-weighted here.
std::vector<double> ownFrequencies(const std::vector<double>& xyz, const double* masses) {
  std::vector<std::pair<int, int>> vars;
  for (int i = 1; i <= 3; ++i)
    for (int m = 1; m <= 3; ++m) vars.push_back({i, m});
  std::vector<GeoAtom> atoms;
  const int codes[3] = {8, 1, 1};
  for (int i = 0; i < 3; ++i) atoms.push_back({codes[i], xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]});
  testing::setJob(1, atoms, true, vars, "NOLOG SCFCRT=1.D-11");
  testing::setElectrons(false);
  const double h = 0.003;
  std::vector<double> H(81), gp(9), gm(9);
  for (int j = 0; j < 9; ++j) {
    std::vector<double> xp = xyz, xm = xyz;
    xp[j] += h;
    xm[j] -= h;
    double heat = 0.0;
    COMPFG(xp.data(), true, heat, true, gp.data(), true);
    COMPFG(xm.data(), true, heat, true, gm.data(), true);
    for (int i = 0; i < 9; ++i) H[i * 9 + j] = (gp[i] - gm[i]) / (2 * h);
  }
  // Symmetrised, kcal/mol/A^2 to millidyne/A, mass-weighted; 1302.79 cm-1 per square root of
  // millidyne/(angstrom amu).
  std::vector<double> a(81);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j)
      a[i * 9 + j] =
          0.5 * (H[i * 9 + j] + H[j * 9 + i]) * 0.00695125 / std::sqrt(masses[i / 3] * masses[j / 3]);
  std::vector<double> nu;
  for (double v : eigenvalues(a, 9)) nu.push_back(1302.79 * (v < 0 ? -std::sqrt(-v) : std::sqrt(v)));
  std::vector<double> order = nu;
  std::sort(order.begin(), order.end(), [](double x, double y) { return std::abs(x) < std::abs(y); });
  return order;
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

    // The molecule's Cartesian coordinates, for the independent Hessian below.
    GMETRY(GEOARR.GEO, XYZREF);
    std::vector<double> xyz(XYZREF.raw(), XYZREF.raw() + 9);

    FORCE();

    EXPECT_EQ(OPTVAR.NVAR, 0) << c.what;
    ASSERT_EQ(ZMCONN.NATALL, natall) << c.what;
    std::size_t g = 0, q = 0;
    for (int i = 1; i <= natall; ++i) {
      for (int m = 1; m <= 3; ++m) EXPECT_DOUBLE_EQ(GEOARR.GEO(m, i), geo[g++]) << c.what << " atom " << i;
      for (int v : {ZMCONN.ATLAB(i), ZMCONN.NA(i), ZMCONN.NB(i), ZMCONN.NC(i)})
        EXPECT_EQ(v, conn[q++]) << c.what << " atom " << i;
    }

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

    // The printed frequencies against the mass-weighted Hessian diagonalised here, and the
    // zero-point energy against the sum of all printed frequencies.
    const std::vector<std::string> listing = ScratchFolder::lines("FOR006");
    const std::vector<double> printed = normalModeFrequencies(listing);
    ASSERT_EQ(printed.size(), 9u) << c.what;
    const std::vector<double> own = ownFrequencies(xyz, masses);
    std::vector<double> vib(printed.begin(), printed.begin() + 3);
    std::sort(vib.begin(), vib.end());
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(vib[static_cast<std::size_t>(k)], own[static_cast<std::size_t>(6 + k)], 0.01 * own[6 + k])
          << c.what << " vibration " << k + 1;
    for (int k = 0; k < 6; ++k) EXPECT_LT(std::abs(own[static_cast<std::size_t>(k)]), 150.0) << c.what;
    double sum = 0.0;
    for (double f : printed) sum += f;
    bool zpe = false;
    for (const auto& l : listing)
      if (l.find("ZERO POINT ENERGY") != std::string::npos) {
        zpe = true;
        EXPECT_NEAR(std::stod(l.substr(l.find("ENERGY") + 6)), 0.0014295718 * sum, 0.002) << c.what;
      }
    EXPECT_TRUE(zpe) << c.what;
    closeAllUnits();
  }
}

}  // namespace
}  // namespace quelt
