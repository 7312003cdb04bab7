// The bond-frame density: each pair's components add up to its bond index (the rotation is
// orthogonal), the pi bonds of ethylene and N2 show where chemistry puts them, and the table
// keeps its blocks, labels and pages.
#include "electronic/electronic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "report_fixture.h"
#include "../support/case_name.h"
#include "../properties/inprocess_job.h"

namespace quelt {
namespace {

using testing::ScratchFolder;

int componentsOf(int orbitals) { return orbitals == 1 ? 1 : orbitals == 4 ? 3 : 6; }

// The component table DENROT leaves in the scratch area, with the first component of each atom.
struct Table {
  std::vector<int> first;  // 1-based, per atom, and one past the last component at the end
  double operator()(int i, int j) const {
    return i >= j ? SCRAREA.RAW(packedIndex(i, j)) : SCRAREA.RAW(packedIndex(j, i));
  }
};

Table bondFrameTable() {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  DENROT();
  closeAllUnits();
  Table t;
  int c = 1;
  for (int a = 1; a <= MOLSPEC.NATREAL; ++a) {
    t.first.push_back(c);
    c += componentsOf(MOLSPEC.ORBLST(a) - MOLSPEC.ORBFST(a) + 1);
  }
  t.first.push_back(c);
  return t;
}

double bondIndex(int a, int b) {
  double s = 0.0;
  for (int k = MOLSPEC.ORBFST(a); k <= MOLSPEC.ORBLST(a); ++k)
    for (int l = MOLSPEC.ORBFST(b); l <= MOLSPEC.ORBLST(b); ++l) {
      const double p = k >= l ? DENSMAT.PTOT(packedIndex(k, l)) : DENSMAT.PTOT(packedIndex(l, k));
      s += p * p;
    }
  return s;
}

struct Molecule {
  const char* what;
  std::string keys, geometry;
};
void PrintTo(const Molecule& m, std::ostream* os) { *os << m.what; }

class DENROTSums : public ::testing::TestWithParam<Molecule> {};

TEST_P(DENROTSums, EachPairsComponentsAddUpToItsBondIndex) {
  testing::runJobInProcess("1SCF " + GetParam().keys, GetParam().geometry);
  const Table t = bondFrameTable();
  const int n = MOLSPEC.NATREAL;
  for (int a = 2; a <= n; ++a)
    for (int b = 1; b < a; ++b) {
      double s = 0.0;
      for (int i = t.first[a - 1]; i < t.first[a]; ++i)
        for (int j = t.first[b - 1]; j < t.first[b]; ++j) s += t(i, j);
      EXPECT_NEAR(s, bondIndex(a, b), 1e-8) << a << "," << b;
    }
  // The diagonal: each component's total over the other atoms; same-atom pairs are zero.
  for (int a = 1; a <= n; ++a)
    for (int i = t.first[a - 1]; i < t.first[a]; ++i) {
      double row = 0.0;
      for (int j = 1; j < t.first[n]; ++j)
        if (j != i) row += t(i, j);
      EXPECT_NEAR(t(i, i), row, 1e-12);
      for (int j = t.first[a - 1]; j < i; ++j) EXPECT_EQ(t(i, j), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Molecules, DENROTSums,
    ::testing::Values(Molecule{"water", "", " O\n H 0.96 1\n H 0.96 1 104.5 1 1 2\n"},
                      Molecule{"tilted formaldehyde", "",
                               " C\n O 1.22 1\n H 1.10 1 122 1 1 2\n H 1.10 1 118 1 160 1 1 2 3\n"},
                      Molecule{"chromium trioxide", "",
                               " CR\n O 1.6 1\n O 1.6 1 120 1 1 2\n O 1.6 1 115 1 170 1 1 2 3\n"}),
    testing::NamedByWhat());

TEST(DENROT, EthyleneHasOnePiBondBesideItsSigmaBondAndN2Two) {
  testing::runJobInProcess("1SCF", " C\n C 1.33 1\n H 1.08 1 121 1 1 2\n H 1.08 1 121 1 180 1 1 2 3\n"
                                   " H 1.08 1 121 1 0 1 2 1 3\n H 1.08 1 121 1 180 1 2 1 3\n");
  Table t = bondFrameTable();
  // Components of carbon 2 (rows) against carbon 1: s, p sigma, p pi.
  EXPECT_NEAR(t(t.first[1] + 2, t.first[0] + 2), 1.0, 0.05);
  double sigma = 0.0;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) sigma += t(t.first[1] + i, t.first[0] + j);
  EXPECT_NEAR(sigma, 1.0, 0.1);
  testing::runJobInProcess("1SCF", " N\n N 1.10 1\n");
  t = bondFrameTable();
  EXPECT_NEAR(t(t.first[1] + 2, t.first[0] + 2), 2.0, 0.05);
}

TEST(DENROT, HydrogenMoleculeGivesTwoSigmaComponentsWhoseDiagonalEqualsTheBond) {
  const auto job = testing::runJobInProcess("1SCF GEO-OK PI", " H\n H 0.74 1\n");
  const std::size_t at = testing::findLine(job, "          SIGMA-PI BOND-ORDER MATRIX");
  ASSERT_LT(at + 7, job.size());
  const std::vector<std::string> l(job.begin() + static_cast<long>(at) + 1, job.begin() + static_cast<long>(at) + 7);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "                 S-SIGMA    S-SIGMA");
  EXPECT_EQ(l[2], "                  H  1       H  2");
  EXPECT_EQ(l[3], std::string(30, '-'));
  EXPECT_EQ(l[4].substr(0, 14), " S-SIGMA  H  1");
  EXPECT_EQ(l[5].substr(0, 14), " S-SIGMA  H  2");
  EXPECT_EQ(l[5].substr(14, 11), l[5].substr(25, 11));
  EXPECT_EQ(l[4].substr(14), l[5].substr(14, 11));
}

class DENROTListing : public testing::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    keywords("1SCF PI");
  }
  void atoms(const std::vector<int>& codes) {
    std::vector<testing::Atom> a;
    for (std::size_t i = 0; i < codes.size(); ++i) a.push_back({codes[i], 2.0 * static_cast<double>(i), 0.3, 0, 0, 0, 0});
    geometry(a, true);
    const int n = MOLSPEC.NORBTOT;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) DENSMAT.PTOT(packedIndex(i, j)) = i == j ? 1.0 : 0.1;
  }
};

