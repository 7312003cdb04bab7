// RSP - all eigenvalues, and optionally all eigenvectors, of a real symmetric matrix held as a
// packed lower triangle: Householder reduction to tridiagonal form (TRED3), then the rational QL
// method for eigenvalues alone (TQLRAT), or the QL method accumulating its rotations (TQL2) and
// the back-transformation with the stored reflections (TRBAK3). These are the classical
// Householder/QL procedures (Handbook for Automatic Computation, vol. II, 1971). Convergence is
// judged against EPS x the largest |d(l)| + |e(l)| met so far, with at most 30 iterations per
// eigenvalue; an eigenvalue that needs more ends the solver with its index as the error flag,
// and RSP then returns what it has without a message.
// Reads  nothing shared    Writes  its own work vectors and machine constants
#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstddef>
#include <vector>

#include "electronic/electronic.h"
#include "electronic/fortran_linalg.h"

// On x86-64 the rotation kernel is also built for AVX2 and picked at load time; AVX2 brings no
// fused multiply-add, so both builds round every product and sum alike.
#if defined(__x86_64__) && defined(__GNUC__)
#define WIDE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_VECTOR_CLONES
#endif

namespace quelt {
namespace {

// The machine constants, found on the first call of the run, and the work space of the
// reduction, grown once to the largest order met.
struct RspWork {
  bool haveConstants = false;
  double eps = 0.0, eta = 0.0;
  std::vector<double> fv1, fv2;  // subdiagonal and its squares
  std::vector<double> s;         // Z^T u of the back-transformation
};
RspWork work;

}  // namespace

void RSP(double* A, int N, int MATZ, double* W, double* Z) {
  if (!work.haveConstants) {
    EPSETA(work.eps, work.eta);
    work.haveConstants = true;
  }
  const double eps = work.eps;
  if (N <= 0) return;
  std::vector<double>& fv1 = work.fv1;
  std::vector<double>& fv2 = work.fv2;
  if (static_cast<int>(fv1.size()) < N) {
    fv1.resize(static_cast<std::size_t>(N));
    fv2.resize(static_cast<std::size_t>(N));
  }
  const int nv = N * (N + 1) / 2;
  TRED3(N, nv, A, W, fv1.data(), fv2.data());
  int ierr = 0;
  if (MATZ == 0) {
    TQLRAT(N, W, fv2.data(), ierr, eps);
    return;
  }
  const std::size_t n = static_cast<std::size_t>(N);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i) Z[j * n + i] = i == j ? 1.0 : 0.0;
  TQL2(N, N, W, fv1.data(), Z, ierr, eps);
  if (ierr != 0) return;
  TRBAK3(N, N, nv, A, N, Z);
}

void TRED3(int N, int /*NV*/, double* A, double* D, double* E, double* E2) {
  auto a = [A](int k) -> double& { return A[k - 1]; };
  auto d = [D](int k) -> double& { return D[k - 1]; };
  auto e = [E](int k) -> double& { return E[k - 1]; };
  for (int i = N; i >= 1; --i) {
    const int l = i - 1;
    int iz = i * l / 2;
    double h = 0.0, scale = 0.0;
    if (l >= 1) {
      // Scale the row to avoid underflow and overflow in the sum of squares.
      for (int k = 1; k <= l; ++k) {
        ++iz;
        d(k) = a(iz);
        scale += std::fabs(d(k));
      }
    }
    if (scale == 0.0) {
      e(i) = 0.0;
      E2[i - 1] = 0.0;
    } else {
      for (int k = 1; k <= l; ++k) {
        d(k) /= scale;
        h += d(k) * d(k);
      }
      E2[i - 1] = scale * scale * h;
      double f = d(l);
      double g = -std::copysign(std::sqrt(h), f);
      e(i) = scale * g;
      h -= f * g;
      d(l) = f - g;
      a(iz) = scale * d(l);
      if (l > 1) {
        // p = A u / h, into e(1..l), from the packed leading l x l triangle.
        int jk = 1;
        for (int j = 1; j <= l; ++j) {
          f = d(j);
          g = 0.0;
          for (int k = 1; k <= j - 1; ++k) {
            g += a(jk) * d(k);
            e(k) += a(jk) * f;
            ++jk;
          }
          e(j) = g + a(jk) * f;
          ++jk;
        }
        f = 0.0;
        for (int j = 1; j <= l; ++j) {
          e(j) /= h;
          f += e(j) * d(j);
        }
        const double hh = f / (h + h);
        for (int j = 1; j <= l; ++j) e(j) -= hh * d(j);
        // A = A - u q^T - q u^T on the leading triangle.
        jk = 1;
        for (int j = 1; j <= l; ++j) {
          f = d(j);
          g = e(j);
          for (int k = 1; k <= j; ++k) {
            a(jk) = a(jk) - f * e(k) - g * d(k);
            ++jk;
          }
        }
      }
    }
    // The diagonal element leaves for D; its place keeps scale x sqrt(h) for TRBAK3.
    d(i) = a(iz + 1);
    a(iz + 1) = scale * std::sqrt(h);
  }
}

