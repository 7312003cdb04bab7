#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_testing.h"

namespace quelt {
namespace {

using testing::newDriverJob;
using testing::ScratchFolder;

// The packed identity of order n: the error vector of a point is then minus its gradient.
std::vector<double> packedIdentity(int n) {
  std::vector<double> h(static_cast<std::size_t>(n) * (n + 1) / 2, 0.0);
  for (int i = 1; i <= n; ++i) h[static_cast<std::size_t>(i) * (i - 1) / 2 + i - 1] = 1.0;
  return h;
}

struct Step {
  std::vector<double> x, g;
  double f = 0.0;
};

// One GDIIS call on the point (x, gradient x - m of the unit bowl, heat f).
Step diisAt(const std::vector<double>& x, const std::vector<double>& m, double f, int& first) {
  const int n = static_cast<int>(x.size());
  std::vector<double> g(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) g[i] = x[i] - m[i];
  Step s{x, g, 0.0};
  const auto h = packedIdentity(n);
  DIIS(s.x.data(), x.data(), s.g.data(), g.data(), s.f, f, h.data(), n, first);
  return s;
}

TEST(DIIS, TheFirstPointOfAHistoryIsReturnedAsItIs) {
  ScratchFolder folder;
  newDriverJob(" ", 4);
  int first = 1;
  const std::vector<double> m = {0, 0, 0, 0};
  const Step s = diisAt({0.5, 0.2, 0, 0}, m, -3.0, first);
  EXPECT_EQ(first, 0);
  EXPECT_NEAR(s.x[0], 0.5, 1e-14);
  EXPECT_NEAR(s.x[1], 0.2, 1e-14);
  EXPECT_NEAR(s.f, -3.0, 1e-14);
}

// A single point's coefficient is 1 exactly: a rounding of it below 1 would hand the optimiser
// a copy of the current point scaled by a hair, with a smaller gradient and (for a positive
// heat) a lower estimated heat, which it takes as a GDIIS step; its next line search is then
// one trial step that keeps whatever heat it finds.
TEST(DIIS, ASinglePointComesBackExactlyForAnyHessianAndGradient) {
  ScratchFolder folder;
  newDriverJob(" ", 6);
  const int n = 6;
  std::uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5;
  };
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::vector<double> x(n), g(n), h(static_cast<std::size_t>(n) * (n + 1) / 2, 0.0);
    for (int i = 0; i < n; ++i) {
      x[i] = 1.5 + next();
      g[i] = 40.0 * next();
      h[static_cast<std::size_t>(i + 1) * i / 2 + i] = 0.01 + 0.1 * (next() + 0.5);
    }
    const double f = 21.0 + next();
    std::vector<double> xnew = x, gnew = g;
    double fnew = 0.0;
    int first = 1;
    DIIS(xnew.data(), x.data(), gnew.data(), g.data(), fnew, f, h.data(), n, first);
    ASSERT_EQ(xnew, x);
    ASSERT_EQ(gnew, g);
    ASSERT_EQ(fnew, f);
  }
}

// Two points on a line through the minimum of a bowl with the exact inverse Hessian: the
// combination with the smallest error is the minimum itself, with a zero gradient and the
// heats combined with the same coefficients.
TEST(DIIS, TwoPointsOnALineThroughTheMinimumCombineToTheMinimum) {
  ScratchFolder folder;
  newDriverJob(" ", 4);
  int first = 1;
  const std::vector<double> m = {1.0, 2.0, 0.0, 0.0};
  diisAt({1.4, 2.2, 0, 0}, m, 10.0, first);
  const Step s = diisAt({1.2, 2.1, 0, 0}, m, 4.0, first);
  // x1 = m + 2 d, x2 = m + d: c1 = -1, c2 = 2.
  EXPECT_NEAR(s.x[0], 1.0, 1e-12);
  EXPECT_NEAR(s.x[1], 2.0, 1e-12);
  EXPECT_NEAR(s.g[0], 0.0, 1e-12);
  EXPECT_NEAR(s.g[1], 0.0, 1e-12);
  EXPECT_NEAR(s.f, -1.0 * 10.0 + 2.0 * 4.0, 1e-12);
}

TEST(DIIS, WithFewerThanFourVariablesOnlyTheCurrentPointIsKept) {
  ScratchFolder folder;
  newDriverJob(" ", 3);
  int first = 1;
  const std::vector<double> m = {0, 0, 0};
  diisAt({0.4, 0, 0}, m, 1.0, first);
  const Step s = diisAt({0.2, 0, 0}, m, 0.5, first);
  EXPECT_NEAR(s.x[0], 0.2, 1e-14);  // the combination of one point is that point
  EXPECT_NEAR(s.f, 0.5, 1e-14);
}

TEST(DIIS, ACombinationFartherThan2IsRefusedWithTheMessages) {
  ScratchFolder folder;
  newDriverJob(" DIIS", 4);
  OPEN(6, "FOR006");
  int first = 1;
  const std::vector<double> m = {10.0, 0, 0, 0};
  diisAt({0.0, 0, 0, 0}, m, 1.0, first);
  ::testing::internal::CaptureStdout();
  const Step s = diisAt({0.1, 0, 0, 0}, m, 0.9, first);
  const std::string console = ::testing::internal::GetCapturedStdout();
  // The two-point combination lands at 10, far away; one point is the current one.
  EXPECT_NEAR(s.x[0], 0.1, 1e-12);
  const auto lines = testing::listingLines();
  EXPECT_EQ(testing::countLines(lines, "THE DIIS MATRIX IS ILL CONDITIONED"), 1);
  EXPECT_EQ(testing::countLines(lines, "***** BEGIN GDIIS *****"), 2);
  EXPECT_EQ(testing::countLines(lines, "***** END GDIIS *****"), 2);
  EXPECT_EQ(console.find("NEWTON-RAPHSON"), std::string::npos);  // the one-point pass held
}

TEST(DIIS, TheOldestPointLeavesAFullHistory) {
  ScratchFolder folder;
  newDriverJob(" ", 4);  // room for two points
  int first = 1;
  const std::vector<double> m = {0, 0, 0, 0};
  // Three points: the first (far off the line of the other two) must be forgotten, so the
  // combination is the minimum on the line of the last two.
  diisAt({0.0, 0.3, 0.1, 0}, m, 0.0, first);
  diisAt({0.4, 0.2, 0, 0}, m, 0.0, first);
  const Step s = diisAt({0.2, 0.1, 0, 0}, m, 0.0, first);
  EXPECT_NEAR(s.x[0], 0.0, 1e-12);
  EXPECT_NEAR(s.x[1], 0.0, 1e-12);
  EXPECT_NEAR(s.x[2], 0.0, 1e-12);
}

TEST(SPACE, KeepsAtMostHalfTheVariablesAndDropsTheOldest) {
  const int n = 4;
  std::vector<double> xs(n * 15), gs(n * 15), es(15);
  int m = 0, first = 1;
  for (int k = 1; k <= 3; ++k) {
    const std::vector<double> x(n, k), g(n, -k);
    SPACE(15, m, x.data(), g.data(), 10.0 * k, n, xs.data(), gs.data(), es.data(), first);
  }
  EXPECT_EQ(m, 2);
  EXPECT_EQ(xs[0], 2.0);
  EXPECT_EQ(xs[n], 3.0);
  EXPECT_EQ(gs[n], -3.0);
  EXPECT_EQ(es[0], 20.0);
  EXPECT_EQ(es[1], 30.0);
}

}  // namespace
}  // namespace quelt
