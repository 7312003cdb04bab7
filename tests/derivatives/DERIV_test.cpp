#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "derivatives/derivatives.h"
#include "derivatives_fixture.h"
#include "electronic/electronic.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::GeoAtom;
using testing::ScratchFolder;

// The molecules of the gradient table, each with its variables and symmetry relations.
struct Molecule {
  const char* name;
  std::vector<GeoAtom> atoms;
  bool cartesian;
  std::vector<std::pair<int, int>> variables;  // empty: every coordinate of every real atom
  std::vector<std::array<int, 3>> symmetry;    // reference atom, function, dependent atom
};

const std::vector<Molecule>& molecules() {
  static const std::vector<Molecule> m = {
      {"water", {{8, 0, 0, 0}, {1, 0.96, 0, 0, 1}, {1, 0.97, 104.5, 0, 1, 2}}, false, {}, {}},
      {"ammonia",
       {{7, 0, 0, 0}, {1, 1.01, 0, 0, 1}, {1, 1.02, 106, 0, 1, 2}, {1, 1.00, 107, 112, 1, 2, 3}},
       false, {}, {}},
      {"formaldehyde",
       {{6, 0, 0, 0}, {8, 1.22, 0, 0, 1}, {1, 1.10, 122, 0, 1, 2}, {1, 1.11, 121, 175, 1, 2, 3}},
       false, {}, {}},
      // Ethanol-like chain hung on a dummy atom; atom 5 copies the bond and angle of atom 4.
      {"chain with dummy atom and symmetry",
       {{6, 0, 0, 0},
        {6, 1.50, 0, 0, 1},
        {99, 1.0, 90, 0, 1, 2},
        {1, 1.10, 110, 10, 1, 2, 3},
        {1, 1.10, 110, 130, 1, 2, 3},
        {8, 1.40, 109, 200, 2, 1, 3},
        {1, 0.97, 108, 60, 6, 2, 1}},
       false,
       {{2, 1}, {3, 2}, {4, 1}, {4, 2}, {4, 3}, {5, 3}, {6, 1}, {6, 2}, {6, 3}, {7, 1}, {7, 2}, {7, 3}},
       {{4, 1, 5}, {4, 2, 5}}},
      {"Cartesian hydrogen peroxide",
       {{8, 0, 0, 0}, {8, 1.45, 0.05, 0}, {1, -0.3, 0.9, 0.1}, {1, 1.75, -0.4, 0.85}},
       true, {}, {}},
      // A chain of water molecules 6 angstrom apart; the atoms move, the cell does not.
      {"polymer",
       {{8, 0, 0, 0}, {1, 0.95, 0.1, 0.05}, {1, -0.25, 0.92, -0.1}, {107, 6.0, 0, 0}},
       true, {}, {}},
  };
  return m;
}

void setUpMolecule(const Molecule& m, int method, const std::string& keys) {
  auto vars = m.variables.empty() ? testing::allVariables(m.atoms, m.cartesian) : m.variables;
  testing::setJob(method, m.atoms, m.cartesian, vars, keys);
  for (const auto& s : m.symmetry) testing::addSymmetry(s[0], s[1], s[2]);
}

struct Case {
  const char* keys;
  bool uhf;
  double tolerance;  // kcal/mol per angstrom or radian
};

// The frozen-density gradient of every molecule and method against central differences of the
// whole system's frozen-density heat: for a variational wavefunction these are the terms the
// SCF gradient is made of. The default pair differences are offset by half a step, the central
// ones (PREC) are not.
TEST(DERIV, GradientMatchesCentralDifferencesOfTheHeatForEveryMoleculeAndMethod) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  const Case cases[] = {{"", false, 0.05}, {"PREC", false, 2e-3}, {"UHF", true, 0.05}};
  for (const Molecule& m : molecules())
    for (int method = 1; method <= 4; ++method)
      for (const Case& c : cases) {
        setUpMolecule(m, method, c.keys);
        testing::setDensity(c.uhf);
        testing::frozenHeat(c.uhf);
        const int nvar = OPTVAR.NVAR;
        std::vector<double> grad(static_cast<std::size_t>(nvar), 0.0);
        DERIV(GEOARR.GEO, grad.data());
        const std::vector<double> num = testing::numericalGradient(c.uhf);
        for (int k = 0; k < nvar; ++k)
          EXPECT_NEAR(grad[k], num[k], c.tolerance + 1e-4 * std::abs(num[k]))
              << m.name << ", method " << method << ", keys '" << c.keys << "', variable " << k + 1;
      }
}

