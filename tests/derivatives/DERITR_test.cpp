#include <gtest/gtest.h>

#include <cmath>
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

// Without electrons every energy is the core-core repulsion: the derivatives are its backward
// differences of 0.001 in each variable, symmetry partners moving along, and afterwards the
// geometry and the shared energies are those of the undisplaced point again.
TEST(DERITR, BackwardDifferencesOfTheFullHeatLeaveTheCurrentPointInPlace) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  const std::vector<GeoAtom> atoms = {{6, 0, 0, 0}, {1, 1.09, 0, 0, 1}, {1, 1.10, 109, 0, 1, 2},
                                      {1, 1.10, 109, 120, 1, 2, 3}};
  testing::setJob(3, atoms, false, {{2, 1}, {3, 1}, {3, 2}, {4, 3}});
  testing::addSymmetry(3, 1, 4);
  testing::addSymmetry(3, 2, 4);
  const double e0 = testing::frozenHeat(false);
  const double ecore0 = CORENRG.ECORE;
  const Array2<double> geo0 = GEOARR.GEO;

  std::vector<double> d(4);
  DERITR(d.data(), GEOARR.GEO);

  for (int k = 1; k <= 4; ++k)
    for (int m = 1; m <= 3; ++m) EXPECT_EQ(GEOARR.GEO(m, k), geo0(m, k));
  EXPECT_NEAR(CORENRG.ECORE, ecore0, 1e-12);
  for (int k = 1; k <= 4; ++k) {
    double& x = GEOARR.GEO(OPTVAR.VARLOC(2, k), OPTVAR.VARLOC(1, k));
    const double x0 = x;
    x = x0 - 0.001;
    const double back = testing::frozenHeat(false);
    x = x0;
    EXPECT_NEAR(d[k - 1], (e0 - back) / 0.001, 1e-7) << k;
  }
}

}  // namespace
}  // namespace quelt
