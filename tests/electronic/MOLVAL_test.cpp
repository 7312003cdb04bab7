// The bonding share of each molecular orbital: a homonuclear pair's bonding and antibonding
// orbitals, and random vectors and densities against an ordered sum over atom pairs.
#include "electronic/electronic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "linalg_testing.h"
#include "report_fixture.h"

namespace quelt {
namespace {

using testing::ReportTest;

class MOLVALTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    keywords("1SCF BONDS");
  }
  // Joins the numbers of successive lines into one list, so a result wrapped over several lines
  // can be indexed by orbital.
  static std::vector<double> values(const std::vector<std::string>& l) {
    std::vector<double> v;
    for (const auto& s : l) {
      std::istringstream in(s);
      for (double x; in >> x;) v.push_back(x);
    }
    return v;
  }
};

struct PairCase {
  double factor;
  std::string line;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in place of
// a raw byte dump.
void PrintTo(const PairCase& c, std::ostream* os) { *os << "factor " << c.factor; }

// MOLVALTest is already a fixture, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class MOLVALPair : public MOLVALTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(MOLVALPair, BondingOrbitalIsPositiveAndAntibondingNegativeEitherOccupied) {
  geometry({{1, 0, 0, 0, 0, 0, 0}, {1, 0.74, 0, 0, 0, 0, 0}}, true);
  // With all density elements 1, the two orders of the atom pair give 2 x h x (+h or -h) = +1 or
  // -1, which the factor then scales to the expected line.
  const double h = 1.0 / std::sqrt(2.0);
  eigvec(EIGVEC.CALPHA, 1, 1) = h, eigvec(EIGVEC.CALPHA, 2, 1) = h;
  eigvec(EIGVEC.CALPHA, 1, 2) = h, eigvec(EIGVEC.CALPHA, 2, 2) = -h;
  DENSMAT.PTOT(1) = DENSMAT.PTOT(2) = DENSMAT.PTOT(3) = 1.0;
  MOLVAL(EIGVEC.CALPHA.raw(), DENSMAT.PTOT.raw(), 2, GetParam().factor);
  EXPECT_EQ(lines("FOR006"), std::vector<std::string>{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(Factors, MOLVALPair,
                         ::testing::Values(PairCase{2.0, "  2.0000 -2.0000"}, PairCase{1.0, "  1.0000 -1.0000"}),
                         [](const auto& info) { return "Factor" + std::to_string(static_cast<int>(info.param.factor)); });

TEST_F(MOLVALTest, SumsTheInteratomicTermsOfEveryOrbitalTenToALine) {
  // An oxygen and eight hydrogens: the pairs of orbitals on the oxygen must drop out.
  std::vector<testing::Atom> atoms{{8, 0, 0, 0, 0, 0, 0}};
  for (int k = 1; k <= 8; ++k) atoms.push_back({1, 1.0 * k, 0.5, 0, 0, 0, 0});
  geometry(atoms, true);
  const int n = MOLSPEC.NORBTOT;
  ASSERT_EQ(n, 12);
  const auto c = testing::randomOrthogonal(n, 5);
  const auto r = testing::randomVec(static_cast<std::size_t>(n * n), 9);
  // Ordering the indices makes P(k, l) equal P(l, k), so the random numbers form a symmetric
  // density. Indices here start at 0, unlike those of PTOT.
  auto P = [&](int k, int l) { return r[static_cast<std::size_t>(std::max(k, l) * n + std::min(k, l))]; };
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) DENSMAT.PTOT(packedIndex(i, j)) = P(i - 1, j - 1);
  MOLVAL(c.data(), DENSMAT.PTOT.raw(), n, 2.0);
  const auto l = lines("FOR006");
  ASSERT_EQ(l.size(), 2u);
  // Fields are eight characters wide: ten orbitals fill 80, and the remaining two take 16.
  EXPECT_EQ(l[0].size(), 80u);
  EXPECT_EQ(l[1].size(), 16u);
  const auto got = values(l);
  const auto& mol = MOLSPEC;
  for (int i = 0; i < n; ++i) {
    double want = 0.0;
    // Both (A, B) and (B, A) are visited, so each atom pair counts twice, as in the two-atom case.
    // Skipping A == B leaves out the terms within the oxygen as well as each atom's diagonal
    // terms.
    for (int A = 1; A <= mol.NATREAL; ++A)
      for (int B = 1; B <= mol.NATREAL; ++B) {
        if (A == B) continue;
        for (int k = mol.ORBFST(A); k <= mol.ORBLST(A); ++k)
          for (int m = mol.ORBFST(B); m <= mol.ORBLST(B); ++m)
            want += c[static_cast<std::size_t>(i * n + k - 1)] * P(k - 1, m - 1) * c[static_cast<std::size_t>(i * n + m - 1)];
      }
    // The listing has four decimals, so rounding alone can shift a value by 5e-5; the tolerance is
    // just above that. The 2.0 repeats the factor passed to MOLVAL.
    EXPECT_NEAR(got[static_cast<std::size_t>(i)], 2.0 * want, 5.1e-5) << i + 1;
  }
}

}  // namespace
}  // namespace quelt
