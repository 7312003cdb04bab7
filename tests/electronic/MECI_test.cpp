// The pieces of the configuration interaction against independent computations: the C.I. matrix
// against a determinant code that applies creation and annihilation operators with their
// fermionic signs, the spin-exchange couplings against the S**2 operator, and the density
// change of the selected state against the one-particle density of the same determinants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "scf_testing.h"
#include "shared/storage.h"

namespace quelt {
namespace {

using testing::Vec;
using testing::packedSize;

// ---- microstates and the C.I. matrix

// A determinant over 2n spin orbitals in the order alpha(1), beta(1), alpha(2), ...: bit
// 2(o-1) is alpha of orbital o, bit 2(o-1)+1 its beta.
using Det = unsigned;
int spinOrbital(int o, int spin) { return 2 * (o - 1) + spin; }

// a_q then a+_p on det; false when the result vanishes; sign the fermionic sign.
bool excite(Det& det, int p, int q, double& sign) {
  if (!(det & (1u << q))) return false;
  det &= ~(1u << q);
  if (__builtin_popcount(det & ((1u << q) - 1)) % 2) sign = -sign;
  if (det & (1u << p)) return false;
  if (__builtin_popcount(det & ((1u << p) - 1)) % 2) sign = -sign;
  det |= 1u << p;
  return true;
}

// The active-space Hamiltonian, applied determinant by determinant: orbital energies ECIMO on
// the diagonal, off-diagonal one-electron terms that remove the reference mean field, and the
// full two-electron operator over the integrals XY.
std::map<Det, double> applyH(Det det, int n, const std::vector<double>& ecimo) {
  const auto& xy = CIINTS;
  const auto& occ = CIWRK.OCCREF;
  std::map<Det, double> out;
  for (int s = 0; s < 2; ++s)
    for (int p = 1; p <= n; ++p)
      for (int q = 1; q <= n; ++q) {
        double h = p == q ? ecimo[static_cast<std::size_t>(p - 1)] : 0.0;
        if (p != q)
          for (int j = 1; j <= n; ++j) h -= occ(j) * (2.0 * xy(p, q, j, j) - xy(p, j, q, j));
        Det d = det;
        double sign = 1.0;
        if (excite(d, spinOrbital(p, s), spinOrbital(q, s), sign)) out[d] += sign * h;
      }
  for (int s = 0; s < 2; ++s)
    for (int u = 0; u < 2; ++u)
      for (int p = 1; p <= n; ++p)
        for (int q = 1; q <= n; ++q)
          for (int r = 1; r <= n; ++r)
            for (int t = 1; t <= n; ++t) {
              // 1/2 (pq|rt) a+(p s) a+(r u) a(t u) a(q s)
              Det d = det;
              double sign = 1.0;
              if (!excite(d, spinOrbital(r, u), spinOrbital(t, u), sign)) continue;
              // a(q s) then a+(p s) acting after the inner pair: apply as one more excitation
              if (!excite(d, spinOrbital(p, s), spinOrbital(q, s), sign)) continue;
              out[d] += 0.5 * sign * xy(p, q, r, t);
            }
  return out;
}

// The inner pair a+(r u) a(t u) applied first, then a+(p s) a(q s), is the operator
// a+p aq a+r at = a+p a+r at aq + delta(q r) a+p at; the second term is removed here.
std::map<Det, double> applyTwoElectronCorrection(Det det, int n) {
  const auto& xy = CIINTS;
  std::map<Det, double> out;
  for (int s = 0; s < 2; ++s)
    for (int p = 1; p <= n; ++p)
      for (int t = 1; t <= n; ++t) {
        double h = 0.0;
        for (int q = 1; q <= n; ++q) h += xy(p, q, q, t);
        Det d = det;
        double sign = 1.0;
        if (excite(d, spinOrbital(p, s), spinOrbital(t, s), sign)) out[d] -= 0.5 * sign * h;
      }
  return out;
}

Det detOf(int k, int n) {
  Det d = 0;
  for (int o = 1; o <= n; ++o) {
    if (ROTMAT.MSALPH(o, k)) d |= 1u << spinOrbital(o, 0);
    if (ROTMAT.MSBETA(o, k)) d |= 1u << spinOrbital(o, 1);
  }
  return d;
}

// Random active-space integrals with the eight-fold symmetry, orbital energies and reference
// occupations; the microstates of nalpha and nbeta electrons in ROTMAT with their alpha counts.
int setUpActiveSpace(int n, int nalpha, int nbeta, std::vector<double>& ecimo, unsigned seed) {
  testing::freshJob();
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j)
      for (int k = 1; k <= n; ++k)
        for (int l = 1; l <= k; ++l) {
          if (packedIndex(k, l) > packedIndex(i, j)) continue;
          const double v = (i == j && k == l) ? 5.0 + u(gen) : 0.5 * u(gen);
          CIINTS(i, j, k, l) = CIINTS(j, i, k, l) = CIINTS(i, j, l, k) = CIINTS(j, i, l, k) = v;
          CIINTS(k, l, i, j) = CIINTS(l, k, i, j) = CIINTS(k, l, j, i) = CIINTS(l, k, j, i) = v;
        }
  ecimo.assign(static_cast<std::size_t>(n), 0.0);
  for (int i = 1; i <= n; ++i) {
    ecimo[static_cast<std::size_t>(i - 1)] = -3.0 + i + 0.3 * u(gen);
    CIWRK.OCCREF(i) = i <= n / 2 ? 1.0 : i == n / 2 + 1 ? 0.5 : 0.0;
  }
  static int a[kActiveOrbitals * kPermColumns], b[kActiveOrbitals * kPermColumns];
  int na = 0, nb = 0;
  PERM(a, nalpha, n, kActiveOrbitals, na);
  PERM(b, nbeta, n, kActiveOrbitals, nb);
  int k = 0;
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) {
      ++k;
      for (int o = 1; o <= n; ++o) {
        ROTMAT.MSALPH(o, k) = a[i * kActiveOrbitals + o - 1];
        ROTMAT.MSBETA(o, k) = b[j * kActiveOrbitals + o - 1];
      }
      MECIW.NALMIC(k) = nalpha;
    }
  return k;
}

