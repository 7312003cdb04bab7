// MAMULT - product of two symmetric matrices held as packed lower triangles, added into a third:
// C(i, j) = sum_k A(i, k) B(k, j) + ONE x C(i, j) for j <= i. The Pulay converger calls it twice
// per SCF iteration at the full orbital count, so both operands are unpacked into square work
// matrices and multiplied by the optimised BLAS product.
#include <cstddef>
#include <vector>

#include "electronic/electronic.h"
#include "electronic/fortran_linalg.h"

namespace quelt {
namespace {

void unpack(const double* P, int n, double* F) {
  const std::size_t ld = static_cast<std::size_t>(n);
  std::size_t ij = 0;
  for (std::size_t i = 0; i < ld; ++i)
    for (std::size_t j = 0; j <= i; ++j, ++ij) F[j * ld + i] = F[i * ld + j] = P[ij];
}

// Square copies of the operands and the product, grown once to the largest order met.
struct MamultWork {
  std::vector<double> fa, fb, fc;
};
MamultWork work;

}  // namespace

void MAMULT(const double* A, const double* B, double* C, int N, double ONE) {
  if (N <= 0) return;
  // Both operands are read in full before C is written, so C may be A or B.
  std::vector<double>& fa = work.fa;
  std::vector<double>& fb = work.fb;
  std::vector<double>& fc = work.fc;
  const std::size_t nn = static_cast<std::size_t>(N) * static_cast<std::size_t>(N);
  if (fa.size() < nn) {
    fa.resize(nn);
    fb.resize(nn);
    fc.resize(nn);
  }
  unpack(A, N, fa.data());
  unpack(B, N, fb.data());
  const double one = 1.0, zero = 0.0;
  dgemm_("N", "N", &N, &N, &N, &one, fa.data(), &N, fb.data(), &N, &zero, fc.data(), &N, 1, 1);
  const std::size_t ld = static_cast<std::size_t>(N);
  std::size_t ij = 0;
  for (std::size_t i = 0; i < ld; ++i)
    for (std::size_t j = 0; j <= i; ++j, ++ij) C[ij] = fc[j * ld + i] + ONE * C[ij];
}

}  // namespace quelt
