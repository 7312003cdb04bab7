// The ESP charge fit: ESPFIT against an independent constrained least-squares solve (the
// constraints eliminated, the rest by Householder QR in long double), the constraints met, the
// deviations; a singular normal matrix reported; and POTCAL's listing: the columns by method,
// the dipole refusal for ions, the dipole of the charges, SYMAVG averaged from the unchanged
// net charges.
#include "properties/properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "esp_fixture.h"
#include "shared/stop.h"
#include "shared/storage.h"

namespace quelt {
namespace {

using LD = long double;
// Coordinates are kept in angstrom. The first factor turns them into bohr, the second turns a
// charge times bohr into debye.
constexpr double kBohrPerAngstrom = 1.889762589125928, kDebye = 2.5413350139599897;

// min |X q - v| subject to G q = h (X: rows x n, G: c x n, both row-major), by eliminating the
// last c charges (G's last c columns must be regular) and solving the rest by Householder QR.
std::vector<double> constrainedLeastSquares(std::vector<LD> X, int rows, int n, const std::vector<LD>& G, int c,
                                            const std::vector<LD>& h, std::vector<LD> v) {
  // q2 = G2^-1 (h - G1 q1): M = G2^-1 G1 (c x (n-c)), m = G2^-1 h, by Gauss-Jordan on [G2 | G1 h].
  const int k = n - c;
  // Each row holds the c columns of G2, then the k = n - c columns of G1, then h. With n = 6 and c
  // = 4, columns 0 to 3 are G2, 4 and 5 are G1, and 6 is h.
  std::vector<LD> aug(static_cast<std::size_t>(c) * (n + 1));
  auto A = [&](int i, int j) -> LD& { return aug[static_cast<std::size_t>(i) * (n + 1) + j]; };
  for (int i = 0; i < c; ++i) {
    for (int j = 0; j < c; ++j) A(i, j) = G[static_cast<std::size_t>(i) * n + k + j];
    for (int j = 0; j < k; ++j) A(i, c + j) = G[static_cast<std::size_t>(i) * n + j];
    A(i, n) = h[static_cast<std::size_t>(i)];
  }
  // When this loop ends the left block is the identity, so M stands in columns c to n - 1 and m in
  // column n. The code below reads both straight from A.
  for (int p = 0; p < c; ++p) {
    // Row exchange by largest element keeps the pivots away from zero. With the dipole constraints
    // the first column is 1, -0.94, 1.70, 0.38 (atom index 2), so the third row is swapped to the
    // top.
    int best = p;
    for (int i = p + 1; i < c; ++i)
      if (std::fabs(A(i, p)) > std::fabs(A(best, p))) best = i;
    for (int j = 0; j <= n; ++j) std::swap(A(p, j), A(best, j));
    // This must be a copy: the division below overwrites A(p, p) itself at j = p. The factor f of
    // the elimination is copied for the same reason.
    const LD d = A(p, p);
    for (int j = 0; j <= n; ++j) A(p, j) /= d;
    for (int i = 0; i < c; ++i)
      if (i != p) {
        const LD f = A(i, p);
        for (int j = 0; j <= n; ++j) A(i, j) -= f * A(p, j);
      }
  }
  // Reduced problem: (X1 - X2 M) q1 = v - X2 m.
  std::vector<LD> R(static_cast<std::size_t>(rows) * k), b(v);
  // Putting q2 = m - M q1 into X1 q1 + X2 q2 = v leaves an unconstrained problem in k unknowns. X
  // and A are only read here; the results go to R and b.
  for (int r = 0; r < rows; ++r) {
    for (int j = 0; j < k; ++j) {
      LD s = X[static_cast<std::size_t>(r) * n + j];
      for (int i = 0; i < c; ++i) s -= X[static_cast<std::size_t>(r) * n + k + i] * A(i, c + j);
      R[static_cast<std::size_t>(r) * k + j] = s;
    }
    for (int i = 0; i < c; ++i) b[static_cast<std::size_t>(r)] -= X[static_cast<std::size_t>(r) * n + k + i] * A(i, n);
  }
  // Householder QR of R, applied to b; back substitution.
  for (int j = 0; j < k; ++j) {
    LD norm = 0.0L;
    for (int r = j; r < rows; ++r) norm += R[static_cast<std::size_t>(r) * k + j] * R[static_cast<std::size_t>(r) * k + j];
    norm = std::sqrt(norm);
    LD& top = R[static_cast<std::size_t>(j) * k + j];
    // Alpha takes the sign opposite to top, so u[0] = top - alpha adds two magnitudes and loses no
    // digits. With top = 3 and norm = 5, alpha is -5 and u[0] becomes 8.
    const LD alpha = top > 0 ? -norm : norm;
    // The reflection vector is kept apart from R because the first column updated below is column
    // j, the one it is taken from.
    std::vector<LD> u(static_cast<std::size_t>(rows - j));
    for (int r = j; r < rows; ++r) u[static_cast<std::size_t>(r - j)] = R[static_cast<std::size_t>(r) * k + j];
    u[0] -= alpha;
    LD uu = 0.0L;
    for (LD x : u) uu += x * x;
    // Gives 2 (u.x) / (u.u) for a vector x reached through get, so the same code serves the
    // columns of R and the right-hand side. The factor has to be complete before any element of x
    // is changed.
    auto reflect = [&](auto get) {
      LD s = 0.0L;
      for (int r = j; r < rows; ++r) s += u[static_cast<std::size_t>(r - j)] * get(r);
      return 2.0L * s / uu;
    };
    for (int col = j; col < k; ++col) {
      const LD f = reflect([&](int r) { return R[static_cast<std::size_t>(r) * k + col]; });
      for (int r = j; r < rows; ++r) R[static_cast<std::size_t>(r) * k + col] -= f * u[static_cast<std::size_t>(r - j)];
    }
    const LD f = reflect([&](int r) { return b[static_cast<std::size_t>(r)]; });
    for (int r = j; r < rows; ++r) b[static_cast<std::size_t>(r)] -= f * u[static_cast<std::size_t>(r - j)];
  }
  std::vector<LD> q1(static_cast<std::size_t>(k));
  // Runs from the last unknown upwards, since row j needs every q1 after it. Only the upper
  // triangle of R and the first k elements of b are read; the rest of b belongs to the residual.
  for (int j = k - 1; j >= 0; --j) {
    LD s = b[static_cast<std::size_t>(j)];
    for (int i = j + 1; i < k; ++i) s -= R[static_cast<std::size_t>(j) * k + i] * q1[static_cast<std::size_t>(i)];
    q1[static_cast<std::size_t>(j)] = s / R[static_cast<std::size_t>(j) * k + j];
  }
  std::vector<double> q(static_cast<std::size_t>(n));
  for (int j = 0; j < k; ++j) q[static_cast<std::size_t>(j)] = static_cast<double>(q1[static_cast<std::size_t>(j)]);
  // The eliminated charges follow from q2 = m - M q1, still in long double, so the constraints
  // hold to rounding whatever the quality of the fit.
  for (int i = 0; i < c; ++i) {
    LD s = A(i, n);
    for (int j = 0; j < k; ++j) s -= A(i, c + j) * q1[static_cast<std::size_t>(j)];
    q[static_cast<std::size_t>(k + i)] = static_cast<double>(s);
  }
  return q;
}

// Fixture for calling ESPFIT directly. Atoms and points are flat x, y, z triples in angstrom,
// while the fit's matrix, right-hand side and charges live in the shared ESPFW. A test that
// changes V must rebuild FITB as well.
class ESPFITTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initialiseStorage(kSize220);
    // Six atoms of a bent molecule and 240 points on a sphere of 4 angstrom about it, with a
    // potential of fixed point charges plus a smooth term no charges reproduce.
    const double at[6][3] = {{0, 0, 0}, {1.2, 0.1, 0}, {-0.5, 0.9, 0.2}, {-0.4, -0.9, -0.1}, {1.9, 0.8, 0.3}, {1.8, -0.7, -0.2}};
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) atoms[static_cast<std::size_t>(3 * i + c)] = at[i][c];
    // These sum to zero, so the neutral constraint agrees with them, while a total charge of 1
    // pulls the fit away from them.
    const double q[6] = {-0.5, 0.4, 0.15, 0.1, -0.3, 0.15};
    for (int k = 0; k < npts; ++k) {
      // Equal steps in cos(s) give bands of equal area, and the half step keeps points off the
      // poles: cos(s) runs from 0.9958 at k = 0 to -0.9958 at k = 239. The sphere is centred at x
      // = 0.7, midway between the outermost atoms at -0.5 and 1.9.
      const double s = std::acos(1.0 - 2.0 * (k + 0.5) / npts), t = 2.399963 * k;
      const double p[3] = {0.7 + 4.0 * std::sin(s) * std::cos(t), 4.0 * std::sin(s) * std::sin(t), 4.0 * std::cos(s)};
      // This term keeps the deviations clearly above zero, which the comparison test needs because
      // its tolerances are relative to rms and rrms.
      double v = 0.01 * std::sin(p[0] + 2.0 * p[1]);
      for (int i = 0; i < n; ++i) v += q[i] / r(i, p);
      for (int c = 0; c < 3; ++c) points[static_cast<std::size_t>(3 * k + c)] = p[c];
      V[static_cast<std::size_t>(k)] = v;
    }
    // Beyond the n charges there is room for four constraint rows: the total charge and three
    // dipole components. Clearing all n + 4 removes what an earlier fit left in ESPFW.
    for (int i = 1; i <= n + 4; ++i) {
      ESPFW.FITB(i) = ESPFW.FITQ(i) = 0.0;
      for (int j = 1; j <= n + 4; ++j) ESPFW.FITA(i, j) = 0.0;
    }
    // the right-hand side as the potential forms it
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < npts; ++k) ESPFW.FITB(i + 1) += V[static_cast<std::size_t>(k)] / r(i, &points[static_cast<std::size_t>(3 * k)]);
  }
  // Distance in bohr from atom i (counted from 0) to a point given in angstrom. It reads atoms at
  // the time of the call, so a moved atom counts at once.
  double r(int i, const double* p) const {
    double d2 = 0.0;
    for (int c = 0; c < 3; ++c) d2 += std::pow((atoms[static_cast<std::size_t>(3 * i + c)] - p[c]) * kBohrPerAngstrom, 2);
    return std::sqrt(d2);
  }
  // Builds the same fit for the independent solver: one row of 1/r per point, and the constraints
  // as rows of G. A null dip leaves the total charge as the only constraint.
  std::vector<double> reference(int charge, const double* dip) const {
    std::vector<LD> X(static_cast<std::size_t>(npts) * n), v(V.begin(), V.end());
    for (int k = 0; k < npts; ++k)
      for (int i = 0; i < n; ++i) X[static_cast<std::size_t>(k) * n + i] = 1.0L / r(i, &points[static_cast<std::size_t>(3 * k)]);
    const int c = dip ? 4 : 1;
    std::vector<LD> G(static_cast<std::size_t>(c) * n), h(static_cast<std::size_t>(c));
    for (int i = 0; i < n; ++i) G[static_cast<std::size_t>(i)] = 1.0L;
    h[0] = charge;
    if (dip)
      for (int m = 1; m <= 3; ++m) {
        for (int i = 0; i < n; ++i) G[static_cast<std::size_t>(m) * n + i] = atoms[static_cast<std::size_t>(3 * i + m - 1)] * kBohrPerAngstrom;
        // The dipole arrives in debye and the rows of G are in bohr, so 1.1 debye becomes about
        // 0.4328.
        h[static_cast<std::size_t>(m)] = dip[m - 1] / kDebye;
      }
    return constrainedLeastSquares(X, npts, n, G, c, h, v);
  }
  static constexpr int n = 6, npts = 240;
  std::vector<double> atoms = std::vector<double>(3 * n), points = std::vector<double>(3 * npts), V = std::vector<double>(npts);
};

