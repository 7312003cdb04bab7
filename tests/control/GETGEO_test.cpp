/*
 * Runs the geometry reader GETGEO on short data texts and compares what it leaves in shared
 * storage and in the listing with expected values. Most tests go through read(), which sets
 * KEYLINE and passes the text to the fixture's run(); a true result means the reader came back
 * normally, and a false one is expected where it has to stop. The tests then look at count, kind,
 * flags, ISOMASS, ZMCONN and GEOARR. As these areas outlive a single call, a test that reads
 * several texts calls SetUp() before each new one. Reference distances and angles are calculated
 * here from the input coordinates, so an error in the reader can't hide in its own results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "control/control.h"
#include "geometry_reader_fixture.h"
#include "scratch_folder.h"
#include "shared/elements.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::ScratchFolder;

// Codes start at 1 and table rows at 0, so oxygen, code 8, is row 7. The code must be at least 1:
// the cast would turn an index of -1 into a huge unsigned number.
double tableMass(int code) { return elementRows()[static_cast<std::size_t>(code - 1)].mass; }

// One call of the geometry reader on a data text, with the areas of a fresh run.
class GetgeoTest : public testing::GeometryReaderTest {
 protected:
  bool read(const std::string& data, const std::string& keys = "") {
    // The keywords have to be in place before run(), since the reader takes its options from
    // KEYLINE. The blank in front lets a keyword test that begins with a blank match the first
    // word too, so "VELO" is stored as " VELO" and filled up to 241 columns.
    KEYLINE = padded(" " + keys, 241);
    return run(GETGEO, data);
  }

  // Compares whole lines, so leading and trailing blanks count: the expected " FOR THREE-ATOM
  // SYSTEMS " line below ends in a blank on purpose.
  bool listed(const std::string& line) const {
    for (const auto& l : listing)
      if (l == line) return true;
    return false;
  }
};

// Bound as references, not copies, so they show the values of the latest run. Both indices of geo
// start at 1: the first is the coordinate (1 distance, 2 angle, 3 dihedral), the second the atom.
const auto& geo = GEOARR.GEO;
const auto& zm = ZMCONN;

// After the symbol come three pairs of value and flag, then three reference atoms. The last line
// therefore gives atom 3 a distance of 0.96 to atom 1, an angle of 104.5 with atom 2 and a
// dihedral of 0.0 that is not optimised. The angle is returned in degrees.
TEST_F(GetgeoTest, ReadsWaterInInternalCoordinates) {
  ASSERT_TRUE(read("O\n"
                   "H 0.96 1\n"
                   "H 0.96 1 104.5 1 0.0 0 1 2\n"
                   "\n"));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(zm.ATLAB(1), 8);
  EXPECT_EQ(zm.ATLAB(2), 1);
  EXPECT_EQ(zm.ATLAB(3), 1);
  EXPECT_DOUBLE_EQ(geo(1, 2), 0.96);
  EXPECT_DOUBLE_EQ(geo(1, 3), 0.96);
  EXPECT_DOUBLE_EQ(geo(2, 3), 104.5);
  EXPECT_EQ(zm.NA(2), 1);
  EXPECT_EQ(zm.NA(3), 1);
  EXPECT_EQ(zm.NB(3), 2);
  EXPECT_EQ(flags(1, 2), 1);
  EXPECT_EQ(flags(1, 3), 1);
  EXPECT_EQ(flags(2, 3), 1);
  EXPECT_EQ(flags(3, 3), 0);
  EXPECT_DOUBLE_EQ(ISOMASS(1), tableMass(8));
  EXPECT_DOUBLE_EQ(ISOMASS(2), tableMass(1));
  EXPECT_DOUBLE_EQ(ISOMASS(3), tableMass(1));
  EXPECT_EQ(ATLABTX.LABLEN, 0);
  for (int k = 1; k <= PARSYMB.size(); ++k) ASSERT_EQ(PARSYMB(k), padded("---", 10)) << k;
  EXPECT_TRUE(listing.empty()) << wholeListing();
}

TEST_F(GetgeoTest, ThreeAtomsWithoutReferenceAtomsGetTheDefaultPartners) {
  // NA(2) = 1 always; atom 3 without partners is bonded to 2 with its angle at 1.
  ASSERT_TRUE(read("O\nH 0.96\nH 0.96 0 104.5\n"));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(zm.NA(2), 1);
  EXPECT_EQ(zm.NA(3), 2);
  EXPECT_EQ(zm.NB(3), 1);
}

// Atom 2 is separated by commas and atom 3 by tabs, so each separator is tested alone. The numbers
// are those of the water test above, and the results must agree with it.
TEST_F(GetgeoTest, CommasTabsAndLowerCaseReadLikeBlanksAndCapitals) {
  ASSERT_TRUE(read("o\nh,0.96,1\nh\t0.96\t1\t104.5\t1\t0\t0\t1\t2\n"));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(zm.ATLAB(1), 8);
  EXPECT_EQ(zm.ATLAB(3), 1);
  EXPECT_DOUBLE_EQ(geo(2, 3), 104.5);
  EXPECT_EQ(flags(2, 3), 1);
  EXPECT_EQ(zm.NB(3), 2);
}

// The angle i-j-k in degrees from Cartesian input, independent of the reader.
double angleAt(const double a[3], const double b[3], const double c[3]) {
  // Both vectors start at b, which makes the second argument the vertex. If a or c coincided with
  // b, the quotient would be 0/0 and the result NaN, so callers have to pass three different
  // points.
  double u[3], v[3], uu = 0, vv = 0, uv = 0;
  for (int m = 0; m < 3; ++m) {
    u[m] = a[m] - b[m];
    v[m] = c[m] - b[m];
    uu += u[m] * u[m];
    vv += v[m] * v[m];
    uv += u[m] * v[m];
  }
  return std::acos(uv / std::sqrt(uu * vv)) * 180.0 / M_PI;
}
double distanceOf(const double a[3], const double b[3]) {
  double s = 0;
  for (int m = 0; m < 3; ++m) s += (a[m] - b[m]) * (a[m] - b[m]);
  return std::sqrt(s);
}

// Each hydrogen lies 1.09 from the carbon at the origin; for atom 3, 1.027662 squared plus
// 0.363333 squared is 1.1881, the square of 1.09. The first three atoms are not in a straight
// line, which the reader would refuse.
const double kMethane[5][3] = {{0.0, 0.0, 0.0},
                               {0.0, 0.0, 1.09},
                               {1.027662, 0.0, -0.363333},
                               {-0.513831, 0.889981, -0.363333},
                               {-0.513831, -0.889981, -0.363333}};

std::string methaneLines() {
  std::ostringstream s;
  // The default of six significant digits would write 1.027662 as 1.02766, and the distances would
  // then miss the 1e-9 tolerance used below.
  s.precision(10);
  for (int i = 0; i < 5; ++i)
    s << (i == 0 ? "C " : "H ") << kMethane[i][0] << " 1 " << kMethane[i][1] << " 1 " << kMethane[i][2] << " 1\n";
  return s.str();
}

// The reader chooses the partner atoms itself, so the test doesn't expect particular ones. It
// takes NA and NB as found and recalculates the distance and angle they imply from the Cartesian
// input.
TEST_F(GetgeoTest, ConvertsCartesianMethaneToInternalCoordinates) {
  ASSERT_TRUE(read(methaneLines()));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(kind, 0);
  for (int i = 2; i <= 5; ++i) {
    const int a = zm.NA(i), b = zm.NB(i);
    // This has to stop the test at once: a and b are used as array indices in the next checks, and
    // a value of 0 would read in front of kMethane.
    ASSERT_TRUE(a >= 1 && a < i) << i;
    EXPECT_NEAR(geo(1, i), distanceOf(kMethane[i - 1], kMethane[a - 1]), 1e-9) << i;
    if (i >= 3) {
      ASSERT_TRUE(b >= 1 && b < i && b != a) << i;
      EXPECT_NEAR(geo(2, i), angleAt(kMethane[i - 1], kMethane[a - 1], kMethane[b - 1]), 1e-7) << i;
    }
  }
  // The coordinates that mean nothing in internal form lose their flags; the rest keep them.
  const int want[3][5] = {{0, 1, 1, 1, 1}, {0, 0, 1, 1, 1}, {0, 0, 0, 1, 1}};
  // Read by columns, atom 1 keeps no flag, atom 2 its distance, atom 3 its distance and angle, and
  // atoms 4 and 5 all three. Of the 15 flags set in the input 9 remain, which is 3N - 6 for five
  // atoms.
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(flags(j, i), want[j - 1][i - 1]) << j << "," << i;
  EXPECT_EQ(XYZFLG, 99);
}

// The counterpart of the test above: with XYZ the same input keeps all 15 flags, including the six
// that the conversion to internal coordinates drops.
TEST_F(GetgeoTest, CartesianInputWithXyzKeepsEveryFlag) {
  ASSERT_TRUE(read(methaneLines(), "XYZ"));
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(flags(j, i), 1) << j << "," << i;
}

struct ElementCase {
  const char* field;
  int code;
  double isotope;  // 0: the element's own mass
};

// A number joined to a symbol is an isotopic mass, while a number alone is the atomic number with
// its fraction dropped: "C13" gives code 6 and mass 13, but "17.9" gives code 17 and the table
// mass. The sign symbols follow the first rule, so "-5" is code 106 with mass 5.
TEST_F(GetgeoTest, ReadsElementSymbolsNumbersAndIsotopicMasses) {
  const ElementCase cases[] = {
      {"C", 6, 0.0},     {"c13", 6, 13.0},   {"C13.00335", 6, 13.00335}, {"H2.014", 1, 2.014},
      {"Cl35", 17, 35.0}, {"CL", 17, 0.0},   {"6", 6, 0.0},              {"17.9", 17, 0.0},
      {"Tv", 107, 0.0},  {"Cb", 102, 0.0},   {"+", 104, 0.0},            {"++", 103, 0.0},
      {"-", 106, 0.0},   {"--", 105, 0.0},   {"-5", 106, 5.0},           {"Xe", 54, 0.0},
      {"X", 99, 0.0},    {"XX", 99, 0.0},    {"XQ", 99, 0.0},            {"Fm", 100, 0.0},
  };
  for (const auto& c : cases) {
    // The framework calls SetUp() once for the whole test, not once for each case. Without this
    // call, masses and listing lines of one symbol could be taken for results of the next.
    SetUp();
    ASSERT_TRUE(read(std::string(c.field) + " 0.0 0 0.0 0 0.0 0\n")) << c.field << "\n" << wholeListing();
    EXPECT_EQ(count, 1) << c.field;
    EXPECT_EQ(zm.ATLAB(1), c.code) << c.field;
    // This branch has to come first. Dummy atoms also have isotope 0 in the table of cases and
    // would otherwise be compared with a table mass, although their mass must be 0.
    if (c.code == 99) {
      EXPECT_EQ(ISOMASS(1), 0.0) << c.field << ": a dummy atom has no mass";
    } else if (c.isotope != 0.0) {
      EXPECT_DOUBLE_EQ(ISOMASS(1), c.isotope) << c.field;
      char want[64];
      std::snprintf(want, sizeof want, " FOR ATOM   1  ISOTOPIC MASS:%15.5f", c.isotope);
      EXPECT_TRUE(listed(want)) << c.field << "\n" << wholeListing();
    } else {
      EXPECT_DOUBLE_EQ(ISOMASS(1), tableMass(c.code)) << c.field;
      EXPECT_TRUE(listing.empty()) << c.field << "\n" << wholeListing();
    }
  }
}

// Masses are stored without gaps, so behind a dummy atom the mass index falls behind the atom
// index: atoms 1, 3, 4 and 5 use slots 1, 2, 3 and 4. Code that looks up ISOMASS by atom number
// goes wrong after the first dummy.
TEST_F(GetgeoTest, DummyAtomsDoNotTakeAMassSlot) {
  ASSERT_TRUE(read("O\nX 1.0 0\nH 0.96 1 100 1 0 0 1 2\nH 0.96 1 100 1 180 0 1 2 3\nTv 2.5\n"));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(zm.ATLAB(2), 99);
  EXPECT_EQ(zm.ATLAB(5), 107);
  EXPECT_DOUBLE_EQ(ISOMASS(1), tableMass(8));
  EXPECT_DOUBLE_EQ(ISOMASS(2), tableMass(1));
  EXPECT_DOUBLE_EQ(ISOMASS(3), tableMass(1));
  EXPECT_DOUBLE_EQ(ISOMASS(4), tableMass(107));  // translation vectors keep their slot
  EXPECT_EQ(kind, 1);
}

// A label may stand anywhere in the line, even inside a number, and is removed before the fields
// are split: "1.0(b)9" becomes 1.09. The parentheses belong to the stored label, so "(Methyl)"
// just fills the 8 columns. LABLEN counts stored columns, which is why the longer label of atom 4
// doesn't raise it above 8.
TEST_F(GetgeoTest, TakesLabelsOutOfTheLine) {
  ASSERT_TRUE(read("C(Methyl)\nH(a) 1.09 1\nH 1.0(b)9 1 109.5 1 0 0 1 2\nC 1.5 1 109.5 1 120 1 1 2 3(much-too-long)\n"));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(ATLABTX.LABELS(1), "(Methyl)");
  EXPECT_EQ(ATLABTX.LABELS(2), "(a)     ");
  EXPECT_EQ(ATLABTX.LABELS(3), "(b)     ");
  EXPECT_EQ(ATLABTX.LABELS(4), "(much-to");  // cut to 8 columns
  EXPECT_EQ(ATLABTX.LABLEN, 8);
  EXPECT_EQ(zm.ATLAB(1), 6);
  EXPECT_DOUBLE_EQ(geo(1, 2), 1.09);
  EXPECT_DOUBLE_EQ(geo(1, 3), 1.09);  // the two sides join without a blank
  EXPECT_EQ(zm.NC(4), 3);
}

// The parentheses count, so "(abcd)" gives 6. Atom 3 has no label: it gets eight blanks and must
// not bring the length back down.
TEST_F(GetgeoTest, LongestLabelLengthIsKept) {
  ASSERT_TRUE(read("C(ab)\nH(abcd) 1.09 1\nH 1.09 1 109.5 1\n"));
  EXPECT_EQ(ATLABTX.LABLEN, 6);
  EXPECT_EQ(ATLABTX.LABELS(3), std::string(8, ' '));
}

struct EndCase {
  const char* name;
  const char* data;
  int count;
};

// Where a carbon line follows the end mark, reading on would give a count of 3 instead of 2. A
// geometry without atoms is not an error for this reader: it returns normally with count 0, and
// the caller has to deal with that.
TEST_F(GetgeoTest, EndsTheGeometryAtABlankLineAZeroOrTheEndOfTheFile) {
  const EndCase cases[] = {
      {"blank line", "O\nH 0.96\n\nC 1.0\n", 2},
      {"atomic number 0", "O\nH 0.96\n0\nC 1.0\n", 2},
      {"end of file", "O\nH 0.96", 2},
      {"nothing", "\n", 0},
  };
  for (const auto& c : cases) {
    SetUp();
    ASSERT_TRUE(read(c.data)) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
  }
}

TEST_F(GetgeoTest, TheLineAfterTheGeometryStaysForTheNextReader) {
  ASSERT_TRUE(read("O\nH 0.96\n0\nNEXT\n"));
  std::string next;
  // The reader has used up the line with the 0 but nothing behind it, so unit 5 stands at the
  // first line that belongs to someone else.
  ASSERT_EQ(readLine(5, next), ReadResult::Ok);
  EXPECT_EQ(next, "NEXT");
}

struct ThirdAtomCase {
  const char* line;
  int na, nb;
  double dihedral;
};

// When the reference columns are empty, a whole number in the dihedral field of atom 3 is taken as
// NA and its flag as NB, and both fields are then cleared: "2.0 1" gives partners 2 and 1 and
// leaves a dihedral of 0. The fraction in 2.5 rules this reading out, so the value stays. The flag
// ends up as 0 in all three cases.
TEST_F(GetgeoTest, ThirdAtomMayNameItsPartnersInTheDihedralFields) {
  const ThirdAtomCase cases[] = {
      {"H 0.96 1 104.5 1 2.0 1", 2, 1, 0.0},  // bonded to 2, angle 3-2-1
      {"H 0.96 1 104.5 1 0.0 2", 1, 2, 0.0},  // bonded to 1, angle 3-1-2
      {"H 0.96 1 104.5 1 2.5 1", 2, 1, 2.5},  // a real dihedral value: default partners
  };
  for (const auto& c : cases) {
    SetUp();
    ASSERT_TRUE(read(std::string("O\nH 0.96 1\n") + c.line + "\n")) << c.line;
    EXPECT_EQ(zm.NA(3), c.na) << c.line;
    EXPECT_EQ(zm.NB(3), c.nb) << c.line;
    EXPECT_DOUBLE_EQ(geo(3, 3), c.dihedral) << c.line;
    EXPECT_EQ(flags(3, 3), 0) << c.line;
  }
}

// The flags set on the distance of atom 1, the angle of atom 2 and the dihedral of atom 3 belong
// to parameters that don't exist. They are cleared and the read still succeeds, while the valid
// distance flag of atom 2 is kept.
TEST_F(GetgeoTest, ClearsUnoptimisableFlagsWithAWarning) {
  ASSERT_TRUE(read("O 0 1\nH 0.96 1 0 1\nH 0.96 1 104.5 1 0 1 1 2\n"));
  EXPECT_EQ(flags(1, 1), 0);
  EXPECT_EQ(flags(2, 2), 0);
  EXPECT_EQ(flags(3, 3), 0);
  EXPECT_EQ(flags(1, 2), 1);
  EXPECT_TRUE(listed("           AN UNOPTIMIZABLE GEOMETRIC PARAMETER HAS")) << wholeListing();
  EXPECT_TRUE(listed("           BEEN MARKED FOR OPTIMIZATION. THIS IS A NON-FATAL ERROR")) << wholeListing();
}

// Here the angle flag of atom 2 is the only meaningless one. It is cleared without a message, so
// it can't be part of the sum that triggers the warning.
TEST_F(GetgeoTest, AngleFlagOfAtomTwoIsClearedSilently) {
  ASSERT_TRUE(read("O\nH 0.96 1 0 1\nH 0.96 1 104.5 1 0 0 1 2\n"));
  EXPECT_EQ(flags(2, 2), 0);
  EXPECT_TRUE(listing.empty()) << wholeListing();
}

TEST_F(GetgeoTest, FlagsThatCancelInTheSumAreLeftAlone) {
  // The test is on the sum of the meaningless flags: +1 and -1 cancel, nothing is cleared.
  ASSERT_TRUE(read("O 0 1\nH 0.96 1 0 0 0 -1\nH 0.96 1 104.5 1 0 0 1 2\n"));
  EXPECT_EQ(flags(1, 1), 1);
  EXPECT_EQ(flags(3, 2), -1);
  EXPECT_TRUE(listing.empty()) << wholeListing();
}

// Three numbers behind the symbol are read as distance, flag and angle, so "H 0.96 0 0" gives a
// distance of 0.96 and an angle of 0. The warning doesn't change that choice: kind stays 1.
TEST_F(GetgeoTest, WarnsWhenThreeAtomsLookCartesian) {
  ASSERT_TRUE(read("O 0 0 0\nH 0.96 0 0\nH 0 0 0.96\n"));
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(geo(2, 2), 0.0);
  EXPECT_TRUE(listed("           WARNING: INTERNAL COORDINATES ARE ASSUMED -")) << wholeListing();
  EXPECT_TRUE(listed("           FOR THREE-ATOM SYSTEMS ")) << wholeListing();
}

// The symbol, six values and flags and three reference atoms make ten fields. NC is the tenth, so
// it must be 3, and the trailing 77 and 88 must not reach it.
TEST_F(GetgeoTest, UsesOnlyTheFirstTenFields) {
  ASSERT_TRUE(read("O\nH 0.96 1\nH 0.96 1 104.5 1 0 0 1 2\nH 1.0 1 100 1 120 1 1 2 3 77 88\n"));
  EXPECT_EQ(zm.NC(4), 3);
  EXPECT_EQ(count, 4);
}

TEST_F(GetgeoTest, DynamicsFlagsAreTOnly) {
  // With DRC the letter T takes the place of the numeric flag: the three T fields come back as 1,
  // and the fields holding a 1 come back as 0.
  ASSERT_TRUE(read("O 0 T\nH 0.96 T 0 1\nH 0.96 1 104.5 T 0 0 1 2\n", "DRC"));
  EXPECT_EQ(flags(1, 1), 1);  // kept: the meaningless flags are not cleared with DRC
  EXPECT_EQ(flags(1, 2), 1);
  EXPECT_EQ(flags(2, 2), 0);  // a numeric 1 counts for nothing
  EXPECT_EQ(flags(1, 3), 0);
  EXPECT_EQ(flags(2, 3), 1);
  EXPECT_TRUE(listed(" IN DRC MONITOR POTENTIAL ENERGY TURNING POINTS")) << wholeListing();
}

struct GaussianCase {
  const char* name;
  const char* data;
};

// In this style the reference atom stands in front of each value, as in "H 1 R 2 A". The reader
// recognises it with names and with plain numbers and reports it through a count of -1, not by
// stopping, so callers must test count before they use it as a number of atoms.
TEST_F(GetgeoTest, ReportsAGaussianStyleZMatrix) {
  const GaussianCase cases[] = {
      {"names", "O\nH 1 R\nH 1 R 2 A\n\nR 0.96\nA 104.5\n"},
      {"numbers", "O\nH 1 0.96\nH 1 0.96 2 104.5\n\n"},
  };
  for (const auto& c : cases) {
    SetUp();
    ASSERT_TRUE(read(c.data)) << c.name;
    EXPECT_EQ(count, -1) << c.name;
  }
}

// The letter in a flag field looks like a Gaussian-style name, but the first number is 0.96 where
// that style needs a whole atom number. The input fits neither form, so the run stops and the
// three atoms read so far are printed.
TEST_F(GetgeoTest, GaussianFeaturesWithNonIntegerValuesAreAFaultyGeometry) {
  EXPECT_FALSE(read("O\nH 0.96 1\nH 0.96 1 104.5 A\n"));
  ASSERT_FALSE(listing.empty());
  EXPECT_EQ(listing[0], " GEOMETRY IS FAULTY.  GEOMETRY READ IN IS");
  EXPECT_EQ(zm.NATALL, 3);
  // The factor has to be the one the reader uses. A more exact pi/180 would change the product by
  // about 5e-12, far more than the tolerance of 1e-15.
  EXPECT_NEAR(geo(2, 3), 104.5 * 0.017453292519988887, 1e-15);  // shown in radians
}

// Stops with the listing's first lines as given.
struct StopCase {
  const char* name;
  const char* data;
  const char* keys;
  std::vector<std::string> lines;
};

TEST_F(GetgeoTest, RefusesBadLinesWithAMessage) {
  // Where the data are echoed, the list holds just the atoms completed before the bad line, so the
  // oxygen, code 8, appears alone. The huge atomic number is the first atom, so its case has no
  // such row; with 20 digits it doesn't fit a 64-bit integer and must still end in the ordinary
  // message.
  const StopCase cases[] = {
      {"unknown symbol", "O\nQ 1.0\n", "",
       {"  UNRECOGNIZED ELEMENT NAME: (Q )", " DATA CURRENTLY READ IN ARE ",
        "   8     0.00000   0     0.00000   0     0.00000   0   0  0  0"}},
      {"atomic number above the table", "O\n108 1.0\n", "",
       {"  ILLEGAL ATOMIC NUMBER", " DATA CURRENTLY READ IN ARE ",
        "   8     0.00000   0     0.00000   0     0.00000   0   0  0  0"}},
      {"huge atomic number", "99999999999999999999 1.0\n", "",
       {"  ILLEGAL ATOMIC NUMBER", " DATA CURRENTLY READ IN ARE "}},
      {"unclosed label", "O\nH(a 0.96\n", "",
       {"  ATOM LABEL WITHOUT CLOSING PARENTHESIS AT ATOM NUMBER   2", " DATA CURRENTLY READ IN ARE ",
        "   8     0.00000   0     0.00000   0     0.00000   0   0  0  0"}},
      {"negative reference atom", "O\nH 0.96 1 0 0 0 0 1 -3\nH 0.96 1 104.5 1\n", "",
       {" ATOM NUMBER   2 IS ILL-DEFINED"}},
      {"velocities with internal coordinates", "O\nH 0.96\nH 0.96 1 104.5\n", "VELO",
       {" COORDINATES MUST BE CARTESIAN WHEN VELOCITY VECTOR IS USED."}},
      {"first three atoms in a line", "C 0 0 0\nC 0 0 1.5\nC 0 0 3.0\nH 1 1 1\n", "",
       {" DUE TO PROGRAM BUG, THE FIRST THREE ATOMS MUST NOT LIE IN A STRAIGHT LINE."}},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_FALSE(read(c.data, c.keys)) << c.name;
    // Only the beginning of the listing is compared, as more output may follow. This check
    // protects the indexing of listing in the loop below.
    ASSERT_GE(listing.size(), c.lines.size()) << c.name << "\n" << wholeListing();
    for (std::size_t k = 0; k < c.lines.size(); ++k) EXPECT_EQ(listing[k], c.lines[k]) << c.name << " line " << k;
  }
}

TEST_F(GetgeoTest, PassesForwardReferenceAtomsOnToTheJobReadersCheck) {
  // An atom referring to one not read yet is refused by the job reader, after its banner.
  ASSERT_TRUE(read("O\nH 0.96 1\nH 0.96 1 104.5 1 0 0 1 2\nH 0.96 1 104.5 1 120 1 7 2 1\n"));
  // After a successful read, NA may thus be larger than count, here 7 with 4 atoms. It must not be
  // used as an index before the job reader has checked it.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(zm.NA(4), 7);
}

TEST_F(GetgeoTest, StopsAtTheAtomPastTheCapacityWithoutStoringIt) {
  const int N = SIZES.atoms;
  std::string data = "C\nC 1.5 1\nC 1.5 1 109.5 1 0 0 1 2\n";
  // Atom i refers to the three atoms before it, which is possible only from atom 4 on; the first
  // three lines are therefore written out by hand.
  for (int i = 4; i <= N; ++i) data += "C 1.5 1 109.5 1 120.0 1 " + std::to_string(i - 1) + " " +
                                       std::to_string(i - 2) + " " + std::to_string(i - 3) + "\n";
  // The capacity itself is accepted...
  ASSERT_TRUE(read(data)) << wholeListing();
  EXPECT_EQ(count, N);
  // ...one more atom, with a label and a mass of its own, stops the run cleanly.
  SetUp();
  EXPECT_FALSE(read(data + "C13(extra) 1.5 1 109.5 1 120.0 1 3 2 1\n"));
  // The whole listing is compared, so an isotopic mass line for the extra C13 atom would fail the
  // test. The capacity has to be checked before the label and the mass are handled, or they would
  // go one place past the end of their arrays.
  EXPECT_EQ(listing, (std::vector<std::string>{"", "", "          ****  MAX. NUMBER OF ATOMS ALLOWED: 220"}));
}

// Cartesian frame: atoms 1, 2, 3 not in the standard orientation.
const double kFrame[4][3] = {{0.3, -0.2, 0.5}, {1.1, 0.4, -0.3}, {0.2, 1.3, 0.9}, {-0.7, 0.1, 0.2}};

std::string frameLines() {
  std::ostringstream s;
  s.precision(10);
  for (int i = 0; i < 4; ++i) s << "C " << kFrame[i][0] << " 1 " << kFrame[i][1] << " 1 " << kFrame[i][2] << " 1\n";
  return s.str();
}

TEST_F(GetgeoTest, TurnsVelocitiesIntoTheFrameOfTheInternalCoordinates) {
  double d2[3], d3[3];
  for (int m = 0; m < 3; ++m) {
    d2[m] = kFrame[1][m] - kFrame[0][m];
    d3[m] = kFrame[2][m] - kFrame[0][m];
  }
  // Velocities chosen as d2, d3, their sum and z-ish vector: rotations keep lengths and dot
  // products, and carry d2 to the +x axis and d3 into the xy plane on the +y side.
  const double v[4][3] = {{d2[0], d2[1], d2[2]}, {d3[0], d3[1], d3[2]},
                          {d2[0] + d3[0], d2[1] + d3[1], d2[2] + d3[2]}, {0.1, -0.4, 2.0}};
  std::ostringstream s;
  // With 17 significant digits each double is read back exactly. Fewer digits would add a rounding
  // error to the input and could break the 1e-12 comparisons.
  s.precision(17);
  // This blank line ends the geometry; with VELO the reader expects one velocity line for each
  // atom directly after it.
  s << "\n";
  for (const auto& row : v) s << row[0] << "," << row[1] << "  " << row[2] << "\n";
  ASSERT_TRUE(read(frameLines() + s.str(), "VELO")) << wholeListing();
  // PATHVAL is a flat list starting at 1 with three values for each atom, so the y component of
  // atom 2 is element 5.
  auto out = [&](int i, int m) { return PATHCT.PATHVAL(3 * (i - 1) + m); };
  const double len2 = std::sqrt(d2[0] * d2[0] + d2[1] * d2[1] + d2[2] * d2[2]);
  EXPECT_NEAR(out(1, 1), len2, 1e-12);
  EXPECT_NEAR(out(1, 2), 0.0, 1e-12);
  EXPECT_NEAR(out(1, 3), 0.0, 1e-12);
  EXPECT_GT(out(2, 2), 0.0);
  EXPECT_NEAR(out(2, 3), 0.0, 1e-12);
  // Atom 3 was given the sum of the first two velocities. A rotation is linear, so the sum must
  // still hold in every component.
  for (int m = 1; m <= 3; ++m) EXPECT_NEAR(out(3, m), out(1, m) + out(2, m), 1e-12);
  for (int i = 1; i <= 4; ++i) {
    double in = 0, got = 0, along = 0;
    for (int m = 1; m <= 3; ++m) {
      in += v[i - 1][m - 1] * v[i - 1][m - 1];
      got += out(i, m) * out(i, m);
      along += v[i - 1][m - 1] * d2[m - 1];
    }
    EXPECT_NEAR(std::sqrt(got), std::sqrt(in), 1e-12) << i;
    EXPECT_NEAR(out(i, 1), along / len2, 1e-12) << i;  // the x component is the part along d2
  }
  EXPECT_EQ(kind, 0);
}

TEST_F(GetgeoTest, RefusesAVelocityLineWithoutThreeNumbers) {
  EXPECT_FALSE(read(frameLines() + "\n1 2 3\n1 2\n1 2 3\n1 2 3\n", "VELO"));
  EXPECT_EQ(listing, (std::vector<std::string>{"", "            THERE MUST BE EXACTLY THREE VELOCITY DATA PER LINE"}));
}

TEST_F(GetgeoTest, MissingVelocityLinesAreARunTimeError) {
  // Prepares the units and calls the reader directly, so that the type of the exception itself is
  // checked. Four atoms have a single velocity line; running out of data at the second one is a
  // RuntimeError, not a stop with a message.
  KEYLINE = padded(" VELO", 241);
  ScratchFolder::write("data", frameLines() + "\n1 2 3\n");
  OPEN(5, "data");
  OPEN(6, "listing");
  EXPECT_THROW(GETGEO(5, ZMCONN.ATLAB, GEOARR.GEO, flags, ZMCONN.NA, ZMCONN.NB, ZMCONN.NC, masses, count, kind),
               RuntimeError);
}

TEST_F(GetgeoTest, VelocitiesOfMoreThanSixtySixAtomsFitTheirArea) {
  // 100 atoms: 300 velocities, past the 200 path values the area also holds.
  std::ostringstream s;
  // The atoms form rows of ten, and the odd columns are shifted by 0.3. Without the shift, the
  // first three atoms would come close to a straight line, which the reader refuses.
  for (int i = 0; i < 100; ++i) s << "C " << 1.5 * (i % 10) << " 0 " << 1.4 * (i / 10) + 0.3 * (i % 2) << " 0 " << 0.1 * (i % 3) << " 0\n";
  s << "\n";
  for (int i = 0; i < 100; ++i) s << "0 0 " << i + 1 << "\n";
  ASSERT_TRUE(read(s.str(), "VELO")) << wholeListing();
  EXPECT_EQ(count, 100);
  double length = 0;
  // The values of atom 100 begin after 3 x 99 = 297 others. Its velocity is (0, 0, 100), and the
  // rotation may change the direction but not the length of 100.
  for (int m = 1; m <= 3; ++m) length += PATHCT.PATHVAL(297 + m) * PATHCT.PATHVAL(297 + m);
  EXPECT_NEAR(std::sqrt(length), 100.0, 1e-10);
}

TEST_F(GetgeoTest, VelocitiesBeyondTheAreaAreRefusedBeforeTheyAreRead) {
  // An area sized for 201 values holds 67 atoms' velocities, not 68.
  std::ostringstream s;
  for (int i = 0; i < 68; ++i) s << "C " << 1.5 * (i % 10) << " 0 " << 1.4 * (i / 10) + 0.3 * (i % 2) << " 0 " << 0.1 * (i % 3) << " 0\n";
  s << "\n";
  for (int i = 0; i < 68; ++i) s << "0 0 1\n";
  // 68 atoms need 204 values, three more than the area now has, and 201 / 3 = 67 is the limit
  // named in the message. The velocity lines themselves are complete, so only the size can stop
  // the run.
  PATHCT.PATHVAL.resize(201);
  EXPECT_FALSE(read(s.str(), "VELO"));
  EXPECT_EQ(listing, (std::vector<std::string>{"", "           TOO MANY ATOMS FOR VELOCITY INPUT; AT MOST   67"}));
}

}  // namespace
}  // namespace quelt
