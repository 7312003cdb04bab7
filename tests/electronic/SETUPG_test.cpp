#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/paramdata.h"
#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "electronic/workareas.h"
#include "shared/elements.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

// Sizes the areas once, loads the exponents of a stored method (1 MNDO, 2 AM1, 3 PM3) and puts
// the element types of the given codes in place, as the energy evaluator's set-up does.
void setTypes(int method, const std::vector<int>& codes) {
  static bool sized = false;
  if (!sized) {
    initialiseStorage(kSize220);
    sized = true;
  }
  ++CALCNO;
  for (const MethodSetRow& r : method == 1 ? mndoSetRows() : method == 2 ? am1SetRows() : pm3SetRows()) {
    ZETAS.ZS(r.code) = r(kZS);
    ZETAS.ZP(r.code) = r(kZP);
    ZETAS.ZD(r.code) = r(kZD);
  }
  for (const ElementRow& e : elementRows()) ELEMTAB.ELNORB(e.code) = e.orbitals;
  auto& pep = METHPEP;
  pep.ELTYPES.fill(0);
  pep.ELTYPIX.fill(0);
  pep.NELTYPE = 0;
  auto& mol = MOLSPEC;
  mol.NATREAL = static_cast<int>(codes.size());
  for (int i = 1; i <= mol.NATREAL; ++i) {
    const int c = codes[i - 1];
    mol.ATNUM(i) = c;
    if (c >= 99 || pep.ELTYPIX(c) != 0) continue;
    pep.ELTYPES(++pep.NELTYPE) = c;
    pep.ELTYPIX(c) = pep.NELTYPE;
  }
}

struct Outcome {
  bool stopped = false;
  std::vector<std::string> lines;
};

// SETUPG with the listing on a file of the test's own.
Outcome runSetup() {
  const std::string name = "setupg_listing.txt";
  std::remove(name.c_str());
  OPEN(6, name);
  Outcome out;
  try {
    SETUPG();
  } catch (const StopRun&) {
    out.stopped = true;
  }
  CLOSE(6);
  std::ifstream in(name);
  for (std::string s; std::getline(in, s);) out.lines.push_back(s);
  std::remove(name.c_str());
  return out;
}

TEST(SETUPG, GaussianOverlapsMatchTheKnownValues) {
  setTypes(1, {1, 6});
  ASSERT_FALSE(runSetup().stopped);
  Block9 DI;
  const double h1[3] = {0, 0, 0}, h2[3] = {0.74, 0, 0};
  double R = 0.74;
  GOVER(1, 1, h1, h2, R, DI);
  EXPECT_NEAR(DI(1, 1), 0.62401295, 5e-9);
  EXPECT_NEAR(R, 0.74 * 0.74 * 1.889762589125928 * 1.889762589125928, 1e-12);

  // carbon A 1.3 angstrom above carbon B
  const double a[3] = {0, 0, 1.3}, b[3] = {0, 0, 0};
  DI.zero();
  R = 1.3;
  GOVER(6, 6, a, b, R, DI);
  EXPECT_NEAR(DI(1, 1), 0.391756, 5e-7);
  EXPECT_NEAR(DI(1, 4), 0.40316, 5e-6);
  EXPECT_NEAR(DI(4, 1), -0.40316, 5e-6);
  EXPECT_NEAR(DI(4, 4), -0.332312, 5e-7);
  EXPECT_NEAR(DI(2, 2), 0.232195, 5e-7);
  EXPECT_NEAR(DI(3, 3), 0.232195, 5e-7);
}

