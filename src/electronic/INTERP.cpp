// INTERP - the Camp-King converger for oscillating or slowly converging SCF cycles. The rotation
// that carries the previous occupied orbitals into the new ones is parameterised by one scalar
// X (0: previous orbitals, 1: new ones); the energy and its slope along X are tabulated, a
// piecewise cubic (SPLINE) predicts the X of lowest energy, and the orbitals at that X are handed
// back for the SCF cycle to test, until a point gives most of the predicted fall in energy.
// SPLINE fits the table; SCHMIT and SCHMIB orthonormalise the direction sets.
// Reads  KEYLINE, CALCNO, F, E, C as passed    Writes  C (MODE 3 and on acceptance), MODE,
// SPLINW, the work arrays (scratch only)
//
// The rotation: with the new occupied orbitals written in the previous orbitals, S_oo and S_vo
// their occupied and virtual parts, the eigenvectors u_k of S_vo^T S_vo (eigenvalues sin^2 of
// the angles theta_k, largest first) give the occupied directions p_k (along S_oo u_k) and their
// virtual partners q_k (along S_vo u_k), both orthonormal, with new occupied orbital
// cos(theta_k) p_k + sin(theta_k) q_k. At X the orbitals are
//   occupied k: cos(theta_k X) p_k + sin(theta_k X) q_k,   virtual k: -sin(theta_k X) p_k + cos(theta_k X) q_k
// for the min(NOCCUP, NVIRT) angles, the remaining directions unchanged; so the whole set stays
// orthonormal and the virtual orbitals are right as well as the occupied ones. The slope is
// dE/dX = 4 sum_k theta_k <virtual k|F|occupied k> (closed-shell energy, F its derivative with
// respect to the density).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "electronic/electronic.h"
#include "shared/array.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr const char* kInterpolated = "('   INTERPOLATED ENERGY:',F13.6)";
constexpr const char* kSearchTable =
    "(/,14X,' X ',10X,' F(X) ',9X,' DF/DX ','   ROTATION (DEGREES)',/,'      OLD ',F10.5,3F15.10,/,"
    "'  CURRENT ',F10.5,3F15.10,/,' PREDICTED',F10.5,3F15.10,/)";
constexpr const char* kRotationAngle = "(' ROTATION ANGLE:',F12.4)";
constexpr double kRadToDeg = 57.29578;
constexpr double kQuarterTurn = 1.5708;
constexpr int kMostPoints = 10;  // a search ends once more points than this are tabulated

// What one spin set keeps between calls.
struct Search {
  int n = -1, nocc = -1;      // shape of the stored set
  bool searching = false;     // a table is being built; basis holds the directions
  std::vector<double> basis;  // (n, n): the previous orbitals, or during a search the directions
                              // p_k (columns 1..nocc) and q_k (after them)
  std::vector<double> fock;   // packed Fock matrix of the previous orbitals
  std::vector<double> theta;  // rotation angles, largest first
  double oldX = 1.0, oldF = 0.0, oldDF = 0.0;  // the reference point OLD
  double x = 1.0;                              // X of the current point
};

// Alpha (or closed-shell) and beta sets are followed apart: their searches never overlap in
// time, but each needs its own previous orbitals. Every SCF starts its searches anew, so none
// reaches into the next job.
struct InterpState {
  int myCalcno = -1;
  bool debug = false;   // INTERP with DEBUG: print the tabulated points
  Search searches[2];  // alpha (or closed-shell), beta
};
InterpState interp;
const StateReset interpReset("INTERP", Lifetime::Job, [] { interp = InterpState{}; });

void orbitalsAt(const Search& s, double X, double* C) {
  const int n = s.n, nocc = s.nocc, nvirt = n - nocc, m = static_cast<int>(s.theta.size());
  const std::size_t un = static_cast<std::size_t>(n);
  const double* P = s.basis.data();
  const double* Q = P + static_cast<std::size_t>(nocc) * un;
  double* occ = C;
  double* vir = C + static_cast<std::size_t>(nocc) * un;
  for (int k = 0; k < nocc; ++k)
    std::copy(P + k * un, P + (k + 1) * un, occ + k * un);
  for (int k = 0; k < nvirt; ++k)
    std::copy(Q + k * un, Q + (k + 1) * un, vir + k * un);
  for (int k = 0; k < m; ++k) {
    const double c = std::cos(s.theta[static_cast<std::size_t>(k)] * X);
    const double sn = std::sin(s.theta[static_cast<std::size_t>(k)] * X);
    const double* p = P + k * un;
    const double* q = Q + k * un;
    for (std::size_t i = 0; i < un; ++i) {
      occ[k * un + i] = c * p[i] + sn * q[i];
      vir[k * un + i] = -sn * p[i] + c * q[i];
    }
  }
}

