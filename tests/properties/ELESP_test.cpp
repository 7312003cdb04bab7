// The electrostatic potential: the Boys table and evaluator against quadrature, the contracted
// basis and the carried density against an independent overlap and S^-1/2, the potential at
// the points against independent closed-form integrals of the same functions and density, the
// hydrogen atom against the exact potential of its Slater density, far points against the total
// charge, the UHF density, the refused atoms and the STO-3G table.
#include "properties/properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "esp_fixture.h"
#include "esp_oracle.h"
#include "properties/esp.h"
#include "properties_testing.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

namespace oracle = testing::esp_oracle;
using oracle::LD;
using testing::Atom;
using testing::Full;
using testing::ReportTest;

TEST(FSUB, TableEntriesAgreeWithQuadrature) {
  initialiseStorage(kSize220);
  for (int m = 0; m <= 8; ++m)
    for (int k = 0; k <= 820; k += 7) {
      const double T = 0.05 * k;
      double F = 0.0;
      FSUB(m, T, F);
      EXPECT_NEAR(F, static_cast<double>(oracle::boys(m, T)), 1e-14) << "m " << m << " T " << T;
    }
  double F = 0.0;
  FSUB(3, 0.0, F);
  EXPECT_DOUBLE_EQ(F, 1.0 / 7.0);
}

class ELESPTest : public testing::EspFixture {
 protected:
  // The primitives of function f of the ESP basis, read back from ESPINIT.
  static std::vector<oracle::Prim> primitives(int f) {
    std::vector<oracle::Prim> r;
    const int NG = esp::state.basis.NG;
    for (int g = 1; g <= NG; ++g) {
      const int q = (f - 1) * NG + g;
      r.push_back({ESPINIT.PRCOEF(q), ESPINIT.PREXPN(q), {ESPINIT.PRXYZ(1, q), ESPINIT.PRXYZ(2, q), ESPINIT.PRXYZ(3, q)}, ESPINIT.PRDIR(q)});
    }
    return r;
  }
  template <class Raw>
  static LD contracted(int f1, int f2, const LD* C, Raw raw) {
    LD s = 0.0L;
    for (const auto& p : primitives(f1))
      for (const auto& q : primitives(f2)) s += oracle::integral(p, q, C, raw);
    return s;
  }
  static double P(int f1, int f2) {
    return esp::state.density[static_cast<std::size_t>(f2 - 1) * esp::state.basis.NFUNC + (f1 - 1)];
  }
  // The total potential at point k: cores minus the full double sum over ordered pairs.
  static double referencePotential(int k) {
    const LD C[3] = {ESPWORK.PTXYZ(1, k) / 0.529167L, ESPWORK.PTXYZ(2, k) / 0.529167L, ESPWORK.PTXYZ(3, k) / 0.529167L};
    LD v = 0.0L;
    for (int a = 1; a <= ESPGEO.NESPAT; ++a) {
      LD d2 = 0.0L;
      for (int c = 0; c < 3; ++c) d2 += std::pow(ESPGEO.ESPXYZ(c + 1, a) / 0.529167L - C[c], 2);
      v += ELEMTAB.ELCORE(ESPGEO.ESPZ(a)) / std::sqrt(d2);
    }
    const int n = esp::state.basis.NFUNC;
    for (int f1 = 1; f1 <= n; ++f1)
      for (int f2 = 1; f2 <= n; ++f2) v -= P(f1, f2) * contracted(f1, f2, C, oracle::rawAttraction);
    return static_cast<double>(v);
  }
  // Electrons of the carried density: the trace of P S with the oracle's overlap.
  static double electrons() {
    const int n = esp::state.basis.NFUNC;
    LD t = 0.0L;
    for (int f1 = 1; f1 <= n; ++f1)
      for (int f2 = 1; f2 <= n; ++f2) t += P(f1, f2) * contracted(f1, f2, nullptr, oracle::rawOverlap);
    return static_cast<double>(t);
  }
};
TEST_F(ELESPTest, BoysEvaluatorAgreesWithQuadratureOverTheTableAndBeyond) {
  water();
  espAtoms();
  ELESP();  // fills the table
  const double* table = ESPINIT.BOYS.raw();
  for (double T = 0.0; T <= 60.0; T += 0.0173) {
    double F[3];
    esp::boys<2>(table, T, F);
    for (int m = 0; m <= 2; ++m) EXPECT_NEAR(F[m], static_cast<double>(oracle::boys(m, T)), 1e-13) << "m " << m << " T " << T;
  }
}

