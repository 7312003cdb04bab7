#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "electronic/electronic.h"
#include "vibration_testing.h"

namespace quelt {
namespace {

using testing::PointMass;
using testing::captureListing;
using testing::Hessian;
using testing::Modes;
using testing::placeMolecule;
using testing::runFREQCY;
using testing::wavenumber;

constexpr double kMH = 1.00790, kMO = 15.99940, kMC = 12.01100;

std::vector<PointMass> water(double angleDeg = 104.52, double r = 0.9572) {
  const double half = angleDeg / 2.0 * 3.14159265358979323846 / 180.0;
  const double d = r * std::sin(half), h = r * std::cos(half);
  return {{8, kMO, 0.0, 0.0, 0.0}, {1, kMH, d, -h, 0.0}, {1, kMH, -d, -h, 0.0}};
}

// The eigenvalues of a packed matrix, ascending.
std::vector<double> eigenvalues(std::vector<double> packed, int n) {
  std::vector<double> w(n), z(static_cast<std::size_t>(n) * n);
  RSP(packed.data(), n, n, w.data(), z.data());
  return w;
}

TEST(FRAME, AddsSixDistinctShiftsAlongTheTrivialMotionsOfABentMolecule) {
  placeMolecule(water());
  std::vector<double> f(45, 0.0);
  double shift[6];
  FRAME(f.data(), 3, 1, shift);
  EXPECT_EQ(std::vector<double>(shift, shift + 6), (std::vector<double>{500, 600, 700, 800, 900, 1000}));
  const auto w = eigenvalues(f, 9);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i], 0.0, 1e-9);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(w[3 + k], 500.0 + 100.0 * k, 1e-9);
}

TEST(FRAME, ALinearMoleculeGetsFiveShiftsAndAPolymerOnlyTheTranslations) {
  placeMolecule({{8, kMO, -1.16, 0.0, 0.0}, {6, kMC, 0.0, 0.0, 0.0}, {8, kMO, 1.16, 0.0, 0.0}});
  std::vector<double> f(45, 0.0);
  double shift[6];
  FRAME(f.data(), 3, 1, shift);
  auto w = eigenvalues(f, 9);
  int shifted = static_cast<int>(std::count_if(w.begin(), w.end(), [](double e) { return e > 1.0; }));
  EXPECT_EQ(shifted, 5);
  EXPECT_LT(w[3], 1e-3);  // the rotation about the axis is no motion at all

  placeMolecule(water());
  SOLIDS.NTVEC = 1;
  f.assign(45, 0.0);
  FRAME(f.data(), 3, 1, shift);
  w = eigenvalues(f, 9);
  SOLIDS.NTVEC = 0;
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(w[i], 0.0, 1e-9);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(w[6 + k], 500.0 + 100.0 * k, 1e-9);
}

struct Diatomic {
  int z1, z2;
  double m1, m2, k, r;
};

// A diatomic harmonic force constant gives the closed-form frequency and reduced mass; the five
// trivial modes come last, folded back near zero.
TEST(FREQCY, ADiatomicForceConstantGivesTheClosedFormFrequency) {
  const Diatomic table[] = {
      {1, 17, 1.00790, 35.453, 5.16, 1.2746},  // HCl
      {6, 8, 12.011, 15.9994, 19.02, 1.128},   // CO
      {1, 1, 1.00790, 1.00790, 5.7, 0.7414},   // H2
  };
  for (const Diatomic& d : table) {
    placeMolecule({{d.z1, d.m1, 0.1, 0.2, 0.3}, {d.z2, d.m2, 0.1 + d.r * 0.6, 0.2 + d.r * 0.8, 0.3}});
    Hessian h(2);
    h.bond(1, 2, d.k);
    const Modes m = runFREQCY(h.halfPacked(), true);
    const double mu = d.m1 * d.m2 / (d.m1 + d.m2);
    EXPECT_NEAR(m.freq[0], wavenumber(d.k / mu), 1e-6 * m.freq[0]) << d.k;
    for (int i = 1; i < 6; ++i) EXPECT_LT(std::fabs(m.freq[i]), 1.0) << i;
    const double rs = std::sqrt(d.m1) + std::sqrt(d.m2);
    EXPECT_NEAR(m.rmass[0], mu * rs * rs / (2.0 * (d.m1 + d.m2)), 1e-7 * m.rmass[0]);
    // Cartesian displacements: along the bond, opposite, in inverse ratio of the masses.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d.m1 * m.vec[k] + d.m2 * m.vec[3 + k], 0.0, 1e-9);
    EXPECT_NEAR(m.vec[0] * 0.8 - m.vec[1] * 0.6, 0.0, 1e-9);
    // The matrix comes back as it was given.
    const auto given = h.halfPacked();
    for (std::size_t l = 0; l < given.size(); ++l) EXPECT_NEAR(m.fc[l], given[l], 1e-14 * std::fabs(given[l]) + 1e-300);
  }
  // The spectroscopic check of the constants: hydrogen chloride at 5.16 mdyn/A.
  placeMolecule({{1, 1.00794, 0, 0, 0}, {17, 35.453, 1.2746, 0, 0}});
  Hessian h(2);
  h.bond(1, 2, 5.16);
  EXPECT_NEAR(runFREQCY(h.halfPacked(), true).freq[0], 2989.5, 0.1);
}