TEST(SETUPG, HydrogenIsAnSFunctionOnly) {
  setTypes(1, {6, 1});
  ASSERT_FALSE(runSetup().stopped);
  const int t = METHPEP.ELTYPIX(1);
  for (int r = 4 * t - 2; r <= 4 * t; ++r)
    for (int k = 1; k <= 6; ++k) {
      EXPECT_EQ(GAUSSX.COEF(r, k), 0.0);
      EXPECT_EQ(GAUSSX.EXPN(r, k), 0.0);
    }
  // exponents scale with the square of the orbital exponent
  const double z = ZETAS.ZS(1);
  EXPECT_DOUBLE_EQ(GAUSSX.EXPN(4 * t - 3, 1), 23.10303149 * z * z);
  EXPECT_DOUBLE_EQ(GAUSSX.COEF(4 * t - 3, 6), 0.1303340841);
  Block9 DI;
  const double c[3] = {0, 0, 0}, h[3] = {0.6, 0.5, 0.4};
  double R = 0;
  GOVER(1, 6, h, c, R, DI);
  for (int k = 2; k <= 9; ++k)
    for (int l = 1; l <= 9; ++l) EXPECT_EQ(DI(k, l), 0.0) << k << "," << l;
  EXPECT_NE(DI(1, 4), 0.0);
}

// STO-6G reproduces the Slater overlaps to a few parts in 10^5 at bonding distances, for every
// principal quantum number of the expansions.
TEST(SETUPG, GaussianOverlapsApproachTheSlaterOverlaps) {
  struct Case {
    int method, a, b;
    double d[3];
  };
  const Case cases[] = {
      {1, 1, 1, {0.3, 0.5, 0.4}},   {1, 6, 1, {0.7, -0.6, 0.5}},  {1, 6, 7, {0.8, 0.7, -0.6}},
      {1, 8, 1, {-0.5, 0.6, 0.5}},  {2, 8, 6, {0.9, 0.5, 0.6}},   {3, 16, 1, {0.9, 0.8, 0.5}},
      {3, 35, 6, {1.2, 0.9, 0.7}},  {3, 53, 1, {1.0, 0.9, 0.6}},  {2, 14, 8, {1.0, 0.8, 0.6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "-" + std::to_string(c.b) + " method " + std::to_string(c.method));
    setTypes(c.method, {c.a, c.b});
    ASSERT_FALSE(runSetup().stopped);
    const double xa[3] = {c.d[0], c.d[1], c.d[2]}, xb[3] = {0, 0, 0};
    Block9 G, S;
    double R = 0;
    GOVER(c.a, c.b, xa, xb, R, G);
    const double za[3] = {ZETAS.ZS(c.a), ZETAS.ZP(c.a), ZETAS.ZD(c.a)};
    const double zb[3] = {ZETAS.ZS(c.b), ZETAS.ZP(c.b), ZETAS.ZD(c.b)};
    slaterOverlapMatrix(c.a, za, c.b, zb, xa, xb, S);
    const int na = ELEMTAB.ELNORB(c.a) > 1 ? 4 : 1, nb = ELEMTAB.ELNORB(c.b) > 1 ? 4 : 1;
    for (int k = 1; k <= na; ++k)
      for (int l = 1; l <= nb; ++l) EXPECT_NEAR(G(k, l), S(k, l), 3e-4) << k << "," << l;
  }
}

TEST(SETUPG, ElementTypesOfAnEarlierJobAreIgnored) {
  setTypes(1, {80, 6});
  EXPECT_TRUE(runSetup().stopped);
  // A later job on methane: the list of the earlier job still holds mercury past its end.
  setTypes(1, {6, 1, 1, 1, 1});
  METHPEP.ELTYPES(3) = 80;
  const Outcome out = runSetup();
  EXPECT_FALSE(out.stopped);
  EXPECT_TRUE(out.lines.empty());
}

TEST(SETUPG, RefusesWhatHasNoExpansion) {
  struct Case {
    const char* what;
    std::vector<int> codes;
    std::string message;
  };
  std::vector<int> sixteen;
  for (int c = 1; c <= 16; ++c) sixteen.push_back(c);
  const Case cases[] = {
      {"mercury", {6, 80}, " NO GAUSSIANS AVAILABLE"},
      {"xenon", {54, 1}, " NO GAUSSIANS AVAILABLE"},
      {"capped bond", {6, 102, 1}, " NO GAUSSIANS AVAILABLE FOR CAPPED-BOND ATOMS (Cb)"},
      {"sixteen types", sixteen, " NO GAUSSIANS AVAILABLE FOR MORE THAN 15 ELEMENT TYPES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setTypes(1, c.codes);
    const Outcome out = runSetup();
    EXPECT_TRUE(out.stopped);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0], c.message);
  }
  // iodine is the last element with an expansion
  setTypes(1, {53, 1});
  EXPECT_FALSE(runSetup().stopped);
}