struct SpaceCase {
  int n, nalpha, nbeta;
};

class MecihTest : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(MecihTest, MatrixMatchesTheDeterminantHamiltonian) {
  const SpaceCase c = GetParam();
  std::vector<double> ecimo;
  const int nmicro = setUpActiveSpace(c.n, c.nalpha, c.nbeta, ecimo, 3u + static_cast<unsigned>(c.n));
  std::vector<double> diag(static_cast<std::size_t>(nmicro));
  for (int k = 1; k <= nmicro; ++k)
    diag[static_cast<std::size_t>(k - 1)] = DIAGI(&ROTMAT.MSALPH(1, k), &ROTMAT.MSBETA(1, k), ecimo.data(), CIINTS, c.n);
  std::vector<double> h(packedSize(nmicro));
  MECIH(diag.data(), h.data(), c.n, nmicro);
  for (int J = 1; J <= nmicro; ++J) {
    auto hj = applyH(detOf(J, c.n), c.n, ecimo);
    for (const auto& [d, v] : applyTwoElectronCorrection(detOf(J, c.n), c.n)) hj[d] += v;
    for (int I = J; I <= nmicro; ++I) {
      const auto it = hj.find(detOf(I, c.n));
      const double want = it == hj.end() ? 0.0 : it->second;
      EXPECT_NEAR(h[static_cast<std::size_t>(packedIndex(I, J) - 1)], want, 1e-12) << "element " << I << "," << J;
    }
  }
}