void TQLRAT(int N, double* D, double* E2, int& IERR, double EPS) {
  auto d = [D](int k) -> double& { return D[k - 1]; };
  auto e2 = [E2](int k) -> double& { return E2[k - 1]; };
  IERR = 0;
  if (N <= 1) return;
  for (int i = 2; i <= N; ++i) e2(i - 1) = e2(i);
  double f = 0.0, b = 0.0, c = 0.0;
  e2(N) = 0.0;
  for (int l = 1; l <= N; ++l) {
    int j = 0;
    double h = EPS * (std::fabs(d(l)) + std::sqrt(e2(l)));
    if (b <= h) {
      b = h;
      c = b * b;
    }
    // Smallest m >= l with a negligible squared subdiagonal; e2(N) = 0 ends the search.
    int m = l;
    while (m < N && e2(m) > c) ++m;
    if (m != l) {
      for (;;) {
        if (j == 30) {
          IERR = l;
          return;
        }
        ++j;
        // Shift from the leading 2 x 2 block (hypot keeps p*p + 1 from overflowing).
        const int l1 = l + 1;
        double s = std::sqrt(e2(l));
        double g = d(l);
        double p = (d(l1) - g) / (2.0 * s);
        double r = std::hypot(p, 1.0);
        d(l) = s / (p + std::copysign(r, p));
        h = g - d(l);
        for (int i = l1; i <= N; ++i) d(i) -= h;
        f += h;
        // Rational QL transformation.
        g = d(m);
        if (g == 0.0) g = b;
        h = g;
        s = 0.0;
        for (int i = m - 1; i >= l; --i) {
          p = g * h;
          r = p + e2(i);
          e2(i + 1) = s * r;
          s = e2(i) / r;
          d(i + 1) = h + s * (h + d(i));
          g = d(i) - e2(i) / g;
          if (g == 0.0) g = b;
          h = g * p / r;
        }
        e2(l) = s * g;
        d(l) = h;
        // Guard against underflow in the convergence test; |c/h| beyond the range counts as
        // converged rather than overflowing.
        if (h == 0.0) break;
        const bool huge = std::fabs(h) < 1.0 && std::fabs(c) > std::fabs(h) * DBL_MAX;
        if (huge || std::fabs(e2(l)) <= std::fabs(c / h)) break;
        e2(l) = h * e2(l);
        if (e2(l) == 0.0) break;
      }
    }
    // Insert the new eigenvalue among the ones found so far, ascending.
    const double p = d(l) + f;
    int i = l;
    while (i > 1 && p < d(i - 1)) {
      d(i) = d(i - 1);
      --i;
    }
    d(i) = p;
  }
}

namespace {

// The plane rotations of TQL2 wait in a list and are then applied to one block of rows of Z at a
// time: a rotation acts on every row alike, so each element goes through the same operations in
// the same order as when every rotation sweeps two whole columns, while the block stays in cache
// across many QL sweeps instead of Z streaming through memory once per sweep.
constexpr int kRows = 32;  // rows per block: 32 rows of Z are a few hundred kilobytes at most

struct PlaneRotation {
  int i;  // columns i and i + 1, 1-based
  double c, s;
};

template <int Rows>
inline void rotatePair(double* __restrict zi, double* __restrict zi1, double c, double s) {
  for (int k = 0; k < Rows; ++k) {
    const double t = zi1[k];
    zi1[k] = s * zi[k] + c * t;
    zi[k] = c * zi[k] - s * t;
  }
}
inline void rotatePair(double* __restrict zi, double* __restrict zi1, double c, double s, int rows) {
  for (int k = 0; k < rows; ++k) {
    const double t = zi1[k];
    zi1[k] = s * zi[k] + c * t;
    zi[k] = c * zi[k] - s * t;
  }
}

// The rotations, in order, on rows r0 .. r0 + rows - 1 of Z.
WIDE_VECTOR_CLONES
void applyPlaneRotations(const PlaneRotation* rot, std::size_t count, double* Z, std::size_t ld, int r0, int rows) {
  for (std::size_t k = 0; k < count; ++k) {
    double* zi = Z + static_cast<std::size_t>(rot[k].i - 1) * ld + r0;
    if (rows == kRows)
      rotatePair<kRows>(zi, zi + ld, rot[k].c, rot[k].s);
    else
      rotatePair(zi, zi + ld, rot[k].c, rot[k].s, rows);
  }
}

// Work space of the batched rotations, kept at the largest capacity reached; emptied by every
// batch before use.
struct RotationWork {
  std::vector<PlaneRotation> pending;
};
RotationWork rotationWork;

class PendingRotations {
 public:
  PendingRotations(double* Z, std::size_t ld, int n) : z_(Z), ld_(ld), n_(n) {
    // a few dozen sweeps' worth: work proportional to the order
    const std::size_t cap = std::max<std::size_t>(4096, 32 * static_cast<std::size_t>(n));
    if (list().capacity() < cap) list().reserve(cap);
    list().clear();
  }
  ~PendingRotations() { flush(); }
  // Columns i and i + 1 (1-based): z(i+1) <- s z(i) + c z(i+1), z(i) <- c z(i) - s z(i+1).
  void add(int i, double c, double s) {
    list().push_back({i, c, s});
    if (list().size() == list().capacity()) flush();
  }
  void flush() {
    for (int r0 = 0; r0 < n_; r0 += kRows)
      applyPlaneRotations(list().data(), list().size(), z_, ld_, r0, std::min(kRows, n_ - r0));
    list().clear();
  }

