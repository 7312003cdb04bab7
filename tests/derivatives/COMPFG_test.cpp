#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "control/control.h"
#include "control/paramdata.h"
#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "shared/elements.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::ScratchFolder;

struct Atom {
  int code;
  double x, y, z;
};

// A new job on a molecule given in Cartesian coordinates, every coordinate a variable, with the
// stored parameters of the method (1 MNDO, 2 AM1, 3 PM3) in the working areas. No electrons
// unless the caller says so: without an SCF the heat has a closed form.
void newJob(int method, const std::vector<Atom>& atoms, const std::string& keys, int electrons = 0) {
  static bool sized = false;
  if (!sized) {
    initialiseStorage(kSize220);
    sized = true;
  }
  ++CALCNO;
  KEYLINE = padded(keys, 241);
  METHPEP.METHIDX = method;
  METHPEP.NPEPLK = 0;
  for (const ElementRow& e : elementRows()) {
    ELEMTAB.ELNORB(e.code) = e.orbitals;
    ELEMTAB.ELCORE(e.code) = e.coreCharge;
  }
  for (auto* g : {&CORECORE.GAUSS1, &CORECORE.GAUSS2, &CORECORE.GAUSS3}) g->fill(0.0);
  auto rows = method == 1 ? mndoSetRows() : method == 2 ? am1SetRows() : pm3SetRows();
  for (const MethodSetRow& r : rows) {
    const int c = r.code;
    ZETAS.ZS(c) = r(kZS), ZETAS.ZP(c) = r(kZP), ZETAS.ZD(c) = r(kZD);
    MPOLPAR.MPDD(c) = r(kDD), MPOLPAR.MPQQ(c) = r(kQQ);
    MPOLPAR.MPAM(c) = r(kAM), MPOLPAR.MPAD(c) = r(kAD), MPOLPAR.MPAQ(c) = r(kAQ);
    CORECORE.ALP(c) = r(kALP);
    RESINT.BETAS(c) = r(kBETAS), RESINT.BETAP(c) = r(kBETAP), RESINT.BETAD(c) = r(kBETAD);
  }
  if (method > 1)
    for (const GaussianTermRow& g : method == 2 ? am1GaussianRows() : pm3GaussianRows()) {
      CORECORE.GAUSS1(g.code, g.term) = g.multiplier;
      CORECORE.GAUSS2(g.code, g.term) = g.exponent;
      CORECORE.GAUSS3(g.code, g.term) = g.centre;
    }

  const int n = static_cast<int>(atoms.size());
  auto& zm = ZMCONN;
  zm.NATALL = n;
  auto& var = OPTVAR;
  var.NVAR = 0;
  for (int i = 1; i <= n; ++i) {
    const Atom& a = atoms[i - 1];
    zm.ATLAB(i) = a.code;
    zm.NA(i) = zm.NB(i) = zm.NC(i) = 0;
    const double xyz[3] = {a.x, a.y, a.z};
    for (int m = 1; m <= 3; ++m) {
      GEOARR.GEO(m, i) = xyz[m - 1];
      ++var.NVAR;
      var.VARLOC(1, var.NVAR) = i;
      var.VARLOC(2, var.NVAR) = m;
      var.XPARAM(var.NVAR) = xyz[m - 1];
    }
  }
  zm.NA(1) = 99;  // Cartesian input
  SYMDEP.NDEP = 0;
  REACTW.BARLEN = 0.0;
  SOLIDS.NTVEC = 0;
  for (int k = 1; k <= 3; ++k) EFIELD(k) = 0.0;

  auto& m = MOLSPEC;
  m.NATREAL = n;
  int orb = 0;
  for (int i = 1; i <= n; ++i) {
    const int e = atoms[i - 1].code;
    m.ATNUM(i) = e;
    m.ORBFST(i) = orb + 1;
    const int k = ELEMTAB.ELNORB(e);
    m.ORBLST(i) = orb + k;
    m.ORBMID(i) = k == 9 ? orb + 4 : orb + k;
    for (int o = 1; o <= k; ++o) {
      double u = 0.0;
      for (const MethodSetRow& r : rows)
        if (r.code == e) u = o == 1 ? r(kUSS) : o <= 4 ? r(kUPP) : r(kUDD);
      ORBDIAG.ORBU(orb + o) = u;
    }
    orb += k;
  }
  m.NORBTOT = orb;
  m.NELTOT = electrons;
  m.NCLOSED = m.NOPENHI = electrons / 2;
  m.NELALF = m.NELBET = 0;
  m.OCCOPEN = 0.0;
  ATPARM.ATHSUM = 0.0;
  OPTCTL.PASSFLG = 0;
}