// dE/dX at X for the Fock matrix F, from the directions D (as Search::basis); work: 3n reals.
double slope(const Search& s, const double* D, double X, const double* F, double* work) {
  const int n = s.n;
  const std::size_t un = static_cast<std::size_t>(n);
  const double* P = D;
  const double* Q = D + static_cast<std::size_t>(s.nocc) * un;
  double* o = work;
  double* v = work + un;
  double* w = work + 2 * un;
  double sum = 0.0;
  for (std::size_t k = 0; k < s.theta.size(); ++k) {
    const double c = std::cos(s.theta[k] * X), sn = std::sin(s.theta[k] * X);
    for (std::size_t i = 0; i < un; ++i) {
      o[i] = c * P[k * un + i] + sn * Q[k * un + i];
      v[i] = -sn * P[k * un + i] + c * Q[k * un + i];
    }
    SUPDOT(w, F, o, n, 1);
    sum += s.theta[k] * DOT(v, w, n);
  }
  return 4.0 * sum;
}

// Gram-Schmidt of the N columns of U (length N, leading dimension NDIM), taken in the order
// given. A column that is zero, or still shorter than 0.1 after three orthogonalisations (it
// lies in the span of the columns already done), is replaced by the next unused unit vector.
void orthonormalise(double* U, int N, int NDIM, bool backwards) {
  const double shortest = f32(0.01);  // squared length, a single-precision constant
  const std::size_t ld = static_cast<std::size_t>(NDIM), un = static_cast<std::size_t>(N);
  int unitVectors = 0;
  for (int step = 0; step < N; ++step) {
    const int j = backwards ? N - 1 - step : step;  // 0-based column
    const int doneFirst = backwards ? j + 1 : 0, doneLast = backwards ? N - 1 : j - 1;
    double* u = U + static_cast<std::size_t>(j) * ld;
    for (;;) {
      double s = 0.0;
      for (std::size_t i = 0; i < un; ++i) s += u[i] * u[i];
      bool accepted = false;
      if (s != 0.0) {
        double r = 1.0 / std::sqrt(s);
        for (std::size_t i = 0; i < un; ++i) u[i] *= r;
        for (int pass = 1; pass <= 3; ++pass) {
          for (int k = doneFirst; k <= doneLast; ++k) {
            const double* t = U + static_cast<std::size_t>(k) * ld;
            double d = 0.0;
            for (std::size_t i = 0; i < un; ++i) d += t[i] * u[i];
            for (std::size_t i = 0; i < un; ++i) u[i] -= d * t[i];
          }
          s = 0.0;
          for (std::size_t i = 0; i < un; ++i) s += u[i] * u[i];
          if (s == 0.0) break;
          r = 1.0 / std::sqrt(s);
          for (std::size_t i = 0; i < un; ++i) u[i] *= r;
          if (!(s < shortest)) {
            accepted = true;
            break;
          }
        }
      }
      if (accepted) break;
      // N unit vectors always leave one outside the span of fewer than N columns; running out
      // would mean the input was not a set of real numbers.
      if (unitVectors == N) runtimeError("The orthonormalisation found no unit vector to replace a dependent column");
      std::fill(u, u + un, 0.0);
      u[unitVectors++] = 1.0;
    }
  }
}

}  // namespace

void SCHMIT(double* U, int N, int NDIM) { orthonormalise(U, N, NDIM, false); }

void SCHMIB(double* U, int N, int NDIM) { orthonormalise(U, N, NDIM, true); }

