// BANGLE - the bond angle i-j-k at atom j, in radians, from the law of cosines.
#include <cmath>

#include "control/control.h"

namespace quelt {

void BANGLE(const Array2<double>& coordinates, int i, int j, int k, double& angle) {
  double dij = 0.0, djk = 0.0, dik = 0.0;
  for (int m = 1; m <= 3; ++m) {
    const double a = coordinates(m, i) - coordinates(m, j);
    const double b = coordinates(m, j) - coordinates(m, k);
    const double c = coordinates(m, i) - coordinates(m, k);
    dij += a * a;
    djk += b * b;
    dik += c * c;
  }
  const double product = dij * djk;
  // An atom on top of the vertex has no angle; 0 keeps the conversion going so that the
  // molecule set-up can refuse the pair with its own message.
  if (product == 0.0) {
    angle = 0.0;
    return;
  }
  double cosine = 0.5 * (dij + djk - dik) / std::sqrt(product);
  if (cosine > 1.0) cosine = 1.0;
  if (cosine < -1.0) cosine = -1.0;
  angle = std::acos(cosine);
}

}  // namespace quelt
