/*
 * Checks MINV and OSINV, which overwrite a square column-major matrix with its inverse and return
 * the determinant through a reference. Both are called through one function pointer type, so the
 * shared tests run the same matrices through each. The determinant is compared with a separate
 * elimination or a hand value, and the inverse is multiplied back against a saved copy of the
 * input. The later tests pin where the two routines part: the pivot size taken as singular and the
 * limit on the reported determinant.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "electronic/electronic.h"
#include "linalg_testing.h"

namespace quelt {
namespace {

using testing::Vec;
using Inverter = void (*)(double*, int, double&);

// Determinant by elimination with partial pivoting, an algorithm independent of the routines.
double referenceDeterminant(Vec a, int n) {
  // The matrix arrives by value, so elimination may destroy it. It must be nonsingular, because
  // the pivots become divisors. For {1, 2, 4, 3} the rows swap (det = -1), the pivot 2 gives -2,
  // and the remaining 4 - 0.5 x 3 = 2.5 gives -5.
  double det = 1.0;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(a[static_cast<std::size_t>(k) * n + i]) > std::fabs(a[static_cast<std::size_t>(k) * n + p])) p = i;
    if (p != k) {
      det = -det;
      for (int j = 0; j < n; ++j) std::swap(a[static_cast<std::size_t>(j) * n + k], a[static_cast<std::size_t>(j) * n + p]);
    }
    const double piv = a[static_cast<std::size_t>(k) * n + k];
    det *= piv;
    for (int i = k + 1; i < n; ++i) {
      const double f = a[static_cast<std::size_t>(k) * n + i] / piv;
      // The factor f is taken before this loop, since its first pass, j = k, overwrites the
      // element f came from.
      for (int j = k; j < n; ++j) a[static_cast<std::size_t>(j) * n + i] -= f * a[static_cast<std::size_t>(j) * n + k];
    }
  }
  return det;
}

double worstFromIdentity(const Vec& a, const Vec& inv, int n) {
  const Vec p = testing::naiveProduct(a, inv, n, n, n);
  double worst = 0.0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) worst = std::max(worst, std::fabs(p[static_cast<std::size_t>(j) * n + i] - (i == j ? 1.0 : 0.0)));
  return worst;
}

// Small matrices (column-major) with their determinants by hand; the permutations and the
// off-diagonal pivot exercise the sign kept by the row and column exchanges.
TEST(MINV, InvertsSmallMatricesWithTheirHandDeterminants) {
  // The "3 x 3" determinant is expanded along the first row 2, -1, 0: 2 x 12 + 1 x (4 - 2) = 26.
  const struct { const char* what; int n; Vec a; double det; } cases[] = {
      {"1 x 1", 1, {5.0}, 5.0},
      {"swap", 2, {0.0, 1.0, 1.0, 0.0}, -1.0},
      {"pivot off the diagonal", 2, {1.0, 2.0, 4.0, 3.0}, -5.0},
      {"general 2 x 2", 2, {3.0, -2.0, 1.0, 4.0}, 14.0},
      {"cyclic permutation", 3, {0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0}, 1.0},
      {"3 x 3", 3, {2.0, 1.0, 1.0, -1.0, 3.0, 0.0, 0.0, 2.0, 4.0}, 2.0 * 12 + 1.0 * (4 - 2) + 0.0},
      {"upper triangle", 3, {2.0, 0.0, 0.0, 7.0, -3.0, 0.0, 1.0, 5.0, 0.5}, -3.0},
  };
  for (Inverter inv : {&MINV, &OSINV})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Vec a = c.a;
      // No case has determinant 0, so a routine that left d unset would fail.
      double d = 0.0;
      inv(a.data(), c.n, d);
      EXPECT_NEAR(d, c.det, 1e-13 * std::fabs(c.det));
      EXPECT_LE(worstFromIdentity(c.a, a, c.n), 1e-14);
    }
}

TEST(MINV, RandomMatricesInvertWithTheIndependentDeterminant) {
  for (Inverter inv : {&MINV, &OSINV})
    for (int n : {4, 7, 12, 30}) {
      SCOPED_TRACE("n = " + std::to_string(n));
      const Vec a0 = testing::randomVec(static_cast<std::size_t>(n) * n, 100 + static_cast<unsigned>(n));
      Vec a = a0;
      double d = 0.0;
      inv(a.data(), n, d);
      const double ref = referenceDeterminant(a0, n);
      // OSINV limits the determinant to 1e10 in magnitude, so a larger reference could not be
      // compared with its result.
      ASSERT_LT(std::fabs(ref), 1e10);
      EXPECT_NEAR(d, ref, 1e-11 * std::fabs(ref));
      EXPECT_LE(worstFromIdentity(a0, a, n), 1e-11);
    }
}

TEST(MINV, ExactlySingularMatrixGivesZeroDeterminant) {
  // After the pivot 4 the remaining element is 1 - 2 x 2 / 4 = 0 exactly.
  for (Inverter inv : {&MINV, &OSINV}) {
    Vec a = {1.0, 2.0, 2.0, 4.0};
    // Starting from 1 means the routine itself has to store the zero.
    double d = 1.0;
    inv(a.data(), 2, d);
    EXPECT_EQ(d, 0.0);
    Vec zero(9, 0.0);
    inv(zero.data(), 3, d);
    EXPECT_EQ(d, 0.0);
  }
}

TEST(OSINV, PivotBelowOneTenMillionthIsSingularWhereMINVInverts) {
  // The diagonal entries are the pivots, so 5e-9 and the later 1e-8 bracket the cutoff of OSINV.
  const Vec a0 = {1.0, 0.0, 0.0, 5.0e-9};
  Vec a = a0;
  double d = 1.0;
  OSINV(a.data(), 2, d);
  EXPECT_EQ(d, 0.0);
  a = a0;
  MINV(a.data(), 2, d);
  EXPECT_DOUBLE_EQ(d, 5.0e-9);
  EXPECT_DOUBLE_EQ(a[3], 2.0e8);
  EXPECT_EQ(a[0], 1.0);
  // Just above the threshold OSINV inverts too.
  a = {1.0, 0.0, 0.0, 1.0e-8};
  OSINV(a.data(), 2, d);
  EXPECT_DOUBLE_EQ(d, 1.0e-8);
}

// A diagonally dominant 20 x 20 matrix: every pivot is near 4, the true determinant near 1e12.
TEST(OSINV, DeterminantIsCappedAtTenBillionAndTheInverseIsRight) {
  const int n = 20;
  Vec a0 = testing::randomVec(static_cast<std::size_t>(n) * n, 7, -0.05, 0.05);
  // The other entries of a row sum to at most 19 x 0.05 = 0.95, well under the diagonal, and 4^20
  // is about 1.1e12, far over the cap.
  for (int i = 0; i < n; ++i) a0[static_cast<std::size_t>(i) * n + i] += 4.0;
  const double ref = referenceDeterminant(a0, n);
  ASSERT_GT(ref, 1e11);
  Vec a = a0;
  double d = 0.0;
  OSINV(a.data(), n, d);
  EXPECT_EQ(d, 1.0e10);
  EXPECT_LE(worstFromIdentity(a0, a, n), 1e-14);
  a = a0;
  MINV(a.data(), n, d);
  EXPECT_NEAR(d, ref, 1e-12 * ref);
  // A negative determinant keeps its sign under the cap.
  a = a0;
  // The first n elements are column 1; negating one column flips the determinant's sign and keeps
  // its size.
  for (int i = 0; i < n; ++i) a[i] = -a[i];
  OSINV(a.data(), n, d);
  EXPECT_EQ(d, -1.0e10);
}

TEST(MINV, DeterminantIsHeldWithinPlusMinusTenToThe25) {
  const int n = 30;
  for (double sign : {1.0, -1.0}) {
    Vec a(static_cast<std::size_t>(n) * n, 0.0);
    // The product of thirty tens is 1e30, beyond the limit, while the inverse stays a plain 0.1 on
    // the diagonal.
    for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i) * n + i] = 10.0;
    a[0] = sign * 10.0;
    double d = 0.0;
    MINV(a.data(), n, d);
    EXPECT_EQ(d, sign * 1.0e25);
    EXPECT_EQ(a[static_cast<std::size_t>(n) * n - 1], 0.1);
  }
}

}  // namespace
}  // namespace quelt