// Through the energy evaluator: without electrons the heat is the core-core repulsion and the
// atom heats, so its central differences are an independent gradient of the whole chain of
// variables, symmetry, coordinates and pair derivatives.
TEST(DERIV, EnergyEvaluatorGradientMatchesCentralDifferencesOfItsHeat) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  for (const Molecule& m : molecules())
    for (int method : {1, 3}) {
      setUpMolecule(m, method, "PREC COMPFG");
      ATPARM.ATHSUM = 123.4;
      const int nvar = OPTVAR.NVAR;
      std::vector<double> x(OPTVAR.XPARAM.raw(), OPTVAR.XPARAM.raw() + nvar), grad(nvar, 0.0), dummy(nvar, 0.0);
      double heat = 0.0;
      COMPFG(x.data(), true, heat, true, grad.data(), true);
      for (int k = 0; k < nvar; ++k) {
        const double h = 1e-4;
        std::vector<double> xp = x, xm = x;
        xp[k] += h;
        xm[k] -= h;
        double hp = 0.0, hm = 0.0;
        COMPFG(xp.data(), true, hp, true, dummy.data(), false);
        COMPFG(xm.data(), true, hm, true, dummy.data(), false);
        EXPECT_NEAR(grad[k], (hp - hm) / (2 * h), 2e-3 + 1e-5 * std::abs(grad[k]))
            << m.name << ", method " << method << ", variable " << k + 1;
      }
    }
  CLOSE(6);
  // The evaluator's debug line shows the gradient it obtained.
  int lines = 0;
  for (const std::string& l : ScratchFolder::lines("FOR006")) lines += l.rfind(" GRADIENT       ", 0) == 0;
  EXPECT_GT(lines, 0);
}

// The whole calculation: at a converged SCF the frozen-density gradient is the gradient of the
// heat, so it matches central differences of the energy evaluator's heat, each a full SCF.
TEST(DERIV, ScfGradientMatchesCentralDifferencesOfTheEnergyEvaluatorsHeat) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  struct ScfCase {
    const char* keys;
    bool uhf;
    double tolerance;
  };
  // The default pair differences sit half a step (5e-5 angstrom) off the point, which over a
  // bond's curvature and two atoms moved by one variable makes up to about 0.1.
  const ScfCase cases[] = {{"SCFCRT=1.D-11", false, 0.1}, {"PREC SCFCRT=1.D-11", false, 5e-3},
                           {"UHF SCFCRT=1.D-11", true, 0.1}};
  for (const Molecule& m : molecules())
    for (int method = 1; method <= 4; ++method)
      for (const ScfCase& c : cases) {
        setUpMolecule(m, method, c.keys);
        testing::setElectrons(c.uhf);
        const int nvar = OPTVAR.NVAR;
        std::vector<double> x(OPTVAR.XPARAM.raw(), OPTVAR.XPARAM.raw() + nvar), grad(nvar, 0.0), dummy(nvar, 0.0);
        double heat = 0.0;
        COMPFG(x.data(), true, heat, true, grad.data(), true);
        for (int k = 0; k < nvar; ++k) {
          const double h = 1e-4;
          std::vector<double> xp = x, xm = x;
          xp[k] += h;
          xm[k] -= h;
          double hp = 0.0, hm = 0.0;
          COMPFG(xp.data(), true, hp, true, dummy.data(), false);
          COMPFG(xm.data(), true, hm, true, dummy.data(), false);
          EXPECT_NEAR(grad[k], (hp - hm) / (2 * h), c.tolerance + 1e-4 * std::abs(grad[k]))
              << m.name << ", method " << method << ", keys '" << c.keys << "', variable " << k + 1;
        }
      }
}

