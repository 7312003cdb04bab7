// The density change of the selected state against the one-particle density of the same
// determinants.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ci_testing.h"

namespace quelt {
namespace {

using namespace quelt::testing;

// Compares the change MECIP makes to the packed density PTOT with one built independently: a
// density over the active M.O.s is summed from pairs of microstates, the reference occupations are
// taken off, and the result is carried to the atomic orbitals through C. MECIP takes its sizes,
// state vector and reference from shared tables, so these must be set before the call.
TEST(MECIP, AddsTheOneParticleDensityOfTheStateLessTheReference) {
  std::vector<double> ecimo;
  const int n = 3;
  const int nmicro = setUpActiveSpace(n, 2, 1, ecimo, 21u);
  CIDIMS.NACTMO = n;
  CIDIMS.NMICRO = nmicro;
  CIDIMS.NCORE = 1;
  const int norb = 5;
  testing::setMolecule({{6, 4}, {1, 1}});
  const Vec C = testing::randomVec(static_cast<std::size_t>(norb) * norb, 4u);
  Vec c = testing::randomVec(static_cast<std::size_t>(nmicro), 8u);
  double norm = 0.0;
  for (double x : c) norm += x * x;
  for (int k = 1; k <= nmicro; ++k) CIMAT.CIVEC(k) = c[static_cast<std::size_t>(k - 1)] / std::sqrt(norm);
  for (int k = 1; k <= 15; ++k) DENSMAT.PTOT(k) = 0.0;
  double D[100], W[50];
  MECIP(C.data(), norb, D, W);

  // gamma(p, q) = sum over spins and microstates of c_I c_J <I| a+p aq |J>, over active M.O.s
  std::vector<double> gamma(static_cast<std::size_t>(n) * n, 0.0);
  for (int I = 1; I <= nmicro; ++I)
    for (int J = 1; J <= nmicro; ++J)
      for (int s = 0; s < 2; ++s)
        for (int p = 1; p <= n; ++p)
          for (int q = 1; q <= n; ++q) {
            Det d = detOf(J, n);
            double sign = 1.0;
            if (excite(d, spinOrbital(p, s), spinOrbital(q, s), sign) && d == detOf(I, n))
              gamma[static_cast<std::size_t>((q - 1) * n + p - 1)] += sign * CIMAT.CIVEC(I) * CIMAT.CIVEC(J);
          }
  // OCCREF counts electrons per spin, hence the factor 2. As CIVEC has unit length, the diagonal
  // of gamma sums to the 3 active electrons before this step.
  for (int p = 1; p <= n; ++p) gamma[static_cast<std::size_t>((p - 1) * n + p - 1)] -= 2.0 * CIWRK.OCCREF(p);
  for (int i = 1; i <= norb; ++i)
    for (int j = 1; j <= i; ++j) {
      double want = 0.0;
      // One core M.O. comes first, so active M.O. p is column p of C counted from zero: p = 1
      // starts at element 5.
      for (int p = 1; p <= n; ++p)
        for (int q = 1; q <= n; ++q)
          want += C[static_cast<std::size_t>(p) * norb + i - 1] * gamma[static_cast<std::size_t>((q - 1) * n + p - 1)] *
                  C[static_cast<std::size_t>(q) * norb + j - 1];
      EXPECT_NEAR(DENSMAT.PTOT(static_cast<int>(packedIndex(i, j))), want, 1e-12) << i << "," << j;
    }
}

TEST(MECIP, ReferenceMicrostateAloneLeavesTheDensityUnchanged) {
  std::vector<double> ecimo;
  setUpActiveSpace(2, 1, 1, ecimo, 2u);
  CIWRK.OCCREF(1) = 1.0;
  CIWRK.OCCREF(2) = 0.0;
  CIDIMS.NACTMO = 2;
  CIDIMS.NMICRO = 4;
  CIDIMS.NCORE = 0;
  testing::setMolecule({{1, 1}, {1, 1}});
  for (int k = 1; k <= 4; ++k) CIMAT.CIVEC(k) = k == 1 ? 1.0 : 0.0;  // alpha 10 beta 10
  const double C[4] = {0.6, 0.8, 0.8, -0.6};
  // Starting from nonzero values shows that PTOT is added to and not overwritten. The state holds
  // M.O. 1 twice, so the change is 2 - 2 * 1 = 0 and 0.25, 0.5 and 0.75 must survive.
  for (int k = 1; k <= 3; ++k) DENSMAT.PTOT(k) = 0.25 * k;
  double D[4], W[4];
  MECIP(C, 2, D, W);
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(DENSMAT.PTOT(k), 0.25 * k, 1e-15);
}

}  // namespace
}  // namespace quelt
