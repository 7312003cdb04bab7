/*
 * Checks the two forms in which GEOUT prints the current geometry: a table with a heading for
 * argument 1, and plain data lines followed by the symmetry relations for -6. Each test sets the
 * shared geometry, variable, relation, path or label tables first, then opens a listing, calls
 * GEOUT and compares the lines. The output depends on all of those tables, so they must be
 * complete before the call.
 */
#include "control/control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry_fixture.h"

namespace quelt {
namespace {

using testing::GeometryTest;
using testing::kDeg;
using testing::Listing;
using testing::setRelations;
using testing::setVariables;
using testing::setZmatrix;

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

class GEOUTTest : public GeometryTest {
 protected:
  // Water with both bond lengths and the angle as variables.
  void water() {
    // Both hydrogens are bound to atom 1, and atom 3 takes its angle from atom 2. The two bonds
    // are equal but separate variables, so no relation links them and no symmetry line is due.
    setZmatrix({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 1, 0, 0}, {1, 0.96, 104.5, 0, 1, 2, 0}});
    setVariables({{2, 1}, {3, 1}, {3, 2}});
  }
};

const std::vector<std::string> kTableHeader{
    "",
    "    ATOM   CHEMICAL  BOND LENGTH    BOND ANGLE     TWIST ANGLE",
    "   NUMBER  SYMBOL    (ANGSTROMS)     (DEGREES)      (DEGREES)",
    "    (I)                  NA:I          NB:NA:I      NC:NB:NA:I     NA   NB   NC",
    "",
};

TEST_F(GEOUTTest, PrintsTheGeometryTable) {
  water();
  Listing listing("geout_table.txt");
  GEOUT(1);
  auto expected = kTableHeader;
  expected.push_back("      1      O       ");
  // The 30 blanks stand for the empty angle and twist columns. In the next row the angle field
  // takes 17 of them and leaves 13, so the reference atoms stay in line.
  expected.push_back("      2      H         0.96000  *" + blanks(30) + "    1");
  expected.push_back("      3      H         0.96000  *     104.50000  *" + blanks(13) + "    1    2");
  EXPECT_EQ(listing.lines(), expected);  // no empty line, no symmetry lines
}

TEST_F(GEOUTTest, WritesDataLinesWithChargesAndSymmetryLines) {
  setZmatrix({{8, 0, 0, 0, 0, 0, 0},
              {99, 1.0, 0, 0, 1, 0, 0},
              {1, 0.96, 52.25, 0, 1, 2, 0},
              {1, 0.96, 52.25, 180, 1, 2, 3}});
  setVariables({{3, 1}, {3, 2}});
  // Atom 4's bond and angle follow atom 3's. They are therefore written with flag 0, while atom
  // 3's own values, being variables, carry 1.
  setRelations({{3, 1, 4}, {3, 2, 4}});
  Listing listing("geout_lines.txt");
  GEOUT(-6);
  // The dummy atom, code 99, is written XX and has no charge at the end of its line. A symmetry
  // line holds the reference atom, the function and the dependent atom.
  const std::vector<std::string> expected{
      "  O    0.0000000  0      0.000000  0      0.000000  0    0    0    0      0.0000",
      " XX    1.0000000  0      0.000000  0      0.000000  0    1    0    0",
      "  H    0.9600000  1     52.250000  1      0.000000  0    1    2    0      0.0000",
      "  H    0.9600000  0     52.250000  0    180.000000  0    1    2    3      0.0000",
      "",
      "   3  1    4",
      "   3  2    4",
  };
  EXPECT_EQ(listing.lines(), expected);
}

TEST_F(GEOUTTest, GroupsRelationsSixteenToALine) {
  std::vector<testing::ZAtom> atoms{{6, 0, 0, 0, 0, 0, 0}, {6, 1.5, 0, 0, 1, 0, 0}, {6, 1.5, 109, 0, 2, 1, 0}};
  std::vector<std::array<int, 3>> list;
  // Twenty dependent atoms share one reference and function: 4 to 19 fill the first line with
  // sixteen, and 20 to 23 go to a second that repeats the reference and function.
  for (int i = 4; i <= 23; ++i) {
    atoms.push_back({1, 1.1, 109, 10.0 * i, 1, 2, 3});
    list.push_back({2, 1, i});
  }
  setZmatrix(atoms);
  setRelations(list);
  Listing listing("geout_groups.txt");
  GEOUT(-6);
  const auto lines = listing.lines();
  ASSERT_EQ(lines.size(), 23u + 3u);
  EXPECT_EQ(lines[23], "");
  EXPECT_EQ(lines[24], "   2  1    4   5   6   7   8   9  10  11  12  13  14  15  16  17  18  19");
  EXPECT_EQ(lines[25], "   2  1   20  21  22  23");
}

// A bond angle outside 0 to 180 is mirrored and the dihedral turned by 180 to keep the same point:
// 190 and 10 become 170 and 190, and 190 is then printed as -170. Both -180 and 180 are left as
// they are.
TEST_F(GEOUTTest, FoldsAnglesAndDihedralsIntoTheirRanges) {
  struct Case {
    double angle, dihedral;
    const char* printed;  // angle and dihedral fields of the data line
  } cases[] = {
      {190, 10, "    170.000000  0   -170.000000"},
      {100, 190, "    100.000000  0   -170.000000"},
      {100, 540, "    100.000000  0    180.000000"},
      {180, 30, "    180.000000  0     30.000000"},
      {-30, 0, "     30.000000  0    180.000000"},
      {100, -180, "    100.000000  0   -180.000000"},
      {100, -200, "    100.000000  0    160.000000"},
  };
  for (const auto& c : cases) {
    setZmatrix({{6, 0, 0, 0, 0, 0, 0},
                {6, 1.5, 0, 0, 1, 0, 0},
                {6, 1.5, 109, 0, 2, 1, 0},
                {6, 1.5, c.angle, c.dihedral, 3, 2, 1}});
    Listing listing("geout_fold.txt");
    GEOUT(-6);
    const auto lines = listing.lines();
    ASSERT_GE(lines.size(), 4u);
    // The first 19 columns hold the symbol, the bond length and its flag; the 31 after them end
    // just before the dihedral's flag.
    EXPECT_EQ(lines[3].substr(19, 31), c.printed) << c.angle << " " << c.dihedral;
  }
}

TEST_F(GEOUTTest, PrintsACartesianGeometryAsInternalCoordinates) {
  const double x = 0.96 * std::cos(104.5 * kDeg), y = 0.96 * std::sin(104.5 * kDeg);
  // The 99 as the first atom's reference marks the geometry as Cartesian, so the three values of
  // an atom are x, y and z.
  setZmatrix({{8, 0, 0, 0, 99, 0, 0}, {1, 0.96, 0, 0, 0, 0, 0}, {1, x, 0, 0, 0, 0, 0}});
  // GEO takes the coordinate first and the atom second, so this is atom 3's y. With the oxygen at
  // the origin and atom 2 on the x axis, atom 3 lies 0.96 away at 104.5 degrees.
  GEOARR.GEO(2, 3) = y;
  GEOARR.GEO(3, 3) = 0.0;
  OPTVAR.NVAR = 0;  // whatever was optimised, every meaningful coordinate is flagged
  Listing listing("geout_cartesian.txt");
  GEOUT(1);
  auto expected = kTableHeader;
  expected.push_back("      1      O       ");
  expected.push_back("      2      H         0.96000  *" + blanks(30) + "    1");
  expected.push_back("      3      H         0.96000  *     104.50000  *" + blanks(13) + "    1    2");
  EXPECT_EQ(listing.lines(), expected);
  EXPECT_EQ(ZMCONN.NA(1), 99);
  // GEOUT leaves the connections it worked out in ZMCONN, where atom 3 had none before the call;
  // the mark 99 on atom 1 stays.
  EXPECT_EQ(ZMCONN.NA(3), 1);
  EXPECT_EQ(ZMCONN.NB(3), 2);
  EXPECT_EQ(GEOARR.GEO(1, 3), x);  // the geometry itself is not changed
}

TEST_F(GEOUTTest, MarksTheReactionCoordinate) {
  water();
  // Atom 3's angle is also a variable here, yet the path mark wins: + in place of * in the table,
  // and -1 in place of 1 in the data lines.
  PATHCT.PATHAT = 3;
  PATHCT.PATHTYP = 2;
  {
    Listing listing("geout_path.txt");
    GEOUT(1);
    EXPECT_EQ(listing.lines().back(),
              "      3      H         0.96000  *     104.50000  +" + blanks(13) + "    1    2");
  }
  Listing listing("geout_path_lines.txt");
  GEOUT(-6);
  EXPECT_EQ(listing.lines()[2], "  H    0.9600000  1    104.500000 -1      0.000000  0    1    2    0      0.0000");
}

TEST_F(GEOUTTest, WidensTheAtomTextForLabels) {
  water();
  // The longest label sets the width for all atoms. A shorter one is filled with blanks, and the
  // bond length starts five columns further right than on a line without labels.
  ATLABTX.LABLEN = 7;  // "(HBETA)"
  ATLABTX.LABELS(2) = "(HA)";
  ATLABTX.LABELS(3) = "(HBETA)";
  Listing listing("geout_labels.txt");
  GEOUT(-6);
  const auto lines = listing.lines();
  ASSERT_GE(lines.size(), 3u);
  // Atom text of 9 columns; the charge then follows one blank.
  EXPECT_EQ(lines[1], "  H(HA)     0.9600000  1      0.000000  0      0.000000  0    1    0    0  0.0000");
  EXPECT_EQ(lines[2].substr(0, 10), "  H(HBETA)");
}

}  // namespace
}  // namespace quelt