// A non-variational wavefunction on the full-SCF route: the error function is renewed when the
// entering gradient is shorter than 0.01 (strictly) or under 1SCF, and then the gradient is
// the full-SCF one (here, without electrons, backward differences of the core-core heat); once
// renewed it keeps correcting later gradients.
TEST(DERIV, FullScfErrorFunctionIsRenewedBelowTheThresholdOrUnderASinglePoint) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  struct Renewal {
    const char* keys;
    double entering;  // length of the entering gradient, along variable 1
    bool renewed;
  };
  // NOANCI keeps the C.I. wavefunction off the analytical route.
  const Renewal cases[] = {{"C.I. NOANCI 1SCF", 5.0, true},     {"C.I. NOANCI", 0.0, true},
                           {"C.I. NOANCI", 0.0099999, true},    {"C.I. NOANCI", 0.01, false},
                           {"", 0.0, false},                    {"PREC C.I. NOANCI", 0.0001, false},
                           {"PREC C.I. NOANCI", 0.000099, true}};
  for (const Renewal& r : cases) {
    setUpMolecule(molecules()[0], 2, r.keys);
    const double e0 = testing::frozenHeat(false);
    std::vector<double> grad(OPTVAR.NVAR, 0.0);
    grad[0] = r.entering;
    DERIV(GEOARR.GEO, grad.data());
    double err = 0.0;
    for (int k = 1; k <= OPTVAR.NVAR; ++k) err += std::abs(DERIVW.SCFERR(k));
    EXPECT_EQ(err > 0.0, r.renewed) << r.keys << " " << r.entering;
    if (!r.renewed) continue;
    for (int k = 1; k <= OPTVAR.NVAR; ++k) {
      double& x = GEOARR.GEO(OPTVAR.VARLOC(2, k), OPTVAR.VARLOC(1, k));
      const double x0 = x;
      x = x0 - 0.001;
      const double back = testing::frozenHeat(false);
      x = x0;
      EXPECT_NEAR(grad[k - 1], (e0 - back) / 0.001, 1e-6) << r.keys << " variable " << k;
    }
    testing::frozenHeat(false);
    const std::vector<double> first = grad;
    grad[0] = 100.0;  // a long entering gradient: no renewal, the last error function stays
    DERIV(GEOARR.GEO, grad.data());
    if (std::string(r.keys).find("1SCF") == std::string::npos) {
      for (int k = 0; k < OPTVAR.NVAR; ++k) EXPECT_NEAR(grad[k], first[k], 1e-9) << r.keys;
    }
  }
}

TEST(DERIV, WithoutVariablesTheGradientIsLeftAlone) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  testing::setJob(1, molecules()[0].atoms, false, {});
  testing::frozenHeat(false);
  double grad[2] = {7.5, -3.0};
  DERIV(GEOARR.GEO, grad);
  EXPECT_EQ(grad[0], 7.5);
  EXPECT_EQ(grad[1], -3.0);
}

// The cosine between the new gradient and the one on entry: 1 for the same gradient again, -1
// for its negative.
TEST(DERIV, CosineComparesTheNewGradientWithTheOneOnEntry) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  setUpMolecule(molecules()[1], 1, "");
  testing::setDensity(false);
  testing::frozenHeat(false);
  std::vector<double> grad(OPTVAR.NVAR, 0.0);
  DERIV(GEOARR.GEO, grad.data());
  EXPECT_NEAR(LSTEP, 0.0, 1e-12);  // a zero gradient on entry
  DERIV(GEOARR.GEO, grad.data());
  EXPECT_NEAR(LSTEP, 1.0, 1e-12);
  for (double& g : grad) g = -g;
  DERIV(GEOARR.GEO, grad.data());
  EXPECT_NEAR(LSTEP, -1.0, 1e-12);
}

// ---- externally supplied derivatives (AIDER)

// Writes the data file with the given lines after three keyword and title lines.
void writeDataFile(const std::string& body) {
  ScratchFolder::write("FOR005", " AIDER 1SCF\n TITLE\n COMMENT\n" + body);
}

std::vector<std::string> listing() {
  CLOSE(6);
  return ScratchFolder::lines("FOR006");
}

