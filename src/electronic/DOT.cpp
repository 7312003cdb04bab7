// DOT and its family - the vector operations: dot products (DOT unit stride, SDOT strided), copy
// (SCOPY) and a x + y (SAXPY). A strided vector (X, inc) is X(1), X(1 + inc), X(1 + 2 inc), ...
// These are O(N) and summed in order, so a result does not depend on the machine's vector unit.
#include <cstddef>

#include "electronic/electronic.h"

namespace quelt {

double DOT(const double* X, const double* Y, int N) {
  double s = 0.0;
  for (int i = 0; i < N; ++i) s += X[i] * Y[i];
  return s;
}

double SDOT(int N, const double* X, int incx, const double* Y, int incy) {
  double s = 0.0;
  for (std::ptrdiff_t i = 0; i < N; ++i) s += X[i * incx] * Y[i * incy];
  return s;
}

void SCOPY(int N, const double* X, int incx, double* Y, int incy) {
  for (std::ptrdiff_t i = 0; i < N; ++i) Y[i * incy] = X[i * incx];
}

void SAXPY(int N, double a, const double* X, int incx, double* Y, int incy) {
  for (std::ptrdiff_t i = 0; i < N; ++i) Y[i * incy] += a * X[i * incx];
}

}  // namespace quelt
