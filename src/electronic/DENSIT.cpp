// DENSIT - packed density matrix from molecular-orbital coefficients: orbitals 1..NDOCC carry
// two electrons, NDOCC+1..NSOCC carry OCC each. When more than half of the orbitals are occupied
// the complement over the empty orbitals is cheaper; both forms agree for orthonormal orbitals.
// Reads  its arguments only    Writes  P, NSOCC (raised to NDOCC when smaller)
#include <cstddef>
#include <vector>

#include "electronic/electronic.h"
#include "electronic/fortran_linalg.h"

namespace quelt {
namespace {

// The square density before it is packed, grown to the largest order met; written before it is
// read.
struct DensitWork {
  std::vector<double> square;
};
DensitWork work;

}  // namespace

void DENSIT(const double* C, int MDIM, int NORBTOT, int NDOCC, int& NSOCC, double OCC, double* P, int MODE) {
  if (NSOCC < NDOCC) NSOCC = NDOCC;
  const int n = NORBTOT;
  if (n <= 0) return;
  const int half = n / 2;
  const std::size_t ld = static_cast<std::size_t>(MDIM);
  const bool direct = NDOCC == 0 || NSOCC <= half || MODE == 2;

  // Each sum over orbitals is a symmetric rank-k product of a block of columns of C, which the
  // BLAS does at level-3 speed; only the upper triangle of the square result is formed, and its
  // column i (rows 1..i) is exactly packed row i of the lower triangle.
  // Direct:        G = 2 C(:, 1..NDOCC) C(:, 1..NDOCC)^T + OCC C(:, open) C(:, open)^T
  // Complementary: G = -(2 C(:, empty) C(:, empty)^T + (2 - OCC) C(:, open) C(:, open)^T)
  const int nopen = NSOCC - NDOCC;
  const int firstFull = direct ? 1 : NSOCC + 1;
  const int nfull = direct ? NDOCC : n - NSOCC;
  const double fullWeight = direct ? 2.0 : -2.0;
  const double openWeight = direct ? OCC : -(2.0 - OCC);

  std::vector<double>& square = work.square;
  const std::size_t nn = static_cast<std::size_t>(n);
  if (square.size() < nn * nn) square.resize(nn * nn);
  double* g = square.data();
  double beta = 0.0;
  if (nfull > 0) {
    dsyrk_("U", "N", &n, &nfull, &fullWeight, C + (firstFull - 1) * ld, &MDIM, &beta, g, &n, 1, 1);
    beta = 1.0;
  }
  if (nopen > 0) {
    dsyrk_("U", "N", &n, &nopen, &openWeight, C + static_cast<std::size_t>(NDOCC) * ld, &MDIM, &beta, g, &n, 1, 1);
    beta = 1.0;
  }
  if (beta == 0.0)  // no orbital in either sum
    for (std::size_t j = 0; j < nn; ++j)
      for (std::size_t i = 0; i <= j; ++i) g[j * nn + i] = 0.0;

  double* out = P;
  for (std::size_t i = 0; i < nn; ++i) {
    const double* col = g + i * nn;
    for (std::size_t j = 0; j <= i; ++j) out[j] = col[j];
    if (!direct) out[i] += 2.0;
    out += i + 1;
  }
}

}  // namespace quelt
