/*
 * Checks the single-precision Hermitian eigensolver CDIAG against closed forms, known spectra, a
 * real solver and its own residuals. Test matrices are built in double precision, rounded to
 * single by asSingle on their way into solve, and compared through rounded, so that the residuals
 * leave out the error of the input rounding. The tolerances scale with the unit roundoff, the
 * order and, in most places, the size of the matrix. The last tests cover bad input, order zero
 * and a forced failure, which works through a process-wide flag read by a replacement for one
 * LAPACK routine.
 */
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "electronic/electronic.h"
#include "linalg_testing.h"
#include "shared/stop.h"
#include "shared/units.h"

// The tridiagonal step of the solver, wrapped so that a test can make it report a failure that
// no finite matrix provokes in practice; otherwise the library's own routine runs.
namespace {
// Read on each call of the wrapper below. A test that sets it has to clear it again, or every
// later solve in the process that reaches the wrapper fails too.
bool failTridiagonal = false;
}
// Takes the place of the LAPACK symbol of the same name, so the signature has to match the Fortran
// calling convention: every argument by pointer, then the hidden length of the character argument
// by value.
extern "C" void sstedc_(const char* compz, const int* n, float* d, float* e, float* z, const int* ldz, float* work,
                        const int* lwork, int* iwork, const int* liwork, int* info, std::size_t len) {
  // A positive info is how LAPACK reports that an eigenvalue did not converge. The arrays are left
  // as they came in.
  if (failTridiagonal) {
    *info = 1;
    return;
  }
  using Fn = void (*)(const char*, const int*, float*, float*, float*, const int*, float*, const int*, int*,
                      const int*, int*, std::size_t);
  // RTLD_NEXT searches the libraries loaded after this object, so the lookup finds the library's
  // routine and not this wrapper, which would call itself without end. The static keeps the
  // address after the first call.
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "sstedc_"));
  // The lookup yields null when no later shared library defines the routine, for instance when
  // LAPACK is linked statically.
  if (real == nullptr) std::abort();
  real(compz, n, d, e, z, ldz, work, lwork, iwork, liwork, info, len);
}