double evaluate(bool integrals = true) {
  double heat = 0.0;
  std::vector<double> grad(OPTVAR.NVAR + 1, 0.0);
  COMPFG(OPTVAR.XPARAM.raw(), integrals, heat, true, grad.data(), false);
  return heat;
}

// The listing of the calls made while it is open, read back when it closes.
class Listing {
 public:
  Listing() { OPEN(6, "FOR006"); }
  std::vector<std::string> lines() {
    CLOSE(6);
    return ScratchFolder::lines("FOR006");
  }

 private:
  ScratchFolder folder_;
};

// Core-core repulsion of two MNDO protons R angstrom apart, eV: the pair's (ss|ss), a charge
// sphere model that gives GSS = 12.848 eV at R = 0, times the screening 1 + 2 exp(-alpha R).
double mndoProtonPair(double R) {
  const double rho = 27.21 / 12.848;  // bohr
  const double gamma = 27.21 / std::sqrt(std::pow(R / 0.529167, 2) + rho * rho);
  return gamma * (1.0 + 2.0 * std::exp(-2.5441341 * R));
}

TEST(COMPFG, WithoutElectronsTheHeatIsTheCoreEnergyAndTheAtomHeats) {
  ScratchFolder folder;
  newJob(1, {{1, 0, 0, 0}, {1, 0, 0, 0.74}}, " 1SCF");
  ATPARM.ATHSUM = 653.34;
  ELENRG.EELEC = -50.0;  // left by an earlier SCF: must not count
  const double heat = evaluate();
  EXPECT_EQ(ELENRG.EELEC, 0.0);
  EXPECT_NEAR(CORENRG.ECORE, mndoProtonPair(0.74), 1e-5);  // the parameters' rounding
  EXPECT_DOUBLE_EQ(heat, CORENRG.ECORE * 23.061 + 653.34);
}

TEST(COMPFG, WithoutTheIntegralsFlagThePreviousEnergiesStand) {
  ScratchFolder folder;
  newJob(1, {{1, 0, 0, 0}, {1, 0, 0, 0.74}}, " 1SCF");
  const double first = evaluate();
  OPTVAR.XPARAM(6) = 1.5;  // a new geometry, but no new integrals
  EXPECT_DOUBLE_EQ(evaluate(false), first);
  EXPECT_NEAR(evaluate(true), mndoProtonPair(1.5) * 23.061, 1e-4);
}

// A closed form for the lowest heat: ATHSUM moves the heat by known amounts while the integrals
// stay put.
TEST(COMPFG, TheLowestHeatFollowsTheLowestValueAndAZeroIsAlwaysReplaced) {
  ScratchFolder folder;
  const std::vector<Atom> pair = {{1, 0, 0, 0}, {1, 0, 0, 1.0}};
  newJob(1, pair, " 1SCF");
  const double core = evaluate();  // the heat without atom terms
  newJob(1, pair, " 1SCF");
  OPTCTL.LOWHEAT = -1.0e6;  // left by the previous job: the job's first call starts afresh
  struct Step {
    double athsum;
    double lowest;
  };
  const Step steps[] = {
      {10.0 - core, 10.0},  // first call of the job
      {20.0 - core, 10.0},  // higher: kept
      {5.0 - core, 5.0},    // lower: replaces
      {-core, 0.0},         // exactly zero: lower, replaces
      {30.0 - core, 30.0},  // a recorded zero counts as nothing recorded
  };
  bool first = true;
  for (const Step& s : steps) {
    ATPARM.ATHSUM = s.athsum;
    evaluate(first);
    first = false;
    EXPECT_NEAR(OPTCTL.LOWHEAT, s.lowest, 1e-12) << "ATHSUM " << s.athsum;
  }
}

