#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "electronic/electronic.h"
#include "linalg_testing.h"
#include "shared/sizes.h"
#include "shared/storage.h"

namespace quelt {
namespace {

using testing::Vec;

void sizeAreasOnce() {
  static bool sized = false;
  if (!sized) initialiseStorage(kSize220);
  sized = true;
}

Vec identity(int n) {
  Vec c(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) c[static_cast<std::size_t>(i) * n + i] = 1.0;
  return c;
}

// Packed C M C^T for a square symmetric M (n x n, column-major): F in the basis where C's
// columns are the orbitals.
Vec toBasis(const Vec& C, const Vec& M, int n) {
  const Vec cm = testing::naiveProduct(C, M, n, n, n);
  return testing::pack(testing::naiveProduct(cm, testing::transpose(C, n, n), n, n, n), n);
}

// (C^T F C)(i, j), 1-based.
double inOrbitals(const Vec& F, const Vec& C, int n, int i, int j) {
  double s = 0.0;
  for (int k = 1; k <= n; ++k)
    for (int l = 1; l <= n; ++l)
      s += C[static_cast<std::size_t>(i - 1) * n + k - 1] * testing::packedAt(F, k, l) *
           C[static_cast<std::size_t>(j - 1) * n + l - 1];
  return s;
}

// Largest element of the difference of the projectors onto the first nocc columns of A and B.
double projectorGap(const Vec& A, const Vec& B, int n, int nocc) {
  double worst = 0.0;
  for (int r = 0; r < n; ++r)
    for (int s = 0; s < n; ++s) {
      double pa = 0.0, pb = 0.0;
      for (int k = 0; k < nocc; ++k) {
        pa += A[static_cast<std::size_t>(k) * n + r] * A[static_cast<std::size_t>(k) * n + s];
        pb += B[static_cast<std::size_t>(k) * n + r] * B[static_cast<std::size_t>(k) * n + s];
      }
      worst = std::max(worst, std::fabs(pa - pb));
    }
  return worst;
}

// A Fock matrix that is diag(e) plus a coupling of size delta in the orbitals C: DIAG removes the
// occupied-virtual coupling to first order, so its occupied space agrees with the exact one to
// O(delta^2), while the orbitals it started from differ from it by O(delta).
TEST(DIAG, AnnihilatesTheOccupiedVirtualBlockToFirstOrder) {
  sizeAreasOnce();
  testing::TrapsOn traps;
  const int n = 8, nocc = 3;
  const Vec e = {-20.0, -15.0, -12.0, -1.0, 2.0, 3.0, 5.0, 8.0};
  for (double delta : {1e-2, 1e-3}) {
    SCOPED_TRACE("delta = " + std::to_string(delta));
    const Vec C0 = testing::randomOrthogonal(n, 5);
    Vec M(static_cast<std::size_t>(n) * n, 0.0);
    const Vec g = testing::randomVec(static_cast<std::size_t>(n) * n, 9, 0.5, 1.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) {
        const double c = delta * g[static_cast<std::size_t>(i) * n + j] * ((i + j) % 2 ? -1.0 : 1.0);
        M[static_cast<std::size_t>(j) * n + i] = M[static_cast<std::size_t>(i) * n + j] = c;
      }
    for (int i = 0; i < n; ++i) M[static_cast<std::size_t>(i) * n + i] = e[static_cast<std::size_t>(i)];
    const Vec F = toBasis(C0, M, n);

    Vec C = C0;
    DIAG(F.data(), C.data(), nocc, e.data(), n, n);
    Vec a = F, exactE(n), exactC(static_cast<std::size_t>(n) * n);
    HQRII(a.data(), n, n, exactE.data(), exactC.data());

    EXPECT_LE(testing::worstOrthonormality(C.data(), n, n), 1e-14);
    const double before = projectorGap(C0, exactC, n, nocc);
    const double after = projectorGap(C, exactC, n, nocc);
    EXPECT_GT(before, 0.01 * delta);
    EXPECT_LT(after, 0.05 * delta * delta);
    double worstCoupling = 0.0;
    for (int i = 1; i <= nocc; ++i)
      for (int j = nocc + 1; j <= n; ++j) worstCoupling = std::max(worstCoupling, std::fabs(inOrbitals(F, C, n, i, j)));
    EXPECT_LT(worstCoupling, 0.2 * delta * delta);
  }
}

TEST(DIAG, LeavesOrbitalsOfAnAlreadyDiagonalFockMatrixUnchanged) {
  sizeAreasOnce();
  testing::TrapsOn traps;
  const int n = 6;
  const Vec e = {-9.0, -7.5, -3.0, 1.0, 4.0, 6.0};
  for (bool exact : {true, false}) {
    SCOPED_TRACE(exact ? "identity orbitals" : "rotated orbitals");
    const Vec C0 = exact ? identity(n) : testing::randomOrthogonal(n, 17);
    Vec M(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) M[static_cast<std::size_t>(i) * n + i] = e[static_cast<std::size_t>(i)];
    const Vec F = toBasis(C0, M, n);
    Vec C = C0;
    DIAG(F.data(), C.data(), 3, e.data(), n, n);
    EXPECT_EQ(C, C0);
  }
}

// Couplings of 0.2, 0.011 (5.5 % of it) and 0.009 (4.5 %): the last pair keeps its coefficients
// bit for bit, the others are rotated exactly as their own 2 x 2 problems say.
TEST(DIAG, RotatesOnlyPairsAtLeastFivePercentOfTheLargestCoupling) {
  sizeAreasOnce();
  testing::TrapsOn traps;
  const int n = 6, nocc = 3;
  const Vec e = {-10.0, -8.0, -6.0, 1.0, 2.0, 3.0};
  Vec M(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) M[static_cast<std::size_t>(i) * n + i] = e[static_cast<std::size_t>(i)];
  auto couple = [&](int i, int j, double v) {
    M[static_cast<std::size_t>(j - 1) * n + i - 1] = M[static_cast<std::size_t>(i - 1) * n + j - 1] = v;
  };
  couple(1, 4, 0.2);     // the largest
  couple(2, 5, -0.011);  // 5.5 %: rotated
  couple(3, 6, 0.009);   // 4.5 %: left alone
  const Vec F = testing::pack(M, n);
  Vec C = identity(n);
  DIAG(F.data(), C.data(), nocc, e.data(), n, n);

  const Vec I = identity(n);
  for (int k : {3, 6})
    for (int r = 0; r < n; ++r)
      EXPECT_EQ(C[static_cast<std::size_t>(k - 1) * n + r], I[static_cast<std::size_t>(k - 1) * n + r]) << k;
  // Each rotated pair is an isolated 2 x 2 problem here, so its coupling is removed exactly and
  // the occupied member goes down by the closed-form level repulsion. BETA comes from
  // sqrt(1 - ALPHA^2), which keeps about ten digits for a small angle: hence 1e-11.
  const struct { int i, j; double a; } pairs[] = {{1, 4, 0.2}, {2, 5, -0.011}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.i);
    const double ei = e[static_cast<std::size_t>(p.i - 1)], ej = e[static_cast<std::size_t>(p.j - 1)];
    const double lower = 0.5 * (ei + ej) - std::sqrt(0.25 * (ej - ei) * (ej - ei) + p.a * p.a);
    EXPECT_NEAR(inOrbitals(F, C, n, p.i, p.j), 0.0, 1e-11);
    EXPECT_NEAR(inOrbitals(F, C, n, p.i, p.i), lower, 1e-14);
  }
  EXPECT_LE(testing::worstOrthonormality(C.data(), n, n), 1e-15);
}

// An occupied and a virtual level of the same energy: the rotation is the 45 degree one of the
// pair, with no division by the zero level difference, and the occupied orbital takes the
// lower combination.
TEST(DIAG, RotatesAnExactlyDegeneratePairByFortyFiveDegrees) {
  sizeAreasOnce();
  testing::TrapsOn traps;
  for (double a : {0.3, -0.3}) {
    SCOPED_TRACE(a);
    const Vec e = {-5.0, -5.0};
    const Vec F = {-5.0, a, -5.0};
    Vec C = identity(2);
    DIAG(F.data(), C.data(), 1, e.data(), 2, 2);
    const double h = std::sqrt(0.5);
    EXPECT_NEAR(std::fabs(C[0]), h, 1e-15);
    EXPECT_NEAR(std::fabs(C[1]), h, 1e-15);
    EXPECT_NEAR(inOrbitals(F, C, 2, 1, 1), -5.0 - std::fabs(a), 1e-14);
    EXPECT_NEAR(inOrbitals(F, C, 2, 2, 2), -5.0 + std::fabs(a), 1e-14);
    EXPECT_NEAR(inOrbitals(F, C, 2, 1, 2), 0.0, 1e-15);
  }
}

// Nothing to rotate: all orbitals occupied, none occupied, or no coupling at all (with a
// degenerate pair, where the rotation formula would be 0/0).
TEST(DIAG, LeavesOrbitalsAloneWhenNothingCouples) {
  sizeAreasOnce();
  testing::TrapsOn traps;
  const Vec e = {-5.0, -5.0, 2.0};
  const Vec diagonal = {-5.0, 0.0, -5.0, 0.0, 0.0, 2.0};
  const Vec coupled = {-5.0, 0.4, -5.0, 0.1, 0.2, 2.0};
  const struct { int nocc; const Vec* F; } cases[] = {{3, &coupled}, {0, &coupled}, {1, &diagonal}, {2, &diagonal}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nocc);
    Vec C = identity(3);
    DIAG(c.F->data(), C.data(), c.nocc, e.data(), 3, 3);
    EXPECT_EQ(C, identity(3));
  }
}

