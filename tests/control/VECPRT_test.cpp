/*
 * Prints small matrices through VECPRT and MATOUT and compares the listing with records rebuilt
 * here column by column. VECPRT takes a lower triangle packed by rows, MATOUT a matrix stored by
 * columns with a value for each column; both print at most six columns in a block. A negative
 * order or row count asks for plain numbers as labels, while a positive one is matched with the
 * atoms and orbitals set in MOLSPEC, so the labelling tests fill that area first.
 */
#include "control/control.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "geometry_fixture.h"

namespace quelt {
namespace {

using testing::GeometryTest;
using testing::Listing;

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
std::string fixed(const char* fmt, double v) {
  char b[32];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}
std::string integer(const char* fmt, int v) {
  char b[32];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

// The block header of plain labels for columns first..last.
std::string plainHeader(int first, int last) {
  // A label takes 9 characters and the gap 2, which makes 11 per column, the width of the
  // \"%11.6f\" values beneath.
  std::string s = blanks(13);
  for (int c = first; c <= last; ++c) s += (c > first ? "  " : "") + blanks(6) + integer("%3d", c);
  return s;
}
// The rule needs two pieces per column and one more: 13 for six columns, 5 for two, 3 for one.
std::string dashes(int pieces) {
  std::string s = " ";
  for (int k = 0; k < pieces; ++k) s += "------";
  return s;
}

class VECPRTTest : public GeometryTest {
 protected:
  // Element (r, s) of the triangle is r + s/100.
  std::vector<double> triangle(int n) {
    // Rows follow one another without gaps, so (r, s) sits at index r(r-1)/2 + s-1: element (3,
    // 2), with value 3.02, is at index 4.
    std::vector<double> t;
    for (int r = 1; r <= n; ++r)
      for (int s = 1; s <= r; ++s) t.push_back(r + s / 100.0);
    return t;
  }
  void twoHydrogens() {
    auto& mol = MOLSPEC;
    mol.NATREAL = 2;
    mol.ATNUM(1) = mol.ATNUM(2) = 1;
    mol.ORBFST(1) = mol.ORBLST(1) = 1;
    mol.ORBFST(2) = mol.ORBLST(2) = 2;
  }
};

// Block one carries columns 1 to 6 for all seven rows, row 7 being cut at column 6. Block two is
// left with column 7, where just row 7 reaches the diagonal.
TEST_F(VECPRTTest, PrintsOrderSevenInTwoBlocksWithPlainLabels) {
  const auto t = triangle(7);
  Listing listing("vecprt_seven.txt");
  VECPRT(t.data(), -7);
  std::vector<std::string> expected{"0", plainHeader(1, 6), dashes(13)};
  for (int r = 1; r <= 7; ++r) {
    std::string row = " " + blanks(5) + integer("%5d", r);
    for (int s = 1; s <= std::min(r, 6); ++s) row += fixed("%11.6f", r + s / 100.0);
    expected.push_back(row);
  }
  expected.insert(expected.end(), {"0", plainHeader(7, 7), dashes(3), "          7   7.070000"});
  EXPECT_EQ(listing.lines(), expected);
}

TEST_F(VECPRTTest, StartsANewPageBeforeRowFortyThree) {
  const auto t = triangle(50);
  Listing listing("vecprt_page.txt");
  VECPRT(t.data(), -50);
  const auto lines = listing.lines();
  ASSERT_GT(lines.size(), 50u);
  // Three header records come first, so row r stands at index r + 2 until the page break.
  EXPECT_EQ(lines[44].substr(0, 11), "         42");
  EXPECT_EQ(lines[45], "1");
  EXPECT_EQ(lines[46], "0");
  EXPECT_EQ(lines[47], plainHeader(1, 6));
  EXPECT_EQ(lines[48], dashes(13));
  EXPECT_EQ(lines[49].substr(0, 11), "         43");
  // The second page holds 47 rows: rows 43 to 89 of a larger triangle.
}

TEST_F(VECPRTTest, LabelsByAtomWhenTheOrderIsTheNumberOfAtoms) {
  twoHydrogens();  // two atoms and two orbitals: the atoms win
  const std::vector<double> t{1.0, 0.5, 1.0};
  Listing listing("vecprt_atoms.txt");
  VECPRT(t.data(), 2);
  const std::vector<std::string> expected{
      "0",
      blanks(13) + "     H  1" + "  " + "     H  2",
      dashes(5),
      "     H    1   1.000000",
      "     H    2   0.500000   1.000000",
  };
  EXPECT_EQ(listing.lines(), expected);
}

// Order 5 equals the orbital count and not the two atoms, so rows take orbital names: carbon owns
// orbitals 1 to 4 and hydrogen orbital 5.
TEST_F(VECPRTTest, LabelsByOrbitalWhenTheOrderIsTheNumberOfOrbitals) {
  auto& mol = MOLSPEC;
  mol.NATREAL = 2;
  mol.ATNUM(1) = 6, mol.ORBFST(1) = 1, mol.ORBLST(1) = 4;
  mol.ATNUM(2) = 1, mol.ORBFST(2) = 5, mol.ORBLST(2) = 5;
  const auto t = triangle(5);
  Listing listing("vecprt_orbitals.txt");
  VECPRT(t.data(), 5);
  const auto lines = listing.lines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], blanks(13) + "  S  C  1" + "  " + " PX  C  1" + "  " + " PY  C  1" + "  " + " PZ  C  1" + "  " +
                          "  S  H  2");
  EXPECT_EQ(lines[4].substr(0, 11), " PX  C    1");
  EXPECT_EQ(lines[7].substr(0, 11), "  S  H    2");
}

class MATOUTTest : public VECPRTTest {};

TEST_F(MATOUTTest, PrintsColumnsWithTheirValues) {
  // Column two starts at v[3], so row 2 of column 2 is v[4], 0.5.
  const double v[] = {0.1, 0.2, 0.3, -0.4, 0.5, 0.6};  // 3 x 2, leading dimension 3
  const double values[] = {-1.5, 2.25};
  int nrow = -3;
  Listing listing("matout_plain.txt");
  MATOUT(v, values, 2, nrow, 3);
  EXPECT_EQ(nrow, 3);  // a negative row count comes back positive
  const std::vector<std::string> expected{
      "", "", "", "", "    ROOT NO.    1           2", "", "            -1.50000     2.25000", "  ",
      "         1   0.10000    -0.40000", "         2   0.20000     0.50000", "         3   0.30000     0.60000",
  };
  EXPECT_EQ(listing.lines(), expected);
}

// The first value alone decides: 7.0 in the second column does not bring the line back. The empty
// record before the values goes too, which moves the \"  \" record from index 7 to 5. Negative
// zero compares equal to zero and acts the same.
TEST_F(MATOUTTest, OmitsTheValueLineWhenTheFirstValueIsZero) {
  const double v[] = {1.0, 2.0};
  for (double first : {0.0, -0.0}) {
    const double values[] = {first, 7.0};
    int nrow = 1;
    Listing listing("matout_zero.txt");
    MATOUT(v, values, 2, nrow, 1);
    const auto lines = listing.lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5], "  ");
  }
}

