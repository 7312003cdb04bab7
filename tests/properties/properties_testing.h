// Helpers for the property tests: an independent symmetric eigen-solver (cyclic Jacobi) for
// matrix functions such as S^-1/2, and a reader of the packed-matrix printer's listing blocks.
#pragma once
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace quelt::testing {

// Full symmetric n x n matrix, column-major.
struct Full {
  int n;
  std::vector<double> a;
  explicit Full(int n_) : n(n_), a(static_cast<std::size_t>(n_) * n_, 0.0) {}
  double& operator()(int i, int j) { return a[static_cast<std::size_t>(j - 1) * n + (i - 1)]; }
  double operator()(int i, int j) const { return a[static_cast<std::size_t>(j - 1) * n + (i - 1)]; }
};

inline Full product(const Full& A, const Full& B) {
  Full C(A.n);
  for (int i = 1; i <= A.n; ++i)
    for (int j = 1; j <= A.n; ++j) {
      double s = 0.0;
      for (int k = 1; k <= A.n; ++k) s += A(i, k) * B(k, j);
      C(i, j) = s;
    }
  return C;
}

// f(A) = V f(D) V^T by cyclic Jacobi rotations on a copy of A.
template <class F>
Full matrixFunction(Full A, F f) {
  const int n = A.n;
  Full V(n);
  for (int i = 1; i <= n; ++i) V(i, i) = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int p = 1; p <= n; ++p)
      for (int q = p + 1; q <= n; ++q) off += A(p, q) * A(p, q);
    if (off < 1e-30) break;
    for (int p = 1; p <= n; ++p)
      for (int q = p + 1; q <= n; ++q) {
        if (std::fabs(A(p, q)) < 1e-300) continue;
        const double theta = (A(q, q) - A(p, p)) / (2.0 * A(p, q));
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 1; k <= n; ++k) {
          const double akp = A(k, p), akq = A(k, q);
          A(k, p) = c * akp - s * akq;
          A(k, q) = s * akp + c * akq;
        }
        for (int k = 1; k <= n; ++k) {
          const double apk = A(p, k), aqk = A(q, k);
          A(p, k) = c * apk - s * aqk;
          A(q, k) = s * apk + c * aqk;
        }
        for (int k = 1; k <= n; ++k) {
          const double vkp = V(k, p), vkq = V(k, q);
          V(k, p) = c * vkp - s * vkq;
          V(k, q) = s * vkp + c * vkq;
        }
      }
  }
  Full R(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double s = 0.0;
      for (int k = 1; k <= n; ++k) s += V(i, k) * f(A(k, k)) * V(j, k);
      R(i, j) = s;
    }
  return R;
}

// The lower triangle (order n <= 6, one block) that the packed-matrix printer wrote after the
// first line holding anchor (from line `from` on, 0-based; any anchor when it is empty), as a
// full symmetric matrix. A block starts with a line "0", the column labels and a dashed line;
// rows are ' ',A2,1X,A2,I5 then F11.6 values.
inline Full printedTriangle(const std::vector<std::string>& lines, const std::string& anchor, int n,
                            std::size_t from = 0) {
  std::size_t i = from;
  if (!anchor.empty())
    while (i < lines.size() && lines[i].find(anchor) == std::string::npos) ++i;
  while (i < lines.size() && lines[i] != "0") ++i;
  i += 2;
  Full M(n);
  for (int r = 1; r <= n; ++r) {
    const std::string& l = lines.at(i + static_cast<std::size_t>(r));
    std::istringstream in(l.substr(11));
    for (int c = 1; c <= r; ++c) {
      double v = 0.0;
      in >> v;
      M(r, c) = M(c, r) = v;
    }
  }
  return M;
}

}  // namespace quelt::testing
