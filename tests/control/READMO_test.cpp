/*
 * Runs READMO on small data files and checks what it stores in the shared blocks, what it lists on
 * FOR006 and where it leaves the data file. The fixture's read writes the data, opens units 5 and
 * 6, runs one job and keeps the listing for listed to search; a StopRun becomes a false result.
 * The units stay open so that nextLine can carry on from unit 5, and a test therefore calls
 * closeAllUnits before it reads another job.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "scratch_folder.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

using quelt::testing::ScratchFolder;

// One job read from a data file, with the listing it left.
class ReadJob : public ::testing::Test {
 protected:
  void SetUp() override {
    // The blocks are global, so they are set up afresh for each test. This happens once per test,
    // not once per read: a second read starts from what the first left behind.
    initialiseStorage(kSize220);
    loadInitialData();
  }

  // Reads the first job of the data text; true when the reader returned, false when it stopped.
  bool read(const std::string& data) {
    ScratchFolder::write("FOR005", data);
    OPEN(5, "FOR005");
    OPEN(6, "FOR006");
    // Set on each call, so every job read this way counts as the first. A test of a later job has
    // to set up its units itself.
    CALCNO = 1;
    RSTFLG.JOBLOOP = 1;
    bool returned = true;
    ::testing::internal::CaptureStdout();
    try {
      READMO();
    } catch (const StopRun&) {
      returned = false;
    }
    ::testing::internal::GetCapturedStdout();
    // Unit 6 is still open here, so its output must be flushed before the file is read from disk.
    flushAllUnits();
    listing_ = ScratchFolder::lines("FOR006");
    return returned;
  }

  bool listed(const std::string& line) const {
    // Compares whole lines, so spacing counts, but not their order or how often they occur.
    return std::find(listing_.begin(), listing_.end(), line) != listing_.end();
  }

  // The next line of the data file after what the reader took.
  std::string nextLine() {
    std::string line;
    return readLine(5, line) == ReadResult::Ok ? line : std::string("<end>");
  }

  ScratchFolder scratch_;
  std::vector<std::string> listing_;
};

// The third line gives bond, angle and dihedral, each followed by a flag, then the reference atoms
// 1 and 2. Its hydrogen lies at 0.96 times the cosine and sine of 104.5 degrees, which is
// (-0.2404, 0.9294).
const std::string kWater = " O\n H 0.96\n H 0.96 0 104.5 0 0 0 1 2\n";

TEST_F(ReadJob, PrintsTheCartesianCoordinatesOfWater) {
  ASSERT_TRUE(read(" 1SCF\n WATER\n\n" + kWater + "\n"));
  EXPECT_TRUE(listed("          CARTESIAN COORDINATES "));
  EXPECT_TRUE(listed("    NO.       ATOM         X         Y         Z"));
  EXPECT_TRUE(listed("     1         O        0.0000    0.0000    0.0000"));
  EXPECT_TRUE(listed("     2         H        0.9600    0.0000    0.0000"));
  EXPECT_TRUE(listed("     3         H       -0.2404    0.9294    0.0000"));
  // Angles are held in radians once the job is read.
  EXPECT_DOUBLE_EQ(GEOARR.GEO(2, 3), 104.5 * (std::asin(1.0) / 90.0));
  EXPECT_EQ(OPTVAR.NVAR, 0);
}

// The title moves right by one column until a double blank absorbs the shift: in "ABC DEF  GHI"
// the first two words move, while GHI stays in column 10. A title that already begins with a blank
// is left alone.
TEST_F(ReadJob, ShiftsATitleThatBeginsInColumnOne) {
  struct Case {
    std::string title;
    std::string stored;
  };
  const Case cases[] = {
      {"ABC DEF  GHI", " ABC DEF GHI"},
      {" STARTS WITH A BLANK", " STARTS WITH A BLANK"},
      {std::string(80, 'X'), " " + std::string(80, 'X')},  // column 81 takes the last character
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(read(" 0SCF\n" + c.title + "\n\n" + kWater + "\n"));
    EXPECT_EQ(JOBTEXT.JOBCOMMENT, std::string(c.stored).append(81 - c.stored.size(), ' ')) << c.title;
    closeAllUnits();
  }
}

TEST_F(ReadJob, ShowsTheLastMethodNamedBeforeTheKeywordCheckRefusesTwo) {
  EXPECT_FALSE(read(" 0SCF AM1 PM3\n\n\n" + kWater + "\n"));
  EXPECT_TRUE(listed(std::string(29, ' ') + "    PM3 CALCULATION RESULTS"));
}

TEST_F(ReadJob, OldGeometryOnTheFirstJobReadsNoGeometry) {
  ASSERT_TRUE(read(" 0SCF OLDGEO\n\n\n O\n"));
  EXPECT_EQ(ZMCONN.NATALL, 0);
  // The atom line is still unread, which shows that the reader did not take it for geometry.
  EXPECT_EQ(nextLine().substr(0, 2), " O");
}

TEST_F(ReadJob, RefusesIllDefinedReferenceAtoms) {
  struct Case {
    const char* fourth;
    const char* why;
    // Tells the two kinds of refusal apart: the first three come after the geometry has been
    // listed, the last before its heading is printed.
    bool geometryShown;
  };
  const Case cases[] = {
      {" H 1.0 1 100 1 120 1 1 1 2\n", "bond and angle on the same atom", true},
      {" H 1.0 1 100 1 120 1 1 2 2\n", "angle and dihedral on the same atom", true},
      {" H 1.0 1 100 1 120 1 5 1 2\n", "an atom after it", true},
      {" H 1.0 1 100 1 120 1 -1 1 2\n", "a negative atom number, refused as it is read", false},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(read(" 0SCF\n\n\n" + kWater + c.fourth + "\n")) << c.why;
    EXPECT_TRUE(listed(" ATOM NUMBER   4 IS ILL-DEFINED")) << c.why;
    EXPECT_EQ(listed("  GEOMETRY READ IN"), c.geometryShown) << c.why;
    closeAllUnits();
  }
}

// Methane with its atoms in Cartesian coordinates, optionally after a dummy atom.
std::string methane(bool flagged, bool dummyFirst) {
  // The blanks on both sides let a test find a flag as " 1 " without matching digits inside a
  // coordinate.
  const char* f = flagged ? " 1 " : " 0 ";
  std::string g = dummyFirst ? " XX 0.0 0 0.0 0 1.0 0\n" : "";
  // Half the edge of a cube with carbon at its centre and hydrogens at four corners; the bond is
  // this times the square root of three, about 1.09.
  const double c = 0.629312;
  const double xyz[5][3] = {{0, 0, 0}, {c, c, c}, {-c, -c, c}, {-c, c, -c}, {c, -c, -c}};
  for (int i = 0; i < 5; ++i) {
    g += i == 0 ? " C" : " H";
    for (double v : xyz[i]) g += " " + std::to_string(v) + f;
    g += "\n";
  }
  return g;
}

// Without a dummy atom the counts add up to 9, which is 3 times 5 less the 6 motions of the
// molecule as a whole. With one they add up to 11, since the limits follow the place in the input,
// though the first kept atom still has none.
TEST_F(ReadJob, CartesianInputWithXyzGetsThreeVariablesPerAtomBeyondTheThird) {
  struct Case {
    bool dummyFirst;
    std::vector<int> perAtom;  // variables of the kept atoms 1..5
  };
  const Case cases[] = {
      {false, {0, 1, 2, 3, 3}},
      {true, {0, 2, 3, 3, 3}},  // a dummy atom first: the second kept atom is third in the input
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(read(" 1SCF XYZ\n\n\n" + methane(true, c.dummyFirst) + "\n"));
    // Five in both cases, so the dummy atom has been dropped and the kept atoms renumbered from 1.
    EXPECT_EQ(ZMCONN.NATALL, 5);
    EXPECT_EQ(ZMCONN.NA(1), 99);
    std::vector<int> perAtom(5, 0);
    // The first index of VARLOC gives the atom a variable belongs to, counted from 1, hence the
    // step down for the vector.
    for (int v = 1; v <= OPTVAR.NVAR; ++v) ++perAtom[OPTVAR.VARLOC(1, v) - 1];
    EXPECT_EQ(perAtom, c.perAtom);
    for (int j = 1; j <= 3; ++j) {
      double mean = 0.0;
      // A plain average over the kept atoms. The dummy atom sits at a height of 1.0, so counting
      // it in would leave this mean at about -0.17 for the third coordinate.
      for (int k = 1; k <= 5; ++k) mean += GEOARR.GEO(j, k);
      EXPECT_NEAR(mean / 5, 0.0, 1e-12) << "centred, coordinate " << j;
    }
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(ZMCONN.ATLAB(k), k == 1 ? 6 : 1);
    closeAllUnits();
  }
}

TEST_F(ReadJob, CartesianInputWithoutXyzNeedsEveryCoordinateMarked) {
  ASSERT_TRUE(read(" 1SCF\n\n\n" + methane(true, false) + "\n"));
  EXPECT_EQ(OPTVAR.NVAR, 9);
  closeAllUnits();
  std::string some = methane(true, false);
  some.replace(some.find(" 1 "), 3, " 0 ");  // no coordinate of atom 1 has a meaning anyway
  // This is the flag on the last coordinate of the last hydrogen, which does count, so it is the
  // one that gets the job refused. The replacement has the same length and shifts no column.
  some.replace(some.rfind(" 1 "), 3, " 0 ");
  EXPECT_FALSE(read(" 1SCF\n\n\n" + some + "\n"));
  EXPECT_TRUE(listed("          TO BE RUN IN INTERNAL COORDINATES, "));
  EXPECT_TRUE(listed("          BUT NOT ALL COORDINATES MARKED FOR OPTIMISATION"));
  EXPECT_TRUE(listed("          QUELT, BY DEFAULT, USES INTERNAL COORDINATES"));
}

TEST_F(ReadJob, TwoReactionCoordinatesMakeAGridOnlyWithStep1) {
  // The two -1 flags mark the bond and the angle of atom 3 as reaction coordinates; the single
  // flag of 1, on the first bond, is the one variable left.
  const std::string geometry = " O\n H 0.96 1\n H 0.96 -1 104.5 -1 0 0 1 2\n\n";
  ASSERT_TRUE(read(" 0SCF STEP1=0.1 STEP2=5\n\n\n" + geometry));
  EXPECT_EQ(PATHCT.PATHAT, 0);
  EXPECT_EQ(GRIDDM.GRIDAT1, 3);
  EXPECT_EQ(GRIDDM.GRIDTYP1, 1);
  EXPECT_EQ(GRIDDM.GRIDAT2, 3);
  EXPECT_EQ(GRIDDM.GRIDTYP2, 2);
  EXPECT_EQ(OPTVAR.NVAR, 1);
  closeAllUnits();
  EXPECT_FALSE(read(" 0SCF\n\n\n" + geometry + "1.0 1.1\n\n"));
  EXPECT_TRUE(listed(" ONLY ONE REACTION COORDINATE PERMITTED"));
}

// The -1 makes the second bond the reaction coordinate, and the two flags of 1 give the two
// variables.
const std::string kPathWater = " O\n H 0.96 1\n H 0.96 -1 104.5 1 0 0 1 2\n\n";

TEST_F(ReadJob, ReadsPathPointsUpToALineWithoutNumbers) {
  ASSERT_TRUE(read(" 0SCF\n\n\n" + kPathWater + " 1.0 1.1\n 1.2\n\n NEXT\n"));
  EXPECT_EQ(PATHCT.PATHAT, 3);
  EXPECT_EQ(PATHCT.PATHTYP, 1);
  // The geometry's own value comes first, then the points from the data, then -1.0E12 as the end
  // mark. Code that walks the path relies on that order.
  const double want[] = {0.96, 1.0, 1.1, 1.2, -1.0E12};
  for (int k = 1; k <= 5; ++k) EXPECT_DOUBLE_EQ(PATHCT.PATHVAL(k), want[k - 1]) << k;
  EXPECT_TRUE(listed("           POINTS ON REACTION COORDINATE"));
  EXPECT_TRUE(listed("              0.96    1.00    1.10    1.20"));
  // The line without numbers has been consumed too, so reading goes on just after it.
  EXPECT_EQ(nextLine().substr(0, 5), " NEXT");
  EXPECT_EQ(OPTVAR.NVAR, 2);
}

TEST_F(ReadJob, AnglePathPointsAreReadInDegrees) {
  ASSERT_TRUE(read(" 0SCF\n\n\n O\n H 0.96 1\n H 0.96 1 104.5 -1 0 0 1 2\n\n 110 120\n\n"));
  EXPECT_EQ(PATHCT.PATHTYP, 2);
  // The points are converted with this rounded factor, while the geometry uses asin(1)/90. The two
  // differ by more than the comparison allows, so they cannot be swapped here.
  EXPECT_DOUBLE_EQ(PATHCT.PATHVAL(2), 110 * 0.01745329252);
  EXPECT_TRUE(listed("            104.50  110.00  120.00"));
}

TEST_F(ReadJob, RefusesFaultyPathPoints) {
  std::string many;
  // Makes 199 points from 1.001 to 1.199, eight to a line, which is 72 columns. The last line
  // holds seven and has no newline, so a case can still add a point to it.
  for (int k = 1; k <= 199; ++k) many += " " + std::to_string(1.0 + 0.001 * k) + (k % 8 == 0 ? "\n" : "");
  struct Case {
    std::string points;
    std::string message;
  };
  const Case cases[] = {
      {" 1.0 1.1 1.1\n\n", " TWO ADJACENT POINTS ARE IDENTICAL:    1.100    1.100"},
      {many + " 2.5\n\n", "    ONLY TWO HUNDRED POINTS ALLOWED IN REACTION COORDINATE"},
      {"\n", "           NO POINTS SUPPLIED FOR REACTION PATH"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(read(" 0SCF\n\n\n" + kPathWater + c.points)) << c.message;
    EXPECT_TRUE(listed(c.message)) << c.message;
    closeAllUnits();
  }
  // Two hundred values in all, the geometry's own included, fit with their end mark.
  ASSERT_TRUE(read(" 0SCF\n\n\n" + kPathWater + many + "\n\n"));
  EXPECT_DOUBLE_EQ(PATHCT.PATHVAL(200), 1.199);
  EXPECT_DOUBLE_EQ(PATHCT.PATHVAL(201), -1.0E12);
}

TEST_F(ReadJob, ConstantStepPathsReadNoPointLines) {
  ASSERT_TRUE(read(" 0SCF STEP=0.1 POINT=10\n\n\n" + kPathWater + " 1.0 1.1\n"));
  EXPECT_EQ(PATHCT.PATHAT, 3);
  // The line of numbers is still waiting, so STEP= and POINT= together have replaced the point
  // lines.
  EXPECT_EQ(nextLine().substr(0, 8), " 1.0 1.1");
  closeAllUnits();
  // POINT= alone is no constant-step path: the point lines are read.
  ASSERT_TRUE(read(" 0SCF POINT=10\n\n\n" + kPathWater + " 1.0 1.1\n\n"));
  EXPECT_DOUBLE_EQ(PATHCT.PATHVAL(3), 1.1);
  closeAllUnits();
  struct Case {
    const char* keys;
    const char* message;
  };
  const Case cases[] = {
      {" 0SCF STEP=0.1 POINT=201", "    ONLY TWO HUNDRED POINTS ALLOWED IN REACTION COORDINATE"},
      {" 0SCF STEP=-0.1 POINT=10", "    STEP FOR BOND LENGTH SHOULD BE SET POSITIVE TO PREVENT TWO ATOMS COLLAPSE"},
      {" 0SCF STEP=0.1 POINT=10 NLLSQ", " NLLSQ USED WITH REACTION PATH; THIS OPTION IS NOT ALLOWED"},
  };
  for (const auto& c : cases) {
    // No point lines follow the geometry, and each set of keywords is refused with its own
    // message.
    EXPECT_FALSE(read(std::string(c.keys) + "\n\n\n" + kPathWater)) << c.keys;
    EXPECT_TRUE(listed(c.message)) << c.keys;
    closeAllUnits();
  }
}

TEST_F(ReadJob, AZMatrixOfNumbersTakesNoFlagsFromItsDetection) {
  // The first pass reads 109.5 as a flag of 109 and so finds the Z-matrix; the second pass
  // reads numbers only, so the geometry has no variables.
  ASSERT_TRUE(read(" 0SCF\n\n\n O\n H 1 1.0\n H 1 1.0 2 109.5\n\n"));
  EXPECT_EQ(ZMCONN.NATALL, 3);
  EXPECT_EQ(OPTVAR.NVAR, 0);
  EXPECT_EQ(PATHCT.PATHAT, 0);
  // The last line reads as bond 1.0 to atom 1 and angle 109.5 with atom 2, so the number must
  // arrive whole as the angle.
  EXPECT_DOUBLE_EQ(GEOARR.GEO(2, 3), 109.5 * (std::asin(1.0) / 90.0));
}

TEST_F(ReadJob, AZMatrixInALaterJobNeedsAigin) {
  ScratchFolder::write("FOR005", " 0SCF\n\n\n O\n H 1 ROH\n\n ROH 0.96\n\n");
  OPEN(5, "FOR005");
  OPEN(6, "FOR006");
  // Marks the job as a later one. The fixture's read would set this back to 1, so the test writes
  // the file and opens the units itself.
  CALCNO = 2;
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(READMO(), StopRun);
  ::testing::internal::GetCapturedStdout();
  flushAllUnits();
  listing_ = ScratchFolder::lines("FOR006");
  EXPECT_TRUE(listed("   GAUSSIAN INPUT REQUIRES STAND-ALONE JOB"));
  EXPECT_TRUE(listed("   OR KEYWORD \"AIGIN\""));
}

}  // namespace
}  // namespace quelt

namespace quelt {
namespace {

// The vector's point is 2.5 from the carbon, which lies at 1.5 on the first axis, at a right angle
// to the dummy atom: that gives (1.5, 2.5, 0).
TEST_F(ReadJob, ATranslationVectorLineShowsItsOwnPointAfterADummyAtom) {
  // The real-atom list lacks the vector's point; the line must not show another atom's.
  ASSERT_TRUE(read(" 0SCF\n\n\n XX\n C 1.5 1\n H 1.1 1 109 1 0 0 2 1\n Tv 2.5 1 90 0 0 0 2 1 3\n\n"));
  EXPECT_TRUE(listed("  Tv    1.5000000000000  1    2.5000000000000  1    0.0000000000000  1"));
  EXPECT_EQ(SOLIDS.NTVEC, 1);
  // Unlike in the XYZ jobs above, the dummy atom keeps its place as atom 1, so the vector is atom
  // 4 here but would be third in a list without dummies.
  EXPECT_EQ(ZMCONN.ATLAB(1), 99);
  EXPECT_EQ(ZMCONN.ATLAB(4), 107);
}

}  // namespace
}  // namespace quelt