bool contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l == text) return true;
  return false;
}

TEST(DERIV, ExternalDerivativesSetTheFirstGradientAndFollowTheChangeAfterIt) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  // Ammonia: six values, bond of 2; bond, angle of 3; bond, angle, dihedral of 4. The word is
  // found in lower case, on a line that follows a keyword-looking line.
  writeDataFile(" N\n H 1.01 1\n H 1.02 1 106 1 1 2\n H 1.0 1 107 1 112 1 1 2 3\n\n extra line aider here\n"
                "  1.5, -2.0  3.25\n 4.0\n -5.5 , 6.125\n");
  const Molecule& m = molecules()[1];
  setUpMolecule(m, 1, "AIDER");
  RSTFLG.JOBLOOP = 1;
  testing::frozenHeat(false);
  const std::vector<double> values = {1.5, -2.0, 3.25, 4.0, -5.5, 6.125};
  std::vector<double> grad(OPTVAR.NVAR, 0.0);
  DERIV(GEOARR.GEO, grad.data());
  EXPECT_EQ(RSTFLG.JOBLOOP, 0);
  // variables: (2,1) (3,1) (3,2) (4,1) (4,2) (4,3) map onto positions 1 2 3 4 5 6
  for (int k = 0; k < OPTVAR.NVAR; ++k) EXPECT_NEAR(grad[k], -values[k], 1e-10) << k;

  // At a new point the gradient moves by the change of the semi-empirical gradient.
  std::vector<double> before(OPTVAR.NVAR), after(OPTVAR.NVAR);
  for (int k = 1; k <= OPTVAR.NVAR; ++k) before[k - 1] = grad[k - 1] - DERIVS.AIDCOR(k);
  GEOARR.GEO(1, 2) += 0.05;
  testing::frozenHeat(false);
  DERIV(GEOARR.GEO, grad.data());
  for (int k = 1; k <= OPTVAR.NVAR; ++k) after[k - 1] = grad[k - 1] - DERIVS.AIDCOR(k);
  EXPECT_GT(std::abs(after[0] - before[0]), 1.0);
  for (int k = 0; k < OPTVAR.NVAR; ++k) EXPECT_NEAR(grad[k], -values[k] + after[k] - before[k], 1e-9);

  const auto lines = listing();
  EXPECT_TRUE(contains(lines, " AB-INITIO DERIVATIVES IN KCAL/MOL/(ANGSTROM OR RADIAN)"));
  EXPECT_TRUE(contains(lines, "    1.500000   -2.000000    3.250000    4.000000   -5.500000"));
  EXPECT_TRUE(contains(lines, "    6.125000"));
  EXPECT_TRUE(contains(lines, " AB-INITIO DERIVATIVES FOR VARIABLES"));
}

TEST(DERIV, ExternalDerivativesAreWeightedByTheSymmetryRelations) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  std::string body;
  for (int k = 1; k <= 15; ++k) body += " " + std::to_string(k) + ".0";
  writeDataFile(" geometry\n\nAIDER\n" + body + "\n");
  const Molecule& m = molecules()[3];
  setUpMolecule(m, 1, "AIDER");
  testing::frozenHeat(false);
  std::vector<double> grad(OPTVAR.NVAR, 0.0);
  DERIV(GEOARR.GEO, grad.data());
  // The dummy atom's angle (3,2) is position 3; (4,1) is position 4 and carries atom 5's bond
  // too; (4,2) position 5 likewise; (4,3) position 6 alone; (5,3) position 9.
  EXPECT_NEAR(grad[1], -3.0, 1e-10);
  EXPECT_NEAR(grad[2], -8.0, 1e-10);
  EXPECT_NEAR(grad[3], -10.0, 1e-10);
  EXPECT_NEAR(grad[4], -6.0, 1e-10);
  EXPECT_NEAR(grad[5], -9.0, 1e-10);
  EXPECT_TRUE(contains(listing(), " AB-INITIO DERIVATIVES AFTER SYMMETRY WEIGHTING"));
}