 private:
  static std::vector<PlaneRotation>& list() { return rotationWork.pending; }
  double* z_;
  std::size_t ld_;
  int n_;
};

}  // namespace

void TQL2(int NM, int N, double* D, double* E, double* Z, int& IERR, double EPS) {
  auto d = [D](int k) -> double& { return D[k - 1]; };
  auto e = [E](int k) -> double& { return E[k - 1]; };
  const std::size_t ld = static_cast<std::size_t>(NM);
  auto col = [Z, ld](int k) { return Z + static_cast<std::size_t>(k - 1) * ld; };
  IERR = 0;
  if (N <= 1) return;
  PendingRotations pending(Z, ld, N);  // also reaches Z when an eigenvalue fails to converge
  for (int i = 2; i <= N; ++i) e(i - 1) = e(i);
  double f = 0.0, b = 0.0;
  e(N) = 0.0;
  for (int l = 1; l <= N; ++l) {
    int j = 0;
    const double h0 = EPS * (std::fabs(d(l)) + std::fabs(e(l)));
    if (b < h0) b = h0;
    int m = l;
    while (m < N && std::fabs(e(m)) > b) ++m;
    if (m != l) {
      do {
        if (j == 30) {
          IERR = l;
          return;
        }
        ++j;
        const int l1 = l + 1;
        double g = d(l);
        double p = (d(l1) - g) / (2.0 * e(l));
        double r = std::hypot(p, 1.0);
        d(l) = e(l) / (p + std::copysign(r, p));
        double h = g - d(l);
        for (int i = l1; i <= N; ++i) d(i) -= h;
        f += h;
        // QL transformation, one plane rotation per row from m-1 up to l.
        p = d(m);
        double c = 1.0, s = 0.0;
        for (int i = m - 1; i >= l; --i) {
          g = c * e(i);
          h = c * p;
          if (std::fabs(p) >= std::fabs(e(i))) {
            c = e(i) / p;
            r = std::sqrt(c * c + 1.0);
            e(i + 1) = s * p * r;
            s = c / r;
            c = 1.0 / r;
          } else {
            c = p / e(i);
            r = std::sqrt(c * c + 1.0);
            e(i + 1) = s * e(i) * r;
            s = 1.0 / r;
            c *= s;
          }
          p = c * d(i) - s * g;
          d(i + 1) = h + s * (c * g + s * d(i));
          pending.add(i, c, s);
        }
        e(l) = s * p;
        d(l) = c * p;
      } while (std::fabs(e(l)) > b);
    }
    d(l) += f;
  }
  pending.flush();  // before the vectors are sorted
  // Ascending order, the vectors following their values.
  for (int ii = 2; ii <= N; ++ii) {
    const int i = ii - 1;
    int k = i;
    double p = d(i);
    for (int jj = ii; jj <= N; ++jj)
      if (d(jj) < p) {
        k = jj;
        p = d(jj);
      }
    if (k != i) {
      d(k) = d(i);
      d(i) = p;
      double* zi = col(i);
      double* zk = col(k);
      for (int jj = 0; jj < N; ++jj) {
        const double t = zi[jj];
        zi[jj] = zk[jj];
        zk[jj] = t;
      }
    }
  }
}

void TRBAK3(int NM, int N, int /*NV*/, const double* A, int M, double* Z) {
  if (M <= 0 || N <= 1) return;
  // Z^T u for every column at once, then the rank-one correction.
  std::vector<double>& s = work.s;
  if (static_cast<int>(s.size()) < M) s.resize(static_cast<std::size_t>(M));
  const int inc = 1;
  const double one = 1.0, zero = 0.0, minusOne = -1.0;
  for (int i = 2; i <= N; ++i) {
    int l = i - 1;
    const std::size_t iz = static_cast<std::size_t>(i) * static_cast<std::size_t>(l) / 2;
    const double h = A[iz + static_cast<std::size_t>(i) - 1];
    if (h == 0.0) continue;
    const double* u = A + iz;  // row i of the triangle, elements 1..l: the scaled reflection
    dgemv_("T", &l, &M, &one, Z, &NM, u, &inc, &zero, s.data(), &inc, 1);
    // Two divisions rather than one by h*h, which could underflow.
    for (int j = 0; j < M; ++j) s[static_cast<std::size_t>(j)] = (s[static_cast<std::size_t>(j)] / h) / h;
    dger_(&l, &M, &minusOne, u, &inc, s.data(), &inc, Z, &NM);
  }
}

}  // namespace quelt
