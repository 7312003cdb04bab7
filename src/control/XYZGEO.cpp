// XYZGEO - internal coordinates (bond length, angle, dihedral) from Cartesian ones for given
// reference atoms. A dihedral partner nearly in line with the bond and angle partners gives a
// meaningless dihedral, so it is replaced by a nearby atom that makes a proper angle.
// Writes the internal coordinates and, for such a dihedral, its partner in nc
#include <cmath>

#include "control/control.h"

namespace quelt {

double squaredAtomDistance(const Array2<double>& xyz, int a, int b) {
  double s = 0.0;
  for (int m = 1; m <= 3; ++m) {
    const double d = xyz(m, a) - xyz(m, b);
    s += d * d;
  }
  return s;
}

namespace {

// The atom nearest to k (within 10 angstrom) among 1..last other than j and k whose angle
// j-k-m lies strictly between t and pi - t, first for t of 15 degrees, then of 5; 0 when none.
int properDihedralPartner(const Array2<double>& xyz, int last, int j, int k) {
  double t = 0.2617994;
  for (;;) {
    int best = 0;
    double bestDistance = 100.0;
    for (int m = 1; m <= last; ++m) {
      if (m == j || m == k) continue;
      const double d = squaredAtomDistance(xyz, k, m);
      if (d >= bestDistance) continue;
      double angle;
      BANGLE(xyz, j, k, m, angle);
      if (angle > t && angle < 3.1415926 - t) {
        best = m;
        bestDistance = d;
      }
    }
    if (best != 0 || t <= 0.1) return best;
    t = 0.087266;
  }
}

}  // namespace

void XYZGEO(const Array2<double>& coordinates, int n, Array1<int>& na, Array1<int>& nb, Array1<int>& nc,
            double factor, Array2<double>& internal) {
  for (int i = 2; i <= n; ++i) {
    const int j = na(i);
    const int k = nb(i);
    if (i > 2) {
      double angle;
      BANGLE(coordinates, i, j, k, angle);
      internal(2, i) = angle * factor;
    }
    if (i > 3) {
      int l = nc(i);
      double jkl;
      BANGLE(coordinates, j, k, l, jkl);
      if (jkl > 2.8797932 || jkl < 0.2617994) {
        const int m = properDihedralPartner(coordinates, i - 1, j, k);
        if (m != 0) l = m;
      }
      nc(i) = l;
      double dihedral;
      DIHED(coordinates, i, j, k, l, dihedral);
      internal(3, i) = dihedral * factor;
    }
    internal(1, i) = std::sqrt(squaredAtomDistance(coordinates, i, j));
  }
  if (n >= 1) internal(1, 1) = internal(2, 1) = internal(3, 1) = 0.0;
  if (n >= 2) internal(2, 2) = internal(3, 2) = 0.0;
  if (n >= 3) internal(3, 3) = 0.0;
}

}  // namespace quelt
