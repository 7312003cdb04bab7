// The ESP tests' molecule: a results-report fixture with the exponents of MNDO oxygen, hydrogen
// and carbon, orthonormal vectors that mix every orbital, the ESP atoms from the geometry and
// points on a shell about them.
#pragma once
#include <cmath>

#include "../electronic/report_fixture.h"
#include "properties_testing.h"
#include "shared/sizes.h"
#include "shared/storage.h"

namespace quelt::testing {

class EspFixture : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    keywords("1SCF ESP");
    ZETAS.ZS(8) = ZETAS.ZP(8) = 2.699905;
    ZETAS.ZS(1) = 1.331967;
    ZETAS.ZS(6) = ZETAS.ZP(6) = 1.787537;
    METHPEP.NELTYPE = 0;
  }
  // The ESP atoms from the geometry, and points on a shell about them (angstrom).
  void espAtoms(double reach = 2.6, int count = 14) {
    Array2<double> xyz("test.xyz", 3, SIZES.atoms);
    GMETRY(GEOARR.GEO, xyz);
    ESPGEO.NESPAT = MOLSPEC.NATREAL;
    for (int i = 1; i <= ESPGEO.NESPAT; ++i) {
      ESPGEO.ESPZ(i) = MOLSPEC.ATNUM(i);
      for (int k = 1; k <= 3; ++k) ESPGEO.ESPXYZ(k, i) = xyz(k, i);
    }
    ESPGEO.NESPPT = count;
    for (int k = 1; k <= count; ++k) {
      const double t = 0.7 * k, s = std::acos(1.0 - 2.0 * (k - 0.5) / count);
      const double dir[3] = {std::sin(s) * std::cos(t), std::sin(s) * std::sin(t), std::cos(s)};
      for (int c = 1; c <= 3; ++c) ESPWORK.PTXYZ(c, k) = 0.3 + reach * dir[c - 1];
    }
    for (int i = 1; i <= ESPGEO.NESPAT + 4; ++i) ESPFW.FITB(i) = 0.0;
  }
  // Vectors that mix every orbital: a rotation of the unit vectors by a fixed orthogonal matrix.
  void mixedVectors() {
    const int n = MOLSPEC.NORBTOT;
    Full A(n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) A(i, j) = std::sin(1.3 * i + 0.7 * j * j) + (i == j ? 3.0 * i : 0.0) + std::sin(1.3 * j + 0.7 * i * i);
    // The orthogonal polar factor of the symmetric A: A (A^2)^-1/2.
    const Full root = matrixFunction(product(A, A), [](double e) { return 1.0 / std::sqrt(e); });
    const Full U = product(A, root);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) eigvec(EIGVEC.CALPHA, i, j) = eigvec(EIGVEC.CBETAV, i, j) = U(i, j);
  }

  void water() {
    geometry({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 1, 0, 0}, {1, 0.96, 104.5, 0, 1, 2, 0}}, false);
    rhf(8);
    mixedVectors();
  }
};

}  // namespace quelt::testing
