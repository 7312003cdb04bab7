// MINV - inverse and determinant of a general matrix by Gauss-Jordan elimination with full
// pivoting. Only an exactly zero pivot counts as singular; the running determinant is kept
// within +-1.0E25 so that a large matrix cannot overflow it.
#include "electronic/electronic.h"
#include "electronic/gauss_jordan.h"

namespace quelt {

void MINV(double* A, int N, double& D) { detail::gaussJordanInverse(A, N, D, 0.0, 1.0e25); }

}  // namespace quelt
