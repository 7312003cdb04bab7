/*
 * Checks GETGEG, the reader for Z-matrices whose values may be names. Atom lines come first, up to
 * a blank line, then lines that give each name its value. The first use of a name becomes a
 * variable and later uses become dependences on it, while names of a second block stay fixed. The
 * tests feed the data as text, then look at the shared geometry, variable and dependence tables or
 * at the listing of errors.
 */
#include <gtest/gtest.h>

#include <cmath>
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

// Element codes count from 1 and the rows from 0. The code must be at least 1, since 0 would wrap
// to a huge index.
double tableMass(int code) { return elementRows()[static_cast<std::size_t>(code - 1)].mass; }
// asin(1) is pi/2, so this is pi/180.
const double kRadiansPerDegree = std::asin(1.0) / 90.0;

class GetgegTest : public testing::GeometryReaderTest {
 protected:
  void SetUp() override {
    GeometryReaderTest::SetUp();
    flags.fill(7);  // a flag the reader does not set keeps 7
  }

  // False means that the reader stopped the run; the listing then tells why.
  bool read(const std::string& data) { return run(GETGEG, data); }

  struct Variable {
    int atom, coordinate;
    double value;
    std::string name;
    // Values as read agree with the decimal ones to the last bits of the conversion.
    bool operator==(const Variable& o) const {
      // The tolerance grows with the value but does not shrink to nothing near zero: for an angle
      // of 1.82 radians it is about 2.8e-14.
      return atom == o.atom && coordinate == o.coordinate && name == o.name &&
             std::fabs(value - o.value) <= 1e-14 * (1.0 + std::fabs(o.value));
    }
  };
  // The entries keep their stored order, so a comparison also checks the order of the variables.
  // Names are stored with blanks behind them, which are cut here.
  static std::vector<Variable> variables() {
    std::vector<Variable> v;
    for (int k = 1; k <= OPTVAR.NVAR; ++k)
      v.push_back({OPTVAR.VARLOC(1, k), OPTVAR.VARLOC(2, k), OPTVAR.XPARAM(k), trimRight(PARSYMB(k))});
    return v;
  }
  // The function is 1 for an equal bond length, 2 for an equal angle and 14 for the negative of a
  // dihedral.
  struct Dependence {
    int reference, function, dependent;
    bool operator==(const Dependence&) const = default;
  };
  static std::vector<Dependence> dependences() {
    std::vector<Dependence> d;
    for (int k = 1; k <= SYMDEP.NDEP; ++k) d.push_back({SYMDEP.LOCPAR(k), SYMDEP.IDEPFN(k), SYMDEP.LOCDEP(k)});
    return d;
  }
};

// These are references to the shared tables, not copies, so after each read they show what it has
// just stored.
const auto& geo = GEOARR.GEO;
const auto& zm = ZMCONN;

TEST_F(GetgegTest, ReadsWaterWithOneNameForBothBonds) {
  ASSERT_TRUE(read("O\nH 1 R\nH 1 R 2 A\n\nR 0.96\nA 104.5\n\n")) << wholeListing();
  EXPECT_EQ(count, 3);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(zm.ATLAB(1), 8);
  EXPECT_EQ(zm.ATLAB(3), 1);
  EXPECT_EQ(zm.NA(2), 1);
  EXPECT_EQ(zm.NA(3), 1);
  EXPECT_EQ(zm.NB(3), 2);
  EXPECT_EQ(zm.NC(3), 0);
  EXPECT_DOUBLE_EQ(geo(1, 2), 0.96);
  EXPECT_DOUBLE_EQ(geo(1, 3), 0.96);
  EXPECT_DOUBLE_EQ(geo(2, 3), 104.5);  // the geometry keeps degrees
  // Unlike the geometry, the variables hold angles in radians. R counts once, at atom 2 where it
  // is first used.
  EXPECT_EQ(variables(), (std::vector<Variable>{{2, 1, 0.96, "R"}, {3, 2, 104.5 * kRadiansPerDegree, "A"}}));
  // The second use of R ties atom 3's bond to atom 2's instead of making another variable.
  EXPECT_EQ(dependences(), (std::vector<Dependence>{{2, 1, 3}}));
  EXPECT_DOUBLE_EQ(ISOMASS(1), tableMass(8));
  EXPECT_DOUBLE_EQ(ISOMASS(2), tableMass(1));
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(flags(j, i), 7) << "the flags are not touched";
  EXPECT_TRUE(listing.empty()) << wholeListing();
}

