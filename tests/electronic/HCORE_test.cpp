#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "control/paramdata.h"
#include "electronic/electronic.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/elements.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

// Loads the stored parameters of a method (1 MNDO, 2 AM1, 3 PM3) into the working areas and
// sets up a molecule of the given elements; starts a new job.
void setUp(int method, const std::vector<int>& elements) {
  static bool sized = false;
  if (!sized) {
    initialiseStorage(kSize220);
    sized = true;
  }
  for (auto* g : {&CORECORE.GAUSS1, &CORECORE.GAUSS2, &CORECORE.GAUSS3}) g->fill(0.0);
  ++CALCNO;
  METHPEP.METHIDX = method;
  for (const ElementRow& e : elementRows()) {
    ELEMTAB.ELNORB(e.code) = e.orbitals;
    ELEMTAB.ELCORE(e.code) = e.coreCharge;
  }
  auto rows = method == 1 ? mndoSetRows() : method == 2 ? am1SetRows() : pm3SetRows();
  for (const MethodSetRow& r : rows) {
    const int c = r.code;
    ZETAS.ZS(c) = r(kZS), ZETAS.ZP(c) = r(kZP), ZETAS.ZD(c) = r(kZD);
    MPOLPAR.MPDD(c) = r(kDD), MPOLPAR.MPQQ(c) = r(kQQ);
    MPOLPAR.MPAM(c) = r(kAM), MPOLPAR.MPAD(c) = r(kAD), MPOLPAR.MPAQ(c) = r(kAQ);
    CORECORE.ALP(c) = r(kALP);
    RESINT.BETAS(c) = r(kBETAS), RESINT.BETAP(c) = r(kBETAP), RESINT.BETAD(c) = r(kBETAD);
  }
  if (method > 1)
    for (const GaussianTermRow& g : method == 2 ? am1GaussianRows() : pm3GaussianRows()) {
      CORECORE.GAUSS1(g.code, g.term) = g.multiplier;
      CORECORE.GAUSS2(g.code, g.term) = g.exponent;
      CORECORE.GAUSS3(g.code, g.term) = g.centre;
    }
  auto& m = MOLSPEC;
  m.NATREAL = static_cast<int>(elements.size());
  int orb = 0;
  for (int i = 1; i <= m.NATREAL; ++i) {
    const int e = elements[i - 1];
    m.ATNUM(i) = e;
    m.ORBFST(i) = orb + 1;
    const int n = ELEMTAB.ELNORB(e);
    m.ORBLST(i) = orb + n;
    m.ORBMID(i) = n == 9 ? orb + 4 : orb + n;
    for (int k = 1; k <= n; ++k) {
      const MethodSetRow* row = nullptr;
      for (const MethodSetRow& r : rows)
        if (r.code == e) row = &r;
      ORBDIAG.ORBU(orb + k) = row ? (k == 1 ? (*row)(kUSS) : k <= 4 ? (*row)(kUPP) : (*row)(kUDD)) : 0.0;
    }
    orb += n;
  }
  m.NORBTOT = orb;
  SOLIDS.NTVEC = 0;
  for (int k = 1; k <= 3; ++k) EFIELD(k) = 0.0;
}

struct Build {
  Array1<double> H{"H", 20000}, W{"W", 20000}, W2{"W2", 20000};
  double ecore = 0;
};

void build(const std::vector<std::array<double, 3>>& xyz, Build& b) {
  Array2<double> c("COORD", 3, static_cast<int>(xyz.size()));
  for (int i = 1; i <= static_cast<int>(xyz.size()); ++i)
    for (int k = 1; k <= 3; ++k) c(k, i) = xyz[i - 1][k - 1];
  HCORE(c, b.H, b.W, b.W, b.W2, b.ecore);
}

TEST(HCORE, HydrogenMoleculeMatchesItsPairTerms) {
  setUp(1, {1, 1});
  Build b;
  build({{0, 0, 0}, {0, 0, 0.74}}, b);
  const double gamma = 10.721547;
  EXPECT_NEAR(b.W(1), gamma, 5e-7);
  EXPECT_NEAR(b.H(1), -11.906276 - gamma, 5e-7);
  EXPECT_NEAR(b.H(3), -11.906276 - gamma, 5e-7);
  EXPECT_NEAR(b.H(2), -6.989064 * 0.62401262, 5e-8);
  const double alp = 2.5441341, R = 0.74;
  EXPECT_NEAR(b.ecore, gamma * (1 + 2 * std::exp(-alp * R)), 5e-6);
}