// Bond stretches only: the symmetric and antisymmetric stretches of a bent XY2 have closed
// forms and the bend has no restoring force. An angle term leaves the antisymmetric stretch
// alone and the sum of the eigenvalues is the trace of the mass-weighted matrix.
TEST(FREQCY, WaterStretchesMatchTheValenceForceFieldClosedForms) {
  const double k = 8.4, kb = 0.7, half = 104.52 / 2.0 * 3.14159265358979323846 / 180.0;
  placeMolecule(water());
  Hessian bonds(3);
  bonds.bond(1, 2, k);
  bonds.bond(1, 3, k);
  Modes m = runFREQCY(bonds.halfPacked(), false);
  const double ratio = 2.0 * kMH / kMO;
  const double sym = (1.0 + ratio * std::cos(half) * std::cos(half)) * k / kMH;
  const double asym = (1.0 + ratio * std::sin(half) * std::sin(half)) * k / kMH;
  EXPECT_NEAR(m.freq[0], 0.0, 1.0);
  EXPECT_NEAR(m.freq[1], wavenumber(sym), 1e-6 * m.freq[1]);
  EXPECT_NEAR(m.freq[2], wavenumber(asym), 1e-6 * m.freq[2]);
  for (int i = 3; i < 9; ++i) EXPECT_LT(std::fabs(m.freq[i]), 1.0) << i;

  placeMolecule(water());
  Hessian full(3);
  full.bond(1, 2, k);
  full.bond(1, 3, k);
  full.bend(2, 1, 3, kb);
  m = runFREQCY(full.halfPacked(), false);
  EXPECT_NEAR(m.freq[2], wavenumber(asym), 1e-6 * m.freq[2]);
  double trace = 0.0;
  for (int i = 1; i <= 9; ++i) trace += full.at(i, i) / ISOMASS((i + 2) / 3);
  auto lambda = [](double f) { return f * f / (wavenumber(1.0) * wavenumber(1.0)); };
  EXPECT_NEAR(lambda(m.freq[0]) + lambda(m.freq[1]) + lambda(m.freq[2]), trace, 1e-6 * trace);
  // Mass-weighted modes come back orthonormal.
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0.0;
      for (int p = 0; p < 9; ++p) s += m.vec[i * 9 + p] * m.vec[j * 9 + p];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-10);
    }
  // The matrix is now the mass-weighted one without projectors: W^2 = 1.4142136^2 / m times
  // the half-scale value.
  EXPECT_NEAR(m.fc[0], 1.4142136 * 1.4142136 / kMO * 0.5 * full.at(1, 1), 1e-14);
}

