// SS - overlap of two normalized Slater orbitals of any principal quantum number (s, p, d) in the
// pair frame, by expanding their product in ellipsoidal coordinates xi = (ra + rb)/R,
// eta = (ra - rb)/R; every term integrates to A_i(p) B_j(q).
// Reads nothing shared; BFN is the general route's B table.
#include <cmath>
#include <vector>

#include "electronic/electronic.h"
#include "shared/stop.h"

namespace quelt {

namespace {

constexpr int kDeg = 13;  // xi and eta degrees 0..12: (nA - 1) + (nB - 1) + 2 with n <= 6

// A polynomial in xi and eta, c[i][j] the coefficient of xi^i eta^j.
struct Poly {
  double c[kDeg][kDeg] = {};
};

Poly times(const Poly& a, const Poly& b) {
  Poly r;
  for (int i = 0; i < kDeg; ++i)
    for (int j = 0; j < kDeg; ++j) {
      if (a.c[i][j] == 0.0) continue;
      for (int k = 0; i + k < kDeg; ++k)
        for (int l = 0; j + l < kDeg; ++l) r.c[i + k][j + l] += a.c[i][j] * b.c[k][l];
    }
  return r;
}

Poly linear(double c0, double cxi, double ceta, double cxieta) {
  Poly p;
  p.c[0][0] = c0;
  p.c[1][0] = cxi;
  p.c[0][1] = ceta;
  p.c[1][1] = cxieta;
  return p;
}

Poly power(const Poly& p, int n) {
  Poly r = linear(1, 0, 0, 0);
  for (int k = 0; k < n; ++k) r = times(r, p);
  return r;
}

double factorial(int n) {
  double f = 1;
  for (int k = 2; k <= n; ++k) f *= k;
  return f;
}

// r^(n-1) P_l^m(cos theta) / rho^m of one centre in units of R/2, as a polynomial; sign = +1 for
// the first atom (r = xi + eta, z = 1 + xi eta), -1 for the second, whose axis points back at
// the first (r = xi - eta, z = 1 - xi eta).
Poly centre(int n, int l, int m, double sign) {
  const Poly r = linear(0, 1, sign, 0);
  const Poly z = linear(1, 0, 0, sign);
  Poly ang;
  if (l == 0) {
    ang = linear(1, 0, 0, 0);
  } else if (l == 1) {
    ang = m == 0 ? z : linear(1, 0, 0, 0);
  } else {
    if (m == 0) {
      // (3 z^2 - r^2) / 2
      Poly z2 = times(z, z), r2 = times(r, r);
      for (int i = 0; i < kDeg; ++i)
        for (int j = 0; j < kDeg; ++j) ang.c[i][j] = 1.5 * z2.c[i][j] - 0.5 * r2.c[i][j];
    } else if (m == 1) {
      ang = linear(3, 0, 0, 3 * sign);
    } else {
      ang = linear(3, 0, 0, 0);
    }
  }
  return times(power(r, n - 1 - l), ang);
}

// The non-zero coefficients of the product polynomial, in increasing (i, j) order. They depend
// only on the quantum numbers, not on the exponents or the distance.
struct Term {
  int i, j;  // powers of xi and eta
  double c;
};
struct Terms {
  bool ready = false;
  std::vector<Term> t;
};

const Terms& productTerms(int nA, int nB, int la, int lb, int m) {
  // n up to 6, l and m up to 2, as the degree bound above assumes
  static Terms cache[7][7][3][3][3];
  if (nA < 1 || nA > 6 || nB < 1 || nB > 6 || la < 0 || la > 2 || lb < 0 || lb > 2 || m < 0 || m > 2)
    runtimeError("An overlap integral was asked for quantum numbers beyond n = 6, l = 2");
  Terms& terms = cache[nA][nB][la][lb][m];
  if (terms.ready) return terms;
  Poly p = times(centre(nA, la, m, 1.0), centre(nB, lb, m, -1.0));
  // rho_a^m rho_b^m = (xi^2 - 1)^m (1 - eta^2)^m, and the volume element (xi^2 - eta^2)
  Poly rho;
  rho.c[2][0] = 1;
  rho.c[0][0] = -1;
  rho.c[2][2] = -1;
  rho.c[0][2] = 1;
  p = times(p, power(rho, m));
  Poly vol;
  vol.c[2][0] = 1;
  vol.c[0][2] = -1;
  p = times(p, vol);
  for (int i = 0; i < kDeg; ++i)
    for (int j = 0; j < kDeg; ++j)
      if (p.c[i][j] != 0.0) terms.t.push_back({i, j, p.c[i][j]});
  terms.ready = true;
  return terms;
}

}  // namespace

double ellipsoidalOverlap(int nA, int nB, int la, int lb, int m, double zetaA, double zetaB, double R,
                          const double* A, const double* B) {
  double sum = 0;
  for (const Term& term : productTerms(nA, nB, la, lb, m).t) sum += term.c * A[term.i] * B[term.j];
  const double normA = std::pow(2 * zetaA, nA + 0.5) / std::sqrt(factorial(2 * nA));
  const double normB = std::pow(2 * zetaB, nB + 0.5) / std::sqrt(factorial(2 * nB));
  const double pi = 3.14159265358979323846;
  auto angular = [&](int l) {
    return std::sqrt((2 * l + 1) / (4 * pi) * (m == 0 ? 1.0 : 2.0) * factorial(l - m) / factorial(l + m));
  };
  const double phi = m == 0 ? 2 * pi : pi;
  return normA * normB * angular(la) * angular(lb) * phi * std::pow(R / 2, nA + nB + 1) * sum;
}

void BFN(double x, double B[13]) {
  const double ax = std::fabs(x);
  if (ax <= 1e-6) {
    for (int k = 0; k <= 12; ++k) B[k] = k % 2 == 0 ? 2.0 / (k + 1) : 0.0;
    return;
  }
  if (ax > 3.0) {
    const double ep = std::exp(x), em = std::exp(-x);
    B[0] = (ep - em) / x;
    for (int k = 1; k <= 12; ++k) B[k] = (k * B[k - 1] + (k % 2 == 0 ? ep : -ep) - em) / x;
    return;
  }
  const int last = ax > 2.0 ? 15 : ax > 1.0 ? 12 : ax > 0.5 ? 7 : 6;
  for (int k = 0; k <= 12; ++k) {
    double sum = 0, term = 1;  // term = (-x)^i / i!
    for (int i = 0; i <= last; ++i) {
      if ((i + k) % 2 == 0) sum += term * 2.0 / (i + k + 1);
      term *= -x / (i + 1);
    }
    B[k] = sum;
  }
}

double SS(int nA, int nB, int laPlus1, int lbPlus1, int mPlus1, double zetaA, double zetaB, double R) {
  if (zetaA <= 0.0 || zetaB <= 0.0 || R <= 0.0) return 0.0;  // a shell without an exponent has no function
  double A[13], B[13];
  const double p = (zetaA + zetaB) * R / 2;
  const double ep = std::exp(-p);
  A[0] = ep / p;
  for (int k = 1; k <= 12; ++k) A[k] = (k * A[k - 1] + ep) / p;
  BFN((zetaA - zetaB) * R / 2, B);
  return ellipsoidalOverlap(nA, nB, laPlus1 - 1, lbPlus1 - 1, mPlus1 - 1, zetaA, zetaB, R, A, B);
}

}  // namespace quelt