// The packed matrix's eigenvalues through the symmetric solver.
std::vector<double> eigenvalues(const Array1<double>& H, int n) {
  std::vector<double> a(H.raw(), H.raw() + n * (n + 1) / 2), w(n), z(n * n);
  RSP(a.data(), n, 0, w.data(), z.data());
  return w;
}

TEST(HCORE, RotatingTheMoleculeLeavesItsInvariantsUnchanged) {
  for (int method : {1, 2, 3}) {
    setUp(method, {6, 7, 1, 1, 8});
    const std::vector<std::array<double, 3>> xyz = {
        {0, 0, 0}, {1.3, 0.1, -0.2}, {-0.5, 0.9, 0.1}, {-0.4, -0.8, 0.6}, {1.9, 1.2, 0.4}};
    // a rotation and a shift
    const double a = 0.7, b = -1.2, c = 0.4;
    const double Q[3][3] = {{std::cos(a) * std::cos(b), std::cos(a) * std::sin(b) * std::sin(c) - std::sin(a) * std::cos(c),
                             std::cos(a) * std::sin(b) * std::cos(c) + std::sin(a) * std::sin(c)},
                            {std::sin(a) * std::cos(b), std::sin(a) * std::sin(b) * std::sin(c) + std::cos(a) * std::cos(c),
                             std::sin(a) * std::sin(b) * std::cos(c) - std::cos(a) * std::sin(c)},
                            {-std::sin(b), std::cos(b) * std::sin(c), std::cos(b) * std::cos(c)}};
    std::vector<std::array<double, 3>> moved(xyz.size());
    for (std::size_t i = 0; i < xyz.size(); ++i)
      for (int r = 0; r < 3; ++r) {
        moved[i][r] = 0.3 * (r + 1);
        for (int k = 0; k < 3; ++k) moved[i][r] += Q[r][k] * xyz[i][k];
      }
    Build p, q;
    build(xyz, p);
    build(moved, q);
    EXPECT_NEAR(p.ecore, q.ecore, 1e-9) << method;
    const int n = MOLSPEC.NORBTOT;
    const auto ep = eigenvalues(p.H, n), eq = eigenvalues(q.H, n);
    for (int k = 0; k < n; ++k) EXPECT_NEAR(ep[k], eq[k], 1e-9) << method << " eigenvalue " << k;
    // per pair block: (ss|ss) and the full contraction sum_(ij,kl) (ij|kl)^2 weighted for the
    // packed off-diagonal pairs are rotation invariants
    int pos = 1;
    for (int i = 2; i <= MOLSPEC.NATREAL; ++i)
      for (int j = 1; j < i; ++j) {
        const bool mi = ELEMTAB.ELNORB(MOLSPEC.ATNUM(i)) > 1, mj = ELEMTAB.ELNORB(MOLSPEC.ATNUM(j)) > 1;
        const int ni = mi ? 10 : 1, nj = mj ? 10 : 1;
        auto weight = [](int u) { return u == 0 || u == 2 || u == 5 || u == 9 ? 1.0 : 2.0; };  // diagonal pairs
        double sp = 0, sq = 0;
        for (int u = 0; u < ni; ++u)
          for (int v = 0; v < nj; ++v) {
            const double x = p.W(pos + u * nj + v), y = q.W(pos + u * nj + v);
            sp += weight(u) * weight(v) * x * x;
            sq += weight(u) * weight(v) * y * y;
          }
        EXPECT_NEAR(p.W(pos), q.W(pos), 1e-11);
        EXPECT_NEAR(sp, sq, 1e-8) << i << "-" << j;
        pos += ni * nj;
      }
  }
}

