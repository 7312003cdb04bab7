#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "derivatives/derivatives.h"
#include "derivatives_fixture.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::GeoAtom;
using testing::ScratchFolder;

// Derivatives of the frozen-density heat by central differences with a step large enough to
// leave the close neighbourhood of a coordinate axis, refined by Richardson extrapolation
// (error of order h^4).
std::vector<double> carefulGradient() {
  const std::vector<double> g1 = testing::numericalGradient(false, 1.0e-3);
  const std::vector<double> g2 = testing::numericalGradient(false, 2.0e-3);
  std::vector<double> g(g1.size());
  for (std::size_t k = 0; k < g.size(); ++k) g[k] = (4.0 * g1[k] - g2[k]) / 3.0;
  return g;
}

// Bonds exactly along +z (C-O) and -z (C-H), at a frozen density without axial symmetry: the
// pair energy of such a bond is differentiated by steps of 1e-4 angstrom, which tilt it by
// less than the region where the pair frame takes fixed perpendicular axes. The central route
// (PREC) must agree with careful differences to its own O(h^2) accuracy, the default one-sided
// route to its O(h) accuracy.
TEST(DHC, BondsAlongTheZAxisAreDifferentiatedAsAnyOther) {
  const std::vector<GeoAtom> atoms = {
      {6, 0, 0, 0}, {8, 0, 0, 1.22}, {1, 0, 0, -1.09}, {1, 0.93, 0.31, 0.52}};
  struct Case {
    int method;
    const char* keys;
    double tolerance;  // kcal/mol per angstrom
  };
  const Case cases[] = {{1, "PREC", 1e-4}, {2, "PREC", 1e-4}, {3, "PREC", 1e-4}, {1, "", 0.1}, {3, "", 0.1}};
  for (const Case& c : cases) {
    ScratchFolder folder;
    OPEN(6, "FOR006");
    testing::setJob(c.method, atoms, true, testing::allVariables(atoms, true), c.keys);
    testing::setDensity(false);
    const std::vector<double> want = carefulGradient();
    Array2<double> xyz("test.coord", 3, SIZES.atoms), d("test.der", 3, SIZES.variables);
    GMETRY(GEOARR.GEO, xyz);
    DCART(xyz, d);
    for (int k = 1; k <= OPTVAR.NVAR; ++k) {
      const int atom = OPTVAR.VARLOC(1, k), axis = OPTVAR.VARLOC(2, k);
      EXPECT_NEAR(d(axis, atom), want[static_cast<std::size_t>(k - 1)], c.tolerance)
          << "method " << c.method << " keys '" << c.keys << "' atom " << atom << " axis " << axis;
    }
  }
}

}  // namespace
}  // namespace quelt