// Four protons whose dihedral 1-2-3-4 is phi: atoms 2 and 3 on the z axis, 1 in the xz plane.
std::vector<Atom> dihedralFrame(double phi) {
  return {{1, 1.2, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 1.5}, {1, 1.2 * std::cos(phi), 1.2 * std::sin(phi), 1.5}};
}

TEST(COMPFG, TheAmideTermIsTheMethodConstantTimesTheSquaredSineOfTheDihedral) {
  ScratchFolder folder;
  const double phi = 0.6;
  const double constant[4] = {6.1737, 3.3191, 7.1853, 1.7712};
  for (int method : {1, 2, 3}) {
    newJob(method, dihedralFrame(phi), " 1SCF");
    const double plain = evaluate();
    METHPEP.NPEPLK = 2;  // the two entries of one linkage, the second in reverse order
    const int quads[2][4] = {{1, 2, 3, 4}, {4, 3, 2, 1}};
    for (int e = 0; e < 2; ++e)
      for (int k = 0; k < 4; ++k) METHPEP.PEPDIH(k + 1, e + 1) = quads[e][k];
    const double corrected = evaluate();
    EXPECT_NEAR(corrected - plain, 2.0 * constant[method - 1] * std::sin(phi) * std::sin(phi), 1e-9)
        << "method " << method;
    // The lowest heat never holds the correction.
    EXPECT_NEAR(OPTCTL.LOWHEAT, plain, 1e-9);
  }
  // The MINDO/3 constant is in place for jobs of that method.
  EXPECT_DOUBLE_EQ(METHPEP.PEPK(4), 1.7712);
}

TEST(COMPFG, TheExternalDerivativeTermIsZeroAtTheFirstPointAndLinearAfterIt) {
  ScratchFolder folder;
  newJob(1, {{1, 0, 0, 0}, {1, 0.1, 0.2, 0.8}}, " 1SCF AIDER");
  for (int k = 1; k <= OPTVAR.NVAR; ++k) DERIVS.AIDCOR(k) = 0.5 * k - 1.0;
  const double first = evaluate();
  EXPECT_DOUBLE_EQ(first, CORENRG.ECORE * 23.061);
  double expected = first;
  for (int k = 1; k <= OPTVAR.NVAR; ++k) {
    const double dx = 0.01 * k;
    OPTVAR.XPARAM(k) += dx;
    expected += dx * DERIVS.AIDCOR(k);
  }
  EXPECT_NEAR(evaluate(false), expected, 1e-12);
  // Without AIDER the same corrections are ignored.
  newJob(1, {{1, 0, 0, 0}, {1, 0.1, 0.2, 0.8}}, " 1SCF");
  const double base = evaluate();
  for (int k = 1; k <= OPTVAR.NVAR; ++k) OPTVAR.XPARAM(k) += 0.01 * k;
  EXPECT_DOUBLE_EQ(evaluate(false), base);
}

TEST(COMPFG, BuildsTheElementTypesAfreshForEveryJob) {
  ScratchFolder folder;
  // 104 a point charge and 102 a capped bond: codes above 98 get no type.
  newJob(1, {{8, 0, 0, 0}, {1, 1, 0, 0}, {104, 0, 3, 0}, {1, 0, 1, 0}, {6, 0, 0, 1.5}, {102, 3, 0, 0}}, " 1SCF");
  evaluate(false);
  const auto& pep = METHPEP;
  ASSERT_EQ(pep.NELTYPE, 3);
  EXPECT_EQ(pep.ELTYPES(1), 8);
  EXPECT_EQ(pep.ELTYPES(2), 1);
  EXPECT_EQ(pep.ELTYPES(3), 6);
  EXPECT_EQ(pep.ELTYPIX(8), 1);
  EXPECT_EQ(pep.ELTYPIX(1), 2);
  EXPECT_EQ(pep.ELTYPIX(6), 3);
  EXPECT_EQ(pep.ELTYPIX(104), 0);
  EXPECT_EQ(pep.ELTYPIX(102), 0);
  // A second job holds nothing of the first beyond its own types.
  newJob(1, {{7, 0, 0, 0}}, " 1SCF");
  evaluate(false);
  EXPECT_EQ(pep.NELTYPE, 1);
  EXPECT_EQ(pep.ELTYPES(1), 7);
  for (int t = 2; t <= 30; ++t) EXPECT_EQ(pep.ELTYPES(t), 0) << "entry " << t;
  EXPECT_EQ(pep.ELTYPIX(8), 0);
  EXPECT_EQ(pep.ELTYPIX(7), 1);
}