// Energy of a fixed density P (packed, total; closed shell) with the one-electron matrix, the
// integral list and the core-core energy of a build: sum P H + the two-centre electron terms + E_core.
double fixedDensityEnergy(const std::vector<double>& P, const Build& b) {
  const auto& m = MOLSPEC;
  const int n = m.NORBTOT;
  std::vector<double> half(P.size()), F(b.H.raw(), b.H.raw() + P.size());
  for (std::size_t k = 0; k < P.size(); ++k) half[k] = 0.5 * P[k];
  FOCK2(F.data(), P.data(), half.data(), b.W.raw(), b.W.raw(), b.W.raw(), m.NATREAL, m.ORBFST.raw(), m.ORBMID.raw(),
        m.ORBLST.raw());
  return 2.0 * HELECT(n, half.data(), b.H.raw(), F.data()) + b.ecore;
}

// Chromium (s, p and d orbitals) with s,p and s atoms: turned and shifted, with the density
// turned alike, the molecule has the same fixed-density energy. Each atom's orbitals turn by a
// block: 1 on s, the rotation Q on (px, py, pz), and on the five d orbitals (x2-y2, xz, z2, yz,
// xy, each the quadratic form x^T M x of the matrix below) the matrix 2 <M_a, Q M_b Q^T>.
TEST(HCORE, TurningAMoleculeWithDOrbitalsKeepsItsFixedDensityEnergy) {
  setUp(1, {24, 8, 6, 1, 8});
  ASSERT_EQ(ELEMTAB.ELNORB(24), 9);
  const std::vector<std::array<double, 3>> xyz = {
      {0.1, -0.2, 0.05}, {1.72, 0.15, -0.3}, {-0.9, 1.55, 0.4}, {-1.2, 2.1, 1.3}, {-0.6, -1.1, 1.35}};
  const double a = -0.9, bb = 0.5, c = 1.3;
  const double Q[3][3] = {{std::cos(a) * std::cos(bb), std::cos(a) * std::sin(bb) * std::sin(c) - std::sin(a) * std::cos(c),
                           std::cos(a) * std::sin(bb) * std::cos(c) + std::sin(a) * std::sin(c)},
                          {std::sin(a) * std::cos(bb), std::sin(a) * std::sin(bb) * std::sin(c) + std::cos(a) * std::cos(c),
                           std::sin(a) * std::sin(bb) * std::cos(c) - std::cos(a) * std::sin(c)},
                          {-std::sin(bb), std::cos(bb) * std::sin(c), std::cos(bb) * std::cos(c)}};
  std::vector<std::array<double, 3>> moved(xyz.size());
  for (std::size_t i = 0; i < xyz.size(); ++i)
    for (int r = 0; r < 3; ++r) {
      moved[i][r] = -0.7 + 0.4 * r;
      for (int k = 0; k < 3; ++k) moved[i][r] += Q[r][k] * xyz[i][k];
    }
  // the d forms
  double M[5][3][3] = {};
  const double z2 = 0.5 / std::sqrt(3.0);
  M[0][0][0] = 0.5, M[0][1][1] = -0.5;
  M[1][0][2] = M[1][2][0] = 0.5;
  M[2][0][0] = M[2][1][1] = -z2, M[2][2][2] = 2 * z2;
  M[3][1][2] = M[3][2][1] = 0.5;
  M[4][0][1] = M[4][1][0] = 0.5;
  double D[5][5];
  for (int p = 0; p < 5; ++p)
    for (int q = 0; q < 5; ++q) {
      double s = 0.0;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          double t = 0.0;  // (Q M_q Q^T)(i, j)
          for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) t += Q[i][k] * M[q][k][l] * Q[j][l];
          s += M[p][i][j] * t;
        }
      D[p][q] = 2 * s;
    }
  const auto& mol = MOLSPEC;
  const int n = mol.NORBTOT;
  std::vector<double> U(static_cast<std::size_t>(n * n), 0.0);
  auto u = [&](int i, int j) -> double& { return U[static_cast<std::size_t>(i * n + j)]; };
  for (int at = 1; at <= mol.NATREAL; ++at) {
    const int f = mol.ORBFST(at) - 1, count = mol.ORBLST(at) - f;
    u(f, f) = 1.0;
    if (count >= 4)
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) u(f + 1 + r, f + 1 + k) = Q[r][k];
    if (count == 9)
      for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 5; ++k) u(f + 4 + r, f + 4 + k) = D[r][k];
  }
  Build p, q;
  build(xyz, p);
  build(moved, q);
  for (unsigned seed : {3u, 11u}) {
    // a fixed density: a diagonal near the atoms' populations and off-diagonal couplings of every kind
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-0.4, 0.4);
    std::vector<double> full(static_cast<std::size_t>(n * n));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) full[i * n + j] = full[j * n + i] = i == j ? 1.0 + dist(gen) : dist(gen);
    std::vector<double> P0(static_cast<std::size_t>(n * (n + 1) / 2)), P1(P0.size());
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) {
        double s = 0.0;
        for (int k = 0; k < n; ++k)
          for (int l = 0; l < n; ++l) s += u(i, k) * full[k * n + l] * u(j, l);
        P0[packedIndex(i + 1, j + 1) - 1] = full[i * n + j];
        P1[packedIndex(i + 1, j + 1) - 1] = s;
      }
    const double e0 = fixedDensityEnergy(P0, p), e1 = fixedDensityEnergy(P1, q);
    EXPECT_GT(std::abs(e0), 100.0);
    EXPECT_NEAR(e1, e0, 1e-9 * std::abs(e0)) << "seed " << seed;
    // the resonance part alone, where the d orbitals couple to the other atoms' orbitals
    double h0 = 0.0, h1 = 0.0;
    for (int at = 1; at <= mol.NATREAL; ++at)
      for (int r = mol.ORBFST(at); r <= mol.ORBLST(at); ++r)
        for (int s2 = 1; s2 < mol.ORBFST(at); ++s2) {
          const long k = packedIndex(r, s2) - 1;
          h0 += P0[k] * p.H.raw()[k];
          h1 += P1[k] * q.H.raw()[k];
        }
    EXPECT_GT(std::abs(h0), 1.0);
    EXPECT_NEAR(h1, h0, 1e-9 * std::abs(h0)) << "seed " << seed;
  }
}