void SPLINE() {
  auto& t = SPLINW;
  const int n = std::min(t.SNPT, kSplinePoints);
  if (n < 1) return;
  // The newest point (entry n) goes in among the others so that X stays ascending.
  const double xn = t.X(n), fn = t.F(n), dfn = t.DF(n);
  int at = n;
  for (; at > 1 && t.X(at - 1) > xn; --at) {
    t.X(at) = t.X(at - 1);
    t.F(at) = t.F(at - 1);
    t.DF(at) = t.DF(at - 1);
  }
  t.X(at) = xn, t.F(at) = fn, t.DF(at) = dfn;

  t.SXMIN = xn, t.SEMIN = fn, t.SDEMIN = dfn;
  for (int k = 1; k <= n; ++k)
    if (t.F(k) < t.SEMIN) t.SXMIN = t.X(k), t.SEMIN = t.F(k), t.SDEMIN = t.DF(k);
  if (n < 2) return;

  // How far beyond the table the fit may reach: further on the side the slope points downhill.
  double xStart = t.X(1) - (t.X(2) - t.X(1)) * (t.DF(1) > 0.0 ? 2.0 : 1.0);
  xStart = std::max(xStart, t.SLOW);
  double xEnd = t.X(n) + (t.X(n) - t.X(n - 1)) * (t.DF(n) > 0.0 ? 1.0 : 2.0);
  xEnd = std::min(xEnd, t.SHIGH);

  for (int k = 1; k < n; ++k) {
    const double dx = t.X(k + 1) - t.X(k);
    if (!(dx > 1.0e-8)) continue;
    // Cubic Hermite piece f(s) = F(k) + c1 s + c2 s^2 + c3 s^3 through both ends and slopes.
    const double d1 = (t.F(k + 1) - t.F(k)) / dx;
    const double c1 = t.DF(k);
    const double c2 = (3.0 * d1 - 2.0 * t.DF(k) - t.DF(k + 1)) / dx;
    const double c3 = (t.DF(k) + t.DF(k + 1) - 2.0 * d1) / (dx * dx);
    const double tl = k == 1 ? xStart - t.X(1) : 0.0;
    const double tr = k == n - 1 ? xEnd - t.X(n - 1) : dx;
    auto consider = [&](double s) {
      const double f = t.F(k) + s * (c1 + s * (c2 + s * c3));
      if (f <= t.SEMIN) t.SXMIN = t.X(k) + s, t.SEMIN = f, t.SDEMIN = c1 + s * (2.0 * c2 + 3.0 * s * c3);
    };
    // The minimum of the piece, where f' = c1 + 2 c2 s + 3 c3 s^2 = 0 with f'' > 0.
    const double disc = c2 * c2 - 3.0 * c3 * c1;
    if (disc >= 0.0 && !(c2 <= 0.0 && std::fabs(c2) > 1.0e10 * std::fabs(c3))) {
      bool haveRoot = true;
      double s = 0.0;
      if (c2 > 0.0 && c2 * c2 > 500.0 * std::fabs(3.0 * c3 * c1)) {
        // Nearly quadratic: the series of the root in R avoids the cancellation.
        const double r = 3.0 * c3 * c1 / (c2 * c2);
        s = -c1 * (0.5 + 0.125 * r + 0.0625 * r * r + 0.039063 * r * r * r) / c2;
      } else if (c3 != 0.0) {
        s = (std::sqrt(disc) - c2) / (3.0 * c3);
      } else {
        haveRoot = false;  // c2 = c3 = 0: a straight piece has no stationary point (and 0/0 here)
      }
      if (haveRoot && s >= tl && s <= tr) consider(s);
    }
    if (k == 1) consider(tl);
    if (k == n - 1) consider(tr);
  }
}

namespace {

// What the phases of one interpolation call share: the caller's arguments and the spin set's
// search.
struct InterpCall {
  int N, NOCCUP, NVIRT;
  double E;            // electronic energy of the current orbitals, eV
  const double* F;     // packed Fock matrix of the current orbitals
  double* C;           // (N, N) the current orbitals, replaced by those of the next point
  double* W1;
  double* W2;
  double* W3;
  double* W4;
  Search& s;
};

void remember(InterpCall& c, double x, double df);
bool rotationAngles(InterpCall& c);
double startSearch(InterpCall& c);
void nextPoint(InterpCall& c, int& MODE, double df);

}  // namespace

