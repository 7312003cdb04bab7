#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "electronic/electronic.h"
#include "linalg_testing.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::Vec;

void newJobWithKeywords(const std::string& keys) {
  static bool sized = false;
  if (!sized) initialiseStorage(kSize220);
  sized = true;
  ++CALCNO;
  KEYLINE = std::string(241, ' ');
  KEYLINE.replace(0, keys.size(), keys);
}

Vec identity(int n) {
  Vec c(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) c[static_cast<std::size_t>(i) * n + i] = 1.0;
  return c;
}

double* col(Vec& c, int n, int k) { return &c[static_cast<std::size_t>(k - 1) * n]; }

// Rotates columns a and b of C (n rows) by angle phi: a <- cos a + sin b, b <- -sin a + cos b.
void rotate(Vec& C, int n, int a, int b, double phi) {
  const double c = std::cos(phi), s = std::sin(phi);
  for (int i = 0; i < n; ++i) {
    const double x = col(C, n, a)[i], y = col(C, n, b)[i];
    col(C, n, a)[i] = c * x + s * y;
    col(C, n, b)[i] = -s * x + c * y;
  }
}

// Largest element of the difference of the projectors onto the first nocc columns of A and B.
double projectorGap(const Vec& A, const Vec& B, int n, int nocc) {
  double worst = 0.0;
  for (int r = 0; r < n; ++r)
    for (int s = 0; s < n; ++s) {
      double pa = 0.0, pb = 0.0;
      for (int k = 0; k < nocc; ++k) {
        pa += A[static_cast<std::size_t>(k) * n + r] * A[static_cast<std::size_t>(k) * n + s];
        pb += B[static_cast<std::size_t>(k) * n + r] * B[static_cast<std::size_t>(k) * n + s];
      }
      worst = std::max(worst, std::fabs(pa - pb));
    }
  return worst;
}

// The scratch INTERP is handed: four arrays of n(n+1) reals, the fifth the same as the first.
struct Work {
  Vec w1, w2, w3, w4;
  explicit Work(int n) : w1(static_cast<std::size_t>(n) * (n + 1)), w2(w1), w3(w1), w4(w1) {}
  void interp(int n, int nocc, int& mode, double e, const Vec& F, Vec& C) {
    INTERP(n, nocc, n - nocc, mode, e, F.data(), C.data(), w1.data(), w2.data(), w3.data(), w4.data(), w1.data());
  }
};

std::vector<std::string> readAndRemove(const char* name) {
  std::vector<std::string> lines;
  std::ifstream in(name);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::remove(name);
  return lines;
}

// ---- SCHMIT and SCHMIB

