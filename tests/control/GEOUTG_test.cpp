/*
 * Checks the Z-matrix that GEOUTG writes with names in place of numbers, and the name builder XXX.
 * Each test fills the shared geometry, variable and relation tables through the fixture helpers,
 * opens a listing, calls GEOUTG on unit 6 and compares the text. The atom lines come first, then
 * an empty line, then one line for each variable with its value.
 */
#include "control/control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry_fixture.h"

namespace quelt {
namespace {

using testing::GeometryTest;
using testing::Listing;
using testing::setRelations;
using testing::setVariables;
using testing::setZmatrix;

class GEOUTGTest : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    // With "---" in a slot GEOUTG builds the name itself, so a test that wants its own name must
    // replace the slot after this set-up.
    for (int k = 1; k <= PARSYMB.size(); ++k) PARSYMB(k) = "---";
  }
};

TEST_F(GEOUTGTest, NamesTheVariablesAndListsThemByKind) {
  setZmatrix({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 1, 0, 0}, {1, 0.97, 104.5, 0, 1, 2, 0}});
  // Each pair is an atom and its coordinate: 1 bond length, 2 angle, 3 dihedral. Atom 3 refers to
  // atoms 1 and 2, so its angle is named a312.
  setVariables({{2, 1}, {3, 1}, {3, 2}});
  Listing listing("geoutg_water.txt");
  GEOUTG(6);
  const std::vector<std::string> expected{
      "  O  ",
      "  H     1   r21         ",
      "  H     1   r31            2   a312        ",
      "",
      "   r21            0.960000",
      "   r31            0.970000",
      "   a312         104.500000",
  };
  EXPECT_EQ(listing.lines(), expected);
}

TEST_F(GEOUTGTest, WritesNumbersForFixedValuesAndRepeatsTiedNames) {
  setZmatrix({{6, 0, 0, 0, 0, 0, 0},
              {99, 1.0, 0, 0, 1, 0, 0},
              {1, 1.1, 100, 0, 1, 2, 0},
              {1, 1.1, 100, 120, 1, 2, 3},
              {1, 1.1, 100, -120, 1, 2, 3}});
  setVariables({{3, 1}, {4, 3}});
  // Atom 4's bond length follows atom 3's; atom 5 takes atom 3's bond and the negative of
  // atom 4's dihedral.
  setRelations({{3, 1, 4}, {3, 1, 5}, {4, 14, 5}});
  Listing listing("geoutg_tied.txt");
  GEOUTG(6);
  const auto lines = listing.lines();
  // Five atom lines, the empty line and two variables; a tied value gets no line of its own at the
  // end.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], "  X     1    1.000000   ");  // a dummy atom is written X
  EXPECT_EQ(lines[2], "  H     1   r31            2  100.000000   ");
  EXPECT_EQ(lines[3], "  H     1   r31            2  100.000000      3   d4123          0");
  EXPECT_EQ(lines[4], "  H     1   r31            2  100.000000      3  -d4123          0");
  EXPECT_EQ(lines[6], "   r31            1.100000");
  EXPECT_EQ(lines[7], "   d4123        120.000000");
}

TEST_F(GEOUTGTest, UsesTheGivenNamesWithoutALeadingMinus) {
  setZmatrix({{6, 0, 0, 0, 0, 0, 0}, {6, 1.5, 0, 0, 1, 0, 0}});
  setVariables({{2, 1}});
  // The minus is dropped in the atom line and in the value list alike.
  PARSYMB(1) = "-RCC";
  Listing listing("geoutg_names.txt");
  GEOUTG(6);
  const auto lines = listing.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "  C     1   RCC         ");
  EXPECT_EQ(lines[3], "   RCC            1.500000");
}

// A relation may name a later atom as its reference, and a negated dihedral may refer to one
// written as a number: both must show the value the relation gives.
TEST_F(GEOUTGTest, FollowsLaterReferencesAndNegatesNumbers) {
  setZmatrix({{6, 0, 0, 0, 0, 0, 0},
              {6, 1.5, 0, 0, 1, 0, 0},
              {1, 1.1, 100, 0, 1, 2, 0},
              {1, 1.1, 100, -120, 1, 2, 3},
              {1, 1.1, 100, 120, 1, 2, 3}});
  setVariables({{5, 1}});
  // Atom 4 is written before its reference, atom 5. Its bond takes the name r51, while function 14
  // turns atom 5's fixed dihedral of 120 into -120, written as a number because no variable stands
  // behind it.
  setRelations({{5, 1, 4}, {5, 14, 4}});
  Listing listing("geoutg_later.txt");
  GEOUTG(6);
  const auto lines = listing.lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[3], "  H     1   r51            2  100.000000      3 -120.000000      0");
}

TEST(XXX, BuildsNamesFromTheAtomNumbers) {
  // The letter decides how many atom numbers are used: two for r, three for a, four for d. They
  // are joined without separators and the name is filled with blanks to 12 characters.
  struct Case {
    char letter;
    int i, j, k, l;
    const char* name;
  } cases[] = {{'r', 2, 1, 0, 0, "r21"},       {'a', 3, 2, 1, 0, "a321"},     {'d', 4, 3, 2, 1, "d4321"},
               {'r', 12, 1, 0, 0, "r121"},     {'d', 45, 44, 43, 12, "d45444312"}, {'a', 10, 9, 20, 0, "a10920"}};
  for (const auto& c : cases) {
    std::string name;
    XXX(c.letter, c.i, c.j, c.k, c.l, name);
    EXPECT_EQ(name.size(), 12u);
    EXPECT_EQ(name, std::string(c.name) + std::string(12 - std::string(c.name).size(), ' '));
  }
}

}  // namespace
}  // namespace quelt
