#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "derivatives/derivatives.h"
#include "derivatives_fixture.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::GeoAtom;
using testing::ScratchFolder;

const std::vector<GeoAtom> kFormaldehyde = {
    {6, 0.02, -0.01, 0.03}, {8, 1.23, 0.05, -0.02}, {1, -0.55, 0.95, 0.04}, {1, -0.52, -0.93, 0.1}};

void setUpFormaldehyde(int method, const std::string& keys) {
  testing::setJob(method, kFormaldehyde, true, testing::allVariables(kFormaldehyde, true), keys);
  testing::setDensity(keys.find("UHF") != std::string::npos);
}

Array2<double> coordinates() {
  Array2<double> xyz("test.coord", 3, SIZES.atoms);
  GMETRY(GEOARR.GEO, xyz);
  return xyz;
}

// Every pair term goes to one atom with one sign and to the other with the other.
TEST(DCART, DerivativesOfAFreeMoleculeSumToZeroOverTheAtoms) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  for (int method = 1; method <= 4; ++method)
    for (const char* keys : {"", "PREC", "UHF"}) {
      setUpFormaldehyde(method, keys);
      testing::frozenHeat(false);
      Array2<double> d("test.der", 3, SIZES.variables);
      DCART(coordinates(), d);
      for (int m = 1; m <= 3; ++m) {
        double sum = 0.0, size = 0.0;
        for (int a = 1; a <= MOLSPEC.NATREAL; ++a) {
          sum += d(m, a);
          size += std::abs(d(m, a));
        }
        EXPECT_GT(size, 1.0);
        EXPECT_NEAR(sum, 0.0, 1e-9 * size) << "method " << method << " keys '" << keys << "' axis " << m;
      }
    }
}

// Turning the molecule, with its density turned alike (the p orbitals of each atom transform
// as the axes), turns every atom's derivative vector by the same rotation.
TEST(DCART, RotatingTheMoleculeRotatesEachAtomsDerivatives) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  const double a = 0.7, b = -1.1, c = 0.4;
  const double Q[3][3] = {{std::cos(a) * std::cos(b), std::cos(a) * std::sin(b) * std::sin(c) - std::sin(a) * std::cos(c),
                           std::cos(a) * std::sin(b) * std::cos(c) + std::sin(a) * std::sin(c)},
                          {std::sin(a) * std::cos(b), std::sin(a) * std::sin(b) * std::sin(c) + std::cos(a) * std::cos(c),
                           std::sin(a) * std::sin(b) * std::cos(c) - std::cos(a) * std::sin(c)},
                          {-std::sin(b), std::cos(b) * std::sin(c), std::cos(b) * std::cos(c)}};
  for (int method = 1; method <= 4; ++method) {
    setUpFormaldehyde(method, "PREC");
    testing::frozenHeat(false);
    Array2<double> d0("test.der0", 3, SIZES.variables), d1("test.der1", 3, SIZES.variables);
    DCART(coordinates(), d0);

    // U: per atom the identity on s and Q on (px, py, pz); P' = U P U^T.
    const auto& mol = MOLSPEC;
    const int n = mol.NORBTOT;
    std::vector<double> U(static_cast<std::size_t>(n * n), 0.0);
    for (int at = 1; at <= mol.NATREAL; ++at) {
      const int s = mol.ORBFST(at) - 1;
      U[s * n + s] = 1.0;
      if (mol.ORBLST(at) - mol.ORBFST(at) == 3)
        for (int r = 0; r < 3; ++r)
          for (int k = 0; k < 3; ++k) U[(s + 1 + r) * n + s + 1 + k] = Q[r][k];
    }
    for (Array1<double>* P : {&DENSMAT.PTOT, &DENSMAT.PALPHA, &DENSMAT.PBETA}) {
      auto at = [&](int i, int j) { return (*P)(static_cast<int>(i >= j ? packedIndex(i, j) : packedIndex(j, i))); };
      std::vector<double> full(static_cast<std::size_t>(n * n));
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          double s = 0.0;
          for (int k = 0; k < n; ++k)
            for (int l = 0; l < n; ++l) s += U[i * n + k] * at(k + 1, l + 1) * U[j * n + l];
          full[i * n + j] = s;
        }
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) (*P)(static_cast<int>(packedIndex(i, j))) = full[(i - 1) * n + j - 1];
    }
    for (int at = 1; at <= ZMCONN.NATALL; ++at) {
      double x[3];
      for (int r = 0; r < 3; ++r) {
        x[r] = 0.3 * (r + 1);
        for (int k = 0; k < 3; ++k) x[r] += Q[r][k] * GEOARR.GEO(k + 1, at);
      }
      for (int r = 0; r < 3; ++r) GEOARR.GEO(r + 1, at) = x[r];
    }
    DCART(coordinates(), d1);
    for (int at = 1; at <= mol.NATREAL; ++at)
      for (int r = 0; r < 3; ++r) {
        double want = 0.0;
        for (int k = 0; k < 3; ++k) want += Q[r][k] * d0(k + 1, at);
        EXPECT_NEAR(d1(r + 1, at), want, 1e-4 + 1e-6 * std::abs(want)) << "method " << method << " atom " << at;
      }
  }
}