TEST(SCHMIT, ReplacesAZeroOrDependentColumnByAUnitVector) {
  const double r = std::sqrt(0.5);
  const struct { const char* what; Vec u, want; } cases[] = {
      {"zero second column", {1, 1, 0, 0, 0, 0, 0, 0, 2}, {r, r, 0, r, -r, 0, 0, 0, 1}},
      {"zero first column", {0, 0, 0, 0, 3, 0, 0, 0, 2}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"repeated column", {1, 1, 0, 1, 1, 0, 0, 0, 2}, {r, r, 0, r, -r, 0, 0, 0, 1}},
      // the first unit vector lies in the span of column 1, so the second one is taken
      {"first unit vector dependent", {4, 0, 0, 0, 0, 0, 0, 1, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
  };
  testing::TrapsOn traps;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Vec u = c.u;
    SCHMIT(u.data(), 3, 3);
    for (std::size_t i = 0; i < u.size(); ++i) EXPECT_NEAR(u[i], c.want[i], 1e-15) << i;
    EXPECT_LE(testing::worstOrthonormality(u.data(), 3, 3), 1e-15);
  }
}

// SCHMIB works from the last column back: the last keeps its direction, a zero one before it is
// filled from the unit vectors.
TEST(SCHMIB, KeepsTheLastColumnAndFillsZeroColumnsBeforeIt) {
  testing::TrapsOn traps;
  Vec u = {0, 0, 0, 0, 1, 1, 0, 0, 5};
  SCHMIB(u.data(), 3, 3);
  // column 3 is e3; column 2 is (0, 1, 1) less its e3 part: e2; column 1 comes from e1
  const Vec exact = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (std::size_t i = 0; i < u.size(); ++i) EXPECT_NEAR(u[i], exact[i], 1e-15) << i;
}

// Nearly parallel columns need the repeated pass; the result is orthonormal and keeps the span of
// the leading columns. The leading dimension may exceed the order.
TEST(SCHMIT, OrthonormalisesNearlyDependentColumnsWithALargerLeadingDimension) {
  testing::TrapsOn traps;
  const int n = 5, ld = 7;
  Vec base = testing::randomVec(static_cast<std::size_t>(ld) * n, 11);
  for (int i = 0; i < n; ++i) base[static_cast<std::size_t>(ld) + i] = base[static_cast<std::size_t>(i)] + 1e-9 * base[static_cast<std::size_t>(ld) + i];
  for (int i = n; i < ld; ++i)
    for (int k = 0; k < n; ++k) base[static_cast<std::size_t>(k) * ld + i] = 42.0;
  Vec u = base;
  SCHMIT(u.data(), n, ld);
  Vec packed;
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) packed.push_back(u[static_cast<std::size_t>(k) * ld + i]);
  EXPECT_LE(testing::worstOrthonormality(packed.data(), n, n), 1e-14);
  for (int i = n; i < ld; ++i)
    for (int k = 0; k < n; ++k) EXPECT_EQ(u[static_cast<std::size_t>(k) * ld + i], 42.0);
  // column 1 keeps its direction
  double norm = 0.0;
  for (int i = 0; i < n; ++i) norm += base[static_cast<std::size_t>(i)] * base[static_cast<std::size_t>(i)];
  for (int i = 0; i < n; ++i) EXPECT_NEAR(u[static_cast<std::size_t>(i)], base[static_cast<std::size_t>(i)] / std::sqrt(norm), 1e-15);
}

// ---- SPLINE

struct Point {
  double x, f, df;
};

void fillTable(const std::vector<Point>& pts, double slow, double shigh) {
  SPLINW.SNPT = static_cast<int>(pts.size());
  SPLINW.SLOW = slow;
  SPLINW.SHIGH = shigh;
  for (int k = 1; k <= SPLINW.SNPT; ++k) {
    SPLINW.X(k) = pts[static_cast<std::size_t>(k - 1)].x;
    SPLINW.F(k) = pts[static_cast<std::size_t>(k - 1)].f;
    SPLINW.DF(k) = pts[static_cast<std::size_t>(k - 1)].df;
  }
}

TEST(SPLINE, FindsTheMinimumOfTheFittedPieces) {
  newJobWithKeywords("");
  testing::TrapsOn traps;
  const struct { const char* what; std::vector<Point> pts; double slow, shigh, x, f, df; } cases[] = {
      // (x - 0.3)^2: a quadratic piece, through the series form of the root
      {"quadratic", {{0, 0.09, -0.6}, {1, 0.49, 1.4}}, -5, 5, 0.3, 0.0, 0.0},
      // x^3 - 3x sampled at 0 and 2: the cubic root at 1
      {"cubic", {{0, 0, -3}, {2, 2, 9}}, -1.5, 5, 1.0, -2.0, 0.0},
      // a straight piece rising with x (no stationary point): twice the interval below X(1)...
      {"straight, extrapolated", {{0, 0, 1}, {1, 1, 1}}, -10, 5, -2.0, -2.0, 1.0},
      // ...but not below SLOW
      {"straight, limited by SLOW", {{0, 0, 1}, {1, 1, 1}}, -1.5, 5, -1.5, -1.5, 1.0},
      // falling at both ends: once the interval beyond X(n), limited by SHIGH
      {"falling, limited by SHIGH", {{0, 1, -1}, {1, 0, -1}}, -5, 1.5, 1.5, -0.5, -1.0},
      // concave (|C2| > 1E10 |C3|, C2 < 0): the lowest end wins, no root is used
      {"concave", {{0, 0, 1}, {1, 0, -1}}, -5, 2.5, -2.0, -6.0, 5.0},
      // constant energy, zero slopes (a symmetric case): every point ties, the last end tried wins
      {"flat", {{0, 2, 0}, {1, 2, 0}}, -5, 5, 3.0, 2.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fillTable(c.pts, c.slow, c.shigh);
    SPLINE();
    EXPECT_NEAR(SPLINW.SXMIN, c.x, 1e-12);
    EXPECT_NEAR(SPLINW.SEMIN, c.f, 1e-12);
    EXPECT_NEAR(SPLINW.SDEMIN, c.df, 1e-12);
  }
}

TEST(SPLINE, InsertsTheNewestPointInOrder) {
  newJobWithKeywords("");
  fillTable({{-1, 3, 0}, {0, 1, 0}, {2, 5, 0}, {1, 2, 0}}, -5, 5);
  SPLINE();
  const double xs[] = {-1, 0, 1, 2}, fs[] = {3, 1, 2, 5};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(SPLINW.X(k), xs[k - 1]);
    EXPECT_EQ(SPLINW.F(k), fs[k - 1]);
  }
}

