// The finite-field formulas against a polynomial model of the heat and the dipole in the field
// (the energies and dipoles come through the evaluator seams, no SCF): the E4 and DIP columns
// return the model's dipole, polarisability and hyperpolarisabilities. Also the order and count
// of the field runs, the field left off and the zero-field state last, and the refusals.
#include "properties/properties.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../electronic/report_fixture.h"
#include "drivers/drivers.h"
#include "electronic/electronic.h"
#include "shared/state.h"

namespace quelt {
namespace {

constexpr double kH = 627.5059527, kDebye = 2.541563;

// E(F) = E0 - H (mu F + F alpha F / 2 + beta FFF / 6 + gamma FFFF / 24) with fully symmetric
// tensors, and its dipole d = -(1/H) dE/dF.
struct Model {
  double e0 = -50.0;
  double mu[3] = {0.3, -0.2, 0.5};
  double alpha[3][3] = {{6.0, 0.5, -0.3}, {0.5, 4.0, 0.2}, {-0.3, 0.2, 3.0}};
  double beta[3][3][3] = {};
  double gamma[3][3][3][3] = {};
  Model() {
    // Symmetric tensors from a value per sorted index set.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
          beta[i][j][k] = 10.0 * (1 + i + j + k) - 4.0 * (i * j * k) + 3.0 * (i + 1) * (j + 1) * (k + 1) - 20.0;
          for (int l = 0; l < 3; ++l)
            gamma[i][j][k][l] = 200.0 + 50.0 * (i + j + k + l) - 30.0 * (i * j + j * k + k * l + l * i + i * k + j * l) +
                                7.0 * (i + 1) * (j + 1) * (k + 1) * (l + 1);
        }
  }
  double heat(const double* F) const {
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
      s += mu[i] * F[i];
      for (int j = 0; j < 3; ++j) {
        s += 0.5 * alpha[i][j] * F[i] * F[j];
        for (int k = 0; k < 3; ++k) {
          s += beta[i][j][k] * F[i] * F[j] * F[k] / 6.0;
          for (int l = 0; l < 3; ++l) s += gamma[i][j][k][l] * F[i] * F[j] * F[k] * F[l] / 24.0;
        }
      }
    }
    return e0 - kH * s;
  }
  void dipole(const double* F, double* d) const {
    for (int i = 0; i < 3; ++i) {
      double s = mu[i];
      for (int j = 0; j < 3; ++j) {
        s += alpha[i][j] * F[j];
        for (int k = 0; k < 3; ++k) {
          s += 0.5 * beta[i][j][k] * F[j] * F[k];
          for (int l = 0; l < 3; ++l) s += gamma[i][j][k][l] * F[j] * F[k] * F[l] / 6.0;
        }
      }
      d[i] = kDebye * s;  // debye, as DIPIND returns it
    }
  }
};

class POLARTest : public testing::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // One hydrogen atom at the origin: no nuclear term, no atomic polarisability.
    geometry({{1, 0.0, 0.0, 0.0, 0, 0, 0}}, true);
    ATPARM.ATPOL(1) = 0.0;
    OPTVAR.NVAR = 0;
    driverEnergyForTests = [this](const double*, bool, double& heat, bool, double*, bool) {
      const double F[3] = {EFIELD(1), EFIELD(2), EFIELD(3)};
      fields.push_back({F[0], F[1], F[2]});
      heat = model.heat(F);
    };
    dipoleForTests = [this](double* v) {
      const double F[3] = {EFIELD(1), EFIELD(2), EFIELD(3)};
      model.dipole(F, v);
    };
  }
  void TearDown() override {
    driverEnergyForTests = nullptr;
    dipoleForTests = nullptr;
    for (int m = 1; m <= 3; ++m) EFIELD(m) = 0.0;
    ReportTest::TearDown();
  }
  // The two numbers after the label on the first line from the anchor on that starts with it.
  std::array<double, 2> row(const std::string& anchor, const std::string& label) {
    const auto l = lines("FOR006");
    for (int i = find(l, anchor); i > 0 && i <= static_cast<int>(l.size()); ++i) {
      std::istringstream in(l[static_cast<std::size_t>(i - 1)]);
      std::string first;
      double a = 0.0, b = 0.0;
      if (in >> first && first == label && in >> a >> b) return {a, b};
    }
    ADD_FAILURE() << "no row " << label << " after " << anchor;
    return {0.0, 0.0};
  }
  Model model;
  std::vector<std::array<double, 3>> fields;
};

