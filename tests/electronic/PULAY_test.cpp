#include <gtest/gtest.h>

#include <string>

#include "electronic/electronic.h"
#include "scf_testing.h"
#include "shared/storage.h"

namespace quelt {
namespace {

using namespace testing;

// The converger's history as the SCF cycle keeps it.
struct Pulay {
  long store;
  Vec commut, fhist, emat;
  int last = 0, nstore = 0;
  bool start = true;
  explicit Pulay(long s) : store(s), commut(static_cast<std::size_t>(s)), fhist(static_cast<std::size_t>(s)), emat(920) {}
  double call(Vec& f, const Vec& p, int n) {
    double pl = -1.0;
    PULAY(f.data(), p.data(), n, commut.data(), fhist.data(), emat.data(), last, nstore, store, start, pl);
    return pl;
  }
};

// Lower triangle of F P - P F, packed, from the square matrices.
Vec commutator(const Vec& f, const Vec& p, int n) {
  const Vec F = unpack(f, n), P = unpack(p, n);
  const Vec fp = naiveProduct(F, P, n, n, n), pf = naiveProduct(P, F, n, n, n);
  Vec d(fp.size());
  for (std::size_t k = 0; k < d.size(); ++k) d[k] = fp[k] - pf[k];
  return pack(d, n);
}

double dot(const Vec& a, const Vec& b) {
  double s = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) s += a[k] * b[k];
  return s;
}

void noDebug() {
  freshJob();
  KEYLINE = std::string(241, ' ');
}

// Two stored matrices: the combination c F1 + (1 - c) F2 whose error c e1 + (1 - c) e2 is
// shortest has c = (e2.e2 - e1.e2) / (e1.e1 - 2 e1.e2 + e2.e2).
TEST(PULAY, FirstCallKeepsFAndTheSecondTakesTheLeastErrorCombination) {
  TrapsOn traps;
  noDebug();
  const int n = 4;
  const Vec f1 = randomSymmetric(n, 1), p1 = randomSymmetric(n, 2);
  const Vec f2 = randomSymmetric(n, 3), p2 = randomSymmetric(n, 4);
  Pulay pu(1000);
  Vec f = f1;
  const double pl1 = pu.call(f, p1, n);
  EXPECT_EQ(f, f1);
  const Vec e1 = commutator(f1, p1, n), e2 = commutator(f2, p2, n);
  EXPECT_NEAR(pl1, dot(e1, e1) / 10.0, 1e-14);
  f = f2;
  const double pl2 = pu.call(f, p2, n);
  EXPECT_NEAR(pl2, dot(e2, e2) / 10.0, 1e-14);
  const double c = (dot(e2, e2) - dot(e1, e2)) / (dot(e1, e1) - 2.0 * dot(e1, e2) + dot(e2, e2));
  for (std::size_t k = 0; k < f.size(); ++k) EXPECT_NEAR(f[k], c * f1[k] + (1.0 - c) * f2[k], 1e-12);
}

TEST(PULAY, IdenticalErrorVectorsRestartTheHistoryAndKeepF) {
  TrapsOn traps;
  noDebug();
  const int n = 3;
  const Vec f0 = randomSymmetric(n, 5), p = randomSymmetric(n, 6);
  Pulay pu(1000);
  Vec f = f0;
  pu.call(f, p, n);
  pu.call(f, p, n);
  EXPECT_EQ(f, f0);
  EXPECT_TRUE(pu.start);
}

// Symmetry can fix the orbitals exactly (H2): F and P commute, the error is exactly zero, and
// there is nothing to extrapolate; the converger must neither divide by it nor change F.
TEST(PULAY, CommutingFockAndDensityLeaveFUnchanged) {
  TrapsOn traps;
  noDebug();
  const int n = 2;
  const Vec f0{-12.0, -5.0, -12.0}, p{0.5, 0.5, 0.5};
  Pulay pu(1000);
  Vec f = f0;
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(pu.call(f, p, n), 0.0);
    EXPECT_EQ(f, f0);
  }
}

// A store that holds only one matrix never extrapolates.
TEST(PULAY, RoomForOneMatrixNeverExtrapolates) {
  TrapsOn traps;
  noDebug();
  const int n = 3;
  Pulay pu(static_cast<long>(packedSize(n)));
  for (unsigned s = 0; s < 4; ++s) {
    const Vec f0 = randomSymmetric(n, 20 + s), p = randomSymmetric(n, 30 + s);
    Vec f = f0;
    pu.call(f, p, n);
    EXPECT_EQ(f, f0);
    EXPECT_EQ(pu.nstore, 1);
  }
}

// The history turns over after six matrices; the slots cycle 1..6. (The order leaves the
// commutators of independent random matrices far from linear dependence.)
TEST(PULAY, KeepsAtMostSixMatrices) {
  TrapsOn traps;
  noDebug();
  const int n = 7;
  Pulay pu(1000);
  for (unsigned s = 0; s < 8; ++s) {
    Vec f = randomSymmetric(n, 40 + s);
    pu.call(f, randomSymmetric(n, 50 + s), n);
    EXPECT_EQ(pu.nstore, std::min<int>(static_cast<int>(s) + 1, 6));
    EXPECT_EQ(pu.last, static_cast<int>(s % 6) + 1);
  }
}

}  // namespace
}  // namespace quelt
