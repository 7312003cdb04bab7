// DIHED - the dihedral angle i-j-k-l in radians, in [0, 2 pi): the inverse of the placement
// rule of the internal-to-Cartesian conversion. The frame is turned so that k-j lies along z;
// the angle is then the one between the projections of k-i and k-l on the xy plane.
#include <cmath>

#include "control/control.h"

namespace quelt {

void DIHED(const Array2<double>& coordinates, int i, int j, int k, int l, double& angle) {
  const double xi = coordinates(1, i) - coordinates(1, k);
  const double yi = coordinates(2, i) - coordinates(2, k);
  const double zi = coordinates(3, i) - coordinates(3, k);
  const double xj = coordinates(1, j) - coordinates(1, k);
  const double yj = coordinates(2, j) - coordinates(2, k);
  const double zj = coordinates(3, j) - coordinates(3, k);
  const double xl = coordinates(1, l) - coordinates(1, k);
  const double yl = coordinates(2, l) - coordinates(2, k);
  const double zl = coordinates(3, l) - coordinates(3, k);
  const double r = std::sqrt(xj * xj + yj * yj + zj * zj);
  // Coincident j and k give no axis; taking it along z avoids the 0/0.
  double cosa = r > 0.0 ? zj / r : 1.0;
  if (cosa > 1.0) cosa = 1.0;
  if (cosa < -1.0) cosa = -1.0;
  const double s2 = 1.0 - cosa * cosa;
  double xi1 = xi, yi1 = yi, xl1 = xl, yl1 = yl;
  const double cost = cosa;
  double sint = 0.0;
  if (s2 > 0.0 && r * std::sqrt(s2) > 1.0e-6) {
    const double rs = r * std::sqrt(s2);
    const double cosp = yj / rs;
    const double sinp = xj / rs;
    xi1 = xi * cosp - yi * sinp;
    yi1 = xi * sinp + yi * cosp;
    const double yj1 = xj * sinp + yj * cosp;
    xl1 = xl * cosp - yl * sinp;
    yl1 = xl * sinp + yl * cosp;
    sint = yj1 / r;
  }
  double yi2 = yi1 * cost - zi * sint;
  double yl2 = yl1 * cost - zl * sint;
  DANG(xl1, yl2, xi1, yi2, angle);
  if (angle < 0.0) angle += 4.0 * std::asin(1.0);
  if (angle >= 6.2831853) angle = 0.0;
}

}  // namespace quelt