TEST_F(POLARTest, BothColumnsReturnThePolynomialModelsTensors) {
  keywords("1SCF POLAR LET");
  POLAR();
  const char* axes[3] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    const auto mu = row("** DIPOLE **", axes[i]);
    EXPECT_NEAR(mu[0], model.mu[i], 2e-6) << axes[i];
    EXPECT_NEAR(mu[1], model.mu[i], 2e-6) << axes[i];
  }
  const struct {
    const char* label;
    int i, j;
  } alphaRows[] = {{"XX", 0, 0}, {"YY", 1, 1}, {"ZZ", 2, 2}, {"XY", 0, 1}, {"XZ", 0, 2}, {"YZ", 1, 2}};
  for (const auto& r : alphaRows) {
    const auto a = row("POLARIZABILITY (ALPHA)", r.label);
    EXPECT_NEAR(a[0], model.alpha[r.i][r.j], 2e-6) << r.label;
    EXPECT_NEAR(a[1], model.alpha[r.i][r.j], 2e-6) << r.label;
  }
  const struct {
    const char* label;
    int p, q;
  } betaRows[] = {{"XXX", 0, 0}, {"XYY", 0, 1}, {"XZZ", 0, 2}, {"YYY", 1, 1}, {"YXX", 1, 0},
                  {"YZZ", 1, 2}, {"ZZZ", 2, 2}, {"ZXX", 2, 0}, {"ZYY", 2, 1}};
  for (const auto& r : betaRows) {
    const auto b = row("SECOND-ORDER (BETA)", r.label);
    EXPECT_NEAR(b[0], model.beta[r.p][r.q][r.q], 2e-3) << r.label;
    EXPECT_NEAR(b[1], model.beta[r.p][r.q][r.q], 2e-3) << r.label;
  }
  const struct {
    const char* label;
    int i, k;
  } gammaRows[] = {{"XXXX", 0, 0}, {"YYYY", 1, 1}, {"ZZZZ", 2, 2}, {"XXYY", 0, 1}, {"XXZZ", 0, 2}, {"YYZZ", 1, 2}};
  for (const auto& r : gammaRows) {
    const auto g = row("THIRD-ORDER (GAMMA)", r.label);
    EXPECT_NEAR(g[0], model.gamma[r.i][r.i][r.k][r.k], 2e-3) << r.label;
    EXPECT_NEAR(g[1], model.gamma[r.i][r.i][r.k][r.k], 2e-3) << r.label;
  }
  // The vector part, 3/5 of the trace over the last two indices.
  const auto bx = row("VECTOR COMPONENTS", "BX");
  const double want = 0.6 * (model.beta[0][0][0] + model.beta[0][1][1] + model.beta[0][2][2]);
  EXPECT_NEAR(bx[0], want, 2e-3);
  EXPECT_NEAR(bx[1], want, 2e-3);
}

