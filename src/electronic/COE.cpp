// COE - rotation coefficients that carry real s, p and d harmonics from the frame of an atom pair
// (its z axis from A to B) to the molecular axes, and the pair distance.
// Reads nothing shared.
#include <cmath>

#include "electronic/electronic.h"

namespace quelt {

namespace {

// Real d harmonics in the slot order as symmetric traceless forms x^T M x, each of Frobenius
// norm squared 1/2, so that twice the Frobenius product of two of them is their overlap on the
// sphere.
void dForm(int slot, double M[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M[i][j] = 0;
  switch (slot) {
    case 1: M[0][0] = 0.5; M[1][1] = -0.5; break;                              // x2 - y2
    case 2: M[1][2] = M[2][1] = 0.5; break;                                    // yz
    case 3: {                                                                  // z2
      const double c = 0.5 / std::sqrt(3.0);
      M[0][0] = M[1][1] = -c;
      M[2][2] = 2 * c;
      break;
    }
    case 4: M[0][2] = M[2][0] = 0.5; break;                                    // xz
    default: M[0][1] = M[1][0] = 0.5; break;                                   // xy
  }
}

}  // namespace

void COE(double xA, double yA, double zA, double xB, double yB, double zB, int nA, int nB, double C[75], double& R) {
  for (int i = 0; i < 75; ++i) C[i] = 0.0;
  const double x = xB - xA, y = yB - yA, z = zB - zA;
  R = std::sqrt(x * x + y * y + z * z);
  const double rho = std::sqrt(x * x + y * y);
  double cp, sp, ct, st;
  if (rho < 1e-10) {
    // On the z axis the azimuth is free: take it so that the frame stays right-handed.
    cp = ct = z > 0 ? 1.0 : z < 0 ? -1.0 : 0.0;
    sp = st = 0.0;
  } else {
    cp = x / rho;
    sp = y / rho;
    ct = z / R;
    st = rho / R;
  }
  // Pair-frame axes in molecular components, E[i] for local x, y, z.
  const double E[3][3] = {{ct * cp, ct * sp, -st}, {-sp, cp, 0.0}, {st * cp, st * sp, ct}};
  C[coeIndex(1, 3, 3)] = 1.0;
  const int pSlot[3] = {4, 2, 3};  // x, y, z
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) C[coeIndex(2, pSlot[k], pSlot[i])] = E[i][k];
  if (nA < 3 && nB < 3) return;
  for (int n = 1; n <= 5; ++n) {
    double M[3][3], T[3][3];
    dForm(n, M);
    // T = E^T M E: the local harmonic n written in molecular coordinates
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        double s = 0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) s += E[i][a] * M[i][j] * E[j][b];
        T[a][b] = s;
      }
    for (int m = 1; m <= 5; ++m) {
      double Mm[3][3];
      dForm(m, Mm);
      double s = 0;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) s += Mm[a][b] * T[a][b];
      C[coeIndex(3, m, n)] = 2 * s;
    }
  }
}

}  // namespace quelt
