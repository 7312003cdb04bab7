/*
 * Writes small symmetry blocks to a file, lets GETSYM read them from unit 5 and checks the
 * relations stored in SYMDEP and the table printed. A relation joins one reference atom, one
 * function number and one dependent atom, so a line that names several dependent atoms gives
 * several relations. atoms() must run before GETSYM, which checks atom numbers against NATALL, and
 * data() must have opened unit 5; the Listing object is created before the call to catch what is
 * printed.
 */
#include "control/control.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "geometry_fixture.h"
#include "shared/text.h"

namespace quelt {
namespace {

using testing::GeometryTest;
using testing::Listing;

class GETSYMTest : public GeometryTest {
 protected:
  // The symmetry block as the data file holds it, on unit 5.
  void data(const std::vector<std::string>& lines) {
    std::ofstream out("getsym_test.dat");
    for (const auto& l : lines) out << l << "\n";
    // The file has to be closed before unit 5 opens it, or lines still in the stream's buffer
    // would not be there to read.
    out.close();
    OPEN(5, "getsym_test.dat");
  }
  void TearDown() override {
    CLOSE(5);
    std::remove("getsym_test.dat");
  }
  void atoms(int n) {
    ZMCONN.NATALL = n;
    for (int i = 1; i <= n; ++i) ZMCONN.ATLAB(i) = 6;
  }
};

TEST_F(GETSYMTest, ReadsPrintsAndDescribesTheRelations) {
  atoms(6);
  // The first line names three dependent atoms and the second one, which makes four relations. The
  // second line also shows that commas separate numbers as blanks do.
  data({" 2 1 3 4 5", " 5,14,6", "", "next job"});
  Listing listing("getsym_print.txt");
  GETSYM();
  const auto& sym = SYMDEP;
  ASSERT_EQ(sym.NDEP, 4);
  const int want[4][3] = {{2, 1, 3}, {2, 1, 4}, {2, 1, 5}, {5, 14, 6}};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(sym.LOCPAR(k), want[k - 1][0]);
    EXPECT_EQ(sym.IDEPFN(k), want[k - 1][1]);
    EXPECT_EQ(sym.LOCDEP(k), want[k - 1][2]);
  }
  const std::vector<std::string> expected{
      "",
      "",
      "",
      "     PARAMETER DEPENDENCE DATA",
      "",
      "        REFERENCE ATOM      FUNCTION NO.    DEPENDENT ATOM(S)",
      "            2                  1             3  4  5",
      "            5                 14             6",
      "",
      "             DESCRIPTIONS OF THE FUNCTIONS USED",
      "",
      "   1     " + padded(" BOND LENGTH    IS SET EQUAL TO THE REFERENCE BOND LENGTH", 60),
      "  14     " + padded(" DIHEDRAL ANGLE VARIES AS - REFERENCE DIHEDRAL", 60),
  };
  EXPECT_EQ(listing.lines(), expected);
  std::string next;
  ASSERT_EQ(readLine(5, next), ReadResult::Ok);  // the blank line ends the block and is used
  EXPECT_EQ(next, "next job");
}

// The position of the 0 decides what ends. As a fourth number it only cuts its own line short, so
// atom 5 is dropped and atom 4 counts; as the third number it ends the block, and " 4 3 5" is not
// read.
TEST_F(GETSYMTest, EndsTheBlockAtTheEndOfTheFileOrAZeroThirdNumber) {
  atoms(6);
  data({" 2 1 3", " 3 2 4 0 5"});
  GETSYM();
  EXPECT_EQ(SYMDEP.NDEP, 2);  // the 0 ends the dependent atoms of its line
  CLOSE(5);
  data({" 2 1 3", " 3 2 0 4", " 4 3 5"});
  GETSYM();
  EXPECT_EQ(SYMDEP.NDEP, 1);
}

TEST_F(GETSYMTest, ContinuesALongListOnIndentedLines) {
  atoms(20);
  data({" 1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", ""});
  Listing listing("getsym_long.txt");
  GETSYM();
  EXPECT_EQ(SYMDEP.NDEP, 14);
  const auto lines = listing.lines();
  ASSERT_GE(lines.size(), 8u);
  // Twelve dependent atoms fit on a line, so 2 to 13 stand here and 14 and 15 go on the next line,
  // indented to the same column.
  EXPECT_EQ(lines[6], "            1                  1             2  3  4  5  6  7  8  9 10 11 12 13");
  EXPECT_EQ(lines[7], std::string(43, ' ') + " 14 15");
}

TEST_F(GETSYMTest, TwelveDependentAtomsLeaveAnEmptyContinuationLine) {
  atoms(20);
  data({" 1 1 2 3 4 5 6 7 8 9 10 11 12 13", ""});
  Listing listing("getsym_twelve.txt");
  GETSYM();
  const auto lines = listing.lines();
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[6], "            1                  1             2  3  4  5  6  7  8  9 10 11 12 13");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "");  // the empty line before the descriptions
}

// Relations naming atoms outside the geometry would read or write coordinates of no atom.
TEST_F(GETSYMTest, StopsOnAnAtomOutsideTheGeometry) {
  struct Case {
    const char* line;
    const char* atom;
  } cases[] = {{" 2 1 3 7", "     7"}, {" 9 1 3", "     9"}, {" 0 1 3", "     0"}, {" 2 1 -3", "    -3"}};
  for (const auto& c : cases) {
    atoms(6);
    data({" 2 1 3", c.line, ""});
    Listing listing("getsym_outside.txt");
    EXPECT_THROW(GETSYM(), StopRun) << c.line;
    const auto lines = listing.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string(" SYMMETRY DATA NAME ATOM") + c.atom + ", BUT THE GEOMETRY HAS ATOMS 1 TO    6 ONLY")
        << c.line;
    // The relation that was refused must not be in the list: the valid first line may be stored,
    // but the bad atom number may not.
    for (int k = 1; k <= SYMDEP.NDEP; ++k) EXPECT_TRUE(SYMDEP.LOCDEP(k) >= 1 && SYMDEP.LOCDEP(k) <= 6) << c.line;
    // Closes the unit so that data() can write and open the same file again for the next case.
    CLOSE(5);
  }
}

TEST_F(GETSYMTest, StopsBeforeMoreRelationsThanTheListHolds) {
  atoms(40);
  std::string line = " 1 1";
  for (int a = 2; a <= 29; ++a) line += " " + std::to_string(a);
  std::vector<std::string> lines(24, line);  // 24 x 28 = 672 relations, 660 fit
  lines.push_back("");
  data(lines);
  Listing listing("getsym_many.txt");
  EXPECT_THROW(GETSYM(), StopRun);
  EXPECT_EQ(SYMDEP.NDEP, SYMDEP.LOCDEP.size());
  EXPECT_EQ(listing.lines().back(), " MORE THAN   660 SYMMETRY DEPENDENCES ARE NOT ALLOWED");
}

}  // namespace
}  // namespace quelt
