// FRAME - adds the three translations and three rotations of the molecule, with large distinct
// weights, to a packed force-constant matrix, so that after diagonalisation the trivial motions
// sit apart from the vibrations, at known eigenvalues that can be folded back near zero.
// Reads  ISOMASS, SOLIDS.NTVEC    Writes  XYZREF (recentred by AXIS)
#include <cmath>
#include <vector>

#include "drivers/drivers.h"
#include "shared/storage.h"

namespace quelt {

void FRAME(double* F, int NATREAL, int MODE, double* SHIFT) {
  const int n = 3 * NATREAL;
  if (NATREAL > XYZREF.cols()) arrayBoundError(XYZREF.name(), 3, NATREAL);
  double a = 0.0, b = 0.0, c = 0.0, molwt = 0.0;
  double r[9];
  AXIS(XYZREF.raw(), NATREAL, a, b, c, molwt, MODE, r);
  auto R = [&](int k, int j) { return r[(j - 1) * 3 + (k - 1)]; };

  // v(i, k): motion k (TX, TY, TZ, RX, RY, RZ) at coordinate i
  std::vector<double> v(static_cast<std::size_t>(n) * 6, 0.0);
  auto V = [&](int i, int k) -> double& { return v[static_cast<std::size_t>(k - 1) * n + (i - 1)]; };
  for (int at = 1; at <= NATREAL; ++at) {
    const double w = MODE == 1 ? std::sqrt(ISOMASS(at)) : 1.0;
    double p[3];  // the atom in the principal frame
    for (int j = 1; j <= 3; ++j) {
      p[j - 1] = 0.0;
      for (int k = 1; k <= 3; ++k) p[j - 1] += R(k, j) * XYZREF(k, at);
    }
    const double x = p[0], y = p[1], z = p[2];
    const int i0 = 3 * (at - 1);
    for (int k = 1; k <= 3; ++k) V(i0 + k, k) = w;
    const double rot[3][3] = {{0.0, z * w, -y * w}, {z * w, 0.0, -x * w}, {y * w, -x * w, 0.0}};
    for (int m = 0; m < 3; ++m)
      for (int k = 1; k <= 3; ++k) {
        double s = 0.0;
        for (int j = 1; j <= 3; ++j) s += R(k, j) * rot[m][j - 1];
        V(i0 + k, 4 + m) = s;
      }
  }
  for (int k = 1; k <= 6; ++k) {
    double s = 0.0;
    for (int i = 1; i <= n; ++i) s += V(i, k) * V(i, k);
    // A vector that is all but zero (the rotation about the axis of a linear molecule) is
    // scaled down further rather than blown up by normalisation.
    const double f = s > 1.0E-5 ? 1.0 / std::sqrt(s) : s;
    for (int i = 1; i <= n; ++i) V(i, k) *= f;
  }
  // A polymer, layer or solid cannot rotate freely.
  if (SOLIDS.NTVEC != 0)
    for (int k = 4; k <= 6; ++k)
      for (int i = 1; i <= n; ++i) V(i, k) = 0.0;

  for (int k = 1; k <= 6; ++k) SHIFT[k - 1] = 400.0 + 100.0 * k;
  long l = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) {
      double s = 0.0;
      for (int k = 1; k <= 6; ++k) s += V(i, k) * V(j, k) * SHIFT[k - 1];
      F[l++] += s;
    }
}

}  // namespace quelt
