// Gauss-Jordan inversion in place with full pivoting, shared by MINV and OSINV, which differ only
// in what counts as a singular pivot and where the running determinant is capped.
#pragma once
#include <cmath>
#include <vector>

namespace quelt::detail {

// A (N, N) column-major, 0-based here. A pivot with |pivot| < singularBelow (or an exactly zero
// pivot when singularBelow is 0) gives D = 0 and an immediate return. After each multiplication
// |D| is held at or below cap, keeping its sign.
// The interchanges of each step, kept until the end to unscramble the inverse; grown once to
// the largest order met and written before they are read.
struct GaussJordanWork {
  std::vector<int> rowOf, colOf;
};
inline GaussJordanWork gaussJordanWork;

inline void gaussJordanInverse(double* A, int N, double& D, double singularBelow, double cap) {
  std::vector<int>& rowOf = gaussJordanWork.rowOf;
  std::vector<int>& colOf = gaussJordanWork.colOf;
  if (static_cast<int>(rowOf.size()) < N) {
    rowOf.resize(static_cast<std::size_t>(N));
    colOf.resize(static_cast<std::size_t>(N));
  }
  const std::size_t n = static_cast<std::size_t>(N > 0 ? N : 0);
  auto a = [A, n](int i, int j) -> double& { return A[static_cast<std::size_t>(j) * n + static_cast<std::size_t>(i)]; };

  D = 1.0;
  for (int k = 0; k < N; ++k) {
    // Largest element of the remaining submatrix, column by column; the first largest stays.
    double big = a(k, k);
    int pr = k, pc = k;
    for (int j = k; j < N; ++j)
      for (int i = k; i < N; ++i)
        if (std::fabs(big) < std::fabs(a(i, j))) {
          big = a(i, j);
          pr = i;
          pc = j;
        }
    rowOf[static_cast<std::size_t>(k)] = pr;
    colOf[static_cast<std::size_t>(k)] = pc;
    // Each exchange negates one of the two lines, so the determinant keeps its sign.
    if (pr > k)
      for (int j = 0; j < N; ++j) {
        const double hold = -a(k, j);
        a(k, j) = a(pr, j);
        a(pr, j) = hold;
      }
    if (pc > k)
      for (int i = 0; i < N; ++i) {
        const double hold = -a(i, k);
        a(i, k) = a(i, pc);
        a(i, pc) = hold;
      }
    const bool singular = singularBelow > 0.0 ? std::fabs(big) < singularBelow : big == 0.0;
    if (singular) {
      D = 0.0;
      return;
    }
    for (int i = 0; i < N; ++i)
      if (i != k) a(i, k) /= -big;
    for (int j = 0; j < N; ++j) {
      if (j == k) continue;
      const double akj = a(k, j);
      double* colj = &a(0, j);
      const double* colk = &a(0, k);
      for (int i = 0; i < N; ++i)
        if (i != k) colj[i] = colk[i] * akj + colj[i];
    }
    for (int j = 0; j < N; ++j)
      if (j != k) a(k, j) /= big;
    D *= big;
    if (D > cap) D = cap;
    if (D < -cap) D = -cap;
    a(k, k) = 1.0 / big;
  }
  // Undo the interchanges in reverse order: a row exchange moves columns, a column exchange rows.
  for (int k = N - 2; k >= 0; --k) {
    const int pr = rowOf[static_cast<std::size_t>(k)];
    if (pr > k)
      for (int i = 0; i < N; ++i) {
        const double hold = a(i, k);
        a(i, k) = -a(i, pr);
        a(i, pr) = hold;
      }
    const int pc = colOf[static_cast<std::size_t>(k)];
    if (pc > k)
      for (int j = 0; j < N; ++j) {
        const double hold = a(k, j);
        a(k, j) = -a(pc, j);
        a(pc, j) = hold;
      }
  }
}

}  // namespace quelt::detail
