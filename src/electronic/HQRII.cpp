// HQRII - eigenvalues and the lowest eigenvectors of a real symmetric matrix held as a packed
// lower triangle, for the SCF cycle, the C.I., the optimisers and the convergers: Householder
// reduction to tridiagonal form, all N eigenvalues, the vectors of the M lowest only (the SCF
// skips the virtual orbitals it does not need), then the back-transformation.
// The packed lower triangle by rows is LAPACK's upper packed layout; the reduction works on it
// unpacked to a square, where it runs blocked, and the reflections go back into A.
// Reads  SIZES (the capacity of its work space)    Writes  its own work space
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "electronic/electronic.h"
#include "electronic/fortran_linalg.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/stop.h"

namespace quelt {
namespace {

constexpr const char* kBadCount = "(////10X,'IN HQRII, N =',I4,' M =',I4)";

// Work space, sized once for the larger of the orbital and variable counts of the program (or a
// larger order when one comes): the full square copy that the blocked reduction works on, the
// tridiagonal matrix and reflection scalars, the work of divide and conquer (which includes a
// square block) and of the blocked reduction and back-transformation, and a square block for the
// tridiagonal vectors when fewer than all are returned.
struct Work {
  int cap = 0;
  std::vector<double> full, d, e, tau, real, square;
  std::vector<int> ints;
  void reserve(int n) {
    if (n <= cap) return;
    cap = n;
    const std::size_t m = static_cast<std::size_t>(n);
    for (auto* v : {&d, &e, &tau}) v->resize(m);
    full.resize(m * m);
    ints.resize(3 + 5 * m);
    // The blocked steps say how much work space they want for this order.
    double want = 0.0;
    int query = -1, info = 0;
    dsytrd_("U", &n, full.data(), &n, d.data(), e.data(), tau.data(), &want, &query, &info, 1);
    std::size_t size = std::max<std::size_t>(1 + 4 * m + m * m, static_cast<std::size_t>(want));
    dormtr_("L", "U", "N", &n, &n, full.data(), &n, tau.data(), full.data(), &n, &want, &query, &info, 1, 1, 1);
    size = std::max(size, static_cast<std::size_t>(want));
    real.resize(size);
  }
};

[[noreturn]] void solverFailed(const char* step, int info) {
  runtimeError(std::string("The eigen-solver failed in its ") + step + " step (code " +
               std::to_string(info) + ")");
}

bool allFinite(const double* x, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) return false;
  return true;
}

// Eigenvalues (into d, ascending) and all eigenvectors (into z, N x N) of the tridiagonal d, e.
void fullTridiagonal(Work& wk, int n, double* d, double* e, double* z) {
  const int lwork = static_cast<int>(wk.real.size());
  const int liwork = static_cast<int>(wk.ints.size());
  int info = 0;
  dstedc_("I", &n, d, e, z, &n, wk.real.data(), &lwork, wk.ints.data(), &liwork, &info, 1);
  if (info != 0) solverFailed("tridiagonal", info);
}

// The solver's work space, kept at the largest order met.
Work work;

}  // namespace

void HQRII(double* A, int N, int M, double* E, double* V) {
  if (!(N == 1 && M == 1) && !(M >= 2 && M <= N)) {
    WRITEF(6, kBadCount, N, M);
    STOP("HQRII: bad order or vector count");
  }
  if (N == 1) {
    E[0] = A[0];
    V[0] = 1.0;
    return;
  }
  const std::size_t n = static_cast<std::size_t>(N);
  const std::size_t packed = n * (n + 1) / 2;
  if (!allFinite(A, packed))
    runtimeError("The matrix given to the eigen-solver holds a value that is not a finite number");

  Work& wk = work;
  wk.reserve(std::max({N, SIZES.orbitals, SIZES.variables}));
  {
    TrapsHeldOff held;
    // The packed lower triangle by rows is the upper triangle of the square by columns.
    double* full = wk.full.data();
    {
      const double* row = A;
      for (std::size_t i = 0; i < n; row += i + 1, ++i) std::copy_n(row, i + 1, full + i * n);
    }
    const int lwork = static_cast<int>(wk.real.size());
    int info = 0;
    dsytrd_("U", &N, full, &N, wk.d.data(), wk.e.data(), wk.tau.data(), wk.real.data(), &lwork, &info, 1);
    if (info != 0) solverFailed("reduction", info);

    // All eigenvalues and the tridiagonal eigenvectors by divide and conquer, which is faster
    // here than bisection and inverse iteration for a subset; only the M columns wanted are
    // back-transformed, which is where the saving lies.
    std::copy_n(wk.d.data(), n, E);
    if (M == N) {
      fullTridiagonal(wk, N, E, wk.e.data(), V);
    } else {
      if (wk.square.size() < n * n) wk.square.resize(n * n);
      fullTridiagonal(wk, N, E, wk.e.data(), wk.square.data());
      std::copy_n(wk.square.data(), n * static_cast<std::size_t>(M), V);
    }
    // V = Q V, Q the product of the reflections the reduction left in the square.
    dormtr_("L", "U", "N", &N, &M, full, &N, wk.tau.data(), V, &N, wk.real.data(), &lwork, &info, 1, 1, 1);
    if (info != 0) solverFailed("back-transformation", info);

    // A keeps the reflections, packed as it came.
    double* row = A;
    for (std::size_t i = 0; i < n; row += i + 1, ++i) std::copy_n(full + i * n, i + 1, row);
  }
  if (!allFinite(E, n) || !allFinite(V, n * static_cast<std::size_t>(M)))
    runtimeError("The eigen-solver produced a value that is not a finite number");
}

}  // namespace quelt