TEST(HCORE, FieldAlongZChangesOnlyTheSPzElementsAndTheDiagonal) {
  setUp(1, {6, 1, 8});
  const std::vector<std::array<double, 3>> xyz = {{0.1, 0.2, 0.3}, {1.0, 0.1, 0.2}, {-0.6, 1.0, 0.4}};
  Build plain, zero, f;
  build(xyz, plain);
  EFIELD(3) = 0.0;
  build(xyz, zero);
  const int n = MOLSPEC.NORBTOT;
  for (int k = 1; k <= n * (n + 1) / 2; ++k) EXPECT_EQ(zero.H(k), plain.H(k));
  EFIELD(3) = 0.01;
  build(xyz, f);
  for (int r = 1; r <= n; ++r)
    for (int s = 1; s <= r; ++s) {
      const int k = static_cast<int>(packedIndex(r, s));
      int atom = 0;
      for (int a = 1; a <= MOLSPEC.NATREAL; ++a)
        if (r >= MOLSPEC.ORBFST(a) && r <= MOLSPEC.ORBLST(a)) atom = a;
      const int first = MOLSPEC.ORBFST(atom);
      const double z = xyz[atom - 1][2];
      if (r == s) {
        EXPECT_NEAR(f.H(k) - plain.H(k), -51.4257 * z * 0.01, 1e-12) << r;
      } else if (s == first && r == first + 3) {
        EXPECT_NEAR(f.H(k) - plain.H(k), MPOLPAR.MPDD(MOLSPEC.ATNUM(atom)) * 51.4257 * 0.01 * -0.529177, 1e-12);
      } else {
        EXPECT_EQ(f.H(k), plain.H(k)) << r << "," << s;
      }
    }
  EFIELD(3) = 0.0;
}

TEST(HCORE, CappedBondAtomHasResonanceOnlyWithin18Angstrom) {
  setUp(1, {102, 6});
  Build b;
  build({{0, 0, 0}, {0, 0, 1.79}}, b);
  EXPECT_NE(b.H(static_cast<int>(packedIndex(2, 1))), 0.0);
  build({{0, 0, 0}, {0, 0, 1.81}}, b);
  EXPECT_EQ(b.H(static_cast<int>(packedIndex(2, 1))), 0.0);
  EXPECT_EQ(b.H(static_cast<int>(packedIndex(5, 1))), 0.0);
}