TEST(COMPFG, RefusesMoreElementTypesThanTheListHolds) {
  std::vector<Atom> atoms;
  for (int code = 1; code <= 30; ++code) atoms.push_back({code, 2.0 * code, 0, 0});
  {
    Listing listing;
    newJob(1, atoms, " 1SCF");
    EXPECT_NO_THROW(evaluate(false));
    EXPECT_EQ(METHPEP.NELTYPE, 30);
  }
  atoms.push_back({31, 0, 5, 0});
  Listing listing;
  newJob(1, atoms, " 1SCF");
  EXPECT_THROW(evaluate(false), StopRun);
  const auto lines = listing.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), " THE MOLECULE HAS MORE THAN 30 DIFFERENT ELEMENTS");
}

TEST(COMPFG, TheGradientIsWrittenOnlyWhenAskedFor) {
  ScratchFolder folder;
  newJob(1, {{1, 0, 0, 0}, {1, 0, 0, 0.74}}, " 1SCF");
  std::vector<double> grad(OPTVAR.NVAR, 99.0);
  double heat = 0.0;
  COMPFG(OPTVAR.XPARAM.raw(), true, heat, true, grad.data(), false);
  for (double g : grad) EXPECT_EQ(g, 99.0);
}

// Lines of the listing that begin with the given text.
int countLines(const std::vector<std::string>& lines, const std::string& start) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(start, 0) == 0 ? 1 : 0;
  return n;
}

TEST(COMPFG, PrintsTheHeatOnlyWithNewIntegralsAndTheGradientWheneverAskedFor) {
  Listing listing;
  newJob(1, {{1, 0, 0, 0}, {1, 0, 0, 0.74}}, " 1SCF COMPFG");
  std::vector<double> grad(OPTVAR.NVAR, 0.0);
  double withIntegrals = 0.0, without = 0.0;
  COMPFG(OPTVAR.XPARAM.raw(), true, withIntegrals, true, grad.data(), false);
  COMPFG(OPTVAR.XPARAM.raw(), false, without, true, grad.data(), true);
  COMPFG(OPTVAR.XPARAM.raw(), false, without, true, grad.data(), false);
  const auto lines = listing.lines();
  const std::string heatLine = "           HEAT OF FORMATION" + formatText("(G30.17)", {withIntegrals});
  EXPECT_EQ(countLines(lines, heatLine), 1);
  EXPECT_EQ(countLines(lines, "           HEAT OF FORMATION"), 1);
  // Six variables: all on the first line of the gradient record.
  ASSERT_EQ(countLines(lines, " GRADIENT       "), 1);
  for (const std::string& l : lines)
    if (l.rfind(" GRADIENT       ", 0) == 0) {
      EXPECT_EQ(l.size(), 16u + 6u * 8u) << l;
    }
  // Without DEBUG no coordinates.
  EXPECT_EQ(countLines(lines, " INTERNAL COORDS"), 0);
  EXPECT_EQ(countLines(lines, " CARTESIAN COORDS"), 0);
}

