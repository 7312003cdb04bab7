// CDIAG - eigenvalues, and on request eigenvectors, of a complex Hermitian matrix in single
// precision, for the band energies of a polymer at each k-point: unitary Householder reduction
// of the lower triangle to a real symmetric tridiagonal matrix (the reflections absorb the phases
// that make the off-diagonal elements real), its eigen-decomposition by divide and conquer, and,
// when asked, the back-transformation of the vectors through the reflections.
// Single precision throughout: the band code diagonalises many matrices of the unit-cell size and
// prints the energies with few decimals, so half the storage and time is worth more than digits.
// Reads  SIZES (the capacity of its work space)    Writes  its own work space
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <vector>

#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/stop.h"

extern "C" {
// Householder reduction of a full Hermitian matrix to real symmetric tridiagonal form, blocked.
void chetrd_(const char* uplo, const int* n, std::complex<float>* a, const int* lda, float* d, float* e,
             std::complex<float>* tau, std::complex<float>* work, const int* lwork, int* info, std::size_t);
// Eigenvalues and eigenvectors of a real symmetric tridiagonal matrix, divide and conquer.
void sstedc_(const char* compz, const int* n, float* d, float* e, float* z, const int* ldz, float* work,
             const int* lwork, int* iwork, const int* liwork, int* info, std::size_t);
// Multiplies by the unitary matrix of a full Hermitian reduction (chetrd), blocked.
void cunmtr_(const char* side, const char* uplo, const char* trans, const int* m, const int* n,
             const std::complex<float>* a, const int* lda, const std::complex<float>* tau, std::complex<float>* c,
             const int* ldc, std::complex<float>* work, const int* lwork, int* info, std::size_t, std::size_t,
             std::size_t);
}

namespace quelt {
namespace {

constexpr const char* kLooping = "('1LOOPING DETECTED IN EA09-STOPPING NOW ')";

using Complex = std::complex<float>;

// Work space, sized once for the orbital count of the program (or a larger order when one
// comes): the tridiagonal matrix and the reflection scalars, the real tridiagonal vectors, the
// work of divide and conquer (which includes a square block) and of the blocked reduction and
// back-transformation.
struct Work {
  int cap = 0;
  std::vector<float> d, e, z, real;
  std::vector<Complex> tau, cplx;
  std::vector<int> ints;
  void reserve(int n) {
    if (n <= cap) return;
    cap = n;
    const std::size_t m = static_cast<std::size_t>(n);
    d.resize(m);
    e.resize(m);
    tau.resize(m);
    z.resize(m * m);
    real.resize(1 + 4 * m + m * m);
    ints.resize(3 + 5 * m);
    // The blocked steps say how much work space they want for this order.
    // A query reads no matrix, so a single element stands in for the squares.
    Complex none = 0.0f, want = 0.0f;
    int query = -1, info = 0;
    chetrd_("L", &n, &none, &n, d.data(), e.data(), tau.data(), &want, &query, &info, 1);
    std::size_t size = std::max<std::size_t>(m, static_cast<std::size_t>(want.real()));
    cunmtr_("L", "L", "N", &n, &n, &none, &n, tau.data(), &none, &n, &want, &query, &info, 1, 1, 1);
    size = std::max(size, static_cast<std::size_t>(want.real()));
    cplx.resize(size);
  }
};

[[noreturn]] void solverFailed(const char* step, int info) {
  runtimeError(std::string("The complex eigen-solver failed in its ") + step + " step (code " +
               std::to_string(info) + ")");
}

bool finite(Complex x) { return std::isfinite(x.real()) && std::isfinite(x.imag()); }

// The solver's work space, kept at the largest order met.
Work work;

}  // namespace

void CDIAG(std::complex<float>* A, float* VALUE, std::complex<float>* VEC, int N, int NVEC) {
  if (N < 0) runtimeError("The complex eigen-solver was given a negative order (" + std::to_string(N) + ")");
  if (N == 0) return;
  const std::size_t n = static_cast<std::size_t>(N);
  // Only the lower triangle and the diagonal are read; the upper triangle may hold anything.
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = j; i < n; ++i)
      if (!finite(A[j * n + i]))
        runtimeError("The matrix given to the complex eigen-solver holds a value that is not a finite number");

  Work& wk = work;
  wk.reserve(std::max(N, SIZES.orbitals));
  {
    TrapsHeldOff held;
    const int lwork = static_cast<int>(wk.cplx.size());
    int info = 0;
    // Q^H A Q = T with T real symmetric tridiagonal; the diagonal's imaginary parts are ignored.
    chetrd_("L", &N, A, &N, wk.d.data(), wk.e.data(), wk.tau.data(), wk.cplx.data(), &lwork, &info, 1);
    if (info != 0) solverFailed("reduction", info);

    // T = Z diag(VALUE) Z^T, the eigenvalues ascending.
    std::copy_n(wk.d.data(), n, VALUE);
    const int lreal = static_cast<int>(wk.real.size());
    const int lints = static_cast<int>(wk.ints.size());
    sstedc_("I", &N, VALUE, wk.e.data(), wk.z.data(), &N, wk.real.data(), &lreal, wk.ints.data(), &lints, &info, 1);
    if (info < 0) solverFailed("tridiagonal", info);
    if (info > 0) {
      // An eigenvalue of the tridiagonal matrix would not settle.
      WRITEF(6, kLooping);
      STOP("CDIAG: tridiagonal eigenvalues did not converge");
    }
    // The vectors of T are real; without the back-transformation they are what VEC returns.
    std::transform(wk.z.begin(), wk.z.begin() + static_cast<std::ptrdiff_t>(n * n), VEC,
                   [](float x) { return Complex(x, 0.0f); });
    if (NVEC != 0) {
      // VEC = Q Z, the eigenvectors of A, each of unit length.
      cunmtr_("L", "L", "N", &N, &N, A, &N, wk.tau.data(), VEC, &N, wk.cplx.data(), &lwork, &info, 1, 1, 1);
      if (info != 0) solverFailed("back-transformation", info);
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(VALUE[i])) runtimeError("The complex eigen-solver produced a value that is not a finite number");
  for (std::size_t i = 0; i < n * n; ++i)
    if (!finite(VEC[i])) runtimeError("The complex eigen-solver produced a value that is not a finite number");
}

}  // namespace quelt