// The analytical route indexes its element-type tables, which have no entry for the capped-bond
// atom and room for 15 types: both are refused at once with a message, while a job within the
// tables goes on.
TEST(DCART, AnalyticalDerivativesRefuseCappedBondAtomsAndMoreThanFifteenElementTypes) {
  struct Refusal {
    std::vector<GeoAtom> atoms;
    int types;
    bool stops;
    const char* line;
  };
  const Refusal cases[] = {
      {kFormaldehyde, 15, false, ""},
      {kFormaldehyde, 16, true, " ANALYTICAL DERIVATIVES (ANALYT) ALLOW AT MOST 15 ELEMENTS"},
      {{{6, 0, 0, 0}, {102, 1.1, 0, 0}, {1, -0.5, 0.9, 0}}, 2, true,
       " ANALYTICAL DERIVATIVES (ANALYT) CANNOT BE USED WITH CAPPED-BOND ATOMS (Cb)"},
  };
  for (const Refusal& r : cases) {
    ScratchFolder folder;
    OPEN(6, "FOR006");
    testing::setJob(1, r.atoms, true, {}, "ANALYT");
    METHPEP.NELTYPE = r.types;
    Array2<double> d("test.der", 3, SIZES.variables);
    if (r.stops) {
      EXPECT_THROW(DCART(coordinates(), d), StopRun);
      CLOSE(6);
      bool seen = false;
      for (const std::string& l : ScratchFolder::lines("FOR006")) seen = seen || l == r.line;
      EXPECT_TRUE(seen) << r.line;
    } else {
      // the types the molecule set-up would give; the Gaussian tables stay empty here
      METHPEP.ELTYPIX(6) = 1, METHPEP.ELTYPIX(8) = 2, METHPEP.ELTYPIX(1) = 3;
      testing::frozenHeat(false);
      EXPECT_NO_THROW(DCART(coordinates(), d));
    }
  }
}

// A polymer of three cells: each atom has three entries; the default printout sums them into
// one line per atom, LARGE prints every entry.
TEST(DCART, PolymerPrintoutSumsTheCellsOfEachAtomUnlessLarge) {
  const std::vector<GeoAtom> chain = {{1, 0, 0, 0}, {1, 0.8, 0.1, 0}, {107, 3.0, 0, 0}};
  for (const char* keys : {"DCART", "DCART LARGE"}) {
    ScratchFolder folder;
    OPEN(6, "FOR006");
    testing::setJob(1, chain, true, testing::allVariables(chain, true), keys);
    testing::setDensity(false);
    testing::frozenHeat(false);
    Array2<double> d("test.der", 3, SIZES.variables);
    DCART(coordinates(), d);
    CLOSE(6);
    const auto lines = ScratchFolder::lines("FOR006");
    std::size_t head = 0;
    while (head < lines.size() && lines[head] != "          CARTESIAN COORDINATE DERIVATIVES") ++head;
    ASSERT_LT(head, lines.size());
    EXPECT_EQ(lines[head + 2], "   NUMBER  ATOM      X            Y            Z");
    const bool large = std::string(keys).find("LARGE") != std::string::npos;
    const int rows = large ? 6 : 2;
    for (int e = 1; e <= rows; ++e) {
      const int first = large ? e : 3 * e - 2;
      double s[3] = {0, 0, 0};
      for (int g = first; g < first + (large ? 1 : 3); ++g)
        for (int m = 0; m < 3; ++m) s[m] += d(m + 1, g);
      char want[80];
      std::snprintf(want, sizeof want, "%6d%6d%13.6f%13.6f%13.6f", first, 1, s[0], s[1], s[2]);
      EXPECT_EQ(lines[head + 3 + e], want) << keys;
    }
    EXPECT_EQ(lines.size(), head + 4 + rows) << keys;
  }
}

// A polymer whose cells touch: every atom of a water chain 2.6 angstrom apart meets the images
// of the others at bonding distance. The frozen-density gradient of the atoms matches central
// differences of the whole system's heat, and moving the whole chain costs nothing.
TEST(DCART, APolymerGradientMatchesTheHeatAndATranslationCostsNothing) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  const std::vector<GeoAtom> chain = {{8, 0, 0, 0}, {1, 0.95, 0.1, 0.05}, {1, -0.25, 0.92, -0.1}, {107, 2.6, 0.2, 0}};
  for (int method = 1; method <= 4; ++method)
    for (const char* keys : {"PREC", "UHF"}) {
      const bool uhf = std::string(keys) == "UHF";
      testing::setJob(method, chain, true, testing::allVariables(chain, true), keys);
      testing::setDensity(uhf);
      testing::frozenHeat(uhf);
      const int nvar = OPTVAR.NVAR;
      std::vector<double> grad(static_cast<std::size_t>(nvar), 0.0);
      DERIV(GEOARR.GEO, grad.data());
      const std::vector<double> num = testing::numericalGradient(uhf);
      double total[3] = {0, 0, 0};
      for (int k = 0; k < nvar; ++k) {
        EXPECT_NEAR(grad[k], num[k], (uhf ? 0.05 : 2e-3) + 1e-4 * std::abs(num[k]))
            << "method " << method << " " << keys << " variable " << k + 1;
        total[OPTVAR.VARLOC(2, k + 1) - 1] += grad[k];
      }
      for (double t : total) EXPECT_NEAR(t, 0.0, 1e-6) << "method " << method << " " << keys;
    }
}

}  // namespace
}  // namespace quelt