TEST_F(ESPFITTest, AgreesWithAnIndependentConstrainedSolveAndMeetsTheConstraints) {
  struct Case {
    const char* name;
    int charge;
    bool dipole;
  } cases[] = {{"neutral", 0, false}, {"cation", 1, false}, {"neutral with dipole", 0, true}};
  const double dip[3] = {1.1, -0.4, 0.25};  // debye
  for (const Case& c : cases) {
    // ESPFW is shared between calls, so each case starts again from freshly filled arrays instead
    // of those the previous case left.
    SetUp();
    double rms = 0.0, rrms = 0.0;
    ASSERT_TRUE(ESPFIT(c.dipole ? 1 : 0, n, npts, c.charge, V.data(), points.data(), atoms.data(), dip[0], dip[1], dip[2], rms, rrms));
    const std::vector<double> want = reference(c.charge, c.dipole ? dip : nullptr);
    double sum = 0.0, d[3] = {0, 0, 0}, dev = 0.0, vv = 0.0;
    for (int i = 1; i <= n; ++i) {
      EXPECT_NEAR(ESPFW.FITQ(i), want[static_cast<std::size_t>(i - 1)], 1e-8) << c.name << " atom " << i;
      sum += ESPFW.FITQ(i);
      // The dipole is summed about the coordinate origin, the same one the constraint rows use. It
      // is compared only in the case that imposes it.
      for (int m = 0; m < 3; ++m) d[m] += ESPFW.FITQ(i) * atoms[static_cast<std::size_t>(3 * (i - 1) + m)] * kBohrPerAngstrom * kDebye;
    }
    EXPECT_NEAR(sum, c.charge, 1e-10) << c.name;
    if (c.dipole) {
      for (int m = 0; m < 3; ++m) EXPECT_NEAR(d[m], dip[m], 1e-8) << c.name;
    }
    for (int k = 0; k < npts; ++k) {
      double f = 0.0;
      // The deviations are worked out from the reference charges, not from FITQ, so this check
      // does not lean on the fit under test.
      for (int i = 0; i < n; ++i) f += want[static_cast<std::size_t>(i)] / r(i, &points[static_cast<std::size_t>(3 * k)]);
      dev += std::pow(f - V[static_cast<std::size_t>(k)], 2);
      vv += V[static_cast<std::size_t>(k)] * V[static_cast<std::size_t>(k)];
    }
    // The rms is a mean over the points, scaled by 627.51. The rrms below is a ratio to the
    // potential itself, so units cancel and no factor appears.
    EXPECT_NEAR(rms, std::sqrt(dev / npts) * 627.51, 1e-6 * rms) << c.name;
    EXPECT_NEAR(rrms, std::sqrt(dev / vv), 1e-6 * rrms) << c.name;
  }
}

