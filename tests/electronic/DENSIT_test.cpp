#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "electronic/electronic.h"
#include "linalg_testing.h"

namespace quelt {
namespace {

using namespace testing;

Vec density(const Vec& c, int n, int ndocc, int nsocc, double occ, int mode) {
  Vec p(packedSize(n));
  DENSIT(c.data(), n, n, ndocc, nsocc, occ, p.data(), mode);
  return p;
}

// Both forms of the sum, direct over occupied orbitals and complementary over empty ones, give
// the same matrix for orthonormal orbitals; the cases take each form at least once.
TEST(DENSIT, ComplementaryFormEqualsDirectForm) {
  TrapsOn traps;
  const struct { int n, ndocc, nsocc; double occ; } cases[] = {
      {6, 4, 4, 2.0}, {6, 3, 3, 2.0}, {7, 3, 5, 1.0}, {9, 4, 6, 0.5}, {8, 0, 6, 1.0}, {5, 5, 5, 2.0}};
  unsigned seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE("n = " + std::to_string(c.n) + ", docc = " + std::to_string(c.ndocc));
    const Vec q = randomOrthogonal(c.n, seed++);
    const Vec usual = density(q, c.n, c.ndocc, c.nsocc, c.occ, 1);
    const Vec direct = density(q, c.n, c.ndocc, c.nsocc, c.occ, 2);
    for (std::size_t k = 0; k < usual.size(); ++k) EXPECT_NEAR(usual[k], direct[k], 1e-13);
    double trace = 0.0;
    for (int i = 1; i <= c.n; ++i) trace += packedAt(direct, i, i);
    EXPECT_NEAR(trace, 2.0 * c.ndocc + c.occ * (c.nsocc - c.ndocc), 1e-12);
  }
}

// A closed shell: P/2 is a projector, (P/2)^2 = P/2, and the trace counts the electrons.
TEST(DENSIT, ClosedShellDensityIsIdempotent) {
  TrapsOn traps;
  const int n = 7, nocc = 5;
  const Vec q = randomOrthogonal(n, 9);
  const Vec p = density(q, n, nocc, nocc, 2.0, 1);
  const Vec full = unpack(p, n);
  const Vec sq = naiveProduct(full, full, n, n, n);
  for (std::size_t k = 0; k < sq.size(); ++k) EXPECT_NEAR(0.25 * sq[k], 0.5 * full[k], 1e-13);
  double trace = 0.0;
  for (int i = 1; i <= n; ++i) trace += packedAt(p, i, i);
  EXPECT_NEAR(trace, 2.0 * nocc, 1e-12);
}

TEST(DENSIT, RaisesTheLastOccupiedOrbitalToTheDoublyOccupiedCount) {
  const Vec q = randomOrthogonal(4, 3);
  Vec p(packedSize(4));
  int nsocc = 1;
  DENSIT(q.data(), 4, 4, 2, nsocc, 1.0, p.data(), 1);
  EXPECT_EQ(nsocc, 2);
}

// The leading dimension may exceed the orbital count.
TEST(DENSIT, HonoursTheLeadingDimension) {
  const int n = 3, ld = 5;
  const Vec q = randomOrthogonal(n, 4);
  Vec wide(static_cast<std::size_t>(ld) * n, 99.0);
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) wide[static_cast<std::size_t>(k) * ld + i] = q[static_cast<std::size_t>(k) * n + i];
  Vec a(packedSize(n)), b(packedSize(n));
  int s1 = 1, s2 = 1;
  DENSIT(q.data(), n, n, 1, s1, 2.0, a.data(), 2);
  DENSIT(wide.data(), ld, n, 1, s2, 2.0, b.data(), 2);
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_DOUBLE_EQ(a[k], b[k]);
}

}  // namespace
}  // namespace quelt
