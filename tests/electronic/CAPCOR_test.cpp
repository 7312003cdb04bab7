#include <gtest/gtest.h>

#include <vector>

#include "electronic/electronic.h"
#include "linalg_testing.h"
#include "scf_testing.h"

namespace quelt {
namespace {

using namespace testing;

double capcorOf(const std::vector<TestAtom>& atoms, const Vec& p, const Vec& h) {
  setMolecule(atoms);
  const auto& m = MOLSPEC;
  return CAPCOR(m.ATNUM.raw(), m.ORBFST.raw(), m.ORBLST.raw(), m.NATREAL, p.data(), h.data());
}

// Minus twice the sum of P H over the off-diagonal elements that involve a capped-bond orbital,
// computed on the square matrices.
double expected(const Vec& p, const Vec& h, int n, const std::vector<int>& capped) {
  double s = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j < i; ++j) {
      bool involves = false;
      for (int c : capped) involves = involves || c == i || c == j;
      if (involves) s += packedAt(p, i, j) * packedAt(h, i, j);
    }
  return -2.0 * s;
}

TEST(CAPCOR, CountsEveryCappedBondElementOnceInEitherAtomOrder) {
  freshJob();
  const Vec p = randomVec(packedSize(6), 5), h = randomVec(packedSize(6), 6);
  // Cb before its partner (orbital 1), after it (orbital 5), and two Cb atoms (1 and 6).
  EXPECT_NEAR(capcorOf({{102, 1}, {6, 4}, {1, 1}}, p, h), expected(p, h, 6, {1}), 1e-14);
  EXPECT_NEAR(capcorOf({{6, 4}, {102, 1}, {1, 1}}, p, h), expected(p, h, 6, {5}), 1e-14);
  EXPECT_NEAR(capcorOf({{102, 1}, {6, 4}, {102, 1}}, p, h), expected(p, h, 6, {1, 6}), 1e-14);
  EXPECT_EQ(capcorOf({{6, 4}, {1, 1}, {1, 1}}, p, h), 0.0);
}

TEST(CHRGE, SumsTheDiagonalOfEachAtomsOrbitals) {
  freshJob();
  setMolecule({{8, 4}, {104, 0}, {1, 1}});
  Vec p(packedSize(5), 0.25);
  for (int i = 1; i <= 5; ++i) p[packedIndex(i, i) - 1] = i;
  double q[3] = {-1, -1, -1};
  CHRGE(p.data(), q);
  EXPECT_DOUBLE_EQ(q[0], 1 + 2 + 3 + 4);
  EXPECT_DOUBLE_EQ(q[1], 0.0);
  EXPECT_DOUBLE_EQ(q[2], 5.0);
}

}  // namespace
}  // namespace quelt
