// DANG - the signed angle from the plane vector (a1, a2) to (b1, b2), normalising both in
// place. Angles below 4.0E-4 radians count as 0; the result lies in (-2 pi, 0].
#include <cmath>

#include "control/control.h"

namespace quelt {

void DANG(double& a1, double& a2, double& b1, double& b2, double& angle) {
  const double zero = 1.0e-6;
  if ((std::fabs(a1) < zero && std::fabs(a2) < zero) || (std::fabs(b1) < zero && std::fabs(b2) < zero)) {
    angle = 0.0;
    return;
  }
  double r = std::sqrt(a1 * a1 + a2 * a2);
  a1 /= r;
  a2 /= r;
  r = std::sqrt(b1 * b1 + b2 * b2);
  b1 /= r;
  b2 /= r;
  const double sine = a1 * b2 - a2 * b1;
  double cosine = a1 * b1 + a2 * b2;
  if (cosine > 1.0) cosine = 1.0;
  if (cosine < -1.0) cosine = -1.0;
  angle = std::acos(cosine);
  if (std::fabs(angle) < 4.0e-4) {
    angle = 0.0;
  } else if (sine > 0.0) {
    angle = -(4.0 * std::asin(1.0) - angle);
  } else {
    angle = -angle;
  }
}

}  // namespace quelt