// The headings of the report in their order, as their templates lay them out.
TEST_F(POLARTest, PrintsTheTablesUnderTheirHeadings) {
  keywords("1SCF POLAR LET");
  POLAR();
  auto b = [](int n) { return std::string(static_cast<std::size_t>(n), ' '); };
  auto stars = [](int n) { return std::string(static_cast<std::size_t>(n), '*'); };
  const std::vector<std::string> headings = {
      "1" + stars(20) + " FINITE-FIELD POLARIZABILITIES " + stars(20),
      "    THE F-F METHOD IS PERFORMED USING BOTH AN ENERGY",
      "    AND DIPOLE MOMENT EXPANSION.  THESE RESULTS ARE",
      "    LISTED BELOW AS \"E4\" AND \"DIP\", RESPECTIVELY.",
      " ENERGY OF \"REORIENTED\" SYSTEM WITHOUT FIELD:      -50.0000000000",
      " APPLIED ELECTRIC FIELD MAGNITUDE:         0.00100",
      " ATOMIC CONTRIBUTION TO THE POLARIZABILITY:        0.000000",
      "  (IT IS ONLY APPLIED TO THE E4 RESULT)",
      " " + stars(30) + " DIPOLE " + stars(30),
      b(21) + "E4" + b(13) + "DIP",
      " " + stars(22) + " POLARIZABILITY (ALPHA)" + stars(21),
      "  COMPONENT" + b(12) + "E4" + b(13) + "DIP",
      " AVERAGE POLARIZABILITY:" + b(8) + "E4" + b(13) + "DIP",
      " " + stars(30) + " SECOND-ORDER (BETA)" + stars(25),
      b(29) + "1X" + b(25) + "(1/2)X",
      "  COMPONENT" + b(12) + "E4" + b(10) + "DIP" + b(14) + "E4" + b(10) + "DIP",
      " VECTOR COMPONENTS GIVEN BY:",
      "      BI = (2/5)*(BI11+BI22+BI33)",
      "  VALUE OF BETA ALONG THE DIPOLE MOMENT:",
      " " + stars(24) + " THIRD-ORDER (GAMMA)" + stars(24),
      b(23) + "1X" + b(25) + "(1/6)X",
      " " + b(17) + "E4" + b(8) + "DIP" + b(16) + "E4" + b(8) + "DIP",
      " AVERAGE GAMMA GIVEN BY:",
      "    (1/5)*[GXXX + GYYY + GZZZ + 2.0*(GXXYY + GXXZZ + GYYZZ)]",
      b(20) + "1X" + b(22) + "(1/6)X",
  };
  const auto l = lines("FOR006");
  int at = 1;
  for (const std::string& h : headings) {
    const int next = find(l, h, at);
    EXPECT_GT(next, 0) << "missing or out of order: '" << h << "'";
    if (next > 0 && l[static_cast<std::size_t>(next - 1)] != h) ADD_FAILURE() << "not the whole line: '" << h << "'";
    if (next > 0) at = next + 1;
  }
  // A row of each kind: the labels are four-character texts.
  EXPECT_EQ(l[static_cast<std::size_t>(find(l, "  COMPONENT") + 1)].substr(0, 15), "      XX       ");
  EXPECT_EQ(l[static_cast<std::size_t>(find(l, " <GAMMA> ") - 1)].substr(0, 9), " <GAMMA> ");
}

TEST_F(POLARTest, RunsTheFieldsInOrderAndEndsAtZeroFieldWithTheFieldOff) {
  keywords("1SCF POLAR=0.002 LET");
  POLAR();
  // The zero-field heat, 36 field runs, then the zero field again for the rest of the job.
  ASSERT_EQ(fields.size(), 38u);
  const double F = 0.002;
  const std::vector<std::array<double, 3>> start = {
      {0, 0, 0}, {F, 0, 0}, {-F, 0, 0}, {2 * F, 0, 0}, {-2 * F, 0, 0}, {0, F, 0}, {0, -F, 0}, {0, 2 * F, 0},
      {0, -2 * F, 0}, {F, F, 0}, {-F, F, 0}, {-F, -F, 0}, {F, -F, 0}, {2 * F, 2 * F, 0}, {-2 * F, 2 * F, 0}};
  for (std::size_t r = 0; r < start.size(); ++r)
    for (int m = 0; m < 3; ++m) EXPECT_DOUBLE_EQ(fields[r][m], start[r][m]) << "run " << r << " axis " << m;
  const double last[3] = {0.0, 2 * F, -2 * F};  // the last pair run: -2 along z, +2 along y
  for (int m = 0; m < 3; ++m) EXPECT_DOUBLE_EQ(fields[36][m], last[m]);
  EXPECT_EQ(fields[37], (std::array<double, 3>{0.0, 0.0, 0.0}));
  for (int m = 1; m <= 3; ++m) EXPECT_EQ(EFIELD(m), 0.0);
  EXPECT_NEAR(row("** DIPOLE **", "Z")[0], model.mu[2], 1e-5);
  EXPECT_TRUE(has(lines("FOR006"), " APPLIED ELECTRIC FIELD MAGNITUDE:         0.00200"));
}