// ---- INTERP on a model without electron interaction (F = H): the energy along the rotation
// is known in closed form.

// H = diag(h); C0 has occupied orbitals cos(a_k) e_k + sin(a_k) e_{k+2}, C1 the same with -a_k
// (mixed within its occupied and its virtual spaces, which changes nothing): the minimum lies
// halfway, at X = 0.5, where the occupied space is span(e1, e2).
struct Overshoot {
  static constexpr int n = 4, nocc = 2;
  const Vec h{-10.0, -8.0, 1.0, 3.0};
  const double a[2] = {0.3, 0.15};
  Vec H = Vec(10, 0.0);
  Overshoot() {
    for (int i = 1; i <= n; ++i) H[static_cast<std::size_t>(packedIndex(i, i) - 1)] = h[static_cast<std::size_t>(i - 1)];
  }
  Vec orbitals(double sign) const {
    Vec C = identity(n);
    for (int k = 1; k <= 2; ++k) rotate(C, n, k, k + 2, sign * a[k - 1]);
    return C;
  }
  // E(X) = 2 sum_k h_k cos^2(phi_k) + h_{k+2} sin^2(phi_k), phi_k = a_k (1 - 2X)
  double energy(double X) const {
    double e = 0.0;
    for (int k = 0; k < 2; ++k) {
      const double phi = a[k] * (1.0 - 2.0 * X);
      e += 2.0 * (h[static_cast<std::size_t>(k)] * std::cos(phi) * std::cos(phi) +
                  h[static_cast<std::size_t>(k + 2)] * std::sin(phi) * std::sin(phi));
    }
    return e;
  }
  double slope(double X) const {
    double d = 0.0;
    for (int k = 0; k < 2; ++k) {
      const double phi = a[k] * (1.0 - 2.0 * X);
      d += 2.0 * (h[static_cast<std::size_t>(k + 2)] - h[static_cast<std::size_t>(k)]) * std::sin(2.0 * phi) * (-2.0 * a[k]);
    }
    return d;
  }
  // E from the occupied orbitals of C: 2 sum_k <c_k|H|c_k>
  double energyOf(const Vec& C) const {
    double e = 0.0;
    for (int k = 0; k < nocc; ++k)
      for (int i = 0; i < n; ++i) e += 2.0 * h[static_cast<std::size_t>(i)] * C[static_cast<std::size_t>(k) * n + i] * C[static_cast<std::size_t>(k) * n + i];
    return e;
  }
};

