/*
 * Checks the symmetric eigensolver RSP against spectra known in closed form, by construction or
 * from the residuals of its own results, and EPSETA against two exact powers of two. Matrices are
 * packed lower triangles, addressed by the 1-based packedIndex less one. Most tests go through
 * solve, which returns eigenvalues and vectors together; a nonzero matz asks for the vectors, zero
 * for the eigenvalues alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "electronic/electronic.h"
#include "linalg_testing.h"

namespace quelt {
namespace {

using testing::Vec;

struct Solution {
  Vec w, z;
};

// Takes the matrix by value, so whatever RSP does to its input stays in this copy and callers can
// still form residuals from their own. The vectors start as zeros and come back one after another,
// n elements each.
Solution solve(Vec a, int n, int matz) {
  testing::TrapsOn traps;
  Solution s{Vec(static_cast<std::size_t>(n)), Vec(static_cast<std::size_t>(n) * n, 0.0)};
  RSP(a.data(), n, matz, s.w.data(), s.z.data());
  return s;
}

TEST(RSP, MatchesClosedFormTridiagonalEigenvaluesWithAndWithoutVectors) {
  for (int n : {2, 9, 40}) {
    Vec a(testing::packedSize(n), 0.0);
    for (int i = 1; i <= n; ++i) {
      a[packedIndex(i, i) - 1] = 2.0;
      if (i > 1) a[packedIndex(i, i - 1) - 1] = -1.0;
    }
    const double pi = std::acos(-1.0);
    for (int matz : {n, 0}) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", matz = " + std::to_string(matz));
      const Solution s = solve(a, n, matz);
      // For n = 2 the formula gives 1 and 3. It rises with k, so comparing by position also checks
      // the ascending order.
      for (int k = 1; k <= n; ++k)
        EXPECT_NEAR(s.w[k - 1], 2.0 - 2.0 * std::cos(k * pi / (n + 1)), 1e-13) << "k = " << k;
      if (matz != 0) {
        for (int k = 1; k <= n; ++k) {
          double dot = 0.0, norm = 0.0;
          for (int j = 1; j <= n; ++j) {
            const double exact = std::sin(j * k * pi / (n + 1));
            dot += exact * s.z[static_cast<std::size_t>(k - 1) * n + j - 1];
            norm += exact * exact;
          }
          // An eigenvector's sign is arbitrary, hence fabs. The exact vector is normalised here
          // but the computed one is not, so the ratio is 1 only if that one has unit length too.
          EXPECT_NEAR(std::fabs(dot) / std::sqrt(norm), 1.0, 1e-12) << "vector " << k;
        }
      }
    }
  }
}

TEST(RSP, RandomSymmetricMatricesGiveSmallResidualsAndOrthonormalVectors) {
  const struct { int n; unsigned seed; double scale; } cases[] = {
      {3, 1, 1.0}, {8, 2, 1.0}, {31, 3, 100.0}, {64, 4, 1e-3}, {150, 5, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("n = " + std::to_string(c.n));
    const Vec a = testing::randomVec(testing::packedSize(c.n), c.seed, -c.scale, c.scale);
    const Solution s = solve(a, c.n, c.n);
    const double norm = testing::normOf(a, c.n);
    for (int k = 1; k < c.n; ++k) EXPECT_LE(s.w[k - 1], s.w[k]);
    // The bound grows with order and matrix norm, so one factor serves scales from 1e-3 to 100.
    EXPECT_LE(testing::worstResidual(a, c.n, s.w.data(), s.z.data(), c.n), 1e-13 * c.n * norm);
    EXPECT_LE(testing::worstOrthonormality(s.z.data(), c.n, c.n), 1e-13 * c.n);
    // The eigenvalues alone agree with the ones found with the vectors.
    const Solution values = solve(a, c.n, 0);
    for (int k = 0; k < c.n; ++k) EXPECT_NEAR(values.w[k], s.w[k], 1e-13 * c.n * norm);
  }
}

TEST(RSP, EqualEigenvaluesGiveOrthogonalVectors) {
  const Vec values = {-1.0, -1.0, 0.5, 2.0, 2.0, 2.0, 4.0};
  const int n = static_cast<int>(values.size());
  const Vec a = testing::withEigenvalues(values, 17);
  const Solution s = solve(a, n, n);
  // The values are listed in ascending order because they are compared by position. Vectors of a
  // repeated eigenvalue are not unique, so only residual and orthonormality are tested below.
  for (int k = 0; k < n; ++k) EXPECT_NEAR(s.w[k], values[k], 1e-13);
  EXPECT_LE(testing::worstResidual(a, n, s.w.data(), s.z.data(), n), 1e-13);
  EXPECT_LE(testing::worstOrthonormality(s.z.data(), n, n), 1e-14);
}

TEST(RSP, DiagonalAndZeroMatricesGiveSortedDiagonalAndUnitVectors) {
  const Vec diag = {0.5, -2.0, 0.0, 9.0};
  // The factor 0 makes the zero matrix; -2.0 * f is then -0.0, which still compares equal to 0.0.
  for (double f : {1.0, 0.0}) {
    Vec a(testing::packedSize(4), 0.0);
    for (int i = 1; i <= 4; ++i) a[packedIndex(i, i) - 1] = f * diag[i - 1];
    const Solution s = solve(a, 4, 4);
    const Vec sorted = {-2.0 * f, 0.0, 0.5 * f, 9.0 * f};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s.w[k], sorted[k]);
    EXPECT_LE(testing::worstOrthonormality(s.z.data(), 4, 4), 0.0);
  }
}

TEST(RSP, EigenvaluesAloneLeaveTheVectorArrayUntouched) {
  Vec a = testing::randomVec(testing::packedSize(5), 9);
  // The fill of 42 would reveal any element written.
  Vec w(5), z(25, 42.0);
  RSP(a.data(), 5, 0, w.data(), z.data());
  for (double x : z) EXPECT_EQ(x, 42.0);
}

TEST(RSP, OneByOneReturnsItsElementAndTheUnitVector) {
  const Solution s = solve({6.5}, 1, 1);
  EXPECT_EQ(s.w[0], 6.5);
  EXPECT_EQ(s.z[0], 1.0);
}

TEST(EPSETA, GivesTwoToTheMinus52AndTwoToTheMinus127) {
  double eps = 0.0, eta = 0.0;
  EPSETA(eps, eta);
  EXPECT_EQ(eps, std::ldexp(1.0, -52));
  EXPECT_EQ(eta, std::ldexp(1.0, -127));
}

}  // namespace
}  // namespace quelt
