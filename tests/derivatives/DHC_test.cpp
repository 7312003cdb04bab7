#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "derivatives/derivatives.h"
#include "derivatives_fixture.h"
#include "electronic/electronic.h"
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

// Heat (kcal/mol) and gradient of the current job through the energy evaluator at the variables'
// values plus `shift` on variable `k` (0: none), each a full SCF.
double scfHeat(int k, double shift, std::vector<double>* gradient = nullptr) {
  const int nvar = OPTVAR.NVAR;
  std::vector<double> x(OPTVAR.XPARAM.raw(), OPTVAR.XPARAM.raw() + nvar), g(static_cast<std::size_t>(nvar), 0.0);
  if (k > 0) x[static_cast<std::size_t>(k - 1)] += shift;
  double heat = 0.0;
  COMPFG(x.data(), true, heat, true, g.data(), gradient != nullptr);
  if (gradient) *gradient = g;
  return heat;
}

// Water's two equal O-H bonds. The central pair differences (PREC) and the analytical route
// (ANALYT, with its own overlaps) give both bonds one gradient, that of central differences of
// the heat. The default route takes each pair difference with the partner atom moved by half a
// step along (1, 1, 1), so its error, of order 5e-5 angstrom times the pair's curvature, depends
// on how each bond lies to that direction: the two bonds may differ by that much, and no more.
TEST(DHC, WatersTwoBondsGetTheirGradientsToWithinTheStepOfTheirRoute) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  const std::vector<GeoAtom> water = {{8, 0, 0, 0}, {1, 0.9572, 0, 0, 1}, {1, 0.9572, 104.52, 0, 1, 2}};
  struct Case {
    const char* keys;
    double equal;    // how far apart the two bond gradients may be, kcal/mol per angstrom
    double central;  // how far each may be from central differences of the heat
  };
  const Case cases[] = {{"PREC SCFCRT=1.D-11", 1e-4, 2e-3}, {"ANALYT SCFCRT=1.D-11", 1e-4, 2e-3},
                        {"SCFCRT=1.D-11", 0.03, 0.03}};
  for (const Case& c : cases) {
    testing::setJob(1, water, false, {{2, 1}, {3, 1}, {3, 2}}, c.keys);
    testing::setElectrons(false);
    // The first SCF starts from a slightly perturbed Fock matrix; what is left of that in the
    // converged density enters the gradient to first order (about 1e-4 here), so the gradient
    // is taken after a second SCF from the first one's density.
    std::vector<double> g;
    scfHeat(0, 0.0, &g);
    scfHeat(0, 0.0, &g);
    EXPECT_NEAR(g[0], g[1], c.equal) << c.keys;
    const double h = 1e-4;
    for (int k = 1; k <= 2; ++k) {
      const double numeric = (scfHeat(k, h) - scfHeat(k, -h)) / (2 * h);
      EXPECT_NEAR(g[static_cast<std::size_t>(k - 1)], numeric, c.central) << c.keys << " bond " << k;
      EXPECT_GT(std::abs(numeric), 10.0);
    }
  }
}

}  // namespace
}  // namespace quelt