TEST(INTERP, InterpolatesHalfwayWhenTheNewOrbitalsOvershoot) {
  newJobWithKeywords("");
  testing::TrapsOn traps;
  const Overshoot m;
  const int n = m.n;
  Work w(n);
  Vec C = m.orbitals(1.0);
  int mode = 1;
  w.interp(n, m.nocc, mode, m.energyOf(C), m.H, C);
  EXPECT_EQ(mode, 2);

  Vec C1 = m.orbitals(-1.0);
  rotate(C1, n, 1, 2, 0.7);
  rotate(C1, n, 3, 4, -0.4);
  C = C1;
  w.interp(n, m.nocc, mode, m.energyOf(C1), m.H, C);
  // Equal energies at both ends: the 90 % test fails and the interpolated orbitals come back.
  ASSERT_EQ(mode, 3);
  EXPECT_EQ(SPLINW.SNPT, 2);
  EXPECT_EQ(SPLINW.X(1), 0.0);
  EXPECT_EQ(SPLINW.X(2), 1.0);
  EXPECT_NEAR(SPLINW.DF(1), m.slope(0.0), 1e-12);
  EXPECT_NEAR(SPLINW.DF(2), m.slope(1.0), 1e-12);
  EXPECT_NEAR(SPLINW.SHIGH, 1.5708 / (2.0 * m.a[0]), 1e-12);
  EXPECT_NEAR(SPLINW.SLOW, -0.5 * SPLINW.SHIGH, 1e-12);
  EXPECT_NEAR(SPLINW.SXMIN, 0.5, 1e-12);
  EXPECT_LE(testing::worstOrthonormality(C.data(), n, n), 1e-14);
  EXPECT_LE(projectorGap(C, identity(n), n, m.nocc), 1e-14);
  EXPECT_NEAR(m.energyOf(C), m.energy(0.5), 1e-12);

  // The interpolated point gives the whole predicted fall: accepted, these orbitals kept.
  const Vec interpolated = C;
  w.interp(n, m.nocc, mode, m.energyOf(C), m.H, C);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(SPLINW.SNPT, 3);
  EXPECT_NEAR(SPLINW.X(2), 0.5, 1e-12);
  EXPECT_NEAR(SPLINW.DF(2), 0.0, 1e-12);
  for (std::size_t i = 0; i < C.size(); ++i) EXPECT_NEAR(C[i], interpolated[i], 1e-15);
}

// The slope INTERP tabulates is the derivative of the energy along X, checked by finite
// differences of the closed form at the point it interpolates to.
TEST(INTERP, TabulatesTheSlopeOfTheEnergyAlongTheRotation) {
  newJobWithKeywords("");
  testing::TrapsOn traps;
  const Overshoot m;
  const int n = m.n;
  Work w(n);
  Vec C = m.orbitals(1.0);
  int mode = 1;
  w.interp(n, m.nocc, mode, m.energyOf(C), m.H, C);
  C = m.orbitals(-1.0);
  // Claim a higher energy at X = 1 than the closed form, so the fit moves elsewhere than 0.5.
  w.interp(n, m.nocc, mode, m.energyOf(C) + 2.0, m.H, C);
  ASSERT_EQ(mode, 3);
  const double x = SPLINW.SXMIN;
  EXPECT_NEAR(m.energyOf(C), m.energy(x), 1e-12);
  w.interp(n, m.nocc, mode, m.energyOf(C), m.H, C);
  int at = 0;
  for (int k = 1; k <= SPLINW.SNPT; ++k)
    if (std::fabs(SPLINW.X(k) - x) < 1e-14) at = k;
  ASSERT_GT(at, 0);
  const double step = 1e-5;
  EXPECT_NEAR(SPLINW.DF(at), (m.energy(x + step) - m.energy(x - step)) / (2.0 * step), 1e-8);
}

TEST(INTERP, PrintsTheSearchWithTheDebugKeywords) {
  newJobWithKeywords(" DEBUG INTERP");
  testing::TrapsOn traps;
  const Overshoot m;
  const int n = m.n;
  Work w(n);
  const char* name = "interp_listing.txt";
  std::remove(name);
  OPEN(6, name);
  Vec C = m.orbitals(1.0);
  int mode = 1;
  const double e0 = m.energyOf(C);
  w.interp(n, m.nocc, mode, e0, m.H, C);
  C = m.orbitals(-1.0);
  w.interp(n, m.nocc, mode, m.energyOf(C), m.H, C);
  const double emin = m.energyOf(C);
  w.interp(n, m.nocc, mode, emin, m.H, C);
  CLOSE(6);
  const auto lines = readAndRemove(name);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], " ROTATION ANGLE:     17.1887");  // 0.6 rad x 0.5
  EXPECT_EQ(lines[1], " ROTATION ANGLE:      8.5944");  // 0.3 rad x 0.5
  char buf[160];
  std::snprintf(buf, sizeof buf, "   INTERPOLATED ENERGY:%13.6f", emin * 23.061);
  EXPECT_EQ(lines[2], buf);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], std::string(14, ' ') + " X " + std::string(10, ' ') + " F(X) " + std::string(9, ' ') + " DF/DX " +
                          "   ROTATION (DEGREES)");
  std::snprintf(buf, sizeof buf, "      OLD %10.5f%15.10f%15.10f%15.10f", 1.0, e0 * 23.061, 0.0, 0.6 * 57.29578);
  EXPECT_EQ(lines[5], buf);
  EXPECT_EQ(lines[6].substr(0, 20), "  CURRENT    0.50000");
  EXPECT_EQ(lines[7].substr(0, 10), " PREDICTED");
  EXPECT_EQ(lines[8], "");
}

