// The C.I. matrix against a determinant code that applies creation and annihilation operators
// with their fermionic signs, and the spin-exchange couplings against the S**2 operator.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ci_testing.h"

namespace quelt {
namespace {

using namespace quelt::testing;

// Checks MECIH one column at a time: setUpActiveSpace first fills the shared microstate tables,
// MECIH then writes the packed triangle, and each column is compared with a map from determinant
// to coefficient. The spin test reads the partner lists that MECIH leaves in MECIW, so MECIH must
// have just run for the same space. The last test writes its microstates by hand.
struct SpaceCase {
  int n, nalpha, nbeta;
};
void PrintTo(const SpaceCase& c, std::ostream* os) {
  *os << c.n << " active M.O.s, " << c.nalpha << " alpha and " << c.nbeta << " beta electrons";
}

class MecihTest : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(MecihTest, MatrixMatchesTheDeterminantHamiltonian) {
  const SpaceCase c = GetParam();
  std::vector<double> ecimo;
  const int nmicro = setUpActiveSpace(c.n, c.nalpha, c.nbeta, ecimo, 3u + static_cast<unsigned>(c.n));
  std::vector<double> diag(static_cast<std::size_t>(nmicro));
  for (int k = 1; k <= nmicro; ++k)
    diag[static_cast<std::size_t>(k - 1)] = DIAGI(&ROTMAT.MSALPH(1, k), &ROTMAT.MSBETA(1, k), ecimo.data(), CIINTS, c.n);
  std::vector<double> h(packedSize(nmicro));
  MECIH(diag.data(), h.data(), c.n, nmicro);
  for (int J = 1; J <= nmicro; ++J) {
    auto hj = applyH(detOf(J, c.n), c.n, ecimo);
    for (const auto& [d, v] : applyTwoElectronCorrection(detOf(J, c.n), c.n)) hj[d] += v;
    for (int I = J; I <= nmicro; ++I) {
      const auto it = hj.find(detOf(I, c.n));
      const double want = it == hj.end() ? 0.0 : it->second;
      EXPECT_NEAR(h[static_cast<std::size_t>(packedIndex(I, J) - 1)], want, 1e-12) << "element " << I << "," << J;
    }
  }
}

TEST_P(MecihTest, SpinExchangePartnersGiveTheSquaredSpinOperator) {
  const SpaceCase c = GetParam();
  std::vector<double> ecimo;
  const int nmicro = setUpActiveSpace(c.n, c.nalpha, c.nbeta, ecimo, 17u);
  std::vector<double> diag(static_cast<std::size_t>(nmicro)), h(packedSize(nmicro));
  MECIH(diag.data(), h.data(), c.n, nmicro);
  // S**2 = S-S+ + Sz + Sz**2, applied to each determinant.
  const double ne = c.nalpha + c.nbeta, sz = 0.5 * (c.nalpha - c.nbeta);
  for (int J = 1; J <= nmicro; ++J) {
    std::map<Det, double> s2;
    s2[detOf(J, c.n)] += sz * sz + sz;
    for (int p = 1; p <= c.n; ++p)
      for (int q = 1; q <= c.n; ++q) {
        // excite changes d, so each p, q pair starts from a fresh copy, and the S- step acts on
        // what the S+ step left, with one sign carried through both.
        Det d = detOf(J, c.n);
        double sign = 1.0;
        if (!excite(d, spinOrbital(q, 0), spinOrbital(q, 1), sign)) continue;  // S+ part
        if (!excite(d, spinOrbital(p, 1), spinOrbital(p, 0), sign)) continue;  // S- part
        s2[d] += sign;
      }
    for (int I = 1; I <= nmicro; ++I) {
      // From the program's quantities: the diagonal from the double occupations, and 1 for
      // every recorded partner (either way round).
      double got = 0.0;
      if (I == J) {
        int ndouble = 0;
        for (int o = 1; o <= c.n; ++o) ndouble += ROTMAT.MSALPH(o, I) * ROTMAT.MSBETA(o, I);
        // The diagonal comes to ne/2 - ndouble + sz**2. Two alpha electrons and one beta with one
        // M.O. doubly occupied give g = 4 - 1 = 3 and got = 1.5 - 0.75 = 0.75, the doublet value.
        const double g = 4.0 * ndouble - (ne - 2.0 * c.nalpha) * (ne - 2.0 * c.nalpha);
        got = 0.5 * ne - 0.25 * g;
      }
      for (int p = 1; p < MECIW.NPART(I); ++p)
        if (MECIW.IPART(I, p) == J) got += 1.0;
      for (int p = 1; p < MECIW.NPART(J); ++p)
        if (MECIW.IPART(J, p) == I) got += 1.0;
      const auto it = s2.find(detOf(I, c.n));
      EXPECT_NEAR(got, it == s2.end() ? 0.0 : it->second, 1e-12) << I << "," << J;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ActiveSpaces, MecihTest,
                         ::testing::Values(SpaceCase{2, 1, 1}, SpaceCase{3, 2, 1}, SpaceCase{4, 2, 2}, SpaceCase{4, 3, 1},
                                           SpaceCase{5, 2, 2}, SpaceCase{5, 3, 2}),
                         [](const auto& info) {
                           // A test name cannot hold the spaces of the PrintTo text, so
                           // SpaceCase{4, 2, 2} becomes n4a2b2.
                           return "n" + std::to_string(info.param.n) + "a" + std::to_string(info.param.nalpha) + "b" +
                                  std::to_string(info.param.nbeta);
                         });

TEST(MECIH, MicrostatesThreeElectronsApartOrOfOtherAlphaCountDoNotInteract) {
  std::vector<double> ecimo;
  setUpActiveSpace(4, 2, 1, ecimo, 9u);
  // 1: alpha 1100 beta 1000; 2: alpha 0011 beta 0100 (three electrons apart);
  // 3: alpha 1000 beta 1100 (one alpha fewer).
  const int a[3][4] = {{1, 1, 0, 0}, {0, 0, 1, 1}, {1, 0, 0, 0}};
  const int b[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}};
  for (int k = 1; k <= 3; ++k) {
    for (int o = 1; o <= 4; ++o) {
      ROTMAT.MSALPH(o, k) = a[k - 1][o - 1];
      ROTMAT.MSBETA(o, k) = b[k - 1][o - 1];
    }
    // NALMIC must agree with the number of ones in the MSALPH entries just written: 2, 2 and 1.
    MECIW.NALMIC(k) = k == 3 ? 1 : 2;
  }
  const double diag[3] = {1.0, 2.0, 3.0};
  // Three microstates need 3 * 4 / 2 = 6 packed elements. The array starts unset, so MECIH itself
  // has to write the zeros.
  double h[6];
  MECIH(diag, h, 4, 3);
  EXPECT_EQ(h[packedIndex(2, 1) - 1], 0.0);
  EXPECT_EQ(h[packedIndex(3, 1) - 1], 0.0);
  EXPECT_EQ(h[packedIndex(3, 3) - 1], 3.0);
}

}  // namespace
}  // namespace quelt