TEST(DERIV, ADiatomicReadsOneExternalDerivative) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  writeDataFile(" H\n H 0.74 1\n\nAIDER\n -12.5 99.0\n");
  testing::setJob(1, {{1, 0, 0, 0}, {1, 0.74, 0, 0, 1}}, false, {{2, 1}}, "AIDER");
  testing::frozenHeat(false);
  double grad = 0.0;
  DERIV(GEOARR.GEO, &grad);
  EXPECT_NEAR(grad, 12.5, 1e-10);
}

struct AiderFault {
  const char* body;
  std::vector<std::string> lines;  // expected listing lines, in order
};

TEST(DERIV, MissingOrUnreadableExternalDerivativesStopTheRun) {
  const AiderFault faults[] = {
      {" H\n H 0.96 1\n H 0.96 1 104 1 1 2\n", {" KEYWORD \"AIDER\" SPECIFIED, BUT NOT", " PRESENT AFTER Z-MATRIX.  JOB STOPPED"}},
      // Only the values actually read are shown, never the slot of the failing one.
      {"AIDER\n 1.0 2.0\n x\n",
       {"  FAULT IN READ OF AB INITIO DERIVATIVES", "  DERIVATIVES READ IN ARE AS FOLLOWS", "    1.000000    2.000000"}},
      {"AIDER\n 1.0\n", {"  FAULT IN READ OF AB INITIO DERIVATIVES", "  DERIVATIVES READ IN ARE AS FOLLOWS", "    1.000000"}},
  };
  for (const AiderFault& f : faults) {
    ScratchFolder folder;
    OPEN(6, "FOR006");
    writeDataFile(f.body);
    setUpMolecule(molecules()[0], 1, "AIDER");
    std::vector<double> grad(OPTVAR.NVAR, 0.0);
    EXPECT_THROW(DERIV(GEOARR.GEO, grad.data()), StopRun) << f.body;
    const auto lines = listing();
    std::size_t at = 0;
    for (const std::string& want : f.lines) {
      while (at < lines.size() && lines[at] != want) ++at;
      EXPECT_LT(at, lines.size()) << "missing line '" << want << "' for " << f.body;
    }
  }
}

// A resumed job keeps the correction its restart file restored; only the least-squares and
// SIGMA restart files hold it, so any other resumed calculation is refused rather than run on
// the uncorrected surface. Either way the job is the last of the run.
TEST(DERIV, RestartKeepsTheRestoredCorrectionOrRefusesWhenNoneCanBeRestored) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  writeDataFile(" H\n\nAIDER\n 1 2 3\n");
  setUpMolecule(molecules()[0], 1, "AIDER RESTART NLLSQ");
  testing::frozenHeat(false);
  RSTFLG.JOBLOOP = 1;
  for (int k = 1; k <= 3; ++k) DERIVS.AIDCOR(k) = 10.0 * k;  // as the restart file left it
  DERIVW.SCFERR(1) = 0.25;                                  // likewise
  std::vector<double> plain(3, 0.0), grad(3, 0.0);
  DERIV(GEOARR.GEO, grad.data());
  EXPECT_EQ(RSTFLG.JOBLOOP, 0);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(DERIVS.AIDCOR(k), 10.0 * k);

  setUpMolecule(molecules()[0], 1, "");
  testing::frozenHeat(false);
  DERIV(GEOARR.GEO, plain.data());
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(grad[k], plain[k] + 10.0 * (k + 1) + (k == 0 ? 0.25 : 0.0), 1e-9);

  for (const char* keys : {"AIDER RESTART", "AIDER RESTART EF", "AIDER RESTART FORCE"}) {
    setUpMolecule(molecules()[0], 1, keys);
    RSTFLG.JOBLOOP = 1;
    EXPECT_THROW(DERIV(GEOARR.GEO, grad.data()), StopRun) << keys;
    EXPECT_EQ(RSTFLG.JOBLOOP, 0);
  }
  const auto lines = listing();
  EXPECT_TRUE(contains(lines, " KEYWORD \"AIDER\" WITH \"RESTART\" NEEDS NLLSQ OR SIGMA:"));
}

}  // namespace
}  // namespace quelt