// Points that never give the predicted fall: the search ends once more than ten are tabulated
// and takes the orbitals of the last one.
TEST(INTERP, AcceptsTheLastPointAfterMoreThanTenPoints) {
  newJobWithKeywords("");
  testing::TrapsOn traps;
  const Overshoot m;
  const int n = m.n;
  Work w(n);
  Vec C = m.orbitals(1.0);
  int mode = 1;
  const double e0 = m.energyOf(C);
  w.interp(n, m.nocc, mode, e0, m.H, C);
  C = m.orbitals(-1.0);
  w.interp(n, m.nocc, mode, e0, m.H, C);
  int calls = 0;
  Vec last;
  while (mode == 3 && calls < 20) {
    last = C;
    w.interp(n, m.nocc, mode, e0 + 1.0, m.H, C);  // always above the start
    ++calls;
  }
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(calls, 9);  // points 3 to 11
  EXPECT_EQ(SPLINW.SNPT, 11);
  for (std::size_t i = 0; i < C.size(); ++i) EXPECT_NEAR(C[i], last[i], 1e-15);
  EXPECT_LE(testing::worstOrthonormality(C.data(), n, n), 1e-14);
}

// The alpha and beta sets of an unrestricted SCF are followed apart: each compares its new
// orbitals with its own previous ones.
TEST(INTERP, FollowsTheAlphaAndBetaSetsApart) {
  newJobWithKeywords("");
  testing::TrapsOn traps;
  const Overshoot m;
  const int n = m.n;
  Work w(n);
  const Vec ca = m.orbitals(1.0), cb = m.orbitals(-1.0);
  double* alpha = EIGVEC.CALPHA.raw();
  double* beta = EIGVEC.CBETAV.raw();
  auto call = [&](double* c, int& mode) {
    INTERP(n, m.nocc, n - m.nocc, mode, -30.0, m.H.data(), c, w.w1.data(), w.w2.data(), w.w3.data(), w.w4.data(),
           w.w1.data());
  };
  std::copy(ca.begin(), ca.end(), alpha);
  std::copy(cb.begin(), cb.end(), beta);
  int modeA = 1, modeB = 1;
  call(alpha, modeA);
  call(beta, modeB);
  call(alpha, modeA);  // unchanged alpha orbitals: nothing to search
  call(beta, modeB);
  EXPECT_EQ(modeA, 2);
  EXPECT_EQ(modeB, 2);
  EXPECT_TRUE(std::equal(ca.begin(), ca.end(), alpha));
  EXPECT_TRUE(std::equal(cb.begin(), cb.end(), beta));
}

