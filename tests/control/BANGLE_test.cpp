/*
 * Checks the angle BANGLE hands back through its last argument, in radians at the second of three
 * atoms, against hand-worked geometries and for an arm of zero length.
 */
#include "control/control.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry_fixture.h"

namespace quelt {
namespace {

using testing::kDeg;
using testing::toArray;

TEST(BANGLE, MatchesHandValues) {
  struct Case {
    const char* what;
    testing::Points points;  // i, j, k
    // Scaled by kDeg before comparing; the tetrahedral arms have dot product -1 and squared length
    // 3, hence acos(-1/3), about 109.47.
    double degrees;
  } cases[] = {
      {"right angle", {{1, 0, 0}, {0, 0, 0}, {0, 2, 0}}, 90},
      {"straight", {{-1, 0, 0}, {0, 0, 0}, {3, 0, 0}}, 180},
      {"folded back", {{1, 0, 0}, {0, 0, 0}, {2, 0, 0}}, 0},
      {"tetrahedral", {{1, 1, 1}, {0, 0, 0}, {-1, -1, 1}}, std::acos(-1.0 / 3.0) / kDeg},
      {"equilateral, off the origin", {{1, 1, 1}, {2, 1, 1}, {1.5, 1 + std::sqrt(0.75), 1}}, 60},
  };
  for (const auto& c : cases) {
    double angle;
    BANGLE(toArray(c.points), 1, 2, 3, angle);
    EXPECT_NEAR(angle, c.degrees * kDeg, 1e-7) << c.what;
  }
}

TEST(BANGLE, GivesZeroForAnAtomOnTheVertex) {
  // Starts at -1, so the exact zero below can only come from the call.
  double angle = -1.0;
  BANGLE(toArray({{1, 0, 0}, {1, 0, 0}, {0, 2, 0}}), 1, 2, 3, angle);
  EXPECT_EQ(angle, 0.0);
}

}  // namespace
}  // namespace quelt