TEST_F(ESPFITTest, ExactPotentialsGiveZeroDeviations) {
  // Charges of -0.2 and 0.2 in turn reproduce this potential exactly and sum to zero, so the
  // constraint costs nothing. Atoms count from 0 here and from 1 in FITQ, hence the opposite
  // parity in the check below.
  for (int k = 0; k < npts; ++k) {
    V[static_cast<std::size_t>(k)] = 0.0;
    for (int i = 0; i < n; ++i) V[static_cast<std::size_t>(k)] += (i % 2 ? 0.2 : -0.2) / r(i, &points[static_cast<std::size_t>(3 * k)]);
  }
  // SetUp formed FITB from the old potential, so it has to be formed again from the new one.
  for (int i = 0; i < n; ++i) {
    ESPFW.FITB(i + 1) = 0.0;
    for (int k = 0; k < npts; ++k) ESPFW.FITB(i + 1) += V[static_cast<std::size_t>(k)] / r(i, &points[static_cast<std::size_t>(3 * k)]);
  }
  // Starting at 1 makes an output that ESPFIT never sets fail the checks for zero.
  double rms = 1.0, rrms = 1.0;
  ASSERT_TRUE(ESPFIT(0, n, npts, 0, V.data(), points.data(), atoms.data(), 0, 0, 0, rms, rrms));
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(ESPFW.FITQ(i), i % 2 ? -0.2 : 0.2, 1e-8);
  EXPECT_NEAR(rms, 0.0, 1e-6);
  EXPECT_NEAR(rrms, 0.0, 1e-8);
}

