// Helpers for the linear-algebra tests: reproducible random matrices, packed/square conversion,
// naive reference products and the residual and orthonormality measures of an eigen-solution.
#pragma once
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "shared/array.h"
#include "shared/stop.h"

namespace quelt::testing {

using Vec = std::vector<double>;

// Traps on for the duration of a test, as in the program; a trap ends the test binary.
struct TrapsOn {
  TrapsOn() { enableFloatingPointTraps(); }
  ~TrapsOn() { fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW); }
};

inline Vec randomVec(std::size_t n, unsigned seed, double lo = -1.0, double hi = 1.0) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  Vec v(n);
  for (auto& x : v) x = u(gen);
  return v;
}

inline std::size_t packedSize(int n) { return static_cast<std::size_t>(n) * (n + 1) / 2; }

// Element (i, j), 1-based, of a packed symmetric matrix.
inline double packedAt(const Vec& p, int i, int j) {
  if (i < j) std::swap(i, j);
  return p[static_cast<std::size_t>(i) * (i - 1) / 2 + j - 1];
}

inline Vec unpack(const Vec& p, int n) {
  Vec f(static_cast<std::size_t>(n) * n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) f[static_cast<std::size_t>(j - 1) * n + i - 1] = packedAt(p, i, j);
  return f;
}

inline Vec pack(const Vec& f, int n) {
  Vec p;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) p.push_back(f[static_cast<std::size_t>(j - 1) * n + i - 1]);
  return p;
}

// Column-major product C (m, n) = A (m, k) B (k, n), plain loops.
inline Vec naiveProduct(const Vec& A, const Vec& B, int m, int k, int n) {
  Vec C(static_cast<std::size_t>(m) * n, 0.0);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int l = 0; l < k; ++l) s += A[static_cast<std::size_t>(l) * m + i] * B[static_cast<std::size_t>(j) * k + l];
      C[static_cast<std::size_t>(j) * m + i] = s;
    }
  return C;
}

inline Vec transpose(const Vec& A, int rows, int cols) {
  Vec T(A.size());
  for (int j = 0; j < cols; ++j)
    for (int i = 0; i < rows; ++i) T[static_cast<std::size_t>(i) * cols + j] = A[static_cast<std::size_t>(j) * rows + i];
  return T;
}

// A random orthogonal n x n matrix: Gram-Schmidt (twice) on random columns.
inline Vec randomOrthogonal(int n, unsigned seed) {
  Vec q = randomVec(static_cast<std::size_t>(n) * n, seed);
  for (int j = 0; j < n; ++j) {
    double* cj = &q[static_cast<std::size_t>(j) * n];
    for (int pass = 0; pass < 2; ++pass)
      for (int k = 0; k < j; ++k) {
        const double* ck = &q[static_cast<std::size_t>(k) * n];
        double s = 0.0;
        for (int i = 0; i < n; ++i) s += ck[i] * cj[i];
        for (int i = 0; i < n; ++i) cj[i] -= s * ck[i];
      }
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += cj[i] * cj[i];
    s = std::sqrt(s);
    for (int i = 0; i < n; ++i) cj[i] /= s;
  }
  return q;
}

// Packed Q diag(values) Q^T: a symmetric matrix with exactly these eigenvalues.
inline Vec withEigenvalues(const Vec& values, unsigned seed) {
  const int n = static_cast<int>(values.size());
  Vec q = randomOrthogonal(n, seed);
  Vec p;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += q[static_cast<std::size_t>(k) * n + i] * values[static_cast<std::size_t>(k)] * q[static_cast<std::size_t>(k) * n + j];
      p.push_back(s);
    }
  return p;
}

// Largest ||A v_k - e_k v_k|| over the m columns of V (n, m).
inline double worstResidual(const Vec& packed, int n, const double* E, const double* V, int m) {
  double worst = 0.0;
  for (int k = 0; k < m; ++k) {
    const double* v = V + static_cast<std::size_t>(k) * n;
    double r2 = 0.0;
    for (int i = 1; i <= n; ++i) {
      double s = -E[k] * v[i - 1];
      for (int j = 1; j <= n; ++j) s += packedAt(packed, i, j) * v[j - 1];
      r2 += s * s;
    }
    worst = std::max(worst, std::sqrt(r2));
  }
  return worst;
}

// Largest |(V^T V - I)(k, l)| over the m columns of V (n, m).
inline double worstOrthonormality(const double* V, int n, int m) {
  double worst = 0.0;
  for (int k = 0; k < m; ++k)
    for (int l = 0; l < m; ++l) {
      double s = 0.0;
      for (int i = 0; i < n; ++i) s += V[static_cast<std::size_t>(k) * n + i] * V[static_cast<std::size_t>(l) * n + i];
      worst = std::max(worst, std::fabs(s - (k == l ? 1.0 : 0.0)));
    }
  return worst;
}

// Largest |row sum| of a packed symmetric matrix (a bound on its spectral radius).
inline double normOf(const Vec& packed, int n) {
  double worst = 0.0;
  for (int i = 1; i <= n; ++i) {
    double s = 0.0;
    for (int j = 1; j <= n; ++j) s += std::fabs(packedAt(packed, i, j));
    worst = std::max(worst, s);
  }
  return worst;
}

}  // namespace quelt::testing
