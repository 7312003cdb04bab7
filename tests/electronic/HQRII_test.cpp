/*
 * Checks the eigensolver HQRII on packed symmetric matrices: it returns all n eigenvalues in
 * ascending order and m eigenvectors. solve runs it on a copy, and expectEigenSolution judges the
 * result against the original matrix by residual and orthonormality, which works even where the
 * exact vectors are unknown or equal eigenvalues leave them undetermined. Further tests compare
 * with closed forms and known spectra, and the last ones cover refused orders, a NaN and a large
 * matrix.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "electronic/electronic.h"
#include "linalg_testing.h"
#include "shared/stop.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::Vec;

// e holds all n eigenvalues. v holds the m vectors one after another, n elements each, so element
// i of vector k (both from zero) is v[k * n + i].
struct Solution {
  Vec e, v;
};

// Solves a copy of the packed matrix, so the caller keeps the original for residuals.
Solution solve(Vec a, int n, int m) {
  testing::TrapsOn traps;
  Solution s{Vec(static_cast<std::size_t>(n)), Vec(static_cast<std::size_t>(n) * m)};
  HQRII(a.data(), n, m, s.e.data(), s.v.data());
  return s;
}

// Order is checked over all n eigenvalues, the vectors only for the m requested. The residual
// grows with the matrix elements, so its tolerance follows the norm once that exceeds 1;
// orthonormality does not depend on their scale and keeps the plain tolerance.
void expectEigenSolution(const Vec& a, int n, int m, const Solution& s, double tol) {
  const double scale = std::max(1.0, testing::normOf(a, n));
  for (int k = 1; k < n; ++k) EXPECT_LE(s.e[k - 1], s.e[k]) << "order at " << k;
  EXPECT_LE(testing::worstResidual(a, n, s.e.data(), s.v.data(), m), tol * scale);
  EXPECT_LE(testing::worstOrthonormality(s.v.data(), n, m), tol);
}

// The matrix with 2 on the diagonal and -1 beside it has eigenvalues 2 - 2 cos(k pi / (n + 1))
// and eigenvectors sin(j k pi / (n + 1)).
TEST(HQRII, MatchesClosedFormTridiagonalEigenvalues) {
  const struct { int n, m; } cases[] = {{2, 2}, {5, 2}, {10, 10}, {10, 3}, {50, 50}, {50, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE("n = " + std::to_string(c.n) + ", m = " + std::to_string(c.m));
    Vec a(testing::packedSize(c.n), 0.0);
    for (int i = 1; i <= c.n; ++i) {
      a[packedIndex(i, i) - 1] = 2.0;
      if (i > 1) a[packedIndex(i, i - 1) - 1] = -1.0;
    }
    const Solution s = solve(a, c.n, c.m);
    const double pi = std::acos(-1.0);
    // For n = 2 the formula gives 2 - 2 cos(pi / 3) = 1 and 2 - 2 cos(2 pi / 3) = 3. All n
    // eigenvalues are compared even when m is smaller.
    for (int k = 1; k <= c.n; ++k)
      EXPECT_NEAR(s.e[k - 1], 2.0 - 2.0 * std::cos(k * pi / (c.n + 1)), 1e-13) << "k = " << k;
    for (int k = 1; k <= c.m; ++k) {
      double dot = 0.0, norm = 0.0;
      for (int j = 1; j <= c.n; ++j) {
        const double exact = std::sin(j * k * pi / (c.n + 1));
        dot += exact * s.v[static_cast<std::size_t>(k - 1) * c.n + j - 1];
        norm += exact * exact;
      }
      // The sign of an eigenvector is arbitrary, hence the absolute value, and the sine vector is
      // not normalised, so its length is divided out. For a unit vector from the solver, 1 means
      // the same direction.
      EXPECT_NEAR(std::fabs(dot) / std::sqrt(norm), 1.0, 1e-12) << "vector " << k;
    }
  }
}

TEST(HQRII, RandomSymmetricMatricesGiveSmallResidualsAndOrthonormalVectors) {
  const struct { int n, m; unsigned seed; } cases[] = {
      {3, 2, 1}, {3, 3, 2}, {8, 8, 3}, {17, 5, 4}, {40, 40, 5}, {64, 20, 6}, {120, 120, 7}, {150, 61, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE("n = " + std::to_string(c.n) + ", m = " + std::to_string(c.m));
    const Vec a = testing::randomVec(testing::packedSize(c.n), c.seed, -3.0, 3.0);
    const Solution s = solve(a, c.n, c.m);
    expectEigenSolution(a, c.n, c.m, s, 1e-12 * c.n);
    // The eigenvalues sum to the trace.
    double trace = 0.0, sum = 0.0;
    // The trace also covers the eigenvalues past m, which have no vector and so no residual:
    // twelve of them for n = 17, m = 5.
    for (int i = 1; i <= c.n; ++i) trace += a[packedIndex(i, i) - 1];
    for (double x : s.e) sum += x;
    EXPECT_NEAR(sum, trace, 1e-11 * c.n);
  }
}

TEST(HQRII, DiagonalMatrixGivesItsDiagonalSortedAndUnitVectors) {
  const Vec diag = {3.0, -1.0, 7.5, 0.25, -4.0, 2.0};
  const int n = 6;
  const Vec sorted = {-4.0, -1.0, 0.25, 2.0, 3.0, 7.5};
  for (int m : {6, 4}) {
    Vec a(testing::packedSize(n), 0.0);
    for (int i = 1; i <= n; ++i) a[packedIndex(i, i) - 1] = diag[i - 1];
    const Solution s = solve(a, n, m);
    for (int k = 0; k < n; ++k) EXPECT_NEAR(s.e[k], sorted[k], 1e-15);
    for (int k = 0; k < m; ++k) {
      // The diagonal values are distinct and sorted repeats the same literals, so an exact search
      // finds the row. For example -4 stands in row 4 (from zero), and the first vector must be
      // that unit vector up to its sign.
      const int row = static_cast<int>(std::find(diag.begin(), diag.end(), sorted[k]) - diag.begin());
      for (int i = 0; i < n; ++i)
        EXPECT_NEAR(std::fabs(s.v[static_cast<std::size_t>(k) * n + i]), i == row ? 1.0 : 0.0, 1e-14);
    }
  }
}

// Repeated eigenvalues, inside a dense matrix and as equal diagonal blocks that split apart.
TEST(HQRII, EqualEigenvaluesGiveOrthogonalVectors) {
  const Vec values = {-2.0, 1.0, 1.0, 1.0, 3.0, 3.0, 5.0, 8.0};
  const int n = static_cast<int>(values.size());
  const Vec dense = testing::withEigenvalues(values, 11);
  Vec blocks(testing::packedSize(n), 0.0);  // four copies of [[2, 1], [1, 2]]: 1, 1, 1, 1, 3, 3, 3, 3
  for (int i = 1; i <= n; ++i) {
    blocks[packedIndex(i, i) - 1] = 2.0;
    if (i % 2 == 0) blocks[packedIndex(i, i - 1) - 1] = 1.0;
  }
  Vec unit(testing::packedSize(n), 0.0);
  for (int i = 1; i <= n; ++i) unit[packedIndex(i, i) - 1] = 1.0;
  // In dense, m = 2 stops inside the threefold eigenvalue 1 and m = 4 just after it, so both a
  // split and a whole group are requested. The casts give the list a single element type, since
  // &dense already points to const.
  for (const Vec* a : {&dense, static_cast<const Vec*>(&blocks), static_cast<const Vec*>(&unit)})
    for (int m : {n, 4, 2}) {
      SCOPED_TRACE("m = " + std::to_string(m));
      const Solution s = solve(*a, n, m);
      expectEigenSolution(*a, n, m, s, 1e-13);
    }
  const Solution s = solve(dense, n, 5);
  for (int k = 0; k < n; ++k) EXPECT_NEAR(s.e[k], values[k], 1e-13);
}

TEST(HQRII, OneByOneReturnsItsElementAndTheUnitVector) {
  const Solution s = solve({-3.25}, 1, 1);
  EXPECT_EQ(s.e[0], -3.25);
  EXPECT_EQ(s.v[0], 1.0);
}

TEST(HQRII, ZeroMatrixGivesZeroEigenvaluesAndNormalisedVectors) {
  for (int m : {7, 3}) {
    const Vec a(testing::packedSize(7), 0.0);
    const Solution s = solve(a, 7, m);
    for (double e : s.e) EXPECT_EQ(e, 0.0);
    EXPECT_LE(testing::worstOrthonormality(s.v.data(), 7, m), 1e-15);
  }
}

TEST(HQRII, OrderAndVectorCountOutsideTheContractStopWithTheirValues) {
  // One vector is refused for n = 3, although n = 1 with m = 1 is solved above; m = 0 and m > n
  // are refused too.
  const struct { int n, m; const char* line; } cases[] = {
      {3, 1, "          IN HQRII, N =   3 M =   1"},
      {3, 4, "          IN HQRII, N =   3 M =   4"},
      {2, 0, "          IN HQRII, N =   2 M =   0"},
      {1, 2, "          IN HQRII, N =   1 M =   2"},
      {0, 0, "          IN HQRII, N =   0 M =   0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::remove("hqrii_stop.txt");
    OPEN(6, "hqrii_stop.txt");
    Vec a(10, 1.0), e(4), v(16);
    EXPECT_THROW(HQRII(a.data(), c.n, c.m, e.data(), v.data()), StopRun);
    // EXPECT_THROW lets the test continue after the stop, so unit 6 is closed here before its file
    // is read back and before the next case opens it again.
    CLOSE(6);
    std::ifstream in("hqrii_stop.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"", "", "", "", c.line}));
    std::remove("hqrii_stop.txt");
  }
}

// The solver would never settle on a matrix holding a NaN; it refuses it with a clear error.
TEST(HQRII, NonFiniteElementIsARunTimeError) {
  Vec a = testing::randomVec(testing::packedSize(4), 3);
  Vec e(4), v(16);
  // Index 5 is the sixth packed element, the diagonal (3,3).
  a[5] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(HQRII(a.data(), 4, 4, e.data(), v.data()), RuntimeError);
}

TEST(HQRII, OrdersAboveTheWorkSpaceCapacityAreSolved) {
  const int n = 700;  // beyond the 660 rows of the smallest program
  const Vec a = testing::randomVec(testing::packedSize(n), 21);
  const Solution s = solve(a, n, 2);
  // The residual limit is relative to the matrix norm, and only the two requested vectors with
  // their eigenvalues are checked.
  EXPECT_LE(testing::worstResidual(a, n, s.e.data(), s.v.data(), 2), 1e-10 * testing::normOf(a, n));
}

}  // namespace
}  // namespace quelt