TEST(FREQCY, TheLastSixModesAreTheTranslationsAndRotations) {
  placeMolecule(water());
  Hessian h(3);
  h.bond(1, 2, 8.4);
  h.bond(1, 3, 8.4);
  h.bend(2, 1, 3, 0.7);
  const Modes m = runFREQCY(h.halfPacked(), true);
  for (int i = 0; i < 3; ++i) EXPECT_GT(m.freq[i], 100.0);
  // Modes 4, 5, 6 move every atom alike along x, y and z.
  for (int t = 0; t < 3; ++t) {
    const double* v = &m.vec[static_cast<std::size_t>(3 + t) * 9];
    for (int a = 0; a < 3; ++a)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[3 * a + k], k == t ? v[t] : 0.0, 1e-9) << t << a << k;
    EXPECT_GT(std::fabs(v[t]), 0.1);
  }
}

TEST(FREQCY, FrequenciesDoNotDependOnHowTheMoleculeIsTurned) {
  placeMolecule(water());
  Hessian h0(3);
  h0.bond(1, 2, 8.4);
  h0.bond(1, 3, 8.4);
  h0.bend(2, 1, 3, 0.7);
  const Modes m0 = runFREQCY(h0.halfPacked(), true);
  // Turn by 40 degrees about (1, 1, 1) and shift.
  const double c = std::cos(0.7), s = std::sin(0.7), t = 1.0 - c, u = 1.0 / std::sqrt(3.0);
  const double R[3][3] = {{t * u * u + c, t * u * u - s * u, t * u * u + s * u},
                          {t * u * u + s * u, t * u * u + c, t * u * u - s * u},
                          {t * u * u - s * u, t * u * u + s * u, t * u * u + c}};
  std::vector<PointMass> turned = water();
  for (PointMass& a : turned) {
    const double p[3] = {a.x, a.y, a.z};
    a.x = R[0][0] * p[0] + R[0][1] * p[1] + R[0][2] * p[2] + 2.0;
    a.y = R[1][0] * p[0] + R[1][1] * p[1] + R[1][2] * p[2] - 1.0;
    a.z = R[2][0] * p[0] + R[2][1] * p[1] + R[2][2] * p[2] + 0.5;
  }
  placeMolecule(turned);
  Hessian h1(3);
  h1.bond(1, 2, 8.4);
  h1.bond(1, 3, 8.4);
  h1.bend(2, 1, 3, 0.7);
  const Modes m1 = runFREQCY(h1.halfPacked(), true);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(m1.freq[i], m0.freq[i], 1e-6 * m0.freq[i]);
    EXPECT_NEAR(m1.rmass[i], m0.rmass[i], 1e-8);
    EXPECT_NEAR(m1.travel[i], m0.travel[i], 1e-8);
  }
}

TEST(FREQCY, ALinearTriatomicHasFiveTrivialModesAfterItsFourVibrations) {
  const double k = 16.0;
  placeMolecule({{8, kMO, -1.16, 0.0, 0.0}, {6, kMC, 0.0, 0.0, 0.0}, {8, kMO, 1.16, 0.0, 0.0}});
  Hessian h(3);
  h.bond(1, 2, k);
  h.bond(2, 3, k);
  const Modes m = runFREQCY(h.halfPacked(), true);
  EXPECT_NEAR(m.freq[0], 0.0, 1.0);  // the bends, with no restoring force here
  EXPECT_NEAR(m.freq[1], 0.0, 1.0);
  EXPECT_NEAR(m.freq[2], wavenumber(k / kMO), 1e-6 * m.freq[2]);
  EXPECT_NEAR(m.freq[3], wavenumber(k * (1.0 + 2.0 * kMO / kMC) / kMO), 1e-6 * m.freq[3]);
  for (int i = 4; i < 9; ++i) EXPECT_LT(std::fabs(m.freq[i]), 1.0) << i;
}

TEST(FREQCY, AnEigenvalueOfSixtyFoldsToMinusForty) {
  // Two unit masses joined by 30 mdyn/A: the mass-weighted eigenvalue is 2k/m = 60.
  placeMolecule({{1, 1.0, 0, 0, 0}, {1, 1.0, 1.0, 0, 0}});
  Hessian h(2);
  h.bond(1, 2, 30.0);
  const Modes m = runFREQCY(h.halfPacked(), true);
  EXPECT_NEAR(m.freq[0], -wavenumber(40.0), 1e-5 * wavenumber(40.0));
}