TEST_F(ELESPTest, CarriedDensityHoldsTheElectronsAndMatchesAnIndependentRoot) {
  water();
  espAtoms();
  ELESP();
  const auto& b = esp::state.basis;
  ASSERT_EQ(b.NFUNC, 6);
  EXPECT_EQ(b.NSFUNC, 3);
  EXPECT_EQ(b.NPATOM, 1);
  EXPECT_EQ(b.orbital, (std::vector<int>{1, 5, 6, 2, 3, 4}));  // O s, H s, H s, O px, py, pz
  // Each contracted function is nearly normalised by its fit (the expansions are least-squares
  // fits, not exact).
  for (int f = 1; f <= 6; ++f) EXPECT_NEAR(static_cast<double>(contracted(f, f, nullptr, oracle::rawOverlap)), 1.0, 2e-3) << f;
  EXPECT_NEAR(electrons(), 8.0, 1e-9);
  // P = S^-1/2 C n C^T S^-1/2 with the oracle's S and a Jacobi root, in orbital order.
  Full S(6), D(6);
  for (int f1 = 1; f1 <= 6; ++f1)
    for (int f2 = 1; f2 <= 6; ++f2) S(b.orbital[f1 - 1], b.orbital[f2 - 1]) = static_cast<double>(contracted(f1, f2, nullptr, oracle::rawOverlap));
  const Full R = testing::matrixFunction(S, [](double e) { return 1.0 / std::sqrt(e); });
  Full C(6);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) C(i, j) = eigvec(EIGVEC.CALPHA, i, j);
  const Full RC = testing::product(R, C);
  for (int f1 = 1; f1 <= 6; ++f1)
    for (int f2 = 1; f2 <= 6; ++f2) {
      double p = 0.0;
      for (int k = 1; k <= 4; ++k) p += 2.0 * RC(b.orbital[f1 - 1], k) * RC(b.orbital[f2 - 1], k);
      EXPECT_NEAR(P(f1, f2), p, 1e-10) << f1 << "," << f2;
    }
}

TEST_F(ELESPTest, PotentialAgreesWithIndependentIntegralsOfTheSameDensity) {
  struct Case {
    const char* name;
    bool sto3g;
    double reach;
  } cases[] = {{"STO-6G", false, 2.6}, {"STO-3G", true, 2.6}, {"STO-6G close", false, 1.2}};
  for (const Case& c : cases) {
    keywords(c.sto3g ? "1SCF ESP STO3G" : "1SCF ESP");
    water();
    espAtoms(c.reach);
    ELESP();
    for (int k = 1; k <= ESPGEO.NESPPT; ++k) EXPECT_NEAR(ESPWORK.PTPOT(k), referencePotential(k), 1e-6) << c.name << " point " << k;
    // the fit's right-hand side: V(k) / r(A, k) summed over the points
    for (int a = 1; a <= 3; ++a) {
      double b = 0.0;
      for (int k = 1; k <= ESPGEO.NESPPT; ++k) {
        double d2 = 0.0;
        for (int m = 1; m <= 3; ++m) d2 += std::pow((ESPGEO.ESPXYZ(m, a) - ESPWORK.PTXYZ(m, k)) / 0.529167, 2);
        b += ESPWORK.PTPOT(k) / std::sqrt(d2);
      }
      EXPECT_NEAR(ESPFW.FITB(a), b, 1e-12 * std::fabs(b) + 1e-14) << c.name << " atom " << a;
    }
  }
}

TEST_F(ELESPTest, CarbonAndHydrogenPotentialAgreesAcrossManyShellPairs) {
  // Ethylene-like C2H4, Cartesian: pairs of p shells on different atoms and s-p across atoms.
  geometry({{6, 0, 0, 0, 0, 0, 0}, {6, 1.33, 0, 0, 0, 0, 0}, {1, -0.55, 0.93, 0.1, 0, 0, 0}, {1, -0.55, -0.93, 0, 0, 0, 0},
            {1, 1.88, 0.93, 0, 0, 0, 0}, {1, 1.88, -0.93, -0.1, 0, 0, 0}},
           true);
  rhf(12);
  mixedVectors();
  espAtoms(3.0, 8);
  ELESP();
  for (int k = 1; k <= ESPGEO.NESPPT; ++k) EXPECT_NEAR(ESPWORK.PTPOT(k), referencePotential(k), 1e-6) << "point " << k;
}

TEST_F(ELESPTest, HydrogenAtomApproachesTheSlaterDensityAndFarPointsTheTotalCharge) {
  // One electron in hydrogen's 1s: V(r) = (zeta + 1/r) exp(-2 zeta r) for the Slater density.
  geometry({{1, 0, 0, 0, 0, 0, 0}}, true);
  rhf(1);
  eigvec(EIGVEC.CALPHA, 1, 1) = 1.0;
  espAtoms();
  const double zeta = 1.331967;
  const double radii[3] = {1.0, 1.5, 2.0};  // bohr
  ESPGEO.NESPPT = 3;
  for (int k = 1; k <= 3; ++k) {
    ESPWORK.PTXYZ(1, k) = radii[k - 1] * 0.529167;
    ESPWORK.PTXYZ(2, k) = ESPWORK.PTXYZ(3, k) = 0.0;
  }
  ELESP();
  for (int k = 1; k <= 3; ++k) {
    const double r = radii[k - 1], exact = (zeta + 1.0 / r) * std::exp(-2.0 * zeta * r);
    EXPECT_NEAR(ESPWORK.PTPOT(k), exact, 2e-3 * exact) << "r " << r;
  }

  // Water with two electrons removed: at 200 bohr V r is the charge +2 within the dipole term.
  water();
  rhf(6);
  espAtoms(200.0 * 0.529167, 6);
  ELESP();
  for (int k = 1; k <= 6; ++k) {
    double r2 = 0.0;
    for (int m = 1; m <= 3; ++m) r2 += std::pow(ESPWORK.PTXYZ(m, k) / 0.529167, 2);
    EXPECT_NEAR(ESPWORK.PTPOT(k) * std::sqrt(r2), 2.0, 2e-2) << "point " << k;
  }
}

