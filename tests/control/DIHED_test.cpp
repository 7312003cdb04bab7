#include "control/control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry_fixture.h"

namespace quelt {
namespace {

using testing::kDeg;
using testing::Points;
using testing::toArray;

const double kTwoPi = 2.0 * 3.14159265358979323846;

// The dihedral i-j-k-l in the usual sign convention (positive when, seen along j->k, the bond
// j-i turns clockwise onto k-l), from cross products; reduced to [0, 2 pi).
double referenceDihedral(const Points& p) {
  auto sub = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  };
  auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  const auto b1 = sub(p[1], p[0]), b2 = sub(p[2], p[1]), b3 = sub(p[3], p[2]);
  const auto n1 = cross(b1, b2), n2 = cross(b2, b3);
  const double phi = std::atan2(std::sqrt(dot(b2, b2)) * dot(b1, n2), dot(n1, n2));
  return phi < 0 ? phi + kTwoPi : phi;
}

TEST(DIHED, MatchesHandValues) {
  // i above j = origin, k along +x, l in the xy plane: seen along j->k, i at 90 degrees turns
  // clockwise onto l.
  struct Case {
    const char* what;
    Points points;
    double degrees;
  } cases[] = {
      {"cis", {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 0},
      {"trans", {{0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 180},
      {"plus 90", {{0, 0, -1}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 90},
      {"minus 60 comes back as 300",
       {{0, std::cos(60 * kDeg), std::sin(60 * kDeg)}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
       300},
  };
  for (const auto& c : cases) {
    double angle;
    DIHED(toArray(c.points), 1, 2, 3, 4, angle);
    EXPECT_NEAR(angle, c.degrees * kDeg, 1e-12) << c.what;
    EXPECT_NEAR(referenceDihedral(c.points), c.degrees * kDeg, 1e-12) << c.what;
  }
}

TEST(DIHED, AgreesWithTheCrossProductFormulaForRandomPoints) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int trial = 0; trial < 200; ++trial) {
    Points p(4);
    for (auto& a : p)
      for (auto& x : a) x = u(rng);
    const double want = referenceDihedral(p);
    // Within 4.0E-4 radians of 0 the dihedral is taken as 0 on purpose.
    if (want < 5e-4 || want > kTwoPi - 5e-4) continue;
    double angle;
    DIHED(toArray(p), 1, 2, 3, 4, angle);
    EXPECT_NEAR(angle, want, 1e-9) << "trial " << trial;
    EXPECT_GE(angle, 0.0);
    EXPECT_LT(angle, kTwoPi);
  }
}

TEST(DIHED, TurnsAnAxisAlongZ) {
  // j-k along z exercises the branch without the turn about z.
  const Points p{{1, 0, 1}, {0, 0, 1}, {0, 0, 0}, {0, 1, 0}};
  double angle;
  DIHED(toArray(p), 1, 2, 3, 4, angle);
  EXPECT_NEAR(angle, referenceDihedral(p), 1e-12);
}

}  // namespace
}  // namespace quelt
