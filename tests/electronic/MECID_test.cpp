// The diagonal of the C.I. matrix that the derivatives use.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ci_testing.h"

namespace quelt {
namespace {

using namespace quelt::testing;

TEST(MECID, DiagonalIsTheMicrostateEnergyLessTheReference) {
  std::vector<double> ecimo;
  const int n = 4;
  const int nmicro = setUpActiveSpace(n, 2, 2, ecimo, 13u);
  CIDIMS.NACTMO = n;
  CIDIMS.NMICRO = nmicro;
  CIDIMS.NCORE = 2;
  const Vec eigs = testing::randomVec(8, 1u, -10.0, 5.0);
  double gse = 0.0, e[kActiveOrbitals], diag[kCiMicrostates];
  MECID(eigs.data(), gse, e, diag);
  // The reference determinant has orbitals 1, 2 doubly occupied: its energy is the mean-field
  // energy sum 2 e + sum (2J - K) over the pairs, which GSE holds with the reference weights.
  for (int i = 1; i <= n; ++i) {
    double want = eigs[static_cast<std::size_t>(2 + i - 1)];
    for (int j = 1; j <= n; ++j) want -= (2.0 * CIINTS(i, i, j, j) - CIINTS(i, j, i, j)) * CIWRK.OCCREF(j);
    EXPECT_NEAR(e[i - 1], want, 1e-12);
  }
  for (int k = 1; k <= nmicro; ++k) {
    auto h = applyH(detOf(k, n), n, std::vector<double>(e, e + n));
    for (const auto& [d, v] : applyTwoElectronCorrection(detOf(k, n), n)) h[d] += v;
    EXPECT_NEAR(diag[k - 1] + gse, h[detOf(k, n)], 1e-12);
  }
}

}  // namespace
}  // namespace quelt
