// Independent overlap oracle for the overlap tests: the product of two normalized real Slater
// orbitals, written in Cartesian form, integrated numerically in prolate spheroidal coordinates
// around the pair axis (composite Gauss-Legendre in xi and eta, equal steps in phi).
#pragma once
#include <cmath>
#include <vector>

namespace quelt::test {

inline void gaussLegendre(int n, std::vector<double>& x, std::vector<double>& w) {
  x.assign(n, 0);
  w.assign(n, 0);
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < n; ++i) {
    double z = std::cos(pi * (i + 0.75) / (n + 0.5)), pp = 0;
    for (int it = 0; it < 100; ++it) {
      double p1 = 1, p2 = 0;
      for (int j = 1; j <= n; ++j) {
        const double p3 = p2;
        p2 = p1;
        p1 = ((2 * j - 1) * z * p2 - (j - 1) * p3) / j;
      }
      pp = n * (z * p1 - p2) / (z * z - 1);
      const double dz = p1 / pp;
      z -= dz;
      if (std::fabs(dz) < 1e-15) break;
    }
    x[i] = z;
    w[i] = 2 / ((1 - z * z) * pp * pp);
  }
}

// Normalized real Slater orbital k (1 s, 2-4 px py pz, 5-9 x2-y2 xz z2 yz xy) at offset (x, y, z), bohr.
inline double slaterOrbital(int n, int k, double zeta, double x, double y, double z) {
  const double pi = 3.14159265358979323846;
  const double r = std::sqrt(x * x + y * y + z * z);
  double f = 1;
  for (int i = 2; i <= 2 * n; ++i) f *= i;
  const double radial = std::pow(2 * zeta, n + 0.5) / std::sqrt(f) * std::pow(r, n - 1) * std::exp(-zeta * r);
  const double r2 = r * r;
  switch (k) {
    case 1: return radial / std::sqrt(4 * pi);
    case 2: return radial * std::sqrt(3 / (4 * pi)) * x / r;
    case 3: return radial * std::sqrt(3 / (4 * pi)) * y / r;
    case 4: return radial * std::sqrt(3 / (4 * pi)) * z / r;
    case 5: return radial * std::sqrt(15 / (16 * pi)) * (x * x - y * y) / r2;
    case 6: return radial * std::sqrt(15 / (4 * pi)) * x * z / r2;
    case 7: return radial * std::sqrt(5 / (16 * pi)) * (3 * z * z - r2) / r2;
    case 8: return radial * std::sqrt(15 / (4 * pi)) * y * z / r2;
    default: return radial * std::sqrt(15 / (4 * pi)) * x * y / r2;
  }
}

// All overlaps between orbitals 1..kA of A (n, zeta per shell s, p, d) and 1..kB of B,
// S[k-1][l-1]; positions in bohr.
inline void overlapQuadrature(int nA, const double zA[3], int kA, int nB, const double zB[3], int kB,
                              const double a[3], const double b[3], double S[9][9]) {
  double ez[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double R = std::sqrt(ez[0] * ez[0] + ez[1] * ez[1] + ez[2] * ez[2]);
  for (double& c : ez) c /= R;
  // any two axes perpendicular to the pair axis
  double t[3] = {1, 0, 0};
  if (std::fabs(ez[0]) > 0.9) t[0] = 0, t[1] = 1;
  const double d = t[0] * ez[0] + t[1] * ez[1] + t[2] * ez[2];
  double ex[3] = {t[0] - d * ez[0], t[1] - d * ez[1], t[2] - d * ez[2]};
  const double nx = std::sqrt(ex[0] * ex[0] + ex[1] * ex[1] + ex[2] * ex[2]);
  for (double& c : ex) c /= nx;
  const double ey[3] = {ez[1] * ex[2] - ez[2] * ex[1], ez[2] * ex[0] - ez[0] * ex[2], ez[0] * ex[1] - ez[1] * ex[0]};
  std::vector<double> gx, gw, hx, hw;
  gaussLegendre(16, gx, gw);
  gaussLegendre(32, hx, hw);
  auto zeta = [](const double z[3], int k) { return k == 1 ? z[0] : k <= 4 ? z[1] : z[2]; };
  auto smallest = [](const double z[3], int kmax) {
    double m = z[0];
    if (kmax > 1) m = std::min(m, z[1]);
    if (kmax > 4) m = std::min(m, z[2]);
    return m;
  };
  const double p = (smallest(zA, kA) + smallest(zB, kB)) * R / 2;
  const double tmax = 60.0 / p;
  const int panels = 30, nphi = 10;
  const double pi = 3.14159265358979323846;
  for (int k = 0; k < 9; ++k)
    for (int l = 0; l < 9; ++l) S[k][l] = 0;
  double fa[9], fb[9];
  for (int pa = 0; pa < panels; ++pa) {
    // panels graded towards xi = 1, where the integrand is largest
    const double u0 = static_cast<double>(pa) / panels, u1 = static_cast<double>(pa + 1) / panels;
    const double t0 = tmax * u0 * u0, t1 = tmax * u1 * u1;
    for (int i = 0; i < 16; ++i) {
      const double tt = 0.5 * (t1 - t0) * gx[i] + 0.5 * (t1 + t0);
      const double wt = 0.5 * (t1 - t0) * gw[i];
      const double xi = 1 + tt;
      for (int j = 0; j < 32; ++j) {
        const double eta = hx[j];
        const double rho = R / 2 * std::sqrt((xi * xi - 1) * (1 - eta * eta));
        const double along = R / 2 * (1 + xi * eta);
        const double w = wt * hw[j] * (xi * xi - eta * eta) * (2 * pi / nphi) * std::pow(R / 2, 3);
        for (int f = 0; f < nphi; ++f) {
          const double phi = 2 * pi * f / nphi;
          const double c = rho * std::cos(phi), sn = rho * std::sin(phi);
          double pa3[3], pb3[3];
          for (int q = 0; q < 3; ++q) {
            const double pt = a[q] + along * ez[q] + c * ex[q] + sn * ey[q];
            pa3[q] = pt - a[q];
            pb3[q] = pt - b[q];
          }
          for (int k = 1; k <= kA; ++k) fa[k - 1] = slaterOrbital(nA, k, zeta(zA, k), pa3[0], pa3[1], pa3[2]);
          for (int l = 1; l <= kB; ++l) fb[l - 1] = w * slaterOrbital(nB, l, zeta(zB, l), pb3[0], pb3[1], pb3[2]);
          for (int k = 0; k < kA; ++k)
            for (int l = 0; l < kB; ++l) S[k][l] += fa[k] * fb[l];
        }
      }
    }
  }
}

}  // namespace quelt::test