TEST(COMPFG, TheGradientRecordHoldsEightValuesThenTenARecord) {
  Listing listing;
  std::vector<Atom> atoms;
  for (int i = 0; i < 7; ++i) atoms.push_back({1, 1.1 * i, 0.2 * i, 0});  // 21 variables
  newJob(1, atoms, " 1SCF COMPFG");
  std::vector<double> grad(OPTVAR.NVAR, 0.0);
  double heat = 0.0;
  COMPFG(OPTVAR.XPARAM.raw(), false, heat, true, grad.data(), true);
  const auto lines = listing.lines();
  std::size_t at = 0;
  while (at < lines.size() && lines[at].rfind(" GRADIENT       ", 0) != 0) ++at;
  ASSERT_LT(at + 3, lines.size());
  EXPECT_EQ(lines[at].size(), 16u + 8u * 8u);
  EXPECT_EQ(lines[at + 1].size(), 10u * 8u);
  // Reversion to the inner group begins a new record before its own "/".
  EXPECT_EQ(lines[at + 2], "");
  EXPECT_EQ(lines[at + 3].size(), 3u * 8u);
}

std::vector<Atom> sevenAtoms() {
  std::vector<Atom> atoms;
  for (int i = 0; i < 7; ++i) atoms.push_back({1, 1.1 * i, 0.25 * i, -0.5 * i});
  return atoms;
}

TEST(COMPFG, TheDebugPrintsNeedBothKeywordsAndShowFiveAtomsUnlessLarge) {
  struct Case {
    const char* keys;
    int internalLines;  // coordinate lines under " INTERNAL COORDS"
  };
  const Case cases[] = {
      {" 1SCF DEBUG", -1},  // no print at all
      {" 1SCF COMPFG", -1},
      {" 1SCF DEBUG COMPFG", 5},
      {" 1SCF DEBUG COMPFG LARGE", 7},
  };
  for (const Case& c : cases) {
    Listing listing;
    newJob(1, sevenAtoms(), c.keys);
    evaluate(false);
    const auto lines = listing.lines();
    if (c.internalLines < 0) {
      EXPECT_EQ(countLines(lines, " INTERNAL COORDS"), 0) << c.keys;
      EXPECT_EQ(countLines(lines, " CARTESIAN COORDS"), 0) << c.keys;
      continue;
    }
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != " INTERNAL COORDS") ++at;
    ASSERT_LT(at, lines.size()) << c.keys;
    // an empty line, then one line of three F12.6 values per atom
    EXPECT_EQ(lines[at + 1], "") << c.keys;
    for (int i = 0; i < c.internalLines; ++i) EXPECT_EQ(lines[at + 2 + i].size(), 36u) << c.keys;
    EXPECT_NE(lines[at + 2 + c.internalLines].size(), 36u) << c.keys;
    std::size_t cart = 0;
    while (cart < lines.size() && lines[cart] != " CARTESIAN COORDS") ++cart;
    ASSERT_LT(cart, lines.size()) << c.keys;
    for (int i = 0; i < c.internalLines; ++i) EXPECT_EQ(lines[cart + 2 + i].size(), 48u) << c.keys;
  }
}

TEST(COMPFG, TheInternalCoordinatePrintShowsAnglesInDegreesUnlessXYZ) {
  for (const char* keys : {" 1SCF DEBUG COMPFG", " 1SCF DEBUG COMPFG XYZ"}) {
    Listing listing;
    newJob(1, {{1, 0.1, 0.2, 0.3}, {1, 0.4, 0.5, 0.6}}, keys);
    evaluate(false);
    const auto lines = listing.lines();
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != " INTERNAL COORDS") ++at;
    ASSERT_LT(at + 3, lines.size());
    const double f = hasKey(KEYLINE, " XYZ") ? 1.0 : 57.2957795313346;
    EXPECT_EQ(lines[at + 3], formatText("(3F12.6)", {0.4, 0.5 * f, 0.6 * f})) << keys;
    // The Cartesian print shows the coordinates themselves.
    std::size_t cart = 0;
    while (cart < lines.size() && lines[cart] != " CARTESIAN COORDS") ++cart;
    ASSERT_LT(cart + 3, lines.size());
    EXPECT_EQ(lines[cart + 3], formatText("(3F16.9)", {0.4, 0.5, 0.6})) << keys;
  }
}

