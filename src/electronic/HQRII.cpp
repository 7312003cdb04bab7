// HQRII - eigenvalues and the lowest eigenvectors of a real symmetric matrix held as a packed
// lower triangle, for the SCF cycle, the C.I., the optimisers and the convergers: Householder
// reduction to tridiagonal form, all N eigenvalues, the vectors of the M lowest only (the SCF
// skips the virtual orbitals it does not need), then the back-transformation.
// The packed lower triangle by rows is LAPACK's upper packed layout, so the reduction takes A as
// it stands and leaves its reflections in it. With all vectors wanted the tridiagonal problem goes
// to divide and conquer; with fewer, to bisection and inverse iteration for just those (which
// orthogonalises the vectors of close eigenvalues within each block), falling back to the full
// tridiagonal solution if inverse iteration fails for any of them.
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
// larger order when one comes); the square block that the full tridiagonal solution needs is
// added the first time it is used.
struct Work {
  int cap = 0;
  std::vector<double> d, e, tau, w, dw, ew, real, square;
  std::vector<int> iblock, isplit, ints, ifail;
  void reserve(int n) {
    if (n <= cap) return;
    cap = n;
    const std::size_t m = static_cast<std::size_t>(n);
    for (auto* v : {&d, &e, &tau, &w, &dw, &ew}) v->resize(m);
    for (auto* v : {&iblock, &isplit, &ifail}) v->resize(m);
    ints.resize(3 + 5 * m);
    real.resize(std::max(real.size(), 1 + 5 * m));
  }
  void reserveSquare() {
    const std::size_t m = static_cast<std::size_t>(cap);
    real.resize(std::max(real.size(), 1 + 4 * m + m * m));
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
  wk.reserveSquare();
  const int lwork = static_cast<int>(wk.real.size());
  const int liwork = static_cast<int>(wk.ints.size());
  int info = 0;
  dstedc_("I", &n, d, e, z, &n, wk.real.data(), &lwork, wk.ints.data(), &liwork, &info, 1);
  if (info != 0) solverFailed("tridiagonal", info);
}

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

  static Work wk;
  wk.reserve(std::max({N, SIZES.orbitals, SIZES.variables}));
  {
    TrapsHeldOff held;
    int info = 0;
    dsptrd_("U", &N, A, wk.d.data(), wk.e.data(), wk.tau.data(), &info, 1);
    if (info != 0) solverFailed("reduction", info);

    if (M == N) {
      std::copy_n(wk.d.data(), n, E);
      fullTridiagonal(wk, N, E, wk.e.data(), V);
    } else {
      // All eigenvalues, root-free, from a copy of the tridiagonal matrix.
      std::copy_n(wk.d.data(), n, E);
      std::copy_n(wk.e.data(), n - 1, wk.ew.data());
      dsterf_(&N, E, wk.ew.data(), &info);
      if (info != 0) solverFailed("eigenvalue", info);
      // The M lowest again by bisection, in the form inverse iteration wants them.
      const double vl = 0.0, vu = 0.0;
      const int il = 1;
      const double abstol = 2.0 * dlamch_("S", 1);
      int found = 0, nsplit = 0;
      dstebz_("I", "B", &N, &vl, &vu, &il, &M, &abstol, wk.d.data(), wk.e.data(), &found, &nsplit,
              wk.w.data(), wk.iblock.data(), wk.isplit.data(), wk.real.data(), wk.ints.data(),
              &info, 1, 1);
      bool ok = info == 0 && found == M;
      if (ok) {
        dstein_(&N, wk.d.data(), wk.e.data(), &M, wk.w.data(), wk.iblock.data(), wk.isplit.data(), V,
                &N, wk.real.data(), wk.ints.data(), wk.ifail.data(), &info);
        ok = info == 0;
      }
      if (ok) {
        // Bisection orders the values within each split-off block; put the vectors in ascending
        // order of their values.
        for (int i = 0; i < M - 1; ++i) {
          int k = i;
          for (int j = i + 1; j < M; ++j)
            if (wk.w[static_cast<std::size_t>(j)] < wk.w[static_cast<std::size_t>(k)]) k = j;
          if (k != i) {
            std::swap(wk.w[static_cast<std::size_t>(i)], wk.w[static_cast<std::size_t>(k)]);
            std::swap_ranges(V + static_cast<std::size_t>(i) * n, V + static_cast<std::size_t>(i + 1) * n,
                             V + static_cast<std::size_t>(k) * n);
          }
        }
      } else {
        if (wk.square.size() < n * n) wk.square.resize(n * n);
        std::copy_n(wk.d.data(), n, wk.dw.data());
        std::copy_n(wk.e.data(), n - 1, wk.ew.data());
        fullTridiagonal(wk, N, wk.dw.data(), wk.ew.data(), wk.square.data());
        std::copy_n(wk.square.data(), n * static_cast<std::size_t>(M), V);
      }
    }
    // V = Q V, Q the product of the reflections the reduction left in A.
    dopmtr_("L", "U", "N", &N, &M, A, wk.tau.data(), V, &N, wk.real.data(), &info, 1, 1, 1);
    if (info != 0) solverFailed("back-transformation", info);
  }
  if (!allFinite(E, n) || !allFinite(V, n * static_cast<std::size_t>(M)))
    runtimeError("The eigen-solver produced a value that is not a finite number");
}

}  // namespace quelt