TEST_F(GetgegTest, ListsVariablesInAtomOrderWhateverTheOrderOfTheNameLines) {
  ASSERT_TRUE(read("C\nC 1 CC\nH 1 CH 2 HCC\nH 2 CH2 1 HCC2 3 D\n\nD 180\nHCC2 110\nCH2 1.1\nHCC 109\nCH 1.09\n"
                   "CC 1.5\n"))
      << wholeListing();
  // The name lines come in nearly the reverse order, but the list follows the atoms and, within an
  // atom, bond, angle and dihedral.
  EXPECT_EQ(variables(), (std::vector<Variable>{{2, 1, 1.5, "CC"},
                                                {3, 1, 1.09, "CH"},
                                                {3, 2, 109 * kRadiansPerDegree, "HCC"},
                                                {4, 1, 1.1, "CH2"},
                                                {4, 2, 110 * kRadiansPerDegree, "HCC2"},
                                                {4, 3, 180 * kRadiansPerDegree, "D"}}));
  EXPECT_EQ(zm.NC(4), 3);
  EXPECT_DOUBLE_EQ(geo(3, 4), 180.0);
}

TEST_F(GetgegTest, MinusNameAfterItsPositiveUseMirrorsTheDihedral) {
  ASSERT_TRUE(read("C\nC 1 CC\nH 1 CH 2 HCC\nH 1 CH 2 HCC 3 D\nH 1 CH 2 HCC 3 -D\n\n"
                   "CC 1.5\nCH 1.09\nHCC 109.5\nD 120\n"))
      << wholeListing();
  // CH and HCC are first used by atom 3, so atoms 4 and 5 follow it. D is first used by atom 4,
  // and -D ties atom 5 to it by function 14. The list is grouped by the value referred to, not by
  // dependent atom.
  EXPECT_EQ(dependences(), (std::vector<Dependence>{{3, 1, 4}, {3, 1, 5}, {3, 2, 4}, {3, 2, 5}, {4, 14, 5}}));
  EXPECT_DOUBLE_EQ(geo(3, 5), 120.0);  // the dependence turns it round later
  // D is the fourth variable, after CC, CH and HCC, and is stored without the minus of its later
  // use.
  EXPECT_EQ(PARSYMB(4), padded("D", 10));
}

TEST_F(GetgegTest, MinusNameBeforeAnyPositiveUseStops) {
  // Here -D stands on atom 4, before the plain D on atom 5. The run stops at once, with no total
  // of errors.
  EXPECT_FALSE(read("C\nC 1 CC\nH 1 CH 2 HCC\nH 1 CH 2 HCC 3 -D\nH 1 CH 2 HCC 3 D\n\n"
                    "CC 1.5\nCH 1.09\nHCC 109.5\nD 120\n"));
  EXPECT_EQ(listing, (std::vector<std::string>{" NEGATIVE SYMBOLICS MUST BE PRECEEDED BY  THE POSITIVE EQUIVALENT",
                                               " FAULTY SYMBOLIC:  -D"}));
}

TEST_F(GetgegTest, NamesOfTheSecondBlockAreFixed) {
  ASSERT_TRUE(read("O\nH 1 R\nH 1 R 2 A\n\nR 0.96\n\nA 104.5\n\nTHE NEXT JOB\n")) << wholeListing();
  // A is defined after the blank line, so it gets its value but is no variable. R stays one, and
  // its dependence is unaffected.
  EXPECT_EQ(variables(), (std::vector<Variable>{{2, 1, 0.96, "R"}}));
  EXPECT_EQ(dependences(), (std::vector<Dependence>{{2, 1, 3}}));
  EXPECT_DOUBLE_EQ(geo(2, 3), 104.5);
  std::string next;
  ASSERT_EQ(readLine(5, next), ReadResult::Ok);
  EXPECT_EQ(next, "THE NEXT JOB");  // the second blank line ends the blocks
}

TEST_F(GetgegTest, OneBlankLineEndsTheBlocksWhenEveryNameIsDefined) {
  ASSERT_TRUE(read("O\nH 1 R\nH 1 R 2 A\n\nR 0.96\nA 104.5\n\nTHE NEXT JOB\n")) << wholeListing();
  EXPECT_EQ(OPTVAR.NVAR, 2);
  // With no name left undefined there is no second block to look for. Reading on would swallow the
  // first line of the next job.
  std::string next;
  ASSERT_EQ(readLine(5, next), ReadResult::Ok);
  EXPECT_EQ(next, "THE NEXT JOB");
}