// The leading dimension of C may exceed the order: rows beyond N are never touched.
TEST(DIAG, HonoursTheLeadingDimension) {
  sizeAreasOnce();
  testing::TrapsOn traps;
  const int n = 2, mdim = 4;
  const Vec e = {-3.0, 1.0};
  const Vec F = {-3.0, 0.5, 1.0};
  Vec C(static_cast<std::size_t>(mdim) * n, 7.0);
  C[0] = 1.0, C[1] = 0.0, C[4] = 0.0, C[5] = 1.0;
  DIAG(F.data(), C.data(), 1, e.data(), mdim, n);
  for (int k : {2, 3, 6, 7}) EXPECT_EQ(C[static_cast<std::size_t>(k)], 7.0);
  const Vec packedC = {C[0], C[1], C[4], C[5]};
  EXPECT_NEAR(inOrbitals(F, packedC, 2, 1, 2), 0.0, 1e-15);
}

// A molecule-sized case, 150 orbitals held with a wider leading dimension: with every coupling
// of the same order, the occupied space DIAG leaves differs from the exact one by O(delta^2),
// so a tenth of the coupling leaves about a hundredth of the gap, while the orbitals it started
// from differ by O(delta); the rows beyond the order stay as they were.
TEST(DIAG, RemovesTheCouplingToFirstOrderInALargeWideArray) {
  sizeAreasOnce();
  testing::TrapsOn traps;
  const int n = 150, nocc = 60, mdim = 157;
  Vec e(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) e[static_cast<std::size_t>(i)] = i < nocc ? -30.0 + 0.25 * i : 1.0 + 0.1 * (i - nocc);
  const Vec C0 = testing::randomOrthogonal(n, 23);
  const Vec g = testing::randomVec(static_cast<std::size_t>(n) * n, 29, 0.5, 1.0);
  double gap[2][2];  // [delta][before, after]
  for (int d = 0; d < 2; ++d) {
    const double delta = d == 0 ? 1e-3 : 1e-4;
    Vec M(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) {
        const double c = delta * g[static_cast<std::size_t>(i) * n + j] * ((i + j) % 2 ? -1.0 : 1.0);
        M[static_cast<std::size_t>(j) * n + i] = M[static_cast<std::size_t>(i) * n + j] = c;
      }
    for (int i = 0; i < n; ++i) M[static_cast<std::size_t>(i) * n + i] = e[static_cast<std::size_t>(i)];
    const Vec F = toBasis(C0, M, n);

    Vec wide(static_cast<std::size_t>(mdim) * n, 7.0);
    for (int k = 0; k < n; ++k)
      for (int r = 0; r < n; ++r)
        wide[static_cast<std::size_t>(k) * mdim + r] = C0[static_cast<std::size_t>(k) * n + r];
    DIAG(F.data(), wide.data(), nocc, e.data(), mdim, n);
    Vec C(static_cast<std::size_t>(n) * n);
    for (int k = 0; k < n; ++k)
      for (int r = 0; r < mdim; ++r) {
        const double x = wide[static_cast<std::size_t>(k) * mdim + r];
        if (r < n)
          C[static_cast<std::size_t>(k) * n + r] = x;
        else
          EXPECT_EQ(x, 7.0) << "row " << r + 1 << " of column " << k + 1;
      }
    Vec a = F, exactE(static_cast<std::size_t>(n)), exactC(static_cast<std::size_t>(n) * n);
    HQRII(a.data(), n, n, exactE.data(), exactC.data());
    EXPECT_LE(testing::worstOrthonormality(C.data(), n, n), 1e-13);
    gap[d][0] = projectorGap(C0, exactC, n, nocc);
    gap[d][1] = projectorGap(C, exactC, n, nocc);
  }
  EXPECT_NEAR(gap[0][0] / gap[1][0], 10.0, 1.0);
  EXPECT_NEAR(gap[0][1] / gap[1][1], 100.0, 20.0);
  EXPECT_LT(gap[0][1], 0.1 * gap[0][0]);
}

}  // namespace
}  // namespace quelt
