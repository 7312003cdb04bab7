// Independent references for the ESP tests, in long double: the Boys function by Gauss-Legendre
// quadrature of its integral, and nuclear-attraction and overlap integrals over s and p
// Gaussians from the closed s-s forms alone (F_0 through erf), the p functions obtained as
// derivatives with respect to their centres by Richardson-extrapolated central differences.
// Nothing here shares code or recurrences with the program's integral routines.
#pragma once
#include <cmath>
#include <vector>

namespace quelt::testing::esp_oracle {

using LD = long double;
inline const LD kPi = 3.141592653589793238462643383279502884L;

// n-point Gauss-Legendre nodes and weights on [-1, 1], by Newton's method on P_n.
inline void gaussLegendre(int n, std::vector<LD>& x, std::vector<LD>& w) {
  x.assign(static_cast<std::size_t>(n), 0.0L);
  w.assign(static_cast<std::size_t>(n), 0.0L);
  for (int i = 0; i < n; ++i) {
    LD z = std::cos(kPi * (i + 0.75L) / (n + 0.5L)), dp = 0.0L;
    for (int it = 0; it < 100; ++it) {
      LD p0 = 1.0L, p1 = z;
      for (int k = 2; k <= n; ++k) {
        const LD p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
        p0 = p1, p1 = p2;
      }
      dp = n * (z * p1 - p0) / (z * z - 1.0L);
      const LD dz = p1 / dp;
      z -= dz;
      if (std::fabs(dz) < 1e-19L) break;
    }
    x[static_cast<std::size_t>(i)] = z;
    w[static_cast<std::size_t>(i)] = 2.0L / ((1.0L - z * z) * dp * dp);
  }
}

// F_m(T) = integral over t in [0, 1] of t^(2m) exp(-T t^2), on 64 panels of 16 points.
inline LD boys(int m, LD T) {
  static std::vector<LD> x, w;
  if (x.empty()) gaussLegendre(16, x, w);
  const int panels = 64;
  LD sum = 0.0L;
  for (int p = 0; p < panels; ++p) {
    const LD a = static_cast<LD>(p) / panels, h = 1.0L / panels;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const LD t = a + h * (x[i] + 1.0L) / 2.0L;
      sum += w[i] * h / 2.0L * std::pow(t, 2 * m) * std::exp(-T * t * t);
    }
  }
  return sum;
}

inline LD f0(LD T) { return T < 1e-12L ? 1.0L - T / 3.0L : 0.5L * std::sqrt(kPi / T) * std::erf(std::sqrt(T)); }

// A primitive: coefficient, exponent, centre, direction (0 s, 1..3 x, y, z); its function is
// c (r - A)_dir exp(-a |r - A|^2).
struct Prim {
  LD c, a;
  LD A[3];
  int dir;
};

// Integrals of unnormalised s Gaussians exp(-a|r-A|^2) exp(-b|r-B|^2): nuclear attraction with a
// unit charge at C, and overlap.
inline LD rawAttraction(LD a, const LD* A, LD b, const LD* B, const LD* C) {
  const LD p = a + b;
  LD r2 = 0.0L, t = 0.0L;
  for (int k = 0; k < 3; ++k) {
    const LD P = (a * A[k] + b * B[k]) / p;
    r2 += (A[k] - B[k]) * (A[k] - B[k]);
    t += (P - C[k]) * (P - C[k]);
  }
  return 2.0L * kPi / p * std::exp(-a * b / p * r2) * f0(p * t);
}
inline LD rawOverlap(LD a, const LD* A, LD b, const LD* B, const LD*) {
  const LD p = a + b;
  LD r2 = 0.0L;
  for (int k = 0; k < 3; ++k) r2 += (A[k] - B[k]) * (A[k] - B[k]);
  return std::pow(kPi / p, 1.5L) * std::exp(-a * b / p * r2);
}

// (x - A_i) exp(-a r_A^2) = (1 / 2a) d/dA_i exp(-a r_A^2): the p integrals as derivatives of the
// s-s form with respect to the centres, by central differences extrapolated from h and h/2.
template <class Raw>
LD integral(const Prim& P, const Prim& Q, const LD* C, Raw raw) {
  auto at = [&](LD hp, LD hq) {
    LD A[3] = {P.A[0], P.A[1], P.A[2]}, B[3] = {Q.A[0], Q.A[1], Q.A[2]};
    if (P.dir) A[P.dir - 1] += hp;
    if (Q.dir) B[Q.dir - 1] += hq;
    return raw(P.a, A, Q.a, B, C);
  };
  auto diff = [&](LD h) -> LD {
    if (!P.dir && !Q.dir) return at(0, 0);
    if (P.dir && !Q.dir) return (at(h, 0) - at(-h, 0)) / (2 * h);
    if (!P.dir && Q.dir) return (at(0, h) - at(0, -h)) / (2 * h);
    return (at(h, h) - at(h, -h) - at(-h, h) + at(-h, -h)) / (4 * h * h);
  };
  const LD h = 1e-3L;
  const LD d = (P.dir || Q.dir) ? (4.0L * diff(h / 2) - diff(h)) / 3.0L : diff(h);
  const LD scale = (P.dir ? 1.0L / (2.0L * P.a) : 1.0L) * (Q.dir ? 1.0L / (2.0L * Q.a) : 1.0L);
  return P.c * Q.c * scale * d;
}

}  // namespace quelt::testing::esp_oracle