TEST(FREQCY, AReducedMassAboveOneHundredIsReportedAsZero) {
  placeMolecule({{92, 300.0, 0, 0, 0}, {92, 300.0, 2.5, 0, 0}});
  Hessian h(2);
  h.bond(1, 2, 3.0);
  const Modes m = runFREQCY(h.halfPacked(), true);
  EXPECT_GT(m.freq[0], 50.0);
  EXPECT_EQ(m.rmass[0], 0.0);  // the closed form gives 150
}

TEST(FREQCY, APolymerKeepsItsRotationsAmongTheVibrations) {
  placeMolecule({{6, kMC, 0, 0, 0}, {8, kMO, 1.2, 0, 0}});
  SOLIDS.NTVEC = 1;
  Hessian h(2);
  h.bond(1, 2, 10.0);
  const Modes m = runFREQCY(h.halfPacked(), true);
  SOLIDS.NTVEC = 0;
  EXPECT_NEAR(m.freq[0], 0.0, 1.0);
  EXPECT_NEAR(m.freq[1], 0.0, 1.0);
  EXPECT_NEAR(m.freq[2], wavenumber(10.0 * (kMC + kMO) / (kMC * kMO)), 1e-3);
}

TEST(FREQCY, AnAtomWithoutMassStopsTheRunWithAMessage) {
  placeMolecule({{1, kMH, 0, 0, 0}, {104, 0.0, 1.5, 0, 0}});
  Hessian h(2);
  h.bond(1, 2, 1.0);
  const auto out = captureListing("freqcy.lis", [&] { runFREQCY(h.halfPacked(), true); });
  EXPECT_TRUE(out.stopped);
  ASSERT_FALSE(out.lines.empty());
  EXPECT_EQ(out.lines.back(), "          ATOM   2 HAS NO MASS, SO ITS VIBRATIONS CANNOT BE CALCULATED");
}

// A ring of six carbon atoms joined by springs along the chain is a polymer of one-atom cells:
// its longitudinal band is the closed form 2 sqrt(k/m) |sin(pi k)| and the two transverse bands,
// which no spring holds, are zero (within the single precision of the bands, about 1 cm-1 at
// k = 0). The run ends once the bands are printed.
TEST(FREQCY, PhononBandsOfASpringChainFollowTheClosedForm) {
  std::vector<PointMass> ring;
  for (int a = 0; a < 6; ++a) ring.push_back({6, kMC, 1.5 * a, 0, 0});
  placeMolecule(ring, "FORCE K=(0.1,1)");
  constexpr double kSpring = 5.0;
  Hessian h(6);
  for (int a = 1; a <= 6; ++a) h.bond(a, a % 6 + 1, kSpring);
  const auto out = captureListing("freqcy.lis", [&] { runFREQCY(h.halfPacked(), true); });
  EXPECT_TRUE(out.stopped);
  const auto at = std::find(out.lines.begin(), out.lines.end(),
                            " FREQUENCIES IN CM(-1) FOR PHONON SPECTRUM ACROSS BRILLOUIN ZONE");
  ASSERT_NE(at, out.lines.end());
  for (int band = 1; band <= 3; ++band) {
    const std::string title = "  BAND:" + std::string(band < 10 ? "   " : "  ") + std::to_string(band);
    const auto b = std::find(at, out.lines.end(), title);
    ASSERT_NE(b, out.lines.end()) << title;
    const std::string& data = *(b + 2);
    ASSERT_EQ(data.size(), 78u) << data;
    for (int ik = 0; ik < 6; ++ik) {
      const double k = std::stod(data.substr(13 * ik, 6)), w = std::stod(data.substr(13 * ik + 6, 7));
      EXPECT_NEAR(k, 0.1 * ik, 1e-9);
      const double want = band < 3 ? 0.0 : 2.0 * std::sqrt(kSpring * 1.0E5 * 6.023E23 / kMC) *
                                                std::sin(3.14159265358979 * k) / (2 * 3.14159265358979 * 2.998E10);
      EXPECT_NEAR(w, want, 2.0) << "band " << band << " k " << k;
    }
  }
}

}  // namespace
}  // namespace quelt