TEST(HCORE, PointChargeStoresNoIntegralsButRepels) {
  setUp(1, {6, 104, 1});
  CORECORE.ALP(104) = 1.5;
  MPOLPAR.MPAM(104) = 0.5;
  Build b;
  build({{0, 0, 0}, {0, 0, 2.0}, {1.1, 0, 0}}, b);
  // pairs in order (2,1) (3,1) (3,2): the charge's pairs store nothing
  double W[100];
  int kr = 1;
  double e1[10], e2[10], en;
  const double c[3] = {0, 0, 0}, h[3] = {1.1, 0, 0}, q[3] = {0, 0, 2.0};
  ROTATE(1, 6, h, c, W, kr, e1, e2, en, 1e10);
  ASSERT_EQ(kr, 11);
  for (int k = 1; k <= 10; ++k) EXPECT_DOUBLE_EQ(b.W(k), W[k - 1]);
  kr = 1;
  ROTATE(104, 6, q, c, W, kr, e1, e2, en, 1e10);
  EXPECT_EQ(kr, 1);
  EXPECT_GT(en, 0.0);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(e1[k], 0.0);
}

TEST(HCORE, MindoPairsStoreOneIntegralEvenWithAPointCharge) {
  setUp(1, {6, 104});
  METHPEP.METHIDX = 4;
  MIN3SET.M3GSS(6) = f32(10.833);
  MIN3SET.M3GSS(104) = 10.0;
  double W[100], e1[10], e2[10], en;
  int kr = 1;
  const double c[3] = {0, 0, 0}, q[3] = {0, 1.5, 0};
  ROTATE(104, 6, q, c, W, kr, e1, e2, en, 1e10);
  EXPECT_EQ(kr, 2);
  const double g = 14.399 / std::sqrt(std::pow(7.1995 / 10.0 + 7.1995 / f32(10.833), 2) + 2.25);
  EXPECT_NEAR(W[0], g, 1e-12);
  for (int k = 1; k <= 10; ++k) {
    const bool diag = k == 1 || k == 3 || k == 6 || k == 10;
    EXPECT_NEAR(e2[k - 1], diag ? -1 * g : 0.0, 1e-12) << k;  // carbon's electrons, the charge's core
    EXPECT_NEAR(e1[k - 1], diag ? -4 * g : 0.0, 1e-12) << k;
  }
  METHPEP.METHIDX = 1;
}

TEST(HCORE, CoincidentAtomsKeepTheirPlaceInTheList) {
  setUp(1, {6, 6, 1});
  // atoms 1 and 2 only 0.004 angstrom apart: no integrals, attraction or repulsion, but the
  // block of the pair is still there (zero), so the pairs after it stay where they belong
  Build b;
  build({{0, 0, 0}, {0, 0, 0.004}, {1.1, 0.2, 0}}, b);
  for (int k = 1; k <= 100; ++k) EXPECT_EQ(b.W(k), 0.0);
  double W[100], e1[10], e2[10], en;
  int kr = 1;
  const double h[3] = {1.1, 0.2, 0}, c[3] = {0, 0, 0};
  ROTATE(1, 6, h, c, W, kr, e1, e2, en, 1e10);
  for (int k = 1; k <= 10; ++k) EXPECT_DOUBLE_EQ(b.W(100 + k), W[k - 1]);
  kr = 1;
  const double c2[3] = {0, 0, 0.004};
  ROTATE(6, 6, c2, c, W, kr, e1, e2, en, 1e10);
  EXPECT_EQ(kr, 101);
  EXPECT_EQ(en, 0.0);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(e1[k], 0.0);
}