// Types past the tenth get their expansions too, so their overlaps are not lost.
TEST(SETUPG, EveryTypeUpToFifteenHasItsExpansion) {
  const std::vector<int> codes = {1, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17};
  setTypes(1, codes);
  ASSERT_EQ(METHPEP.NELTYPE, 15);
  ASSERT_FALSE(runSetup().stopped);
  for (int t = 1; t <= 15; ++t) EXPECT_NE(GAUSSX.COEF(4 * t - 3, 1), 0.0) << t;
  Block9 DI;
  const double a[3] = {0, 0, 0}, b[3] = {1.5, 0.4, 0.3};
  double R = 0;
  GOVER(17, 1, a, b, R, DI);  // chlorine, the fifteenth type, with hydrogen
  EXPECT_GT(DI(1, 1), 0.1);
}

// Water at O-H 0.9572 angstrom and 104.52 degrees, a single SCF with the Gaussian overlaps: the
// heats of formation the six-Gaussian route is known to give.
TEST(SETUPG, WaterHeatsWithGaussianOverlaps) {
  struct Case {
    const char* keys;
    double heat;  // kcal/mol
  };
  const Case cases[] = {{" 1SCF ANALYT", -60.62}, {" 1SCF ANALYT AM1", -59.19}, {" 1SCF ANALYT PM3", -53.16}};
  const std::string name = "setupg_water.txt";
  OPEN(6, name);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const int previousJob = CALCNO;  // the storage set-up zeroes the job counter
    initialiseStorage(kSize220);
    loadInitialData();
    CALCNO = previousJob + 1;
    KEYLINE = padded(c.keys, 241);
    auto& zm = ZMCONN;
    zm.NATALL = 3;
    const int codes[3] = {8, 1, 1}, na[3] = {0, 1, 1}, nb[3] = {0, 0, 2};
    const double values[3][3] = {{0, 0, 0}, {0.9572, 0, 0}, {0.9572, 104.52 * 3.1415926536 / 180.0, 0}};
    OPTVAR.NVAR = 0;
    for (int i = 1; i <= 3; ++i) {
      zm.ATLAB(i) = codes[i - 1];
      zm.NA(i) = na[i - 1], zm.NB(i) = nb[i - 1], zm.NC(i) = 0;
      for (int m = 1; m <= 3; ++m) GEOARR.GEO(m, i) = values[i - 1][m - 1];
      for (int m = 1; m <= 3 && m < i; ++m) {
        ++OPTVAR.NVAR;
        OPTVAR.VARLOC(1, OPTVAR.NVAR) = i;
        OPTVAR.VARLOC(2, OPTVAR.NVAR) = m;
        OPTVAR.XPARAM(OPTVAR.NVAR) = values[i - 1][m - 1];
      }
    }
    MOLDAT(0);
    OPTCTL.PASSFLG = 1;
    ITCOUNT.TERMCODE = ITCOUNT.SCFSTAT = 1;
    std::vector<double> grad(OPTVAR.NVAR + 1, 0.0);
    double heat = 0.0;
    COMPFG(OPTVAR.XPARAM.raw(), true, heat, true, grad.data(), false);
    EXPECT_NEAR(heat, c.heat, 0.02);
  }
  CLOSE(6);
  std::remove(name.c_str());
}

}  // namespace
}  // namespace quelt