TEST_F(ESPFITTest, SingularNormalMatrixIsReportedNotSolved) {
  // Atom 2 on top of atom 1: two equal columns.
  for (int c = 0; c < 3; ++c) atoms[static_cast<std::size_t>(3 + c)] = atoms[static_cast<std::size_t>(c)];
  double rms = 0.0, rrms = 0.0;
  // Charge moved between the coinciding atoms changes neither the potential nor the total, so no
  // unique solution exists. FITB still belongs to the old position, which does not matter:
  // singularity depends on the matrix alone.
  EXPECT_FALSE(ESPFIT(0, n, npts, 0, V.data(), points.data(), atoms.data(), 0, 0, 0, rms, rrms));
  // All atoms in one plane z = 0: the z dipole constraint has no solution.
  SetUp();
  // The z row of the constraints becomes all zeros, yet the call asks for 1 debye along z.
  for (int i = 0; i < n; ++i) atoms[static_cast<std::size_t>(3 * i + 2)] = 0.0;
  EXPECT_FALSE(ESPFIT(1, n, npts, 0, V.data(), points.data(), atoms.data(), 0.0, 0.0, 1.0, rms, rrms));
}

// ---- POTCAL's listing

class POTCALTest : public testing::EspFixture {
 protected:
  // Water with a density whose net charges make the hydrogens equivalent (O -0.2, H +0.1);
  // with pyramid set, a third hydrogen out of the plane (the dipole constraints of a planar
  // molecule are dependent).
  void molecule(double oh2, bool pyramid = false) {
    if (pyramid)
      geometry({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0.3, 0, 0, 0}, {1, -0.48, 0.83, 0.3, 0, 0, 0}, {1, -0.48, -0.83, 0.35, 0, 0, 0}},
               true);
    else
      geometry({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 1, 0, 0}, {1, oh2, 104.5, 0, 1, 2, 0}}, false);
    rhf(8);
    mixedVectors();
    const int n = MOLSPEC.NORBTOT;
    // The first four values sum to 6.2, against oxygen's 6 valence electrons, which gives -0.2;
    // 0.9 on a hydrogen gives +0.1. Water uses six of the values, the pyramid all seven.
    const double diag[7] = {1.8, 1.5, 1.4, 1.5, 0.9, 0.9, 0.9};
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) DENSMAT.PTOT(packedIndex(i, j)) = i == j ? diag[i - 1] : 0.0;
    // Off-diagonal elements within the oxygen leave the net charges as they are, since those come
    // from the diagonal.
    DENSMAT.PTOT(packedIndex(2, 1)) = -0.2;
    DENSMAT.PTOT(packedIndex(4, 1)) = 0.15;
    MPOLPAR.MPDD(8) = 0.5346024;
    Array2<double> xyz("test.xyz", 3, SIZES.atoms);
    GMETRY(GEOARR.GEO, xyz);
    ESPGEO.NESPAT = MOLSPEC.NATREAL;
    for (int i = 1; i <= ESPGEO.NESPAT; ++i) {
      ESPGEO.ESPZ(i) = MOLSPEC.ATNUM(i);
      for (int k = 1; k <= 3; ++k) ESPGEO.ESPXYZ(k, i) = xyz(k, i);
    }
    // The count is reset before the two SURFAC calls, so points of an earlier molecule are not
    // counted.
    ESPGEO.NESPPT = 0;
    SURFAC(1.4, 1.0, 1);
    SURFAC(1.6, 1.0, 2);
  }
  std::vector<std::string> run(const std::string& keys) {
    keywords(keys);
    // The old listing is closed and deleted first, so the returned lines come from this call
    // alone. Tests that run twice and look for absent text depend on that. The molecule is not
    // rebuilt between runs.
    CLOSE(6);
    std::remove("FOR006");
    OPEN(6, "FOR006");
    POTCAL();
    return lines("FOR006");
  }
  // The number in columns first..last (1-based) of line l.
  static double field(const std::string& l, int first, int last) { return std::stod(l.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1))); }
};