TEST(HCORE, BoronPairsLeaveTheirPartnerTermsInTheTables) {
  setUp(2, {5, 1, 6});
  Build b;
  build({{0, 0, 0}, {1.2, 0, 0}, {0, 1.5, 0}}, b);
  // the last boron pair met was boron-carbon
  EXPECT_EQ(CORECORE.GAUSS1(5, 1), 0.261751);
  EXPECT_EQ(CORECORE.GAUSS3(5, 2), 1.936492);
  EXPECT_EQ(CORECORE.GAUSS1(5, 3), 0.0);
}

// ---- A build that repeats the last geometry under another field

using Xyz = std::vector<std::array<double, 3>>;

// A mark in the integral list: only a full build overwrites it.
constexpr double kMark = 12345.678;

bool sameBits(const double* a, const double* b, long n) { return std::memcmp(a, b, sizeof(double) * n) == 0; }
long packedSize() { return packedIndex(MOLSPEC.NORBTOT, MOLSPEC.NORBTOT); }

// Builds at the field given, in a new job with nothing kept from earlier builds: the reference.
void fullBuildAt(const Xyz& xyz, double ex, double ey, double ez, Build& b) {
  ++CALCNO;
  EFIELD(1) = ex, EFIELD(2) = ey, EFIELD(3) = ez;
  build(xyz, b);
}