TEST_F(DENROTListing, PointChargesAddNoRowsAndAtomsOfTwoOrbitalsAreRefused) {
  atoms({1, 104, 1});
  DENROT();
  auto l = lines("FOR006");
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[5].substr(0, 14), " S-SIGMA  H  3");
  CLOSE(6);
  std::remove("FOR006");
  OPEN(6, "FOR006");
  atoms({1, 55});
  DENROT();
  l = lines("FOR006");
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1], " ATOM   2 HAS NEITHER 1, 4 NOR 9 ORBITALS: NO SIGMA-PI ANALYSIS");
}

// 45 components: the first block's rows fill its page at the 42nd, the rest follow a page mark
// under the repeated header; the second block (from component 7) fits on that page, the third
// starts a page of its own.
TEST_F(DENROTListing, PagesTheBlocksOfSixColumns) {
  atoms(std::vector<int>(45, 1));
  DENROT();
  const auto l = lines("FOR006");
  std::vector<int> marks;
  for (int k = 1; k <= static_cast<int>(l.size()); ++k)
    if (l[static_cast<std::size_t>(k - 1)] == "1") marks.push_back(k);
  ASSERT_GE(marks.size(), 2u);
  EXPECT_EQ(marks[0], 4 + 42 + 1);  // header, 42 rows, then the mark
  EXPECT_EQ(l[static_cast<std::size_t>(marks[0])], "");
  EXPECT_EQ(l[static_cast<std::size_t>(marks[0] + 1)].substr(0, 25), std::string(18, ' ') + "S-SIGMA");
  EXPECT_EQ(l[static_cast<std::size_t>(marks[0] + 2)].substr(0, 24), std::string(19, ' ') + " H  1");
  EXPECT_EQ(l[static_cast<std::size_t>(marks[0] + 4)].substr(0, 14), " S-SIGMA  H 43");
  // Block two right after row 45, starting with component 7; block three after a mark.
  const int second = marks[0] + 4 + 3;
  EXPECT_EQ(l[static_cast<std::size_t>(second)], "");
  EXPECT_EQ(l[static_cast<std::size_t>(second + 2)].substr(0, 22), std::string(17, ' ') + " H  7");
  EXPECT_EQ(l[static_cast<std::size_t>(second + 4)].substr(0, 14), " S-SIGMA  H  7");
  EXPECT_EQ(marks[1], second + 4 + 39 + 1);
  EXPECT_EQ(l[static_cast<std::size_t>(marks[1] + 2)].substr(0, 22), std::string(17, ' ') + " H 13");
  EXPECT_EQ(l[3], std::string(78, '-'));
}

}  // namespace
}  // namespace quelt