TEST_F(POTCALTest, MndoShowsTheScaledColumnAndTheDipoleOfTheCharges) {
  molecule(0.96);
  const auto l = run("1SCF ESP");
  const auto block = after(l, "            ELECTROSTATIC POTENTIAL CHARGES", 15);
  ASSERT_EQ(block.size(), 15u);
  EXPECT_EQ(block[0], "");
  EXPECT_EQ(block[1], "       ATOM NO.    TYPE    CHARGE   SCALED CHARGE");
  double sum = 0.0, d[3] = {0, 0, 0};
  for (int i = 1; i <= 3; ++i) {
    // The first atom's row is block[2], after the blank line and the column heading.
    const std::string& row = block[static_cast<std::size_t>(1 + i)];
    ASSERT_EQ(row.size(), 45u) << row;
    EXPECT_EQ(std::stoi(row.substr(9, 2)), i);
    EXPECT_EQ(row.substr(20, 2), i == 1 ? " O" : " H");
    const double q = field(row, 24, 33), scaled = field(row, 36, 45);
    EXPECT_NEAR(q, ESPFW.FITQ(i), 5e-5);
    // A fitted charge of -0.5, for example, is listed as -0.7110 in the scaled column. The
    // tolerance is half a unit in the fourth decimal.
    EXPECT_NEAR(scaled, 1.422 * ESPFW.FITQ(i), 5e-5);
    sum += ESPFW.FITQ(i);
    for (int m = 0; m < 3; ++m) d[m] += ESPFW.FITQ(i) * ESPGEO.ESPXYZ(m + 1, i) / 0.529167 * kDebye;
  }
  EXPECT_NEAR(sum, 0.0, 1e-10);
  EXPECT_EQ(block[5], "");
  EXPECT_EQ(block[6].substr(0, 40), "            THE NUMBER OF POINTS IS:    ");
  EXPECT_EQ(std::stoi(block[6].substr(40)), ESPGEO.NESPPT);
  EXPECT_EQ(block[7].substr(0, 37), "            THE RMS DEVIATION IS:    ");
  EXPECT_EQ(block[8].substr(0, 37), "            THE RRMS DEVIATION IS:   ");
  EXPECT_EQ(block[11], "     DIPOLE MOMENT EVALUATED FROM THE POINT CHARGES");
  EXPECT_EQ(block[13], "             X        Y        Z       TOTAL");
  // The components are nine columns wide: x in 9 to 17, y in 18 to 26, z in 27 to 35. The total
  // follows in 36 to 44.
  for (int m = 0; m < 3; ++m) EXPECT_NEAR(field(block[14], 9 + 9 * m, 17 + 9 * m), d[m], 5e-5);
  EXPECT_NEAR(field(block[14], 36, 44), std::hypot(d[0], d[1], d[2]), 5e-5);
}