TEST_F(POLARTest, EachRunStartsFromThePreviousDensityAndTheLastFromTheZeroFieldOne) {
  keywords("1SCF POLAR LET");
  // Each SCF leaves a density and an extrapolation history of its own field; record what it
  // starts from.
  std::vector<std::array<double, 2>> seen;
  auto leave = [](double v) {
    DENSMAT.PTOT(1) = v, DENSMAT.PALPHA(1) = DENSMAT.PBETA(1) = 0.5 * v;
    for (int k = 1; k <= 4; ++k) SCFOLD.ARR(k, 1) = v;
  };
  driverEnergyForTests = [&](const double*, bool, double& heat, bool, double*, bool) {
    const double F[3] = {EFIELD(1), EFIELD(2), EFIELD(3)};
    seen.push_back({DENSMAT.PTOT(1), SCFOLD.ARR(4, 1)});
    leave(1.0 + 10.0 * F[0] + 100.0 * F[1] + 1000.0 * F[2]);
    heat = model.heat(F);
  };
  leave(-1.0);
  POLAR();
  ASSERT_EQ(seen.size(), 38u);
  EXPECT_EQ(seen[0][0], -1.0);
  EXPECT_DOUBLE_EQ(seen[1][0], 1.0);    // the zero-field density
  EXPECT_DOUBLE_EQ(seen[2][0], 1.01);   // that of +F along x
  EXPECT_DOUBLE_EQ(seen[36][0], 1.0 - 0.2 - 2.0);  // that of the run before the last: -2F along y and z
  // The zero-field SCF after the runs starts converged, history included.
  EXPECT_DOUBLE_EQ(seen[37][0], 1.0);
  EXPECT_DOUBLE_EQ(seen[37][1], 1.0);
  EXPECT_DOUBLE_EQ(DENSMAT.PTOT(1), 1.0);
}

TEST_F(POLARTest, APolymerAndAZeroFieldAreRefusedWithAMessage) {
  keywords("1SCF POLAR=0.0 LET");
  POLAR();
  EXPECT_EQ(fields.size(), 1u);  // the zero-field heat only
  EXPECT_TRUE(has(lines("FOR006"), " THE FIELD AFTER POLAR= MUST NOT BE ZERO: THE POLARIZABILITIES ARE NOT CALCULATED"));

  fields.clear();
  keywords("1SCF POLAR");
  SOLIDS.NTVEC = 1;
  POLAR();
  SOLIDS.NTVEC = 0;
  EXPECT_TRUE(fields.empty());
  EXPECT_EQ(from(lines("FOR006"), " POLARIZABILITIES CANNOT", 2),
            (std::vector<std::string>{" POLARIZABILITIES CANNOT BE CALCULATED FOR A SYSTEM WITH TRANSLATION VECTORS",
                                      " (POLYMER, LAYER OR SOLID): POLAR IS NOT DONE"}));
}

// The dipole of the field runs is the results report's dipole with the sign the differences
// use; an ion's is taken about its centre of mass, so moving the ion leaves it unchanged.
using DIPINDTest = testing::ReportTest;

TEST_F(DIPINDTest, IsTheReportsDipoleReversedAndAnIonsDoesNotMoveWithIt) {
  keywords("1SCF POLAR");
  water();
  std::vector<double> q(3);
  CHRGE(DENSMAT.PTOT.raw(), q.data());
  for (int a = 1; a <= 3; ++a) q[a - 1] = ELEMTAB.ELCORE(MOLSPEC.ATNUM(a)) - q[a - 1];
  Array2<double> xyz("test.xyz", 3, SIZES.atoms);
  GMETRY(GEOARR.GEO, xyz);
  double unused[3] = {}, v[3] = {};
  DIPOLE(DENSMAT.PTOT.raw(), q.data(), xyz, unused, 1);  // the vector goes to DIPCHG
  DIPIND(v);
  for (int m = 0; m < 3; ++m) EXPECT_NEAR(v[m], -DIPCHG.DIPVEC(m + 1), 1e-9) << m;

  // The anion: one more electron on the oxygen; then the whole ion moved by (3, 1, -2).
  resetJobState();
  DENSMAT.PTOT(1) += 1.0;
  double before[3] = {}, after[3] = {};
  DIPIND(before);
  std::vector<testing::Atom> moved;
  for (int a = 1; a <= 3; ++a) moved.push_back({MOLSPEC.ATNUM(a), xyz(1, a) + 3, xyz(2, a) + 1, xyz(3, a) - 2, 0, 0, 0});
  geometry(moved, true);  // the density stays
  DIPIND(after);
  double change = 0.0;
  for (int m = 0; m < 3; ++m) {
    EXPECT_NEAR(after[m], before[m], 1e-9) << m;
    change += std::abs(before[m] - v[m]);
  }
  EXPECT_GT(change, 0.1);  // the extra electron shows
}

}  // namespace
}  // namespace quelt