TEST_F(ELESPTest, UhfSumsTheAlphaAndBetaDensities) {
  water();
  espAtoms();
  ELESP();
  const std::vector<double> rhfDensity = esp::state.density;
  const std::vector<double> rhfPotential(ESPWORK.PTPOT.raw(), ESPWORK.PTPOT.raw() + ESPGEO.NESPPT);
  // The same vectors for both spins with four electrons each: the RHF density again.
  keywords("1SCF ESP UHF");
  uhf(4, 4);
  espAtoms();
  ELESP();
  for (std::size_t k = 0; k < rhfDensity.size(); ++k) EXPECT_NEAR(esp::state.density[k], rhfDensity[k], 1e-13);
  for (int k = 1; k <= ESPGEO.NESPPT; ++k) EXPECT_NEAR(ESPWORK.PTPOT(k), rhfPotential[static_cast<std::size_t>(k - 1)], 1e-12);
  // A doublet cation: five alpha and two beta electrons.
  uhf(5, 2);
  espAtoms();
  ELESP();
  EXPECT_NEAR(electrons(), 7.0, 1e-9);
}

TEST_F(ELESPTest, AtomsWithoutOrbitalsCountAsCoresAndOthersThanOneOrFourAreRefused) {
  // Sodium has no orbitals: only hydrogen's function, and sodium's core charge +1.
  geometry({{1, 0, 0, 0, 0, 0, 0}, {11, 2.5, 0, 0, 0, 0, 0}}, true);
  rhf(1);
  eigvec(EIGVEC.CALPHA, 1, 1) = 1.0;
  espAtoms();
  ELESP();
  EXPECT_EQ(esp::state.basis.NFUNC, 1);
  for (int k = 1; k <= ESPGEO.NESPPT; ++k) EXPECT_NEAR(ESPWORK.PTPOT(k), referencePotential(k), 1e-6) << "point " << k;

  // Oxygen given nine orbitals (as external parameters can): refused before any integral.
  water();
  MOLSPEC.ORBLST(1) = 9, MOLSPEC.ORBFST(2) = 10, MOLSPEC.ORBLST(2) = 10, MOLSPEC.ORBFST(3) = MOLSPEC.ORBLST(3) = 11;
  MOLSPEC.NORBTOT = 11;
  espAtoms();
  bool stopped = false;
  try {
    ELESP();
  } catch (const StopRun&) {
    stopped = true;
  }
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(has(lines("FOR006"), " ESP CHARGES NEED ATOMS WITH 0, 1 OR 4 ORBITALS: ATOM   1 ( O) HAS 9"));
}

TEST(SETUP3, HoldsTheThreeGaussianFitsAndZerosElsewhere) {
  initialiseStorage(kSize220);
  SETUP3();
  const double c[3] = {0.1543289673, 0.5353281423, 0.4446345422}, a[3] = {2.227660584, 0.4057711562, 0.1098175104};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(GAUSSTB.COEF(k, 1, 1), c[k - 1]);
    EXPECT_EQ(GAUSSTB.EXPN(k, 1, 1), a[k - 1]);
    EXPECT_EQ(GAUSSTB.COEF(k, 1, 2), 0.0);
  }
  for (int n = 1; n <= 5; ++n)
    for (int l = 1; l <= 2; ++l)
      for (int k = 4; k <= 6; ++k) EXPECT_EQ(GAUSSTB.COEF(k, n, l), 0.0);
  // Every fit of a normalised Slater function is itself normalised to within its fit error:
  // the sum of c_i c_j (2 sqrt(a_i a_j) / (a_i + a_j))^(3/2 + l).
  for (int n = 1; n <= 5; ++n)
    for (int l = 1; l <= 2; ++l) {
      if (n == 1 && l == 2) continue;
      double s = 0.0;
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
          const double ai = GAUSSTB.EXPN(i, n, l), aj = GAUSSTB.EXPN(j, n, l);
          s += GAUSSTB.COEF(i, n, l) * GAUSSTB.COEF(j, n, l) * std::pow(2.0 * std::sqrt(ai * aj) / (ai + aj), 1.5 + (l - 1));
        }
      EXPECT_NEAR(s, 1.0, 2e-3) << "n " << n << " l " << l;
    }
}

}  // namespace
}  // namespace quelt