TEST_F(POTCALTest, OtherMethodsShowOneColumnAndIonsRefuseTheDipoleConstraint) {
  molecule(0.96);
  auto l = run("1SCF ESP AM1");
  EXPECT_TRUE(has(l, "               ATOM NO.    TYPE    CHARGE"));
  EXPECT_FALSE(has(l, "SCALED CHARGE"));
  EXPECT_EQ(after(l, "               ATOM NO.    TYPE    CHARGE", 1)[0].substr(0, 30), "                  1          O");

  l = run("1SCF ESP DIPOLE CHARGE=1");
  EXPECT_TRUE(has(l, "              DIPOLE CONSTRAINTS NOT USED"));
  EXPECT_TRUE(has(l, "                    CHARGED MOLECULE"));
  // The dipole of an ion depends on the choice of origin, and the table of it is left out of the
  // listing.
  EXPECT_FALSE(has(l, "DIPOLE MOMENT EVALUATED"));
  // Dropping the dipole constraints leaves the total charge constraint in force, so the charges
  // must still sum to 1.
  double sum = 0.0;
  for (int i = 1; i <= 3; ++i) sum += ESPFW.FITQ(i);
  EXPECT_NEAR(sum, 1.0, 1e-10);
}

TEST_F(POTCALTest, DipoleConstraintReproducesTheDipoleOfTheCurrentDensity) {
  // The pyramid gives the atoms extent along all three axes, without which the three dipole
  // constraints could not be met independently.
  molecule(0.96, true);
  auto l = run("1SCF ESP DIPOLE");
  EXPECT_TRUE(has(l, "            DIPOLE CONSTRAINTS WILL BE USED"));
  // The target is the dipole of the density in DENSMAT, which POTCAL recomputed into DIPCHG.
  const auto row = after(l, "             X        Y        Z       TOTAL", 1);
  ASSERT_EQ(row.size(), 1u);
  for (int m = 0; m < 3; ++m) EXPECT_NEAR(field(row[0], 9 + 9 * m, 17 + 9 * m), DIPCHG.DIPVEC(m + 1), 5e-5);
  // A stale dipole left by another job is not used.
  DIPCHG.DIPVEC(1) = 99.0;
  l = run("1SCF ESP DIPOLE");
  EXPECT_NEAR(field(after(l, "             X        Y        Z       TOTAL", 1)[0], 9, 17), DIPCHG.DIPVEC(1), 5e-5);
  // The check above compares the listing with DIPVEC itself, so a surviving 99 could agree with
  // itself. This bound is what rules it out.
  EXPECT_LT(std::fabs(DIPCHG.DIPVEC(1)), 10.0);
  // Given components win.
  l = run("1SCF ESP DIPOLE DIPX=1.5 DIPY=-0.5 DIPZ=0.25");
  const auto given = after(l, "             X        Y        Z       TOTAL", 1);
  EXPECT_NEAR(field(given[0], 9, 17), 1.5, 5e-5);
  EXPECT_NEAR(field(given[0], 18, 26), -0.5, 5e-5);
  EXPECT_NEAR(field(given[0], 27, 35), 0.25, 5e-5);
}