void INTERP(int N, int NOCCUP, int NVIRT, int& MODE, double E, const double* F, double* C, double* W1,
            double* W2, double* W3, double* W4, double* /*W5: the same array as W1*/) {
  if (newJob(interp.myCalcno)) interp.debug = hasKey(KEYLINE, "INTERP") && hasKey(KEYLINE, "DEBUG");
  if (N < 1 || NOCCUP < 0 || NVIRT < 0 || NOCCUP + NVIRT != N)
    runtimeError("The orbital interpolation was given " + std::to_string(NOCCUP) + " occupied and " +
                 std::to_string(NVIRT) + " virtual orbitals for " + std::to_string(N) + " orbitals");
  InterpCall c{N, NOCCUP, NVIRT, E, F, C, W1, W2, W3, W4, interp.searches[C == EIGVEC.CBETAV.raw() ? 1 : 0]};
  Search& s = c.s;

  // A search only continues on a set of the shape it started with; anything else starts anew.
  const bool sameShape = s.n == N && s.nocc == NOCCUP;
  if (!sameShape || (MODE != 2 && MODE != 3) || (MODE == 3 && !s.searching)) {
    remember(c, 1.0, 0.0);
    MODE = 2;
    return;
  }

  auto& tab = SPLINW;
  double df = 0.0;
  if (MODE == 2) {
    if (!rotationAngles(c)) {
      s.theta.clear();
      remember(c, 1.0, 0.0);
      return;
    }
    df = startSearch(c);
  } else {
    tab.SNPT = std::min(tab.SNPT + 1, kSplinePoints);
    if (interp.debug) WRITEF(6, kInterpolated, E * kEvToKcal);
    df = slope(s, s.basis.data(), s.x, F, W2);
  }
  tab.X(tab.SNPT) = s.x, tab.F(tab.SNPT) = E, tab.DF(tab.SNPT) = df;
  SPLINE();
  nextPoint(c, MODE, df);
}

