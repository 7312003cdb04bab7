// DIAG - fast pseudo-diagonalisation for the later SCF iterations: instead of solving the Fock
// matrix again, it removes the largest couplings between occupied and virtual orbitals in the
// current orbital basis by independent 2 x 2 rotations. The eigenvalues are left as they were.
// Reads  F, EIG as passed    Writes  C as passed; SCRAREA (the occupied-virtual block and F C(:, j))
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "electronic/electronic.h"
#include "shared/stop.h"
#include "shared/storage.h"

namespace quelt {

void DIAG(const double* F, double* C, int NOCCUP, const double* EIG, int MDIM, int N) {
  // 10 sqrt(EPS): a rotation smaller than this cannot change a coefficient that matters.
  static const double bigeps = [] {
    double eps = 0.0, eta = 0.0;
    EPSETA(eps, eta);
    return 10.0 * std::sqrt(eps);
  }();
  const int nvirt = N - NOCCUP;
  if (NOCCUP < 1 || nvirt < 1) return;  // no occupied-virtual pair to rotate

  // The block FMO(i, j - NOCCUP), i occupied, j virtual, column by column, then F C(:, j).
  const long blockSize = static_cast<long>(NOCCUP) * nvirt;
  if (blockSize + N > SCRAREA.RAW.size())
    runtimeError("The occupied-virtual block of " + std::to_string(NOCCUP) + " x " + std::to_string(nvirt) +
                 " orbitals does not fit the scratch area");
  double* fmo = SCRAREA.RAW.raw();
  double* w = fmo + blockSize;
  const std::size_t ld = static_cast<std::size_t>(MDIM);
  auto column = [&](int k) { return C + static_cast<std::size_t>(k - 1) * ld; };

  double biggest = 0.0;
  for (int j = NOCCUP + 1; j <= N; ++j) {
    SUPDOT(w, F, column(j), N, 1);
    double* fj = fmo + static_cast<std::size_t>(j - NOCCUP - 1) * NOCCUP;
    for (int i = 1; i <= NOCCUP; ++i) {
      fj[i - 1] = DOT(column(i), w, N);
      biggest = std::max(biggest, std::fabs(fj[i - 1]));
    }
  }
  // Nothing couples the two spaces: every rotation below would be 0/0.
  if (biggest == 0.0) return;
  const double tiny = 0.05 * biggest;

  // Each rotation uses the coupling computed above, not one updated by the rotations before it:
  // the pairs are treated as independent, which is what makes this a cheap first-order step.
  for (int j = NOCCUP + 1; j <= N; ++j) {
    const double* fj = fmo + static_cast<std::size_t>(j - NOCCUP - 1) * NOCCUP;
    double* cj = column(j);
    for (int i = 1; i <= NOCCUP; ++i) {
      const double a = fj[i - 1];
      if (std::fabs(a) < tiny) continue;
      const double d = EIG[i - 1] - EIG[j - 1];
      // |A / D| < BIGEPS written without the division: an exactly degenerate pair (D = 0) then
      // takes the formula's own 45 degree rotation instead of dividing by zero.
      if (std::fabs(a) < bigeps * std::fabs(d)) continue;
      // E carries the sign of D; with D = +0 it is positive. E >= |D| > 0 here, since A != 0.
      const double e = std::copysign(std::sqrt(4.0 * a * a + d * d), d);
      const double alpha = std::sqrt(0.5 * (1.0 + d / e));
      const double beta = -std::copysign(std::sqrt(std::max(0.0, 1.0 - alpha * alpha)), a);
      double* ci = column(i);
      for (int k = 0; k < N; ++k) {
        const double oi = ci[k], oj = cj[k];
        ci[k] = alpha * oi + beta * oj;
        cj[k] = alpha * oj - beta * oi;
      }
    }
  }
}

}  // namespace quelt