namespace quelt {
namespace {

using C = std::complex<double>;
using CF = std::complex<float>;
using CVec = std::vector<C>;

// Unit roundoff of single precision.
constexpr double kEps = 0.5 * std::numeric_limits<float>::epsilon();

// A Hermitian matrix (n, n), column-major, in double; the solver gets it rounded to single.
struct Hermitian {
  // Both triangles are stored and neither follows the other, so code that writes (i, j) also has
  // to write its conjugate at (j, i). Indices start at 1: with n = 3, element (3, 1) is a[2] and
  // (1, 2) is a[3].
  int n;
  CVec a;
  C& operator()(int i, int j) { return a[static_cast<std::size_t>(j - 1) * n + i - 1]; }
  C operator()(int i, int j) const { return a[static_cast<std::size_t>(j - 1) * n + i - 1]; }
};

Hermitian randomHermitian(int n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  Hermitian h{n, CVec(static_cast<std::size_t>(n) * n)};
  for (int j = 1; j <= n; ++j) {
    // A real draw, because the diagonal of a Hermitian matrix has no imaginary part.
    h(j, j) = u(gen);
    for (int i = j + 1; i <= n; ++i) {
      h(i, j) = C(u(gen), u(gen));
      h(j, i) = std::conj(h(i, j));
    }
  }
  return h;
}

// A random unitary matrix: Gram-Schmidt (twice) on random complex columns.
CVec randomUnitary(int n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  CVec q(static_cast<std::size_t>(n) * n);
  for (auto& x : q) x = C(u(gen), u(gen));
  for (int j = 0; j < n; ++j) {
    C* cj = &q[static_cast<std::size_t>(j) * n];
    // The second pass removes the components along earlier columns that rounding leaves behind
    // when the first pass cancels most of a column.
    for (int pass = 0; pass < 2; ++pass)
      for (int k = 0; k < j; ++k) {
        const C* ck = &q[static_cast<std::size_t>(k) * n];
        C s = 0.0;
        // The conjugate belongs on the earlier column: s is the projection coefficient of cj on
        // ck, and without it the subtraction would not make complex columns orthogonal.
        for (int i = 0; i < n; ++i) s += std::conj(ck[i]) * cj[i];
        for (int i = 0; i < n; ++i) cj[i] -= s * ck[i];
      }
    // std::norm is the squared modulus, hence the square root when dividing.
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += std::norm(cj[i]);
    for (int i = 0; i < n; ++i) cj[i] /= std::sqrt(s);
  }
  return q;
}

// U diag(values) U^H: a Hermitian matrix with exactly these eigenvalues.
Hermitian withEigenvalues(const std::vector<double>& values, unsigned seed) {
  const int n = static_cast<int>(values.size());
  const CVec q = randomUnitary(n, seed);
  Hermitian h{n, CVec(static_cast<std::size_t>(n) * n)};
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      C s = 0.0;
      for (int k = 0; k < n; ++k)
        s += q[static_cast<std::size_t>(k) * n + i - 1] * values[static_cast<std::size_t>(k)] *
             std::conj(q[static_cast<std::size_t>(k) * n + j - 1]);
      h(i, j) = s;
    }
  // Rounding can leave tiny imaginary parts on the diagonal, which are dropped here.
  for (int i = 1; i <= n; ++i) h(i, i) = h(i, i).real();
  return h;
}

// The matrix as the solver sees it: rounded to single precision, with the upper triangle
// replaced (it must not be read).
std::vector<CF> asSingle(const Hermitian& h, CF upper) {
  std::vector<CF> a(h.a.size());
  for (int j = 1; j <= h.n; ++j)
    for (int i = 1; i <= h.n; ++i) a[static_cast<std::size_t>(j - 1) * h.n + i - 1] = i >= j ? CF(h(i, j)) : upper;
  return a;
}

// The rounded matrix back in double, so residuals measure the solver and not the rounding.
Hermitian rounded(const Hermitian& h) {
  // Only the lower triangle of h is rounded, the same half that asSingle passes on. The upper one
  // is rebuilt from it, so the result is exactly Hermitian even where h was so only to roundoff.
  Hermitian r = h;
  for (int j = 1; j <= h.n; ++j)
    for (int i = j; i <= h.n; ++i) {
      r(i, j) = C(CF(h(i, j)));
      if (i == j) r(i, i) = r(i, i).real();
      r(j, i) = std::conj(r(i, j));
    }
  return r;
}

// Eigenvector k, counted from 0, starts at vec[k * n] and belongs to value[k].
struct Solution {
  std::vector<float> value;
  std::vector<CF> vec;
};

// The default filler for the upper triangle is nonzero and not the conjugate of the lower one, so
// a solver that read it would go wrong in nearly every test. The matrix is passed as a copy and h
// stays as it was. With nvec = 0 the vectors are not those of h.
Solution solve(const Hermitian& h, int nvec, CF upper = CF(7.0f, -3.0f)) {
  testing::TrapsOn traps;
  std::vector<CF> a = asSingle(h, upper);
  Solution s{std::vector<float>(static_cast<std::size_t>(h.n)), std::vector<CF>(a.size())};
  CDIAG(a.data(), s.value.data(), s.vec.data(), h.n, nvec);
  return s;
}

// The largest absolute row sum, an upper bound on the modulus of every eigenvalue, which makes it
// a fit scale for absolute errors.
double normOf(const Hermitian& h) {
  double worst = 0.0;
  for (int i = 1; i <= h.n; ++i) {
    double s = 0.0;
    for (int j = 1; j <= h.n; ++j) s += std::abs(h(i, j));
    worst = std::max(worst, s);
  }
  return worst;
}

// Largest ||A v_k - e_k v_k||.
double worstResidual(const Hermitian& h, const Solution& s) {
  const int n = h.n;
  double worst = 0.0;
  for (int k = 0; k < n; ++k) {
    const CF* v = &s.vec[static_cast<std::size_t>(k) * n];
    double r2 = 0.0;
    for (int i = 1; i <= n; ++i) {
      // Values and vectors are widened to double before the products, so the arithmetic of the
      // check adds almost nothing to the residual.
      C r = -static_cast<double>(s.value[static_cast<std::size_t>(k)]) * C(v[i - 1]);
      for (int j = 1; j <= n; ++j) r += h(i, j) * C(v[j - 1]);
      r2 += std::norm(r);
    }
    worst = std::max(worst, std::sqrt(r2));
  }
  return worst;
}

// Largest |(V^H V - I)(k, l)|.
double worstOrthonormality(const std::vector<CF>& vec, int n) {
  double worst = 0.0;
  for (int k = 0; k < n; ++k)
    for (int l = 0; l < n; ++l) {
      C s = 0.0;
      for (int i = 0; i < n; ++i)
        s += std::conj(C(vec[static_cast<std::size_t>(k) * n + i])) * C(vec[static_cast<std::size_t>(l) * n + i]);
      worst = std::max(worst, std::abs(s - (k == l ? 1.0 : 0.0)));
    }
  return worst;
}

// Needs a solution made with nvec = 1 and the matrix as rounded to single, since a residual
// against the unrounded one would include the input error. For n = 130 the orthonormality bound
// comes to about 6.2e-5.
void expectEigenSolution(const Hermitian& h, const Solution& s) {
  // The floor of 1 keeps the bound above zero for the zero matrix.
  const double scale = std::max(1.0, normOf(h));
  for (int k = 1; k < h.n; ++k) EXPECT_LE(s.value[k - 1], s.value[k]) << "order at " << k;
  EXPECT_LE(worstResidual(h, s), 8.0 * kEps * h.n * scale);
  EXPECT_LE(worstOrthonormality(s.vec, h.n), 8.0 * kEps * h.n);
}

// Puts a newline after each line whether or not the file ended with one; a file that cannot be
// opened gives an empty string.
std::string listing(const char* file) {
  std::ifstream in(file);
  std::string all;
  for (std::string l; std::getline(in, l);) all += l + "\n";
  return all;
}

// [a, conj(b); b, d] has eigenvalues (a + d)/2 -+ sqrt(((a - d)/2)^2 + |b|^2).
TEST(CDIAG, TwoByTwoWithComplexCouplingMatchesClosedForm) {
  // The second case has mid 0.5 and |b| 0.5, so its eigenvalues are 0 and 1. The fourth is already
  // diagonal with the larger value first, so the solver has to reorder it.
  const struct { double a, d; C b; } cases[] = {
      {1.0, -1.0, C(0.0, 1.0)}, {0.5, 0.5, C(0.3, -0.4)}, {-3.0, 2.0, C(1.5, 2.5)},
      {2.0, 1.0, C(0.0, 0.0)},  {-7.25, -7.5, C(-1e-3, 2e-3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("a = " + std::to_string(c.a) + ", d = " + std::to_string(c.d));
    Hermitian h{2, CVec(4)};
    h(1, 1) = c.a;
    h(2, 2) = c.d;
    h(2, 1) = c.b;
    h(1, 2) = std::conj(c.b);
    const double mid = 0.5 * (c.a + c.d), half = std::sqrt(0.25 * (c.a - c.d) * (c.a - c.d) + std::norm(c.b));
    for (int nvec : {1, 0}) {
      const Solution s = solve(h, nvec);
      // |mid| + half is the larger eigenvalue modulus, so the bound is relative for large matrices
      // and absolute for small ones.
      const double tol = 4.0 * kEps * std::max(1.0, std::fabs(mid) + half);
      EXPECT_NEAR(s.value[0], mid - half, tol);
      EXPECT_NEAR(s.value[1], mid + half, tol);
      if (nvec != 0) expectEigenSolution(rounded(h), s);
    }
  }
}

// A circulant matrix C(i, j) = c((j - i) mod n) is Hermitian when c(n - k) = conj(c(k)) and
// c(0) is real; its eigenvalues are sum_k c(k) exp(2 pi i m k / n), m = 0 .. n - 1.
TEST(CDIAG, CirculantHermitianEigenvaluesAreTheFourierSumsOfItsFirstRow) {
  const struct { int n; unsigned seed; } cases[] = {{3, 1}, {6, 2}, {7, 3}, {16, 4}, {31, 5}};
  const double pi = std::acos(-1.0);
  for (const auto& c : cases) {
    SCOPED_TRACE("n = " + std::to_string(c.n));
    std::mt19937_64 gen(c.seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    CVec row(static_cast<std::size_t>(c.n));
    row[0] = u(gen);
    // Each k fills its mirror n - k as well. For even n the last k is its own mirror: with n = 6,
    // row[3] is written twice, and the line after the loop makes it real as the symmetry demands.
    for (int k = 1; k <= c.n / 2; ++k) {
      row[static_cast<std::size_t>(k)] = C(u(gen), u(gen));
      row[static_cast<std::size_t>(c.n - k)] = std::conj(row[static_cast<std::size_t>(k)]);
    }
    if (c.n % 2 == 0) row[static_cast<std::size_t>(c.n / 2)] = row[static_cast<std::size_t>(c.n / 2)].real();
    // Rounded first, so the Fourier sums belong to the matrix the solver gets.
    for (auto& x : row) x = C(CF(x));
    Hermitian h{c.n, CVec(static_cast<std::size_t>(c.n) * c.n)};
    // The remainder of a negative number is negative or zero in C++, so n is added before the
    // second remainder. With n = 3, i = 3 and j = 1, -2 becomes 1.
    for (int i = 1; i <= c.n; ++i)
      for (int j = 1; j <= c.n; ++j) h(i, j) = row[static_cast<std::size_t>(((j - i) % c.n + c.n) % c.n)];
    std::vector<double> exact;
    for (int m = 0; m < c.n; ++m) {
      C s = 0.0;
      for (int k = 0; k < c.n; ++k) s += row[static_cast<std::size_t>(k)] * std::polar(1.0, 2.0 * pi * m * k / c.n);
      exact.push_back(s.real());
    }
    // The sums come out in order of m, while the solver returns ascending values.
    std::sort(exact.begin(), exact.end());
    const Solution s = solve(h, 1);
    const double tol = 8.0 * kEps * c.n * std::max(1.0, normOf(h));
    for (int m = 0; m < c.n; ++m) EXPECT_NEAR(s.value[static_cast<std::size_t>(m)], exact[static_cast<std::size_t>(m)], tol) << "m = " << m;
    expectEigenSolution(h, s);
  }
}

TEST(CDIAG, RandomHermitianMatricesGiveSmallResidualsAndOrthonormalVectors) {
  const struct { int n; unsigned seed; } cases[] = {{2, 1}, {3, 2}, {9, 3}, {26, 4}, {40, 5}, {97, 6}, {130, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE("n = " + std::to_string(c.n));
    // The solver gets h and rounds it itself through asSingle; r is that same matrix in double,
    // used for the checks.
    const Hermitian h = randomHermitian(c.n, c.seed), r = rounded(h);
    const Solution s = solve(h, 1);
    expectEigenSolution(r, s);
    // The eigenvalues sum to the trace.
    double trace = 0.0, sum = 0.0;
    for (int i = 1; i <= c.n; ++i) trace += r(i, i).real();
    for (float x : s.value) sum += x;
    EXPECT_NEAR(sum, trace, 8.0 * kEps * c.n * normOf(h));
  }
}

// The only readers of the upper triangle would be a layout fault: a NaN there changes nothing.
TEST(CDIAG, UpperTriangleIsNotRead) {
  const Hermitian h = randomHermitian(12, 11);
  const Solution s = solve(h, 1, CF(std::numeric_limits<float>::quiet_NaN(), 0.0f));
  expectEigenSolution(rounded(h), s);
}

// The same eigenvalues as the double-precision real solver, to single precision.
TEST(CDIAG, RealSymmetricMatrixAgreesWithTheRealSolver) {
  for (int n : {2, 5, 20, 64}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    testing::Vec packed = testing::randomVec(testing::packedSize(n), 100 + n, -3.0, 3.0);
    // Going through float first gives both solvers the same matrix, so h needs no further rounding
    // before the residual check.
    for (double& x : packed) x = static_cast<float>(x);
    Hermitian h{n, CVec(static_cast<std::size_t>(n) * n)};
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) h(i, j) = testing::packedAt(packed, i, j);
    testing::Vec e(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n) * n);
    {
      testing::TrapsOn traps;
      testing::Vec a = packed;
      HQRII(a.data(), n, n, e.data(), v.data());
    }
    const Solution s = solve(h, 1);
    const double tol = 8.0 * kEps * n * std::max(1.0, normOf(h));
    for (int k = 0; k < n; ++k) EXPECT_NEAR(s.value[static_cast<std::size_t>(k)], e[static_cast<std::size_t>(k)], tol) << "k = " << k;
    expectEigenSolution(h, s);
  }
}

TEST(CDIAG, DegenerateEigenvaluesComeOutAdjacentWithOrthonormalVectors) {
  // Repeated values leave the choice of vectors within their space open, so only residuals and
  // orthonormality can be tested, not single vectors. The last spectrum has three values, each six
  // times.
  const std::vector<std::vector<double>> spectra = {
      {2.0, -1.0, 2.0},
      {-1.0, 3.0, -1.0, 0.5, 3.0, -1.0, 3.0},
      {0.0, 0.0, 0.0, 0.0},
      {4.0, -4.0, 1.0, 4.0, -4.0, 1.0, 4.0, -4.0, 1.0, 4.0, -4.0, 1.0, 4.0, -4.0, 1.0, 4.0, -4.0, 1.0},
  };
  unsigned seed = 40;
  for (const auto& values : spectra) {
    const int n = static_cast<int>(values.size());
    SCOPED_TRACE("n = " + std::to_string(n));
    const Hermitian h = withEigenvalues(values, ++seed);
    const Solution s = solve(h, 1);
    std::vector<double> want = values;
    std::sort(want.begin(), want.end());
    // The wanted values belong to the matrix before it is rounded to single, so this bound has to
    // cover that rounding as well as the solver.
    for (int k = 0; k < n; ++k) EXPECT_NEAR(s.value[static_cast<std::size_t>(k)], want[static_cast<std::size_t>(k)], 16.0 * kEps * n) << "k = " << k;
    expectEigenSolution(rounded(h), s);
  }
}

TEST(CDIAG, OneByOneGivesTheRealPartAndAUnitVector) {
  for (int nvec : {1, 0}) {
    testing::TrapsOn traps;
    // The imaginary part of the diagonal element has to be ignored; the value is compared exactly
    // below.
    CF a = CF(-2.625f, 0.75f), vec = 0.0f;
    float value = 0.0f;
    CDIAG(&a, &value, &vec, 1, nvec);
    EXPECT_EQ(value, -2.625f);
    // An eigenvector is fixed only up to a phase, so just its modulus is tested.
    EXPECT_FLOAT_EQ(std::abs(vec), 1.0f);
  }
}

// Without the back-transformation VEC is the eigenbasis of a real tridiagonal matrix unitarily
// similar to A: real orthonormal columns Z with Z diag(VALUE) Z^T tridiagonal and as large as A.
TEST(CDIAG, WithoutBackTransformationTheVectorsBelongToTheRealTridiagonalForm) {
  for (int n : {3, 10, 45}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    const Hermitian h = randomHermitian(n, 60 + n), r = rounded(h);
    const Solution full = solve(h, 1), bare = solve(h, 0);
    // Exact equality: skipping the back-transformation must not change a single bit of the
    // eigenvalues.
    EXPECT_EQ(bare.value, full.value);
    for (const CF& x : bare.vec) EXPECT_EQ(x.imag(), 0.0f);
    EXPECT_LE(worstOrthonormality(bare.vec, n), 8.0 * kEps * n);
    const double scale = std::max(1.0, normOf(h));
    double frobT = 0.0, frobA = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double t = 0.0;
        for (int k = 0; k < n; ++k)
          t += static_cast<double>(bare.vec[static_cast<std::size_t>(k) * n + i].real()) * bare.value[static_cast<std::size_t>(k)] *
               bare.vec[static_cast<std::size_t>(k) * n + j].real();
        // For n = 3 only elements (1, 3) and (3, 1) are tested here.
        if (std::abs(i - j) > 1) {
          EXPECT_NEAR(t, 0.0, 8.0 * kEps * n * scale) << "T(" << i + 1 << ", " << j + 1 << ")";
        }
        // A unitary similarity keeps the Frobenius norm, so comparing the two sums catches a form
        // that is tridiagonal but has the wrong size.
        frobT += t * t;
        frobA += std::norm(r(i + 1, j + 1));
      }
    EXPECT_NEAR(std::sqrt(frobT), std::sqrt(frobA), 8.0 * kEps * n * scale);
  }
}

TEST(CDIAG, OrdersAboveTheWorkSpaceCapacityAreSolved) {
  const int n = 530;  // beyond the 520 orbitals of the smallest program
  const Hermitian h = randomHermitian(n, 77), r = rounded(h);
  // Without back-transformation the vectors do not belong to h, so the checks below use the
  // eigenvalues alone: their sum and their order.
  const Solution s = solve(h, 0);
  double trace = 0.0, sum = 0.0;
  for (int i = 1; i <= n; ++i) trace += r(i, i).real();
  for (float x : s.value) sum += x;
  EXPECT_NEAR(sum, trace, 8.0 * kEps * n * normOf(h));
  for (int k = 1; k < n; ++k) EXPECT_LE(s.value[k - 1], s.value[k]);
}

TEST(CDIAG, NonFiniteElementIsARunTimeError) {
  const Hermitian h = randomHermitian(4, 3);
  // One bad value sits in the real part and the other in the imaginary part, so both parts have to
  // be examined.
  for (const CF bad : {CF(std::numeric_limits<float>::quiet_NaN(), 0.0f), CF(0.0f, std::numeric_limits<float>::infinity())}) {
    std::vector<CF> a = asSingle(h, 0.0f), vec(16);
    std::vector<float> value(4);
    a[2] = bad;  // element (3, 1), in the lower triangle
    EXPECT_THROW(CDIAG(a.data(), value.data(), vec.data(), 4, 1), RuntimeError);
  }
}

TEST(CDIAG, EmptyMatrixDoesNothingAndANegativeOrderIsARunTimeError) {
  // Marker values that must survive the call with order 0, which shows that no output was written.
  CF a = 1.0f, vec = 5.0f;
  float value = 9.0f;
  CDIAG(&a, &value, &vec, 0, 1);
  EXPECT_EQ(value, 9.0f);
  EXPECT_EQ(vec, CF(5.0f));
  EXPECT_THROW(CDIAG(&a, &value, &vec, -1, 1), RuntimeError);
}

TEST(CDIAG, TridiagonalFailureStopsWithTheLoopingMessage) {
  const Hermitian h = randomHermitian(5, 9);
  // Clears any file left by an earlier run before unit 6 is pointed at it.
  std::remove("cdiag_stop.txt");
  OPEN(6, "cdiag_stop.txt");
  {
    const Solution s = solve(h, 1);  // the wrapped step works when not told to fail
    expectEigenSolution(rounded(h), s);
  }
  std::vector<CF> a = asSingle(h, 0.0f), vec(25);
  std::vector<float> value(5);
  failTridiagonal = true;
  EXPECT_THROW(CDIAG(a.data(), value.data(), vec.data(), 5, 1), StopRun);
  // EXPECT_THROW does not end the test when it fails, so this reset is reached either way.
  failTridiagonal = false;
  // The unit is closed before the file is read, so that buffered output has been written.
  CLOSE(6);
  EXPECT_EQ(listing("cdiag_stop.txt"), "1LOOPING DETECTED IN EA09-STOPPING NOW \n");
  std::remove("cdiag_stop.txt");
}

}  // namespace
}  // namespace quelt