namespace {

// The current orbitals and Fock matrix become the previous set, with the point OLD.
void remember(InterpCall& c, double x, double df) {
  Search& s = c.s;
  const std::size_t un = static_cast<std::size_t>(c.N);
  s.n = c.N, s.nocc = c.NOCCUP, s.searching = false;
  s.basis.assign(c.C, c.C + un * un);
  s.fock.assign(c.F, c.F + un * (un + 1) / 2);
  s.oldX = x, s.oldF = c.E, s.oldDF = df;
}

// The angles between the new occupied space and the previous one, largest first; false when
// there is no rotation to follow. Leaves the overlaps in W1 and the eigenvectors in W4.
bool rotationAngles(InterpCall& c) {
  static const double eps = [] {
    double e = 0.0, eta = 0.0;
    EPSETA(e, eta);
    return e;
  }();
  Search& s = c.s;
  const int N = c.N, nocc = c.NOCCUP, m = std::min(nocc, c.NVIRT);
  if (m <= 0) return false;
  const std::size_t un = static_cast<std::size_t>(N), uo = static_cast<std::size_t>(nocc);
  // W1 (N, nocc): the new occupied orbitals in the previous ones, S_oo above S_vo.
  MTXM(s.basis.data(), N, c.C, N, c.W1, nocc);
  auto T = [&](std::size_t r, std::size_t col) { return c.W1[col * un + r]; };
  for (std::size_t i = 0; i < uo; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      double a = 0.0;
      for (std::size_t r = uo; r < un; ++r) a += T(r, i) * T(r, j);
      c.W2[static_cast<std::size_t>(packedIndex(static_cast<int>(i) + 1, static_cast<int>(j) + 1)) - 1] = a;
    }
  HQRII(c.W2, nocc, nocc, c.W3, c.W4);  // ascending: the largest angle is the last
  s.theta.resize(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k)
    s.theta[static_cast<std::size_t>(k)] = std::asin(std::sqrt(std::clamp(c.W3[nocc - 1 - k], 0.0, 1.0)));
  // No rotation to follow when the spaces coincide (a symmetric molecule, an SCF already
  // converged) up to what the rounding of the overlaps can make: the search limits would
  // divide by the zero angle.
  return std::clamp(c.W3[nocc - 1], 0.0, 1.0) > 100.0 * N * eps * eps;
}

// A new search: the directions of the rotation in the previous orbitals become the basis, the
// table starts with the previous point, and the slope at the current point is returned.
double startSearch(InterpCall& c) {
  Search& s = c.s;
  auto& tab = SPLINW;
  const int N = c.N, nocc = c.NOCCUP, nvirt = c.NVIRT, m = std::min(nocc, nvirt);
  const std::size_t un = static_cast<std::size_t>(N), uo = static_cast<std::size_t>(nocc),
                    uv = static_cast<std::size_t>(nvirt);
  double* const W1 = c.W1;
  double* const W2 = c.W2;
  double* const W3 = c.W3;
  // Directions in the previous orbitals: Y (nocc, nocc) in W2, Z (nvirt, nvirt) in W3.
  const double* U = c.W4;  // eigenvector of the k-th largest eigenvalue: column nocc - k
  auto T = [&](std::size_t r, std::size_t col) { return W1[col * un + r]; };
  for (std::size_t k = 0; k < uo; ++k) {
    const double* u = U + (uo - 1 - k) * uo;
    for (std::size_t i = 0; i < uo; ++i) {
      double y = 0.0;
      for (std::size_t l = 0; l < uo; ++l) y += T(i, l) * u[l];
      W2[k * uo + i] = y;
    }
  }
  std::fill(W3, W3 + uv * uv, 0.0);
  for (std::size_t k = 0; k < static_cast<std::size_t>(m); ++k) {
    const double* u = U + (uo - 1 - k) * uo;
    for (std::size_t r = 0; r < uv; ++r) {
      double z = 0.0;
      for (std::size_t l = 0; l < uo; ++l) z += T(uo + r, l) * u[l];
      W3[k * uv + r] = z;
    }
  }
  // The occupied directions with small angles are the well-defined ones: SCHMIB treats them
  // first. The partners of the large angles are: SCHMIT treats those first, and fills the
  // virtual directions without a partner from unit vectors.
  SCHMIB(W2, nocc, nocc);
  SCHMIT(W3, nvirt, nvirt);
  MXM(s.basis.data(), N, W2, nocc, W1, nocc);
  MXM(s.basis.data() + uo * un, N, W3, nvirt, W1 + uo * un, nvirt);
  // The slope at the previous orbitals needs their own Fock matrix.
  const double df0 = slope(s, W1, 0.0, s.fock.data(), W2);
  s.basis.assign(W1, W1 + un * un);
  s.searching = true;
  s.x = 1.0;
  const double df = slope(s, s.basis.data(), 1.0, c.F, W2);
  tab.SNPT = 2;
  tab.X(1) = 0.0, tab.F(1) = s.oldF, tab.DF(1) = df0;
  tab.SHIGH = kQuarterTurn / s.theta[0];
  tab.SLOW = -0.5 * tab.SHIGH;
  return df;
}

// Accept the point when the energy fell by at least 90 % of the predicted fall (or the table is
// full); otherwise the orbitals move to the predicted minimum for the next call.
void nextPoint(InterpCall& c, int& MODE, double df) {
  Search& s = c.s;
  const auto& tab = SPLINW;
  const double E = c.E;
  if ((s.oldF - tab.SEMIN) * 0.9 < (s.oldF - E) || tab.SNPT > kMostPoints) {
    if (MODE != 2) orbitalsAt(s, s.x, c.C);
    MODE = 2;
    if (interp.debug) {
      const double deg = s.theta[0] * kRadToDeg;
      WRITEF(6, kSearchTable, s.oldX, s.oldF * kEvToKcal, s.oldDF, s.oldX * deg, s.x, E * kEvToKcal, df, s.x * deg,
             tab.SXMIN, tab.SEMIN * kEvToKcal, tab.SDEMIN, tab.SXMIN * deg);
    }
    remember(c, s.x, df);
    return;
  }
  const double x = tab.SXMIN;
  if (interp.debug)
    for (double theta : s.theta) WRITEF(6, kRotationAngle, theta * x * kRadToDeg);
  orbitalsAt(s, x, c.C);
  s.x = x;
  MODE = 3;
}

}  // namespace

}  // namespace quelt