struct FieldCase {
  const char* name;
  int method;
  std::vector<int> elements;
  Xyz xyz;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class HCOREField : public ::testing::TestWithParam<FieldCase> {};

// The field runs of the polarisabilities: after a zero-field build, a build at the same geometry
// under a field keeps the integral list (the mark survives) and gives the one-electron matrix,
// the list and the core-core energy of a full build to the last bit, even when the matrix was
// overwritten in between as the Mulliken analysis does; and back at zero field the first matrix
// returns exactly.
TEST_P(HCOREField, AFieldOnlyChangeGivesTheFullBuildBitForBit) {
  const FieldCase& c = GetParam();
  setUp(c.method, c.elements);
  Build a, ref;
  build(c.xyz, a);
  const std::vector<double> zeroField(a.H.raw(), a.H.raw() + packedSize());
  const double w1 = a.W(1);
  a.H.fill(-1.0);
  a.W(1) = kMark;
  EFIELD(1) = 0.002, EFIELD(2) = -0.0015, EFIELD(3) = 0.001;
  build(c.xyz, a);
  EXPECT_EQ(a.W(1), kMark) << "the integrals were rebuilt";
  a.W(1) = w1;
  fullBuildAt(c.xyz, 0.002, -0.0015, 0.001, ref);
  EXPECT_TRUE(sameBits(a.H.raw(), ref.H.raw(), packedSize()));
  EXPECT_FALSE(sameBits(a.H.raw(), zeroField.data(), packedSize())) << "the field changed nothing";
  EXPECT_TRUE(sameBits(a.W.raw(), ref.W.raw(), a.W.size()));
  EXPECT_TRUE(sameBits(&a.ecore, &ref.ecore, 1));
  for (int k = 1; k <= 3; ++k) EFIELD(k) = 0.0;
  build(c.xyz, ref);
  EXPECT_TRUE(sameBits(ref.H.raw(), zeroField.data(), packedSize()));
}

INSTANTIATE_TEST_SUITE_P(Molecules, HCOREField,
                         ::testing::Values(FieldCase{"Water", 1, {8, 1, 1}, {{0, 0, 0}, {0.96, 0, 0}, {-0.24, 0.93, 0}}},
                                           FieldCase{"FormaldehydeAM1", 2, {6, 8, 1, 1},
                                                     {{0.1, 0.2, 0.3}, {1.3, 0.1, 0.2}, {-0.6, 1.0, 0.4}, {-0.5, -0.9, 0.1}}},
                                           FieldCase{"ChromiumCompoundWithDOrbitals", 1, {24, 8, 6, 1, 8},
                                                     {{0.1, -0.2, 0.05}, {1.72, 0.15, -0.3}, {-0.9, 1.55, 0.4},
                                                      {-1.2, 2.1, 1.3}, {-0.6, -1.1, 1.35}}}),
                         [](const ::testing::TestParamInfo<FieldCase>& i) { return std::string(i.param.name); });

struct ChangeCase {
  const char* name;
  void (*change)(Xyz& xyz);  // what differs from the field run before
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class HCORERebuild : public ::testing::TestWithParam<ChangeCase> {};

// After a field run and its repeat, anything but the field changing makes the next build a full
// one (the mark is overwritten) that equals a build with nothing kept.
TEST_P(HCORERebuild, AnyChangeButTheFieldRebuildsEverything) {
  setUp(1, {6, 1, 8});
  Xyz xyz = {{0.1, 0.2, 0.3}, {1.0, 0.1, 0.2}, {-0.6, 1.0, 0.4}};
  Build a, ref;
  EFIELD(1) = 0.001;
  build(xyz, a);
  EFIELD(1) = -0.001;
  build(xyz, a);
  GetParam().change(xyz);
  a.W(1) = kMark;
  const bool polymer = SOLIDS.NTVEC > 0;
  build(xyz, a);
  EXPECT_NE(a.W(1), kMark);
  if (!polymer) fullBuildAt(xyz, -0.001, 0.0, 0.0, ref);
  else build(xyz, ref);
  EXPECT_TRUE(sameBits(a.H.raw(), ref.H.raw(), packedSize()));
  EXPECT_TRUE(sameBits(a.W.raw(), ref.W.raw(), a.W.size()));
  EXPECT_TRUE(sameBits(&a.ecore, &ref.ecore, 1));
  EFIELD(1) = 0.0;
  SOLIDS.NTVEC = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, HCORERebuild,
    ::testing::Values(ChangeCase{"OneCoordinateByOneBit", [](Xyz& x) { x[1][1] = std::nextafter(x[1][1], 1.0); }},
                      ChangeCase{"ANewJobWithOtherParameters",
                                 [](Xyz&) {
                                   ++CALCNO;
                                   RESINT.BETAS(6) *= 1.1;
                                 }},
                      ChangeCase{"APolymerAlwaysBuildsInFull",
                                 [](Xyz&) {
                                   ++CALCNO;
                                   SOLIDS.NTVEC = 1;
                                   SOLIDS.TVEC(1, 1) = 100.0, SOLIDS.TVEC(2, 1) = 0.0, SOLIDS.TVEC(3, 1) = 0.0;
                                 }}),
    [](const ::testing::TestParamInfo<ChangeCase>& i) { return std::string(i.param.name); });

TEST(HCORE, PolymerSelfPairHasHalvedEnergyAndNoExchange) {
  setUp(1, {1, 1});
  SOLIDS.NTVEC = 1;
  SOLIDS.TVEC(1, 1) = 100.0, SOLIDS.TVEC(2, 1) = 0.0, SOLIDS.TVEC(3, 1) = 0.0;
  Build b;
  build({{0, 0, 0}, {0, 0, 0.74}}, b);
  // pairs (1,1), (2,1), (2,2), one integral each
  const double r60 = 60.0 / 0.529167, aee = 1.0 / (0.4721793 * 0.4721793);
  const double far = 27.21 / std::sqrt(r60 * r60 + aee);  // both images capped at 60 angstrom
  EXPECT_NEAR(b.W(1), 2 * far, 1e-10);
  EXPECT_EQ(b.W2(1), 0.0);
  EXPECT_NEAR(b.W(3), 2 * far, 1e-10);
  EXPECT_EQ(b.W2(3), 0.0);
  // the pair in the cell: its nearest image is the central one, the molecule's integral
  EXPECT_NEAR(b.W2(2), 10.721547, 5e-7);
  EXPECT_NEAR(b.W(2), 10.721547 + 2 * far, 5e-7);
  // resonance as in the molecule: the images are beyond the overlap range
  EXPECT_NEAR(b.H(2), -6.989064 * 0.62401262, 5e-8);
  // core-core: pair (2,1) over three images, each self pair two halved images at 60 angstrom
  const double eFar = far * (1 + 2 * std::exp(-2.5441341 * 60.0));
  const double e074 = 10.721547 * (1 + 2 * std::exp(-2.5441341 * 0.74));
  EXPECT_NEAR(b.ecore, e074 + 2 * eFar + 2 * (0.5 * 2 * eFar), 5e-6);
  SOLIDS.NTVEC = 0;
}

}  // namespace
}  // namespace quelt