TEST_F(GetgegTest, NumbersMixWithNamesAndDummyAtomsHaveNoMass) {
  ASSERT_TRUE(read("O\nX 1 1.0\nH 1 0.96 2 A\nH(b) 1 0.96 2 A 3 180.0\n\nA 52.25\n")) << wholeListing();
  EXPECT_EQ(zm.ATLAB(2), 99);
  EXPECT_DOUBLE_EQ(ISOMASS(1), tableMass(8));
  // Masses are numbered over the real atoms only: the dummy is atom 2 but takes no place, so atom
  // 3's mass is the second and atom 4's the third.
  EXPECT_DOUBLE_EQ(ISOMASS(2), tableMass(1));
  EXPECT_DOUBLE_EQ(ISOMASS(3), tableMass(1));
  EXPECT_DOUBLE_EQ(geo(1, 2), 1.0);
  EXPECT_DOUBLE_EQ(geo(3, 4), 180.0);
  EXPECT_EQ(variables(), (std::vector<Variable>{{3, 2, 52.25 * kRadiansPerDegree, "A"}}));
  // Atoms 3 and 4 have the same bond length, but as plain numbers; only the shared name A makes a
  // dependence.
  EXPECT_EQ(dependences(), (std::vector<Dependence>{{3, 2, 4}}));
  EXPECT_EQ(ATLABTX.LABELS(4), "(b)     ");
  // The length counts the parentheses: "(b)" is 3, though the stored label is filled to 8
  // characters.
  EXPECT_EQ(ATLABTX.LABLEN, 3);
}

struct SymbolCase {
  const char* field;
  int code;
};

TEST_F(GetgegTest, RecognisesSymbolsStandingAloneInTheirField) {
  // Case does not matter, and a two-letter symbol must not be taken for its first letter: Cl is 17
  // and Cb 102, not carbon's 6.
  const SymbolCase cases[] = {{"H", 1}, {"He", 2}, {"c", 6}, {"Cl", 17}, {"Na", 11}, {"X", 99}, {"XX", 99},
                              {"Xe", 54}, {"+", 104}, {"++", 103}, {"-", 106}, {"--", 105}, {"Tv", 107},
                              {"Cb", 102}};
  for (const auto& c : cases) {
    // Every pass starts from a fresh set-up, so nothing read for one symbol is left for the next.
    SetUp();
    ASSERT_TRUE(read(std::string(c.field) + "\n\n")) << c.field << "\n" << wholeListing();
    EXPECT_EQ(zm.ATLAB(1), c.code) << c.field;
  }
}

// Each data set holds errors: the listing shows them, then the total, and the run stops.
struct ErrorCase {
  const char* name;
  const char* data;
  // The whole listing in order, so an additional message fails the case too.
  std::vector<std::string> lines;
};