// Identical previous and new occupied spaces (a molecule whose orbitals symmetry fixes, such as
// H2): no angle to search along, so no division by it; the orbitals are accepted as they are.
// Likewise with no virtual or no occupied orbital.
TEST(INTERP, AcceptsAtOnceWhenThereIsNoRotation) {
  const struct { const char* what; int n, nocc; } cases[] = {{"equal spaces", 2, 1}, {"equal spaces, larger", 4, 2},
                                                             {"no virtual orbital", 2, 2}, {"no occupied orbital", 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    newJobWithKeywords(" DEBUG INTERP");
    testing::TrapsOn traps;
    Work w(c.n);
    const double r = std::sqrt(0.5);
    Vec C = identity(c.n);
    C[0] = r, C[1] = r, C[static_cast<std::size_t>(c.n)] = r, C[static_cast<std::size_t>(c.n) + 1] = -r;
    Vec F(testing::packedSize(c.n), -1.0);
    int mode = 1;
    const char* name = "interp_none.txt";
    std::remove(name);
    OPEN(6, name);
    w.interp(c.n, c.nocc, mode, -20.0, F, C);
    for (int k = 0; k < 3; ++k) {
      Vec C1 = C;
      if (c.n == 4) rotate(C1, c.n, 3, 4, 0.3 * (k + 1));  // within the virtual space only
      Vec given = C1;
      w.interp(c.n, c.nocc, mode, -20.0 + 0.1 * k, F, C1);
      EXPECT_EQ(mode, 2);
      EXPECT_EQ(C1, given);
    }
    CLOSE(6);
    EXPECT_TRUE(readAndRemove(name).empty());
  }
}

// ---- INTERP inside a model SCF: a closed-shell PPP-like ring with zero differential overlap,
// energy E(P) = 1/2 sum P (H + F) with F the derivative of E with respect to the density.

struct Ring {
  int n, nocc;
  Vec H, gamma;  // H packed; gamma (n, n)
  Ring(int n_, int nocc_, double t1, double t2, double U, double V) : n(n_), nocc(nocc_), H(testing::packedSize(n_), 0.0),
                                                                       gamma(static_cast<std::size_t>(n_) * n_) {
    for (int i = 1; i <= n; ++i) {
      H[static_cast<std::size_t>(packedIndex(i, i) - 1)] = 0.5 * ((i % 3) - 1);  // a little asymmetry
      const int j = i % n + 1;
      const double t = i % 2 ? t1 : t2;
      H[static_cast<std::size_t>(packedIndex(std::max(i, j), std::min(i, j)) - 1)] = -t;
    }
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const int d = std::min(std::abs(i - j), n - std::abs(i - j));
        gamma[static_cast<std::size_t>(i) * n + j] = d == 0 ? U : V / d;
      }
  }
  double g(int i, int j) const { return gamma[static_cast<std::size_t>(i - 1) * n + j - 1]; }
  Vec density(const Vec& C) const {
    Vec P(testing::packedSize(n), 0.0);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) {
        double s = 0.0;
        for (int k = 0; k < nocc; ++k) s += C[static_cast<std::size_t>(k) * n + i - 1] * C[static_cast<std::size_t>(k) * n + j - 1];
        P[static_cast<std::size_t>(packedIndex(i, j) - 1)] = 2.0 * s;
      }
    return P;
  }
  Vec fock(const Vec& P) const {
    Vec F = H;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) {
        const std::size_t ij = static_cast<std::size_t>(packedIndex(i, j) - 1);
        if (i == j) {
          double s = 0.5 * P[ij] * g(i, i);
          for (int k = 1; k <= n; ++k)
            if (k != i) s += P[static_cast<std::size_t>(packedIndex(k, k) - 1)] * g(i, k);
          F[ij] += s;
        } else {
          F[ij] -= 0.5 * P[ij] * g(i, j);
        }
      }
    return F;
  }
  double energy(const Vec& P, const Vec& F) const {
    double e = 0.0;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) {
        const std::size_t ij = static_cast<std::size_t>(packedIndex(i, j) - 1);
        e += (i == j ? 0.5 : 1.0) * P[ij] * (H[ij] + F[ij]);
      }
    return e;
  }
};

struct ScfResult {
  bool converged = false;
  double energy = 0.0;
  int interpolations = 0;
  Vec P;  // final density
};

// The density made by the aufbau orbitals of the Fock matrix of P.
Vec aufbau(const Ring& r, const Vec& P) {
  Vec a = r.fock(P), e(static_cast<std::size_t>(r.n)), C(static_cast<std::size_t>(r.n) * r.n);
  HQRII(a.data(), r.n, r.n, e.data(), C.data());
  return r.density(C);
}

// Largest change of a density element in one more plain iteration: zero at self-consistency.
double selfConsistencyError(const Ring& r, const Vec& P) {
  const Vec next = aufbau(r, P);
  double worst = 0.0;
  for (std::size_t k = 0; k < P.size(); ++k) worst = std::max(worst, std::fabs(next[k] - P[k]));
  return worst;
}

// An independent reference: heavily damped density mixing, slow but sure on these rings.
double dampedReferenceEnergy(const Ring& r) {
  Vec P(testing::packedSize(r.n), 0.0);
  for (int i = 1; i <= r.n; ++i) P[static_cast<std::size_t>(packedIndex(i, i) - 1)] = 2.0 * r.nocc / r.n;
  for (int it = 0; it < 3000; ++it) {
    const Vec next = aufbau(r, P);
    for (std::size_t k = 0; k < P.size(); ++k) P[k] = 0.9 * P[k] + 0.1 * next[k];
  }
  EXPECT_LT(selfConsistencyError(r, P), 1e-8);
  return r.energy(P, r.fock(P));
}

