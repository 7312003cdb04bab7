/*
 * Checks HELECT, which takes packed symmetric matrices, against half the trace of P (H + F) formed
 * from the full square matrices, and then against a diagonal case small enough to work by hand.
 */
#include <gtest/gtest.h>

#include "electronic/electronic.h"
#include "linalg_testing.h"

namespace quelt {
namespace {

using namespace testing;

// Half the full-matrix trace of P (H + F), computed on the square matrices.
TEST(HELECT, EqualsHalfTraceOfDensityTimesHPlusF) {
  const int n = 6;
  const Vec p = randomVec(packedSize(n), 1), h = randomVec(packedSize(n), 2), f = randomVec(packedSize(n), 3);
  const Vec P = unpack(p, n), HF = [&] {
    Vec s = unpack(h, n);
    const Vec F = unpack(f, n);
    for (std::size_t k = 0; k < s.size(); ++k) s[k] += F[k];
    return s;
  }();
  double trace = 0.0;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) trace += P[static_cast<std::size_t>(k) * n + i] * HF[static_cast<std::size_t>(i) * n + k];
  EXPECT_NEAR(HELECT(n, p.data(), h.data(), f.data()), 0.5 * trace, 1e-13);
}

TEST(HELECT, DiagonalMatricesGiveHalfTheDiagonalTrace) {
  // Packed order is (1,1), (2,1), (2,2), so each middle zero is the off-diagonal element. H + F
  // has the diagonal -4, -0.5, which gives 0.5 (-8 - 0.5) = -4.25.
  const Vec p{2.0, 0.0, 1.0}, h{-3.0, 0.0, -1.0}, f{-1.0, 0.0, 0.5};
  EXPECT_DOUBLE_EQ(HELECT(2, p.data(), h.data(), f.data()), 0.5 * (2.0 * -4.0 + 1.0 * -0.5));
}

}  // namespace
}  // namespace quelt
