// Bond indices and valencies from a packed density, against sums formed apart from the printed
// matrix, the closed-shell identity of the valency and the small cases worked by hand.
#include "electronic/electronic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "linalg_testing.h"
#include "../support/case_name.h"
#include "report_fixture.h"
#include "../properties/properties_testing.h"

namespace quelt {
namespace {

using testing::Full;
using testing::ReportTest;

// The tests share one order of calls. The geometry comes first, because MOLSPEC.NORBTOT, which
// sizes the density, is read after it. Then DENSMAT.PTOT is filled, BONDS prints its table, and
// the table is read back from FOR006.
class BONDSTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    keywords("1SCF BONDS");
  }
  // Copies only the lower triangle, so p has to be symmetric for a test to compare against it; its
  // upper half never reaches PTOT.
  void density(const Full& p) {
    for (int i = 1; i <= p.n; ++i)
      for (int j = 1; j <= i; ++j) DENSMAT.PTOT(packedIndex(i, j)) = p(i, j);
  }
  // Callers also read elements with the first index below the second, so they count on both halves
  // of the table being filled.
  Full printed() { return testing::printedTriangle(lines("FOR006"), "BOND ORDERS AND VALENCIES", MOLSPEC.NATREAL); }
  void water() {
    geometry({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 1, 0, 0}, {1, 0.96, 104.5, 0, 1, 2, 0}}, false);
  }
  // Closed-shell density 2 C C^T over the first `occupied` columns of a random orthogonal C.
  static Full closedShell(int n, int occupied, unsigned seed) {
    // Column m starts at offset m * n. The columns are orthonormal, so P = 2 C C^T satisfies P P =
    // 2 P, which the valency identity rests on.
    const auto c = testing::randomOrthogonal(n, seed);
    Full p(n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        for (int m = 0; m < occupied; ++m)
          p(i, j) += 2.0 * c[static_cast<std::size_t>(m * n + i - 1)] * c[static_cast<std::size_t>(m * n + j - 1)];
    return p;
  }
};

struct SmallCase {
  const char* what;
  std::vector<testing::Atom> atoms;
  std::vector<std::vector<double>> p;  // lower triangle by rows
  // Lower triangle by rows again, but over atoms: bond indices off the diagonal, valencies on it.
  std::vector<std::vector<double>> want;
};

// GoogleTest finds this overload by argument-dependent lookup and names a failing case by its
// label.
void PrintTo(const SmallCase& c, std::ostream* os) { *os << c.what; }

class BONDSSmall : public BONDSTest, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(BONDSSmall, GiveTheHandWorkedTable) {
  const SmallCase& c = GetParam();
  geometry(c.atoms, true);
  const int n = MOLSPEC.NORBTOT;
  Full p(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) p(i, j) = p(j, i) = c.p[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
  density(p);
  BONDS(DENSMAT.PTOT.raw());
  const Full got = printed();
  for (int i = 1; i <= MOLSPEC.NATREAL; ++i)
    for (int j = 1; j <= i; ++j)
      EXPECT_NEAR(got(i, j), c.want[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)], 1e-6)
          << c.what << " " << i << "," << j;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BONDSSmall,
    ::testing::Values(
        // The bonding orbital of H2 in an orthogonal basis: bond index 1, each valency 1.
        SmallCase{"H2", {{1, 0, 0, 0, 0, 0, 0}, {1, 0.74, 0, 0, 0, 0, 0}}, {{1.0}, {1.0, 1.0}}, {{1.0}, {1.0, 1.0}}},
        // A lone hydrogen atom with one electron: 2 x 1 - 1.
        SmallCase{"lone H", {{1, 0, 0, 0, 0, 0, 0}}, {{1.0}}, {{1.0}}},
        // A lone oxygen: 2 x 6 less the squares 4 + 2.25 + 2.25 + 1 + 2 x 0.01.
        SmallCase{"lone O", {{8, 0, 0, 0, 0, 0, 0}}, {{2.0}, {0.1, 1.5}, {0.0, 0.0, 1.5}, {0.0, 0.0, 0.0, 1.0}}, {{2.48}}}),
    testing::NamedByWhat());

TEST_F(BONDSTest, MatchesTheSquaredDensityBlocksOfEachAtomPair) {
  water();
  const int n = MOLSPEC.NORBTOT;
  Full p(n);
  // Values in -0.8 to 0.8 with 1 added on the diagonal give orbital populations from 0.2 to 1.8.
  // Such a matrix is no closed-shell density, so the valency has to follow its general formula
  // here.
  const auto r = testing::randomVec(static_cast<std::size_t>(n * n), 3, -0.8, 0.8);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) p(i, j) = p(j, i) = r[static_cast<std::size_t>((i - 1) * n + j - 1)] + (i == j ? 1.0 : 0.0);
  density(p);
  BONDS(DENSMAT.PTOT.raw());
  const Full got = printed();
  const auto& mol = MOLSPEC;
  // Both orders of each pair are checked, so the table must also be symmetric.
  for (int I = 1; I <= 3; ++I)
    for (int J = 1; J <= 3; ++J) {
      double b = 0.0, population = 0.0;
      for (int k = mol.ORBFST(I); k <= mol.ORBLST(I); ++k) {
        population += p(k, k);
        for (int l = mol.ORBFST(J); l <= mol.ORBLST(J); ++l) b += p(k, l) * p(k, l);
      }
      const double want = I == J ? 2.0 * population - b : b;
      EXPECT_NEAR(got(I, J), want, 1e-6) << I << "," << J;
    }
  EXPECT_TRUE(has(lines("FOR006"), "     H    3"));
}

TEST_F(BONDSTest, ClosedShellValencyIsTheSumOfTheAtomsBondIndices) {
  water();
  density(closedShell(MOLSPEC.NORBTOT, 4, 11));
  BONDS(DENSMAT.PTOT.raw());
  const Full got = printed();
  for (int I = 1; I <= 3; ++I) {
    double sum = 0.0;
    // From P P = 2 P, the squares of row k sum to 2 P(k, k). Twice an atom's population less the
    // squares inside its own block therefore leaves the squares shared with the other atoms, which
    // are its bond indices.
    for (int J = 1; J <= 3; ++J)
      if (J != I) sum += got(I, J);
    // Three printed values, each rounded to six decimals, can together be off by 1.5e-6, hence a
    // wider bound than elsewhere.
    EXPECT_NEAR(got(I, I), sum, 3e-6) << I;
  }
}

TEST_F(BONDSTest, PrintsTheHeadingBeforeTheTable) {
  geometry({{1, 0, 0, 0, 0, 0, 0}}, true);
  DENSMAT.PTOT(1) = 1.0;
  BONDS(DENSMAT.PTOT.raw());
  const auto l = lines("FOR006");
  // A fatal check, since line index 8 is read below.
  ASSERT_GE(l.size(), 9u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "");
  EXPECT_EQ(l[2], testing::blanks(20) + "BOND ORDERS AND VALENCIES");
  EXPECT_EQ(l[8], "     H    1   1.000000");
}

}  // namespace
}  // namespace quelt