TEST_P(MecihTest, SpinExchangePartnersGiveTheSquaredSpinOperator) {
  const SpaceCase c = GetParam();
  std::vector<double> ecimo;
  const int nmicro = setUpActiveSpace(c.n, c.nalpha, c.nbeta, ecimo, 17u);
  std::vector<double> diag(static_cast<std::size_t>(nmicro)), h(packedSize(nmicro));
  MECIH(diag.data(), h.data(), c.n, nmicro);
  // S**2 = S-S+ + Sz + Sz**2, applied to each determinant.
  const double ne = c.nalpha + c.nbeta, sz = 0.5 * (c.nalpha - c.nbeta);
  for (int J = 1; J <= nmicro; ++J) {
    std::map<Det, double> s2;
    s2[detOf(J, c.n)] += sz * sz + sz;
    for (int p = 1; p <= c.n; ++p)
      for (int q = 1; q <= c.n; ++q) {
        Det d = detOf(J, c.n);
        double sign = 1.0;
        if (!excite(d, spinOrbital(q, 0), spinOrbital(q, 1), sign)) continue;  // S+ part
        if (!excite(d, spinOrbital(p, 1), spinOrbital(p, 0), sign)) continue;  // S- part
        s2[d] += sign;
      }
    for (int I = 1; I <= nmicro; ++I) {
      // From the program's quantities: the diagonal from the double occupations, and 1 for
      // every recorded partner (either way round).
      double got = 0.0;
      if (I == J) {
        int ndouble = 0;
        for (int o = 1; o <= c.n; ++o) ndouble += ROTMAT.MSALPH(o, I) * ROTMAT.MSBETA(o, I);
        const double g = 4.0 * ndouble - (ne - 2.0 * c.nalpha) * (ne - 2.0 * c.nalpha);
        got = 0.5 * ne - 0.25 * g;
      }
      for (int p = 1; p < MECIW.NPART(I); ++p)
        if (MECIW.IPART(I, p) == J) got += 1.0;
      for (int p = 1; p < MECIW.NPART(J); ++p)
        if (MECIW.IPART(J, p) == I) got += 1.0;
      const auto it = s2.find(detOf(I, c.n));
      EXPECT_NEAR(got, it == s2.end() ? 0.0 : it->second, 1e-12) << I << "," << J;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ActiveSpaces, MecihTest,
                         ::testing::Values(SpaceCase{2, 1, 1}, SpaceCase{3, 2, 1}, SpaceCase{4, 2, 2}, SpaceCase{4, 3, 1},
                                           SpaceCase{5, 2, 2}, SpaceCase{5, 3, 2}),
                         [](const auto& info) {
                           return "n" + std::to_string(info.param.n) + "a" + std::to_string(info.param.nalpha) + "b" +
                                  std::to_string(info.param.nbeta);
                         });

TEST(MECIH, MicrostatesThreeElectronsApartOrOfOtherAlphaCountDoNotInteract) {
  std::vector<double> ecimo;
  setUpActiveSpace(4, 2, 1, ecimo, 9u);
  // 1: alpha 1100 beta 1000; 2: alpha 0011 beta 0100 (three electrons apart);
  // 3: alpha 1000 beta 1100 (one alpha fewer).
  const int a[3][4] = {{1, 1, 0, 0}, {0, 0, 1, 1}, {1, 0, 0, 0}};
  const int b[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}};
  for (int k = 1; k <= 3; ++k) {
    for (int o = 1; o <= 4; ++o) {
      ROTMAT.MSALPH(o, k) = a[k - 1][o - 1];
      ROTMAT.MSBETA(o, k) = b[k - 1][o - 1];
    }
    MECIW.NALMIC(k) = k == 3 ? 1 : 2;
  }
  const double diag[3] = {1.0, 2.0, 3.0};
  double h[6];
  MECIH(diag, h, 4, 3);
  EXPECT_EQ(h[packedIndex(2, 1) - 1], 0.0);
  EXPECT_EQ(h[packedIndex(3, 1) - 1], 0.0);
  EXPECT_EQ(h[packedIndex(3, 3) - 1], 3.0);
}

TEST(PERM, ListsArrangementsWithTheHighestOrbitalFastest) {
  const struct {
    int electrons, orbitals;
    std::vector<std::vector<int>> columns;
  } cases[] = {
      {2, 4, {{1, 1, 0, 0}, {1, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}}},
      {0, 3, {{0, 0, 0}}},
      {3, 3, {{1, 1, 1}}},
      {1, 3, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
  };
  for (const auto& c : cases) {
    int tab[kActiveOrbitals * kPermColumns];
    int narr = -1;
    PERM(tab, c.electrons, c.orbitals, kActiveOrbitals, narr);
    ASSERT_EQ(narr, static_cast<int>(c.columns.size()));
    for (int k = 0; k < narr; ++k)
      for (int o = 0; o < c.orbitals; ++o) EXPECT_EQ(tab[k * kActiveOrbitals + o], c.columns[static_cast<std::size_t>(k)][static_cast<std::size_t>(o)]);
  }
}

TEST(PERM, MoreParticlesThanOrbitalsGiveNoArrangementAndBeyondSixtyNothingIsWritten) {
  int narr = -1;
  int tab[kActiveOrbitals * kPermColumns + 10];
  PERM(tab, 4, 3, kActiveOrbitals, narr);
  EXPECT_EQ(narr, 0);
  // 5 of 10 has 252 arrangements: the first 60 are stored, the space after them untouched.
  std::fill(std::begin(tab), std::end(tab), 7);
  PERM(tab, 5, 10, kActiveOrbitals, narr);
  EXPECT_EQ(narr, kPermColumns);
  for (int k = kActiveOrbitals * kPermColumns; k < kActiveOrbitals * kPermColumns + 10; ++k) EXPECT_EQ(tab[k], 7);
  // column 60 is the 60th set in order: {1,2,...} ... checked through its electron count
  int count = 0;
  for (int o = 0; o < 10; ++o) count += tab[59 * kActiveOrbitals + o];
  EXPECT_EQ(count, 5);
}

// ---- the density of the selected state and the diagonal for the derivatives

TEST(MECIP, AddsTheOneParticleDensityOfTheStateLessTheReference) {
  std::vector<double> ecimo;
  const int n = 3;
  const int nmicro = setUpActiveSpace(n, 2, 1, ecimo, 21u);
  CIDIMS.NACTMO = n;
  CIDIMS.NMICRO = nmicro;
  CIDIMS.NCORE = 1;
  const int norb = 5;
  testing::setMolecule({{6, 4}, {1, 1}});
  const Vec C = testing::randomVec(static_cast<std::size_t>(norb) * norb, 4u);
  Vec c = testing::randomVec(static_cast<std::size_t>(nmicro), 8u);
  double norm = 0.0;
  for (double x : c) norm += x * x;
  for (int k = 1; k <= nmicro; ++k) CIMAT.CIVEC(k) = c[static_cast<std::size_t>(k - 1)] / std::sqrt(norm);
  for (int k = 1; k <= 15; ++k) DENSMAT.PTOT(k) = 0.0;
  double D[100], W[50];
  MECIP(C.data(), norb, D, W);

  // gamma(p, q) = sum over spins and microstates of c_I c_J <I| a+p aq |J>, over active M.O.s
  std::vector<double> gamma(static_cast<std::size_t>(n) * n, 0.0);
  for (int I = 1; I <= nmicro; ++I)
    for (int J = 1; J <= nmicro; ++J)
      for (int s = 0; s < 2; ++s)
        for (int p = 1; p <= n; ++p)
          for (int q = 1; q <= n; ++q) {
            Det d = detOf(J, n);
            double sign = 1.0;
            if (excite(d, spinOrbital(p, s), spinOrbital(q, s), sign) && d == detOf(I, n))
              gamma[static_cast<std::size_t>((q - 1) * n + p - 1)] += sign * CIMAT.CIVEC(I) * CIMAT.CIVEC(J);
          }
  for (int p = 1; p <= n; ++p) gamma[static_cast<std::size_t>((p - 1) * n + p - 1)] -= 2.0 * CIWRK.OCCREF(p);
  for (int i = 1; i <= norb; ++i)
    for (int j = 1; j <= i; ++j) {
      double want = 0.0;
      for (int p = 1; p <= n; ++p)
        for (int q = 1; q <= n; ++q)
          want += C[static_cast<std::size_t>(p) * norb + i - 1] * gamma[static_cast<std::size_t>((q - 1) * n + p - 1)] *
                  C[static_cast<std::size_t>(q) * norb + j - 1];
      EXPECT_NEAR(DENSMAT.PTOT(static_cast<int>(packedIndex(i, j))), want, 1e-12) << i << "," << j;
    }
}

TEST(MECIP, ReferenceMicrostateAloneLeavesTheDensityUnchanged) {
  std::vector<double> ecimo;
  setUpActiveSpace(2, 1, 1, ecimo, 2u);
  CIWRK.OCCREF(1) = 1.0;
  CIWRK.OCCREF(2) = 0.0;
  CIDIMS.NACTMO = 2;
  CIDIMS.NMICRO = 4;
  CIDIMS.NCORE = 0;
  testing::setMolecule({{1, 1}, {1, 1}});
  for (int k = 1; k <= 4; ++k) CIMAT.CIVEC(k) = k == 1 ? 1.0 : 0.0;  // alpha 10 beta 10
  const double C[4] = {0.6, 0.8, 0.8, -0.6};
  for (int k = 1; k <= 3; ++k) DENSMAT.PTOT(k) = 0.25 * k;
  double D[4], W[4];
  MECIP(C, 2, D, W);
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(DENSMAT.PTOT(k), 0.25 * k, 1e-15);
}

TEST(MECID, DiagonalIsTheMicrostateEnergyLessTheReference) {
  std::vector<double> ecimo;
  const int n = 4;
  const int nmicro = setUpActiveSpace(n, 2, 2, ecimo, 13u);
  CIDIMS.NACTMO = n;
  CIDIMS.NMICRO = nmicro;
  CIDIMS.NCORE = 2;
  const Vec eigs = testing::randomVec(8, 1u, -10.0, 5.0);
  double gse = 0.0, e[kActiveOrbitals], diag[kCiMicrostates];
  MECID(eigs.data(), gse, e, diag);
  // The reference determinant has orbitals 1, 2 doubly occupied: its energy is the mean-field
  // energy sum 2 e + sum (2J - K) over the pairs, which GSE holds with the reference weights.
  for (int i = 1; i <= n; ++i) {
    double want = eigs[static_cast<std::size_t>(2 + i - 1)];
    for (int j = 1; j <= n; ++j) want -= (2.0 * CIINTS(i, i, j, j) - CIINTS(i, j, i, j)) * CIWRK.OCCREF(j);
    EXPECT_NEAR(e[i - 1], want, 1e-12);
  }
  for (int k = 1; k <= nmicro; ++k) {
    auto h = applyH(detOf(k, n), n, std::vector<double>(e, e + n));
    for (const auto& [d, v] : applyTwoElectronCorrection(detOf(k, n), n)) h[d] += v;
    EXPECT_NEAR(diag[k - 1] + gse, h[detOf(k, n)], 1e-12);
  }
}

}  // namespace
}  // namespace quelt