TEST_F(POTCALTest, DependentConstraintsOfAPlanarMoleculeAreReportedInsteadOfCharges) {
  molecule(0.96);
  // All three atoms lie in one plane, so one dipole row is zero and the fit fails. The message
  // then replaces both the charge table and the deviations.
  const auto l = run("1SCF ESP DIPOLE");
  EXPECT_TRUE(has(l, "            THE FIT MATRIX IS SINGULAR: NO CHARGES CAN BE FITTED"));
  EXPECT_FALSE(has(l, "ATOM NO."));
  EXPECT_FALSE(has(l, "THE RMS DEVIATION IS:"));
}

TEST_F(POTCALTest, SymavgAveragesOverAtomsEquivalentByTheUnchangedNetCharges) {
  // The hydrogens' bonds differ, so their fitted charges differ, while their net charges are
  // equal: both must get the mean of the two.
  molecule(1.05);
  const auto l = run("1SCF ESP SYMAVG");
  const double q2 = ESPFW.FITQ(2), q3 = ESPFW.FITQ(3);
  // Guards the test's meaning: with nearly equal fitted charges, a listing without averaging would
  // pass as well.
  ASSERT_GT(std::fabs(q2 - q3), 1e-3);
  const auto block = after(l, "    ELECTROSTATIC POTENTIAL CHARGES AVERAGED FOR", 6);
  ASSERT_EQ(block.size(), 6u);
  EXPECT_EQ(block[0], "    SYMMETRY EQUIVALENT ATOMS");
  EXPECT_EQ(block[2], "       ATOM NO.    TYPE    CHARGE   SCALED CHARGE");
  // Magnitudes are averaged and each atom keeps its own sign. Charges of 0.3 and 0.4 would both
  // become 0.35, while 0.1 and -0.3 would become 0.2 and -0.2.
  const double mean = 0.5 * (std::fabs(q2) + std::fabs(q3));
  // Oxygen has no equivalent atom, so its fitted charge appears unchanged.
  EXPECT_NEAR(field(block[3], 24, 33), ESPFW.FITQ(1), 5e-5);
  EXPECT_NEAR(field(block[4], 24, 33), std::copysign(mean, q2), 5e-5);
  EXPECT_NEAR(field(block[5], 24, 33), std::copysign(mean, q3), 5e-5);
  // The averaged charges end up in DIPCHG.CHARGE, while FITQ still holds the separate values from
  // which the mean was formed.
  EXPECT_NEAR(DIPCHG.CHARGE(3), std::copysign(mean, q3), 1e-12);
}

}  // namespace
}  // namespace quelt
