// SUPDOT - product of a packed symmetric matrix with a vector, S = H C. Each stored element
// H(i, j), j <= i, serves both S(i) and S(j), so the packed rows are read once, in order.
#include <cstddef>

#include "electronic/electronic.h"

namespace quelt {

void SUPDOT(double* S, const double* H, const double* C, int N, int /*unused*/) {
  if (N <= 0) return;
  const std::size_t n = static_cast<std::size_t>(N);
  for (std::size_t i = 0; i < n; ++i) S[i] = 0.0;
  const double* row = H;  // row i of the triangle: H(i, 1..i)
  for (std::size_t i = 0; i < n; row += i + 1, ++i) {
    double si = 0.0;
    const double ci = C[i];
    for (std::size_t j = 0; j < i; ++j) {
      si += row[j] * C[j];
      S[j] += row[j] * ci;
    }
    S[i] += si + row[i] * ci;
  }
}

}  // namespace quelt