TEST_F(GetgegTest, CountsTheErrorsOfADataSetAndStops) {
  // Reading goes on after these errors, so two bad symbols are both reported. Undefined names are
  // counted by use: without name lines, R used twice and A used once make 3. A bad symbol is shown
  // as the first three columns of its line.
  const ErrorCase cases[] = {
      {"undefined variable", "O\nH 1 R\nH 1 R 2 A\n\nR 0.96\n\n",
       {"   1 GEOMETRY VARIABLES WERE NOT DEFINED", " THE GEOMETRY DATA-SET CONTAINED  1 ERRORS"}},
      {"undefined variable at the end of the file", "O\nH 1 R\nH 1 R 2 A\n",
       {"   3 GEOMETRY VARIABLES WERE NOT DEFINED", " THE GEOMETRY DATA-SET CONTAINED  3 ERRORS"}},
      {"name defined twice", "O\nH 1 R\nH 1 R 2 A\n\nR 0.96\nA 104.5\nR 0.97\n\n",
       {" THE FOLLOWING SYMBOL HAS BEEN DEFINED MORE THAN ONCE:R", " THE GEOMETRY DATA-SET CONTAINED  2 ERRORS"}},
      {"unused name", "O\nH 1 R\nH 1 R 2 A\n\nR 0.96\nA 104.5\nQ 1.0\n\n",
       {" THE FOLLOWING SYMBOLIC WAS NOT USED:Q", " THE GEOMETRY DATA-SET CONTAINED  1 ERRORS"}},
      {"unknown element", "O\nQ 1 R\n\nR 0.96\n",
       {" ELEMENT NOT RECOGNIZED: Q 1", " THE GEOMETRY DATA-SET CONTAINED  1 ERRORS"}},
      {"symbol with digits", "C1\nH2 1 R\n\nR 1.09\n",
       {" ELEMENT NOT RECOGNIZED: C1 ", " ELEMENT NOT RECOGNIZED: H2 ", " THE GEOMETRY DATA-SET CONTAINED  2 ERRORS"}},
      {"minus on a bond length", "O\nH 1 R\nH 1 -R 2 A\n\nR 0.96\nA 104.5\n",
       {" ONLY DIHEDRAL SYMBOLICS CAN BEPRECEEDED BY A \"-\" SIGN", " THE GEOMETRY DATA-SET CONTAINED  1 ERRORS"}},
      {"line without its value", "O\nH 1\nH 1 R 2 A\n\nR 0.96\nA 104.5\n",
       {" TOO FEW DATA ON THE LINE OF ATOM NUMBER   2", " THE GEOMETRY DATA-SET CONTAINED  1 ERRORS"}},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_FALSE(read(c.data)) << c.name;
    EXPECT_EQ(listing, c.lines) << c.name << "\n" << wholeListing();
  }
}

TEST_F(GetgegTest, UnknownElementReadsNoMass) {
  // The code 108 stored for an unknown element is past the mass table; nothing is read for it.
  EXPECT_FALSE(read("O\nQ 1 0.96\nH 1 0.96 2 104.5\n\n"));
  EXPECT_EQ(zm.ATLAB(2), 108);
  EXPECT_DOUBLE_EQ(ISOMASS(1), tableMass(8));
  // The unknown element keeps its place among the masses, unlike a dummy atom, so the hydrogen
  // after it is the third.
  EXPECT_DOUBLE_EQ(ISOMASS(3), tableMass(1));
}

TEST_F(GetgegTest, RefusesANegativeReferenceAtom) {
  // A negative reference ends the run at this line, so its message stands alone without the total.
  EXPECT_FALSE(read("O\nH -1 0.96\n\n"));
  EXPECT_EQ(listing, (std::vector<std::string>{" ATOM NUMBER   2 IS ILL-DEFINED"}));
}

TEST_F(GetgegTest, PassesForwardReferenceAtomsOnToTheJobReadersCheck) {
  // An atom referring to one not read yet is refused by the job reader, after its banner.
  ASSERT_TRUE(read("O\nH 5 0.96\n\n")) << wholeListing();
  EXPECT_EQ(count, 2);
  // The reference is stored as read, although only two atoms exist; code that uses NA as an index
  // must come after the later check.
  EXPECT_EQ(zm.NA(2), 5);
}

TEST_F(GetgegTest, RefusesAnUnclosedLabel) {
  EXPECT_FALSE(read("O\nH(a 1 0.96\n\n"));
  EXPECT_EQ(listing, (std::vector<std::string>{"  ATOM LABEL WITHOUT CLOSING PARENTHESIS AT ATOM NUMBER   2"}));
}

TEST_F(GetgegTest, TakesAtMostOneHundredAtomLines) {
  std::string data = "C\nC 1 1.5\nC 2 1.5 1 109.5\n";
  // Three lines are there already and this adds 98, which makes 101. Each atom refers to the three
  // before it, so the references themselves are valid.
  for (int i = 4; i <= 101; ++i)
    data += "C " + std::to_string(i - 1) + " 1.5 " + std::to_string(i - 2) + " 109.5 " + std::to_string(i - 3) +
            " 180.0\n";
  // The 101st line is read as a name line.
  EXPECT_FALSE(read(data + "\n"));
  EXPECT_EQ(count, 100);
  // The line over the limit begins with C, which is taken as a name that no atom uses.
  EXPECT_EQ(listing, (std::vector<std::string>{" THE FOLLOWING SYMBOLIC WAS NOT USED:C",
                                               " THE GEOMETRY DATA-SET CONTAINED  1 ERRORS"}));
}

}  // namespace
}  // namespace quelt