TEST_F(MATOUTTest, SeparatesAtomsByAnEmptyLineBeforeEachSOrbital) {
  twoHydrogens();
  const double v[] = {0.7, 0.7, 0.7, -0.7};
  const double values[] = {-0.5, 0.5};
  int nrow = 2;
  Listing listing("matout_atoms.txt");
  MATOUT(v, values, 2, nrow, 2);
  const auto lines = listing.lines();
  ASSERT_EQ(lines.size(), 12u);
  // This separator follows the header's own \"  \" record at index 7, so two such records precede
  // the first atom.
  EXPECT_EQ(lines[8], "  ");
  EXPECT_EQ(lines[9], "  S  H   1   0.70000     0.70000");
  EXPECT_EQ(lines[10], "  ");
  EXPECT_EQ(lines[11], "  S  H   2   0.70000    -0.70000");
}

TEST_F(MATOUTTest, BreaksPagesAfterFortyRowsAndBeforeEachBlockOfALongMatrix) {
  std::vector<double> v(41 * 7, 0.25);
  std::vector<double> values(7, 1.0);
  int nrow = 41;
  Listing listing("matout_pages.txt");
  MATOUT(v.data(), values.data(), 7, nrow, 41);
  const auto lines = listing.lines();
  // Block 1: 4 empty lines, numbers, empty, values, "  ", 40 rows, "1", row 41; then "1".
  ASSERT_GT(lines.size(), 52u);
  // Rows 1 to 40 fill indices 8 to 47.
  EXPECT_EQ(lines[47].substr(0, 10), "        40");
  EXPECT_EQ(lines[48], "1");
  EXPECT_EQ(lines[49].substr(0, 10), "        41");
  EXPECT_EQ(lines[50], "1");
  // Column 7 opens the second block, whose four empty records occupy indices 51 to 54.
  EXPECT_EQ(lines[55], "    ROOT NO.    7");
}

}  // namespace
}  // namespace quelt