TEST(COMPFG, TheVariablesAndTheirSymmetryDependentsMoveTheGeometry) {
  ScratchFolder folder;
  newJob(1, {{1, 0, 0, 0}, {1, 0, 0, 0.74}, {1, 2.0, 0, 0}}, " 1SCF");
  // One variable, the z of atom 2; atom 3's z follows it (symmetry function 3).
  OPTVAR.NVAR = 1;
  OPTVAR.VARLOC(1, 1) = 2;
  OPTVAR.VARLOC(2, 1) = 3;
  const double z = 0.9;
  SYMDEP.NDEP = 1;
  SYMDEP.LOCPAR(1) = 2;
  SYMDEP.IDEPFN(1) = 3;
  SYMDEP.LOCDEP(1) = 3;
  double heat = 0.0, grad = 0.0;
  COMPFG(&z, true, heat, true, &grad, false);
  EXPECT_DOUBLE_EQ(GEOARR.GEO(3, 2), z);
  EXPECT_DOUBLE_EQ(GEOARR.GEO(3, 3), z);
  EXPECT_NEAR(CORENRG.ECORE, mndoProtonPair(z) + mndoProtonPair(std::hypot(2.0, z)) + mndoProtonPair(2.0), 1e-5);
}


// ---- whole evaluations through the molecule set-up and the SCF

// One atom of a Z-matrix: element, bond length (angstrom), angle and dihedral (degrees), and the
// three reference atoms.
struct ZAtom {
  int code;
  double r, a, d;
  int na, nb, nc;
};

// A new job of the given keywords on the molecule: geometry, its defined coordinates as the
// variables, the molecule set-up; returns the heat of the single point.
double singlePoint(const std::string& keys, const std::vector<ZAtom>& atoms) {
  const int previousJob = CALCNO;  // the storage set-up zeroes the job counter
  initialiseStorage(kSize220);
  loadInitialData();
  CALCNO = previousJob + 1;
  // H2 at 0.74 angstrom is closer than the set-up accepts without GEO-OK.
  KEYLINE = padded(keys + " GEO-OK", 241);
  auto& zm = ZMCONN;
  zm.NATALL = static_cast<int>(atoms.size());
  OPTVAR.NVAR = 0;
  const double radian = 3.1415926536 / 180.0;
  for (int i = 1; i <= zm.NATALL; ++i) {
    const ZAtom& z = atoms[i - 1];
    zm.ATLAB(i) = z.code;
    zm.NA(i) = z.na, zm.NB(i) = z.nb, zm.NC(i) = z.nc;
    const double v[3] = {z.r, z.a * radian, z.d * radian};
    for (int m = 1; m <= 3 && m < i; ++m) {
      GEOARR.GEO(m, i) = v[m - 1];
      ++OPTVAR.NVAR;
      OPTVAR.VARLOC(1, OPTVAR.NVAR) = i;
      OPTVAR.VARLOC(2, OPTVAR.NVAR) = m;
      OPTVAR.XPARAM(OPTVAR.NVAR) = v[m - 1];
    }
  }
  MOLDAT(0);
  OPTCTL.PASSFLG = 1;
  ITCOUNT.TERMCODE = ITCOUNT.SCFSTAT = 1;
  std::vector<double> grad(OPTVAR.NVAR + 1, 0.0);
  double heat = 0.0;
  COMPFG(OPTVAR.XPARAM.raw(), true, heat, true, grad.data(), false);
  EXPECT_EQ(ITCOUNT.SCFSTAT, 1) << keys;
  return heat;
}