// The SCF cycle's use of INTERP: from the third counted iteration on, before the solution; an
// interpolation step (MODE 3) skips the solution and is not counted.
ScfResult scf(const Ring& r, bool campKing, int maxIterations) {
  const int n = r.n;
  Work w(n);
  Vec P(testing::packedSize(n), 0.0);
  for (int i = 1; i <= n; ++i) P[static_cast<std::size_t>(packedIndex(i, i) - 1)] = 2.0 * r.nocc / n;
  Vec C = identity(n), e(static_cast<std::size_t>(n));
  int mode = campKing ? 1 : 0, counted = 0;
  double eold = 1e10;
  Vec pold = P;
  ScfResult out;
  for (int step = 0; step < 10 * maxIterations && counted < maxIterations; ++step) {
    const bool counts = mode != 3;
    if (counts) ++counted;
    const Vec F = r.fock(P);
    const double E = r.energy(P, F);
    if (counts) {
      double change = 0.0;
      for (std::size_t k = 0; k < P.size(); ++k) change = std::max(change, std::fabs(P[k] - pold[k]));
      pold = P;
      if (std::fabs(E - eold) < 1e-11 && change < 1e-8 && counted > 3) {
        out.converged = true;
        out.energy = E;
        out.P = P;
        return out;
      }
      eold = E;
    }
    if (campKing && counted > 2) w.interp(n, r.nocc, mode, E, F, C);
    if (mode == 3) ++out.interpolations;
    if (mode != 3) {
      Vec a = F;
      HQRII(a.data(), n, n, e.data(), C.data());
    }
    P = r.density(C);
  }
  out.energy = eold;
  return out;
}

Ring symmetricPair() {
  Ring r(2, 1, 5.0, 5.0, 12.8, 7.0);
  r.H = {-11.9, -5.0, -11.9};
  return r;
}

// Camp-King reaches the self-consistent energy of plain iteration where that converges, and of
// slow damped mixing where plain iteration oscillates (interpolating on the way); a symmetric
// two-orbital molecule, whose orbitals symmetry fixes, converges without a search and without
// dividing by its zero angle.
enum class Steps { Any, None, Some };
TEST(INTERP, ConvergesAModelScfToTheSelfConsistentEnergy) {
  const struct { const char* what; Ring ring; bool plainConverges; Steps steps; } cases[] = {
      {"weakly correlated ring", Ring(6, 3, 2.6, 2.2, 6.0, 2.0), true, Steps::Any},
      {"ten sites", Ring(10, 5, 2.5, 2.3, 8.0, 3.0), true, Steps::Any},
      {"oscillating ring of six", Ring(6, 3, 1.0, 0.8, 10.0, 0.0), false, Steps::Some},
      {"oscillating ring of eight", Ring(8, 4, 2.0, 1.6, 5.0, 0.0), false, Steps::Some},
      {"symmetric pair", symmetricPair(), true, Steps::None},
      {"more occupied than virtual", Ring(5, 3, 2.0, 1.6, 10.0, 0.0), false, Steps::Some},
      {"fewer occupied than virtual", Ring(7, 2, 1.0, 0.8, 10.0, 3.0), false, Steps::Some},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    newJobWithKeywords("");
    testing::TrapsOn traps;
    const ScfResult ck = scf(c.ring, true, 400);
    ASSERT_TRUE(ck.converged);
    EXPECT_LT(selfConsistencyError(c.ring, ck.P), 1e-7);
    EXPECT_NEAR(ck.energy, dampedReferenceEnergy(c.ring), 1e-9);
    if (c.steps == Steps::None) {
      EXPECT_EQ(ck.interpolations, 0);
    } else if (c.steps == Steps::Some) {
      EXPECT_GT(ck.interpolations, 0);
    }
    const ScfResult plain = scf(c.ring, false, 400);
    EXPECT_EQ(plain.converged, c.plainConverges);
    if (c.plainConverges) {
      EXPECT_NEAR(ck.energy, plain.energy, 1e-9);
    }
  }
}

}  // namespace
}  // namespace quelt
