// OSINV - inverse and determinant of a general matrix by Gauss-Jordan elimination with full
// pivoting, for the convergers and optimisers that judge their history by the determinant: a
// pivot below 1.0E-8 in magnitude counts as singular (D = 0.0, A left partly processed), and the
// running determinant is capped at 1.0E10 in magnitude.
#include "electronic/electronic.h"
#include "electronic/gauss_jordan.h"

namespace quelt {

void OSINV(double* A, int N, double& D) { detail::gaussJordanInverse(A, N, D, 1.0e-8, 1.0e10); }

}  // namespace quelt
