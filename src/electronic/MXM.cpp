// MXM and its family - general matrix products on column-major arrays whose leading dimension is
// the first extent: C = A B (MXM), A^T B (MTXM), A B^T (MXMT), B A (MULT), and the packed lower
// triangle of A^T B (MTXMC). They carry the O(N^3) work of the derivative and C.I. code, so they
// go to the optimised BLAS product. An empty inner dimension gives a zero result; an empty result
// writes nothing (BLAS would reject a leading dimension of 0).
#include <cstddef>

#include "electronic/electronic.h"
#include "electronic/fortran_linalg.h"

namespace quelt {
namespace {

// C (m, n) = op(A) op(B), op(A) (m, k), op(B) (k, n).
void product(char ta, char tb, int m, int n, int k, const double* A, int lda, const double* B,
             int ldb, double* C) {
  if (m <= 0 || n <= 0) return;
  if (k <= 0) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(m) * static_cast<std::size_t>(n); ++i) C[i] = 0.0;
    return;
  }
  const double one = 1.0, zero = 0.0;
  dgemm_(&ta, &tb, &m, &n, &k, &one, A, &lda, B, &ldb, &zero, C, &m, 1, 1);
}

}  // namespace

void MXM(const double* A, int L, const double* B, int M, double* C, int N) {
  product('N', 'N', L, N, M, A, L, B, M, C);
}

void MTXM(const double* A, int L, const double* B, int M, double* C, int N) {
  product('T', 'N', L, N, M, A, M, B, M, C);
}

void MXMT(const double* A, int L, const double* B, int M, double* C, int N) {
  product('N', 'T', L, N, M, A, L, B, N, C);
}

void MULT(const double* A, const double* B, double* C, int N) {
  product('N', 'N', N, N, N, B, N, A, N, C);
}

// Row i of the packed triangle is column i of A (as a 1 x M matrix) times the first i columns of B.
void MTXMC(const double* A, int N, const double* B, int M, double* C) {
  for (int i = 1; i <= N; ++i)
    MXM(A + static_cast<std::ptrdiff_t>(i - 1) * M, 1, B, M,
        C + static_cast<std::ptrdiff_t>(i) * (i - 1) / 2, i);
}

}  // namespace quelt
