#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "control/control.h"
#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::ScratchFolder;

struct XyzAtom {
  int code;
  std::array<double, 3> x;
};

// Heat of formation (kcal/mol) of one SCF through the molecule set-up and the energy evaluator,
// for atoms in Cartesian coordinates (a translation vector, code 107, given by its components).
double singlePoint(const std::string& keys, const std::vector<XyzAtom>& atoms) {
  const int previousJob = CALCNO;  // the storage set-up zeroes the job counter
  initialiseStorage(kSize220);
  loadInitialData();
  CALCNO = previousJob + 1;
  KEYLINE = padded(keys, 241);
  auto& zm = ZMCONN;
  zm.NATALL = static_cast<int>(atoms.size());
  for (int i = 1; i <= zm.NATALL; ++i) {
    zm.ATLAB(i) = atoms[static_cast<std::size_t>(i - 1)].code;
    zm.NA(i) = zm.NB(i) = zm.NC(i) = 0;
    for (int m = 1; m <= 3; ++m) GEOARR.GEO(m, i) = atoms[static_cast<std::size_t>(i - 1)].x[m - 1];
  }
  zm.NA(1) = 99;
  OPTVAR.NVAR = 0;
  MOLDAT(0);
  OPTCTL.PASSFLG = 1;
  ITCOUNT.TERMCODE = ITCOUNT.SCFSTAT = 1;
  double heat = 0.0, grad = 0.0;
  COMPFG(OPTVAR.XPARAM.raw(), true, heat, true, &grad, false);
  EXPECT_EQ(ITCOUNT.SCFSTAT, 1) << keys;
  return heat;
}

// A chain of molecules written with one molecule per cell and with two (the second one moved by
// the first cell's vector, the vector doubled) is the same chain: its heat per molecule agrees.
// Each atom meets the images of the others in the neighbouring cells only, so the doubled cell
// also sees the molecules two and three spacings away; for neutral molecules at 12 angstrom that
// is a small dipole-dipole energy, and images beyond 60 angstrom, all taken at 60 angstrom along
// their true direction, cancel within a neutral molecule apart from its atoms' small dipoles.
// The spacings are wide enough that no molecule shares electrons with its neighbours: the
// single cell's one k point could not describe that, and the exchange of an atom with other
// atoms' images is taken from the nearest image only.
TEST(SOLROT, AChainHasOneHeatPerMoleculeWhicheverCellDescribesIt) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  // water, tilted against the chain axis x
  const std::vector<XyzAtom> water = {{8, {0.02, -0.03, 0.01}}, {1, {0.31, 0.88, 0.12}}, {1, {0.55, -0.52, -0.58}}};
  struct Case {
    const char* keys;
    double spacing;    // angstrom
    double tolerance;  // kcal/mol per molecule
  };
  const Case cases[] = {{" 1SCF", 12.0, 5e-3}, {" 1SCF", 40.0, 2.5e-4}, {" 1SCF PM3", 12.0, 5e-3}, {" 1SCF AM1", 40.0, 2.5e-4}};
  for (const Case& c : cases) {
    std::vector<XyzAtom> one = water, two = water;
    one.push_back({107, {c.spacing, 0.0, 0.0}});
    for (const XyzAtom& a : water) two.push_back({a.code, {a.x[0] + c.spacing, a.x[1], a.x[2]}});
    two.push_back({107, {2 * c.spacing, 0.0, 0.0}});
    const double single = singlePoint(c.keys, one), doubled = singlePoint(c.keys, two);
    EXPECT_NEAR(doubled / 2, single, c.tolerance) << c.keys << " spacing " << c.spacing;
    // the neighbours do change the heat: the agreement is finer than what the chain adds
    EXPECT_GT(std::abs(single - singlePoint(c.keys, water)), 2 * c.tolerance) << c.keys << " spacing " << c.spacing;
  }
}

}  // namespace
}  // namespace quelt
