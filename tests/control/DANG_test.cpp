/*
 * Checks DANG, which scales two plane vectors to unit length in place and gives the angle between
 * them as a number from just above -2 pi up to 0, with tiny turns taken as exactly 0.
 */
#include "control/control.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quelt {
namespace {

const double kPi = 3.14159265358979323846;

TEST(DANG, MatchesHandValues) {
  struct Case {
    const char* what;
    double a1, a2, b1, b2;
    double angle;
  } cases[] = {
      {"a quarter turn anticlockwise", 1, 0, 0, 1, -1.5 * kPi},
      {"a quarter turn clockwise", 1, 0, 0, -1, -0.5 * kPi},
      {"opposite", 2, 0, -3, 0, -kPi},
      {"same direction, other lengths", 2, 2, 5, 5, 0},
      {"closer than 4.0E-4 radians", 1, 0, 1, 3.9e-4, 0},
      {"a null vector", 1e-7, -1e-7, 1, 0, 0},
  };
  for (const auto& c : cases) {
    // DANG overwrites its vectors, so each case works on copies; the start value 99 makes a
    // missing result show.
    double a1 = c.a1, a2 = c.a2, b1 = c.b1, b2 = c.b2, angle = 99;
    DANG(a1, a2, b1, b2, angle);
    EXPECT_NEAR(angle, c.angle, 1e-12) << c.what;
  }
}

TEST(DANG, NormalisesItsVectorsInPlace) {
  double a1 = 3, a2 = 4, b1 = 0, b2 = -2, angle;
  DANG(a1, a2, b1, b2, angle);
  EXPECT_DOUBLE_EQ(a1, 0.6);
  EXPECT_DOUBLE_EQ(a2, 0.8);
  EXPECT_DOUBLE_EQ(b1, 0.0);
  EXPECT_DOUBLE_EQ(b2, -1.0);
}

TEST(DANG, GivesExactlyZeroJustBelowTheThreshold) {
  double a1 = 1, a2 = 0, b1 = std::cos(3.99e-4), b2 = std::sin(3.99e-4), angle;
  DANG(a1, a2, b1, b2, angle);
  EXPECT_EQ(angle, 0.0);
  a1 = 1, a2 = 0, b1 = std::cos(4.01e-4), b2 = std::sin(4.01e-4);
  DANG(a1, a2, b1, b2, angle);
  // A turn of 4.01e-4 is past the threshold of 4.0e-4 and comes back as that turn less 2 pi.
  EXPECT_NEAR(angle, -(2 * kPi - 4.01e-4), 1e-9);
}

}  // namespace
}  // namespace quelt
