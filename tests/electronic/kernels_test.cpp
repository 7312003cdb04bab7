/*
 * Runs the dense and packed matrix kernels and the strided vector routines on small inputs and
 * checks each result. Matrix results are compared within a tolerance against plain-loop products
 * from the testing helpers, on operands drawn from fixed seeds so that a failure repeats. Vector
 * routines get small whole numbers, whose results are exact in floating point, so equality is
 * tested directly. Output arrays are often preset to 9.0, which exposes an element left unwritten,
 * added to, or written out of bounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "electronic/electronic.h"
#include "linalg_testing.h"

namespace quelt {
namespace {

using testing::Vec;

// A size mismatch ends only this helper, before any element is read out of range; the calling test
// carries on. The tolerance is absolute.
void expectClose(const Vec& got, const Vec& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "element " << i;
}

struct Shape {
  int l, m, n;
};
// Dimensions of 1 reduce the product to scalar, row or column cases; the larger ones are mostly
// odd, so a kernel that works in blocks also meets leftover rows and columns.
const Shape kShapes[] = {{1, 1, 1}, {3, 5, 2}, {1, 7, 4}, {6, 1, 3}, {17, 9, 23}, {40, 33, 12}};

std::string name(const Shape& s) {
  return std::to_string(s.l) + " x " + std::to_string(s.m) + " x " + std::to_string(s.n);
}

TEST(MXM, ProductsMatchNaiveLoops) {
  for (const auto& s : kShapes) {
    SCOPED_TRACE(name(s));
    const Vec a = testing::randomVec(static_cast<std::size_t>(s.l) * s.m, 1);  // (L, M)
    const Vec b = testing::randomVec(static_cast<std::size_t>(s.m) * s.n, 2);  // (M, N)
    const Vec want = testing::naiveProduct(a, b, s.l, s.m, s.n);
    Vec c(static_cast<std::size_t>(s.l) * s.n, 9.0);
    MXM(a.data(), s.l, b.data(), s.m, c.data(), s.n);
    expectClose(c, want, 1e-13);
    // The same product from transposed operands.
    const Vec at = testing::transpose(a, s.l, s.m);  // (M, L)
    // MXMT takes its second operand as (N, M), so this transpose must give back the same product
    // as B itself.
    const Vec bt = testing::transpose(b, s.m, s.n);  // (N, M)
    std::fill(c.begin(), c.end(), 9.0);
    MTXM(at.data(), s.l, b.data(), s.m, c.data(), s.n);
    expectClose(c, want, 1e-13);
    std::fill(c.begin(), c.end(), 9.0);
    MXMT(a.data(), s.l, bt.data(), s.m, c.data(), s.n);
    expectClose(c, want, 1e-13);
  }
}

// With M = 0 the sum is empty, so all six elements of the 2 x 3 result must become exactly 0.0;
// with L or N = 0 there is no result and the 9.0 values must survive.
TEST(MXM, EmptyInnerDimensionGivesZeroAndEmptyResultWritesNothing) {
  Vec a(1), b(1), c(6, 9.0);
  MXM(a.data(), 2, b.data(), 0, c.data(), 3);
  MTXM(a.data(), 2, b.data(), 0, c.data(), 3);
  MXMT(a.data(), 2, b.data(), 0, c.data(), 3);
  for (double x : c) EXPECT_EQ(x, 0.0);
  Vec untouched(4, 9.0);
  MXM(a.data(), 0, b.data(), 3, untouched.data(), 2);
  MXM(a.data(), 2, b.data(), 3, untouched.data(), 0);
  for (double x : untouched) EXPECT_EQ(x, 9.0);
}

// The operands are given as A, B but the product is B A, hence the swapped order in the reference
// call.
TEST(MULT, ComputesBTimesA) {
  const int n = 5;
  const Vec a = testing::randomVec(25, 3), b = testing::randomVec(25, 4);
  Vec c(25);
  MULT(a.data(), b.data(), c.data(), n);
  expectClose(c, testing::naiveProduct(b, a, n, n, n), 1e-14);
}

TEST(MTXMC, FillsExactlyTheLowerTriangleOfATransposeB) {
  for (const auto& [m, n] : {std::pair{4, 6}, std::pair{9, 1}, std::pair{3, 10}}) {
    SCOPED_TRACE(std::to_string(m) + " x " + std::to_string(n));
    const Vec a = testing::randomVec(static_cast<std::size_t>(m) * n, 5);  // (M, N)
    const Vec b = testing::randomVec(static_cast<std::size_t>(m) * n, 6);
    const Vec full = testing::naiveProduct(testing::transpose(a, m, n), b, n, m, n);
    const std::size_t tri = testing::packedSize(n);
    // Three spare elements follow the triangle: for n = 6 it fills 21 of 24, and the last three
    // must still be 9.0.
    Vec c(tri + 3, 9.0);
    MTXMC(a.data(), n, b.data(), m, c.data());
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j)
        EXPECT_NEAR(c[packedIndex(i, j) - 1], full[static_cast<std::size_t>(j - 1) * n + i - 1], 1e-14);
    for (std::size_t k = tri; k < c.size(); ++k) EXPECT_EQ(c[k], 9.0);
  }
}

TEST(MAMULT, LowerTriangleOfTheProductPlusOneTimesC) {
  for (int n : {1, 4, 13, 50}) {
    const Vec a = testing::randomVec(testing::packedSize(n), 7);
    const Vec b = testing::randomVec(testing::packedSize(n), 8);
    const Vec c0 = testing::randomVec(testing::packedSize(n), 9);
    // The product of two symmetric matrices is in general not symmetric, so pack, which reads only
    // i >= j, fixes which triangle is expected.
    const Vec prod = testing::pack(testing::naiveProduct(testing::unpack(a, n), testing::unpack(b, n), n, n, n), n);
    for (double one : {0.0, 1.0, -0.5}) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", ONE = " + std::to_string(one));
      // MAMULT overwrites C, so each factor starts again from c0.
      Vec c = c0, want(c0.size());
      for (std::size_t k = 0; k < want.size(); ++k) want[k] = prod[k] + one * c0[k];
      MAMULT(a.data(), b.data(), c.data(), n, one);
      expectClose(c, want, 1e-13);
    }
    // The result may overwrite an operand.
    Vec alias = a;
    MAMULT(alias.data(), b.data(), alias.data(), n, 0.0);
    expectClose(alias, prod, 1e-13);
  }
}

TEST(SUPDOT, PackedSymmetricTimesVector) {
  for (int n : {1, 2, 7, 30}) {
    const Vec h = testing::randomVec(testing::packedSize(n), 10);
    const Vec c = testing::randomVec(static_cast<std::size_t>(n), 11);
    Vec s(static_cast<std::size_t>(n), 9.0);
    SUPDOT(s.data(), h.data(), c.data(), n, 12345);
    expectClose(s, testing::naiveProduct(testing::unpack(h, n), c, n, n, 1), 1e-14);
  }
}

TEST(DOT, EmptyVectorsGiveZero) {
  const double x[] = {1.0, 2.0}, y[] = {3.0, 4.0};
  EXPECT_EQ(DOT(x, y, 0), 0.0);
  EXPECT_EQ(DOT(x, y, -1), 0.0);
  EXPECT_EQ(SDOT(0, x, 1, y, 1), 0.0);
  EXPECT_EQ(DOT(x, y, 2), 11.0);
}

TEST(SDOT, StridedElementsArePairedInOrder) {
  const double x[] = {1.0, 100.0, 2.0, 100.0, 3.0};
  const double y[] = {4.0, 5.0, 6.0};
  // Stride 2 skips the 100.0 fillers: 4 + 10 + 18 = 32.
  EXPECT_EQ(SDOT(3, x, 2, y, 1), 1.0 * 4 + 2.0 * 5 + 3.0 * 6);
  EXPECT_EQ(SDOT(2, y, 2, x, 4), 4.0 * 1 + 6.0 * 3);
  // Stride 0 reuses x[0] for each term: 1 * (4 + 5 + 6) = 15.
  EXPECT_EQ(SDOT(3, x, 0, y, 1), 15.0);
}

TEST(SCOPY, CopiesStridedElementsAndNothingForZero) {
  const double x[] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  double y[6] = {0, 0, 0, 0, 0, 0};
  SCOPY(0, x, 1, y, 1);
  for (double v : y) EXPECT_EQ(v, 0.0);
  SCOPY(3, x, 2, y, 1);
  EXPECT_EQ(y[0], 1.0);
  EXPECT_EQ(y[1], 3.0);
  EXPECT_EQ(y[2], 5.0);
  EXPECT_EQ(y[3], 0.0);
  double z[6] = {0, 0, 0, 0, 0, 0};
  SCOPY(2, x, 1, z, 3);
  EXPECT_EQ(z[0], 1.0);
  EXPECT_EQ(z[3], 2.0);
  EXPECT_EQ(z[1] + z[2] + z[4] + z[5], 0.0);
}

TEST(SAXPY, AddsAMultipleOnStridedVectors) {
  const double x[] = {1.0, -1.0, 2.0, -1.0};
  double y[] = {10.0, 20.0, 30.0, 40.0};
  // Reads x[0] and x[2], updates y[0] and y[3]: 10 + 3 * 1 = 13 and 40 + 3 * 2 = 46.
  SAXPY(2, 3.0, x, 2, y, 3);
  EXPECT_EQ(y[0], 13.0);
  EXPECT_EQ(y[3], 46.0);
  EXPECT_EQ(y[1], 20.0);
  EXPECT_EQ(y[2], 30.0);
  SAXPY(0, 3.0, x, 1, y, 1);
  EXPECT_EQ(y[0], 13.0);
}

}  // namespace
}  // namespace quelt