TEST(COMPFG, HydrogenMoleculeMatchesItsClosedFormHeats) {
  Listing listing;
  struct Case {
    const char* keys;
    double heat;  // closed-shell two-electron SCF solved by hand, kcal/mol
  };
  const Case cases[] = {
      {" 1SCF", 2.82814},
      {" 1SCF AM1", -3.68646},
      {" 1SCF PM3", -12.70923},
      {" 1SCF MINDO", 0.15576},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(singlePoint(c.keys, {{1, 0, 0, 0, 0, 0, 0}, {1, 0.74, 0, 0, 1, 0, 0}}), c.heat, 5e-5) << c.keys;
}

TEST(COMPFG, UnrestrictedHydrogenAtomHasTheHeatOfTheAtom) {
  Listing listing;
  for (const char* keys : {" 1SCF UHF", " 1SCF UHF AM1", " 1SCF UHF PM3", " 1SCF UHF MINDO"})
    EXPECT_NEAR(singlePoint(keys, {{1, 0, 0, 0, 0, 0, 0}}), 52.102, 1e-9) << keys;
}

TEST(COMPFG, WaterHeatsAgreeWithTheGaussianOverlapReferencesWithinTheOverlapDifference) {
  Listing listing;
  const std::vector<ZAtom> water = {{8, 0, 0, 0, 0, 0, 0}, {1, 0.9572, 0, 0, 1, 0, 0}, {1, 0.9572, 104.52, 0, 1, 2, 0}};
  struct Case {
    const char* keys;
    double heat;  // kcal/mol, with six-Gaussian overlaps
  };
  const Case cases[] = {{" 1SCF", -60.62}, {" 1SCF AM1", -59.19}, {" 1SCF PM3", -53.16}};
  // Exact Slater overlaps move the heat by up to about 0.15 kcal/mol.
  for (const Case& c : cases) EXPECT_NEAR(singlePoint(c.keys, water), c.heat, 0.16) << c.keys;
}

// A field run at the geometry of the run before it, as the polarisabilities make, redoes only
// the field terms of the one-electron matrix; its heat, matrix and density are those of the
// same run after a build at another geometry, which makes the field run build everything.
TEST(COMPFG, AFieldRunAtTheLastGeometryHasTheHeatOfAFullBuild) {
  Listing listing;
  const std::vector<ZAtom> formaldehyde = {
      {6, 0, 0, 0, 0, 0, 0}, {8, 1.22, 0, 0, 1, 0, 0}, {1, 1.1, 121.5, 0, 1, 2, 0}, {1, 1.1, 121.5, 180, 1, 2, 3}};
  struct Outcome {
    double heat = 0.0;
    std::vector<double> h, p;
  };
  auto fieldRun = [&](bool buildElsewhereFirst) {
    resetRunState();
    singlePoint(" 1SCF POLAR", formaldehyde);
    if (buildElsewhereFirst) {
      Array2<double> xyz("test.xyz", 3, SIZES.atoms);
      GMETRY(GEOARR.GEO, xyz);
      xyz(1, 2) += 0.1;
      double ecore = 0.0;
      HCORE(xyz, HCOREM, TWOEL, TWOEL, TWOEL2, ecore);
    }
    EFIELD(1) = 0.0037, EFIELD(2) = 0.0011, EFIELD(3) = -0.0023;
    Outcome o;
    double grad = 0.0;
    COMPFG(OPTVAR.XPARAM.raw(), true, o.heat, true, &grad, false);
    EXPECT_EQ(ITCOUNT.SCFSTAT, 1);
    for (int k = 1; k <= 3; ++k) EFIELD(k) = 0.0;
    const long n = packedIndex(MOLSPEC.NORBTOT, MOLSPEC.NORBTOT);
    o.h.assign(HCOREM.raw(), HCOREM.raw() + n);
    o.p.assign(DENSMAT.PTOT.raw(), DENSMAT.PTOT.raw() + n);
    return o;
  };
  const Outcome reused = fieldRun(false), full = fieldRun(true);
  EXPECT_EQ(std::memcmp(&reused.heat, &full.heat, sizeof(double)), 0) << reused.heat << " " << full.heat;
  EXPECT_EQ(reused.h, full.h);
  EXPECT_EQ(reused.p, full.p);
  EXPECT_GT(std::abs(reused.heat - singlePoint(" 1SCF POLAR", formaldehyde)), 1e-3) << "the field did not act";
}

}  // namespace
}  // namespace quelt
