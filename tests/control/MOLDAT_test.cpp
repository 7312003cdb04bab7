/*
 * Runs the job set-up MOLDAT on small Cartesian systems and compares its listing, its stop and the
 * counts, parameters and starting densities it leaves in shared blocks. runMoldat chains setJob,
 * which stores keywords and atoms and converts the geometry, with runSetup, which captures what
 * MOLDAT prints; runSetup(1) repeats the set-up on the job already in place. The blocks outlive a
 * job, so table-driven tests call SetUp before each row, while other tests run jobs back to back
 * to see what one leaves for the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "geometry_fixture.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

// Listing files named after the running test: CTest runs the tests in parallel processes in
// one folder.
std::string fileFor(const char* what) {
  // The test info is null when no test is running, hence the fallback name. Captures within one
  // test share a name, so a later job reuses the file of the earlier one.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string("moldat_") + (info ? info->name() : "test") + what;
}

using Atom = testing::XyzAtom;
using Outcome = testing::Listed;
using testing::kMethane;

// Puts the keywords and a Cartesian geometry in place for a new job.
void setJob(const std::string& keys, const std::vector<Atom>& atoms) {
  testing::newCartesianJob(keys, atoms);
  // The job reader converts the geometry once before the set-up, which says what kind of
  // system it is; that line belongs to the geometry printout, not to the set-up.
  Array2<double> xyz("test coordinates", 3, SIZES.atoms);
  testing::Listing geometryListing(fileFor("_geometry.out"));
  GMETRY(GEOARR.GEO, xyz);
}

// Runs the set-up in the given mode with the listing on a file and returns what it printed.
Outcome runSetup(int mode = 0) {
  // Mode 0 is the first set-up of a job and prints; mode 1 is the repeat after external
  // parameters, which the tests expect to be silent.
  return testing::captureListing(fileFor(".out"), [mode] { MOLDAT(mode); });
}

Outcome runMoldat(const std::string& keys, const std::vector<Atom>& atoms) {
  setJob(keys, atoms);
  return runSetup(0);
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Reference lines as the reference printout writes them: table 1 MNDO, 2 MINDO/3, 3 AM1, 4 PM3.
std::string ref(int table, int code) { return REFTEXT.TEXT(table, code); }
// These number the tables of REFTEXT.TEXT. METHPEP.METHIDX counts differently: AM1 is 3 here but 2
// there, so the two must not be exchanged.
const int kMndo = 1, kMindo3 = 2, kAm1 = 3, kPm3 = 4;

// Molecules, in angstrom.
const std::vector<Atom> kWater = {{8, 0, 0, 0}, {1, 0.9572, 0, 0}, {1, -0.24, 0.9266, 0}};
// Seven valence electrons in five orbitals, which makes this the odd-electron case; with CHARGE=-1
// it becomes a closed shell of eight.
const std::vector<Atom> kHydroxyl = {{8, 0, 0, 0}, {1, 0.97, 0, 0}};
// Twelve valence electrons in eight orbitals, enough of both for triplet, quintet and OPEN cases.
const std::vector<Atom> kOxygen = {{8, 0, 0, 0}, {8, 1.21, 0, 0}};
// Stretched past the 0.8 angstrom closeness limit.
const std::vector<Atom> kHydrogen = {{1, 0, 0, 0}, {1, 0.85, 0, 0}};
// Ten valence electrons; CHARGE=1 leaves the nine that the sextet case needs.
const std::vector<Atom> kNitrogen = {{7, 0, 0, 0}, {7, 1.1, 0, 0}};
const std::vector<Atom> kHydrogenSulfide = {{16, 0, 0, 0}, {1, 1.34, 0, 0}, {1, -0.05, 1.34, 0}};

// Formamide: O=C(H)-N(H)H; each N-H makes one amide linkage with the other N substituent.
std::vector<Atom> formamide(double shift = 0.0) {
  // The shift moves the whole molecule along x, so its inner distances stay the same and several
  // copies can stand side by side. The order O, C, N, H, H, H matters, because expected dihedrals
  // name atoms by number.
  return {{8, 1.22 + shift, 0, 0},  {6, shift, 0, 0},        {7, -0.7 + shift, 1.2, 0},
          {1, -0.7 + shift, 2.2, 0}, {1, -1.7 + shift, 1.2, 0}, {1, -0.5 + shift, -0.9, 0}};
}

// Atoms of one element on a line, far enough apart for every check.
std::vector<Atom> chain(int code, int count) {
  std::vector<Atom> atoms;
  for (int i = 0; i < count; ++i) atoms.push_back({code, 1.5 * i, 0, 0});
  return atoms;
}

const std::string kBlank = "";
std::string rhfLine(int closed) {
  char b[80];
  // The field width belongs to the expected text: 4 is printed as two blanks and the digit. The
  // blank lines in front are added by the caller.
  std::snprintf(b, sizeof b, "          RHF CALCULATION, NO. OF DOUBLY OCCUPIED LEVELS =%3d", closed);
  return b;
}
std::string singlyLine(int open) {
  char b[80];
  std::snprintf(b, sizeof b, "                           NO. OF SINGLY OCCUPIED LEVELS =%3d", open);
  return b;
}
std::string doublyFilled(int closed) {
  char b[80];
  std::snprintf(b, sizeof b, " THERE ARE%3d DOUBLY FILLED LEVELS", closed);
  return b;
}
// Unlike rhfLine, the result already holds the two blank lines that come before the electron
// counts.
std::vector<std::string> uhfLines(int alpha, int beta) {
  char a[80], b[80];
  std::snprintf(a, sizeof a, "          UHF CALCULATION, NO. OF ALPHA ELECTRONS =%3d", alpha);
  std::snprintf(b, sizeof b, "                           NO. OF BETA  ELECTRONS =%3d", beta);
  return {kBlank, kBlank, a, b};
}
// Lines are compared whole, so the gap inside the last word has to stay as it is.
const std::vector<std::string> kImpossible = {" IMPOSSIBLE NUMBER OF OPEN SHELL ELECTR      ONS"};

class MoldatTest : public ::testing::Test {
 protected:
  // Called by the framework before a test and again by hand inside loops, so that one row's
  // parameters and counts can't leak into the next.
  void SetUp() override { reset(kSize220); }
  static void reset(const SizeSet& sizes) {
    // Storage has to exist in the requested size before the initial data are loaded into it.
    initialiseStorage(sizes);
    loadInitialData();
  }
};

// One row of the restricted occupation table. For a job that stops, the counts are those reached
// by the time of the stop.
struct OccupancyCase {
  const char* what;
  const char* keys;
  std::vector<Atom> atoms;
  std::vector<std::string> afterReferences;  // what follows the reference lines
  bool stops;
  // In a job that finishes, nopenhi is the number of the highest open level, closed plus open: 5
  // closed and 3 open give 8. A stop on the way can leave the bare count of open levels there, as
  // with 3 closed and 1 in the row with the narrow C.I. window.
  int neltot, nclosed, nopenhi;
  double occopen;  // checked when non-negative
};

// Electrons outside the open shells must pair up. OPEN(2,3) on oxygen leaves 12 - 2 = 10, so 5
// closed levels, and spreads 2 electrons over 3 levels at 0.667 each. OPEN(2,4) would need 5 + 4 =
// 9 levels where there are 8 orbitals, and OPEN(2,2) on seven electrons leaves an odd number to
// pair.
TEST_F(MoldatTest, CountsElectronsAndDecidesTheOccupationScheme) {
  // Two rows are less obvious. CHARGE=3 on hydrogen would leave -1 electrons, and the expected
  // count is 0. C.I. on closed-shell water moves the top filled level into the active space: 3
  // closed levels, the fourth with occupancy 2.0, still 8 electrons.
  const std::vector<OccupancyCase> cases = {
      {"closed-shell water", "NOINTER", kWater, {kBlank, kBlank, rhfLine(4)}, false, 8, 4, 4, -1},
      {"methane", "NOINTER", kMethane, {kBlank, kBlank, rhfLine(4)}, false, 8, 4, 4, -1},
      {"doublet hydroxyl radical", "NOINTER", kHydroxyl,
       {doublyFilled(3), kBlank, kBlank, rhfLine(3), kBlank, singlyLine(1)}, false, 7, 3, 4, 1.0},
      {"water cation is a doublet", "CHARGE=1 NOINTER", kWater,
       {doublyFilled(3), kBlank, kBlank, rhfLine(3), kBlank, singlyLine(1)}, false, 7, 3, 4, 1.0},
      {"hydroxide anion is closed", "CHARGE=-1 NOINTER", kHydroxyl, {kBlank, kBlank, rhfLine(4)}, false, 8, 4, 4, -1},
      {"two electrons over three levels", "OPEN(2,3) NOINTER", kOxygen,
       {doublyFilled(5), kBlank, kBlank, rhfLine(5), kBlank,
        "                           NO. OF LEVELS WITH OCCUPANCY 0.667  =  3"},
       false, 12, 5, 8, 2.0 / 3.0},
      {"two-digit open-shell numbers", "OPEN(10,8) NOINTER", chain(6, 6),
       {doublyFilled(7), kBlank, kBlank, rhfLine(7), kBlank,
        "                           NO. OF LEVELS WITH OCCUPANCY 1.250  =  8"},
       false, 24, 7, 15, 1.25},
      {"RHF triplet", "TRIP NOINTER", kOxygen,
       {kBlank, kBlank, " TRIPLET STATE CALCULATION", doublyFilled(5), kBlank, kBlank, rhfLine(5), kBlank,
        singlyLine(2)},
       false, 12, 5, 7, 1.0},
      {"RHF quartet", "QUAR NOINTER", kHydroxyl,
       {kBlank, kBlank, " QUARTET STATE CALCULATION", doublyFilled(2), kBlank, kBlank, rhfLine(2), kBlank,
        singlyLine(3)},
       false, 7, 2, 5, 1.0},
      {"excited singlet", "EXCI NOINTER", kOxygen,
       {kBlank, kBlank, " SYSTEM IS A BIRADICAL", kBlank, kBlank, " EXCITED STATE CALCULATION", doublyFilled(5),
        kBlank, kBlank, rhfLine(5), kBlank, singlyLine(2)},
       false, 12, 5, 7, 1.0},
      {"charge larger than the electrons", "CHARGE=3 NOINTER", kHydrogen, {kBlank, kBlank, rhfLine(0)}, false, 0, 0,
       0, -1},
      {"C.I. on a closed shell", "C.I. NOINTER", kWater, {kBlank, kBlank, rhfLine(4)}, false, 8, 3, 4, 2.0},
      {"odd electrons refused for a triplet", "CHARGE=1 TRIP NOINTER", kWater,
       {kBlank, kBlank, "          SYSTEM SPECIFIED WITH ODD NUMBER OF ELECTRONS, CORRECT FAULT "}, true, 7, 0, 0, -1},
      {"open shells of the wrong parity", "OPEN(2,2) NOINTER", kHydroxyl, kImpossible, true, 7, 3, 1, -1},
      {"too many filled levels", "OPEN(2,4) NOINTER", kOxygen,
       {" NUMBER OF DOUBLY FILLED PLUS PARTLY FILLED LEVELS", " GREATER THAN TOTAL NUMBER OF ORBITALS."}, true, 12, 5,
       4, -1},
      {"C.I. window narrower than the open shells", "C.I.=(1,1) NOINTER", kHydroxyl,
       {doublyFilled(3), kBlank, kBlank, rhfLine(3), kBlank, singlyLine(1), kBlank, kBlank,
        " NUMBER OF OPEN-SHELLS ALLOWED IN C.I. IS LESS ", "    THAN THAT SPECIFIED BY OTHER KEYWORDS"},
       true, 7, 3, 1, 1.0},
      {"spin component outside the active space", "MS=3 NOINTER", kHydroxyl,
       {doublyFilled(3), kBlank, kBlank, rhfLine(3), kBlank, singlyLine(1),
        " SPECIFIED SPIN COMPONENT NOT SPANNED BY ACTIVE SPACE"},
       true, 7, 3, 4, 1.0},
  };
  for (const auto& c : cases) {
    SetUp();
    const Outcome out = runMoldat(c.keys, c.atoms);
    std::vector<std::string> refs;
    // References are printed once for each element and in order of atomic number, not of input, so
    // water expects hydrogen before oxygen. The break stops at the first atom of the element. A
    // row with an element other than 1, 6 or 8 would need this list extended.
    for (int z : {1, 6, 8})
      for (const Atom& a : c.atoms)
        if (a.code == z) {
          refs.push_back(ref(kMndo, z));
          break;
        }
    EXPECT_EQ(out.lines, join(refs, c.afterReferences)) << c.what;
    EXPECT_EQ(out.stopped, c.stops) << c.what;
    const auto& mol = MOLSPEC;
    EXPECT_EQ(mol.NELTOT, c.neltot) << c.what;
    EXPECT_EQ(mol.NCLOSED, c.nclosed) << c.what;
    EXPECT_EQ(mol.NOPENHI, c.nopenhi) << c.what;
    if (c.occopen >= 0) {
      EXPECT_NEAR(mol.OCCOPEN, c.occopen, 1e-15) << c.what;
    }
    // A restricted job leaves the alpha and beta counts at zero, even when it has open shells.
    EXPECT_EQ(mol.NELALF, 0) << c.what;
    EXPECT_EQ(mol.NELBET, 0) << c.what;
  }
}

// The electron counts alpha and beta are compared just for rows that do not stop.
struct UhfCase {
  const char* keys;
  std::vector<Atom> atoms;
  std::vector<std::string> lines;
  bool stops;
  int alpha, beta;
};

// The spin state fixes alpha minus beta, and the sum is the electron count, so both must have the
// same parity. A triplet of 12 gives 7 and 5, a quartet of 7 gives 5 and 2, a sextet of 9 gives 7
// and 2; a triplet of 7 has no whole-number answer.
TEST_F(MoldatTest, UnrestrictedSpinStatesNeedTheirElectronParity) {
  const std::string tripOdd = "          TRIPLET SPECIFIED WITH ODD NUMBER OF ELECTRONS, CORRECT FAULT ";
  const std::string quarEven = "          QUARTET SPECIFIED WITH EVEN NUMBER OF ELECTRONS, CORRECT FAULT ";
  const std::string quinOdd = "          QUINTET SPECIFIED WITH ODD NUMBER OF ELECTRONS, CORRECT FAULT ";
  const std::string sextEven = "          SEXTET SPECIFIED WITH EVEN NUMBER OF ELECTRONS, CORRECT FAULT ";
  const std::vector<UhfCase> cases = {
      {"UHF NOINTER", kHydroxyl, uhfLines(4, 3), false, 4, 3},
      {"UHF NOINTER", kWater, uhfLines(4, 4), false, 4, 4},
      {"UHF TRIP NOINTER", kOxygen, join({kBlank, kBlank, " TRIPLET STATE CALCULATION"}, uhfLines(7, 5)), false, 7, 5},
      {"UHF QUAR NOINTER", kHydroxyl, join({kBlank, kBlank, " QUARTET STATE CALCULATION"}, uhfLines(5, 2)), false, 5,
       2},
      {"UHF QUIN NOINTER", kOxygen, join({kBlank, kBlank, " QUINTET STATE CALCULATION"}, uhfLines(8, 4)), false, 8, 4},
      {"UHF SEXT CHARGE=1 NOINTER", kNitrogen, join({kBlank, kBlank, " SEXTET STATE CALCULATION"}, uhfLines(7, 2)),
       false, 7, 2},
      {"UHF TRIP NOINTER", kHydroxyl, {kBlank, kBlank, tripOdd}, true, 0, 0},
      {"UHF QUAR NOINTER", kWater, {kBlank, kBlank, quarEven}, true, 0, 0},
      {"UHF QUIN NOINTER", kHydroxyl, {kBlank, kBlank, quinOdd}, true, 0, 0},
      {"UHF SEXT NOINTER", kWater, {kBlank, kBlank, sextEven}, true, 0, 0},
      {"UHF C.I. NOINTER", kWater, {kBlank, kBlank, "          C.I. NOT ALLOWED WITH UHF "}, true, 0, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    std::string what = std::string(c.keys) + " on " + std::to_string(c.atoms.size()) + " atoms";
    const Outcome out = runMoldat(c.keys, c.atoms);
    ASSERT_GE(out.lines.size(), 1u) << what;
    // Drop the reference lines, the only lines of 80 columns.
    std::vector<std::string> rest;
    // Filtering by length lets the expected lists leave the elements out. A new expected message
    // of exactly 80 characters would be dropped here as well.
    for (const auto& s : out.lines)
      if (s.size() != 80) rest.push_back(s);
    EXPECT_EQ(rest, c.lines) << what;
    EXPECT_EQ(out.stopped, c.stops) << what;
    if (!c.stops) {
      EXPECT_EQ(MOLSPEC.NELALF, c.alpha) << what;
      EXPECT_EQ(MOLSPEC.NELBET, c.beta) << what;
      // Under UHF the restricted counts must be zero and the occupancy 1.0, so the closed-shell
      // figures of a restricted job do not linger.
      EXPECT_EQ(MOLSPEC.NCLOSED, 0) << what;
      EXPECT_EQ(MOLSPEC.NOPENHI, 0) << what;
      EXPECT_EQ(MOLSPEC.OCCOPEN, 1.0) << what;
    }
  }
}

TEST_F(MoldatTest, RefusesOccupationsThatCannotExist) {
  // Each of these once reached the occupancy n/m or a negative count of filled levels.
  struct Case {
    const char* keys;
    std::vector<Atom> atoms;
  };
  // The last two rows come from the spin arithmetic: a quintet needs four more alpha than beta
  // electrons, so two electrons give 3 and -1, and ten give 7 and 3.
  const std::vector<Case> cases = {
      {"OPEN(2,0) NOINTER", kWater},            // no open level: n/m would divide by zero
      {"OPEN(4,1) NOINTER", kWater},            // four electrons in one level
      {"OPEN(10,6) NOINTER", kHydrogen},        // more open electrons than electrons
      {"OPEN(0,1) NOINTER", kHydroxyl},         // an odd electron with no open shell
      {"CHARGE=1 QUAR NOINTER", kHydrogen},     // a quartet of one electron
      {"UHF QUIN NOINTER", kHydrogen},          // negative beta electrons
      {"UHF CHARGE=-2 QUIN NOINTER", kWater},   // ten electrons: seven alpha in six orbitals
  };
  for (const auto& c : cases) {
    SetUp();
    const Outcome out = runMoldat(c.keys, c.atoms);
    EXPECT_TRUE(out.stopped) << c.keys;
    // Calling back() on an empty vector is undefined, so an empty listing has to end the test
    // here.
    ASSERT_FALSE(out.lines.empty()) << c.keys;
    // What comes before the refusal differs between the rows, with references and spin-state
    // lines, so the last line alone is compared.
    EXPECT_EQ(out.lines.back(), kImpossible[0]) << c.keys;
  }
}

TEST_F(MoldatTest, AnalyticalDerivativesNeedAVariationalWavefunction) {
  // These four lines are expected at the very end of the listing, so the offset of 4 used below
  // must follow the length of this list.
  const std::vector<std::string> refusal = {kBlank, " KEYWORD 'ANALYT' CANNOT BE USED HERE: ",
                                            " ANALYICAL C.I. DERIVATIVES MUST USE FINITE DIFFERENCES",
                                            " TO CORRECT, REMOVE KEYWORD 'ANALYT' OR ADD 'NOANCI'"};
  struct Case {
    const char* keys;
    std::vector<Atom> atoms;
    bool stops;
  };
  // The refusal depends on more than C.I.: the open-shell radical is refused without it, and UHF
  // lifts that. ROOT=1 behaves as if no root had been given, while ROOT=2 or NOANCI lets the C.I.
  // job through.
  const std::vector<Case> cases = {
      {"C.I. ANALYT NOINTER", kWater, true},
      {"C.I. ANALYT NOANCI NOINTER", kWater, false},
      {"C.I. ANALYT ROOT=2 NOINTER", kWater, false},   // an excited state
      {"C.I. ANALYT ROOT=1 NOINTER", kWater, true},
      {"ANALYT NOINTER", kWater, false},               // closed shell, variational
      {"ANALYT NOINTER", kHydroxyl, true},             // open shell, occupancy 1
      {"ANALYT UHF NOINTER", kHydroxyl, false},
  };
  for (const auto& c : cases) {
    SetUp();
    const Outcome out = runMoldat(c.keys, c.atoms);
    EXPECT_EQ(out.stopped, c.stops) << c.keys;
    if (c.stops) {
      ASSERT_GE(out.lines.size(), refusal.size()) << c.keys;
      EXPECT_EQ(std::vector<std::string>(out.lines.end() - 4, out.lines.end()), refusal) << c.keys;
    }
  }
}

TEST_F(MoldatTest, AssignsOrbitalsToRealAtomsOnly) {
  // A dummy atom first, chromium with d orbitals between two hydrogens, a point charge, and a
  // translation vector last.
  const Outcome out = runMoldat("NOINTER", {{99, 0, 0, 0}, {1, 0, 0, 1.6}, {24, 0, 0, 0}, {1, 0, 0, -1.6},
                                            {104, 3, 0, 0}, {107, 10, 0, 0}});
  EXPECT_FALSE(out.stopped);
  const auto& mol = MOLSPEC;
  // Six atoms go in and four remain: the dummy and the translation vector are dropped, while the
  // point charge counts as a real atom.
  ASSERT_EQ(mol.NATREAL, 4);
  // Chromium owns orbitals 2 to 10, with s and p ending at ORBMID 5 and d from 6 to 10. The point
  // charge has none, shown by a first orbital of 12 and a last of 11: a loop from first to last
  // then runs zero times.
  const int atnum[] = {1, 24, 1, 104}, fst[] = {1, 2, 11, 12}, mid[] = {1, 5, 11, 11}, lst[] = {1, 10, 11, 11};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(mol.ATNUM(i), atnum[i - 1]) << i;
    EXPECT_EQ(mol.ORBFST(i), fst[i - 1]) << i;
    EXPECT_EQ(mol.ORBMID(i), mid[i - 1]) << i;
    EXPECT_EQ(mol.ORBLST(i), lst[i - 1]) << i;
  }
  EXPECT_EQ(mol.NORBTOT, 11);
  // The last 1 belongs to the point charge, which adds to the electron count although it has no
  // orbitals.
  EXPECT_EQ(mol.NELTOT, 1 + 6 + 1 + 1);
  const auto& d = ORBDIAG;
  // The diagonal terms are parameters copied without arithmetic, so they are compared exactly.
  EXPECT_EQ(d.ORBU(1), -11.906276);
  EXPECT_EQ(d.ORBU(2), -17.517027);
  for (int j = 3; j <= 5; ++j) EXPECT_EQ(d.ORBU(j), -12.533729) << j;
  for (int j = 6; j <= 10; ++j) EXPECT_EQ(d.ORBU(j), -44.124928) << j;
  // Starting density: core charge over all the atom's orbitals on s and p, nothing on d.
  for (int j = 2; j <= 5; ++j) EXPECT_DOUBLE_EQ(d.ORBP0(j), 6.0 / (9 + 1.0E-10)) << j;
  // The nine orbitals share the core charge as divisor, but the d part gets nothing, so chromium
  // starts with 4 * 6/9, about 2.67 electrons instead of 6.
  for (int j = 6; j <= 10; ++j) EXPECT_EQ(d.ORBP0(j), 0.0) << j;
  // The 1.0E-10 keeps the divisor above zero for an atom without orbitals. It is large enough to
  // show in a double comparison, so the expected value has to carry it too.
  EXPECT_DOUBLE_EQ(d.ORBP0(11), 1.0 / (1 + 1.0E-10));
}

// Dummies alone give zero counts throughout, and the set-up is expected to finish rather than
// stop.
TEST_F(MoldatTest, NoRealAtomMeansNoOrbitals) {
  const Outcome out = runMoldat("NOINTER", {{99, 0, 0, 0}, {99, 1, 0, 0}});
  EXPECT_FALSE(out.stopped);
  EXPECT_EQ(MOLSPEC.NATREAL, 0);
  EXPECT_EQ(MOLSPEC.NORBTOT, 0);
  EXPECT_EQ(MOLSPEC.NELTOT, 0);
}

TEST_F(MoldatTest, StartingDensitySpreadsTheChargeOverAllOrbitals) {
  runMoldat("CHARGE=1 NOINTER", kWater);
  // The molecular charge is taken evenly from all six orbitals, about 0.167 each. Oxygen's
  // orbitals go from 1.5 to 1.333 and hydrogen's from 1 to 0.833, which sums to the 7 electrons of
  // the cation.
  const double q = 1.0 / (6 + 1.0E-10);
  for (int j = 1; j <= 4; ++j) EXPECT_DOUBLE_EQ(ORBDIAG.ORBP0(j), 6.0 / (4 + 1.0E-10) - q) << j;
  for (int j = 5; j <= 6; ++j) EXPECT_DOUBLE_EQ(ORBDIAG.ORBP0(j), 1.0 / (1 + 1.0E-10) - q) << j;
}

TEST_F(MoldatTest, MoldatKeywordPrintsTheCountsAndDiagonals) {
  const Outcome out = runMoldat("MOLDAT NOINTER", kWater);
  // Both number rows follow orbital order: oxygen s, three oxygen p, then the two hydrogens. The
  // densities are 6/4 = 1.5 and 1/1 = 1.
  const std::vector<std::string> tail = {"   NUMBER OF REAL ATOMS:   3",
                                         "   NUMBER OF ORBITALS:     6",
                                         "   NUMBER OF D ORBITALS:   0",
                                         "   TOTAL NO. OF ATOMS:     3",
                                         "   ONE-ELECTRON DIAGONAL TERMS",
                                         kBlank,
                                         " -99.644 -77.797 -77.797 -77.797 -11.906 -11.906",
                                         "   INITIAL P FOR ALL ATOMIC ORBITALS",
                                         kBlank,
                                         "   1.500   1.500   1.500   1.500   1.000   1.000"};
  ASSERT_GE(out.lines.size(), tail.size());
  // The reference and occupation lines come first in the listing, so the comparison counts back
  // from its end.
  EXPECT_EQ(std::vector<std::string>(out.lines.end() - static_cast<long>(tail.size()), out.lines.end()), tail);
}

// One row holds sample values that tell the methods apart; the element arrays they are compared
// with are indexed by atomic number.
struct MethodSpot {
  const char* keys;
  int methidx;
  double ussH, ussC, alpC;
  double gauss1H;  // first Gaussian multiplier of hydrogen
  double atpolH;
};

TEST_F(MoldatTest, CopiesTheParametersOfTheChosenMethod) {
  // Carbon's ALP in the MINDO row is the same number as in the MNDO row, so that check does not
  // tell these two methods apart.
  const std::vector<MethodSpot> cases = {
      {"NOINTER", 1, -11.906276, -52.279745, 2.546380, 0.0, 0.2287},
      {"AM1 NOINTER", 2, -11.396427, -52.028658, 2.648274, 0.122796, 0.0},
      {"PM3 NOINTER", 3, -13.073321, -47.270320, 2.707807, 1.12875, 0.0},
      {"MINDO NOINTER", 4, -12.505, -51.79, 2.546380, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SetUp();
    const Outcome out = runMoldat(c.keys, kMethane);
    EXPECT_FALSE(out.stopped) << c.keys;
    EXPECT_EQ(METHPEP.METHIDX, c.methidx) << c.keys;
    EXPECT_EQ(ONECEN.USS(1), c.ussH) << c.keys;
    EXPECT_EQ(ONECEN.USS(6), c.ussC) << c.keys;
    EXPECT_EQ(CORECORE.ALP(6), c.alpC) << c.keys;
    // The zeros expected for MNDO and MINDO/3 hold because SetUp has just reloaded the initial
    // data; after an AM1 job the terms would still be there.
    EXPECT_EQ(CORECORE.GAUSS1(1, 1), c.gauss1H) << c.keys;
    EXPECT_EQ(ATPARM.ATPOL(1), c.atpolH) << c.keys;
    // Carbon is the first atom of methane and takes orbitals 1 to 4, so orbital 5 is the first
    // hydrogen. This shows that the chosen parameters reach the diagonal and not just the tables.
    EXPECT_EQ(ORBDIAG.ORBU(1), c.ussC) << c.keys;
    EXPECT_EQ(ORBDIAG.ORBU(5), c.ussH) << c.keys;
  }
}

TEST_F(MoldatTest, MindoThreeTakesItsOwnLightElementValues) {
  runMoldat("MINDO NOINTER", kMethane);
  EXPECT_EQ(ONECEN.UPP(6), -39.18);
  EXPECT_EQ(CURTWO.ATEISOL(6), -119.47);
  EXPECT_EQ(ZETAS.ZS(6), 1.739391);
  EXPECT_EQ(ZETAS.ZP(6), 1.709645);
  EXPECT_EQ(ZETAS.ZS(1), 1.3);
  // Elements 9 and 16 do not occur in methane: the switch covers the table and not merely the
  // elements of the job.
  EXPECT_EQ(CURTWO.ATHEAT(9), 18.86);
  EXPECT_EQ(CURTWO.ATHEAT(16), 65.65);
  EXPECT_EQ(CURTWO.GSS(1), 12.848);
  // The atom-heat sum from the MINDO/3 heats and isolated-atom energies.
  EXPECT_NEAR(ATPARM.ATHSUM, 170.89 + 4 * 52.102 - 23.061 * (-119.47 + 4 * -12.505), 1e-9);
  // The repeat after external parameters keeps the MINDO/3 heats of the job.
  runSetup(1);
  EXPECT_EQ(CURTWO.ATHEAT(9), 18.86);
  // The heats give 170.89 + 208.408 = 379.298 and the isolated-atom energies -119.47 - 50.02 =
  // -169.49, so the sum is about 4287.91. The repeat must arrive at the same figure and not add to
  // the earlier one.
  EXPECT_NEAR(ATPARM.ATHSUM, 170.89 + 4 * 52.102 - 23.061 * (-119.47 + 4 * -12.505), 1e-9);
  // The next job, under MNDO, has the heats of the gaseous atoms again.
  runMoldat("NOINTER", kMethane);
  // No reset lies between the two jobs, so the MNDO job itself has to put back the heats that
  // MINDO/3 replaced.
  EXPECT_EQ(CURTWO.ATHEAT(9), 18.89);
  EXPECT_EQ(CURTWO.ATHEAT(16), 66.4);
}

TEST_F(MoldatTest, AtomHeatSumUsesTheMethodsIsolatedAtomEnergies) {
  runMoldat("NOINTER", kWater);
  // Worked through, 163.763 - 23.061 * (-341.681058) is about 8043.27.
  EXPECT_NEAR(ATPARM.ATHSUM, 59.559 + 2 * 52.102 - 23.061 * (-317.868506 + 2 * -11.906276), 1e-9);
}

// The MNDO job follows without a reset and must leave the AM1 values alone. Non-zero entries in
// GAUSS1 therefore do not show that the current method uses Gaussian terms.
TEST_F(MoldatTest, GaussianTermsStayUntouchedUnderMndo) {
  runMoldat("AM1 NOINTER", kMethane);
  EXPECT_EQ(CORECORE.GAUSS1(6, 4), -0.00126);
  runMoldat("NOINTER", kMethane);
  EXPECT_EQ(CORECORE.GAUSS1(6, 4), -0.00126);
  EXPECT_EQ(CORECORE.GAUSS3(1, 3), 2.1);
}

TEST_F(MoldatTest, OlderSulfurAndSiliconSetsReplaceTheCurrentOnes) {
  // The first job shows the current sulfur value, so the change made by S1978 in the next one is
  // visible.
  runMoldat("NOINTER", kHydrogenSulfide);
  EXPECT_EQ(ONECEN.USS(16), -72.242281);
  const Outcome out = runMoldat("1SCF S1978 NOINTER", kHydrogenSulfide);
  EXPECT_FALSE(out.stopped);
  EXPECT_EQ(ONECEN.USS(16), -75.239152);
  EXPECT_EQ(ONECEN.UPP(16), -57.832013);
  EXPECT_EQ(ZETAS.ZS(16), 2.613591);
  EXPECT_EQ(ZETAS.ZP(16), 2.034393);
  // Sulfur is the first atom, so its s term must appear on the diagonal: the older set has to be
  // in place before the diagonal is filled.
  EXPECT_EQ(ORBDIAG.ORBU(1), -75.239152);
  // The older MNDO sulfur set has no one-centre integrals: sulfur keeps its own.
  EXPECT_EQ(CURTWO.GSS(16), 12.88);
  // Entry 91 holds the reference of the older sulfur set, which is copied over sulfur's own entry
  // in both the MNDO and the AM1 table.
  EXPECT_EQ(REFTEXT.TEXT(kMndo, 16), REFTEXT.TEXT(kMndo, 91));
  EXPECT_EQ(REFTEXT.TEXT(kAm1, 16), REFTEXT.TEXT(kMndo, 91));
  // Index 1, because hydrogen's reference comes first in order of atomic number.
  EXPECT_EQ(out.lines[1], REFTEXT.TEXT(kMndo, 91));

  runMoldat("SI1978 NOINTER", {{14, 0, 0, 0}, {1, 1.48, 0, 0}});
  EXPECT_EQ(ONECEN.USS(14), -40.568292);
  EXPECT_EQ(ZETAS.ZS(14), 1.435306);
}

TEST_F(MoldatTest, OlderSulfurUnderAm1IsAnMndoMixture) {
  const std::vector<std::string> mixture = {
      kBlank, kBlank, kBlank, kBlank, kBlank,
      "          SOME ELEMENTS HAVE BEEN SPECIFIED FOR WHICH ONLY MNDO",
      "          PARAMETERS ARE AVAILABLE.  SUCH MIXTURES OF METHODS ARE",
      "          VERY RISKY AND HAVE NOT BEEN FULLY TESTED.  IF YOU FEEL",
      "          THE RISK IS WORTH WHILE - CHECK THE MANUAL FIRST - THEN",
      "          SPECIFY \"PARASOK\" IN THE KEYWORDS"};
  // Taken as a string before the first job, since S1978 overwrites this entry and a later lookup
  // could not tell whether it had been restored.
  const std::string am1Sulfur = ref(kAm1, 16);
  Outcome out = runMoldat("AM1 S1978 NOINTER", kHydrogenSulfide);
  EXPECT_TRUE(out.stopped);
  // Sulfur's line is now the older MNDO reference, and this makes the job count as a mixture of
  // methods and stop.
  EXPECT_EQ(out.lines, join({ref(kAm1, 1), ref(kMndo, 91)}, mixture));
  // A later AM1 job on sulfur without the keyword has sulfur's own reference again.
  out = runMoldat("AM1 NOINTER", kHydrogenSulfide);
  EXPECT_FALSE(out.stopped);
  EXPECT_EQ(out.lines, join({ref(kAm1, 1), am1Sulfur}, {kBlank, kBlank, rhfLine(4)}));
}

TEST_F(MoldatTest, ReferencesStopJobsWithoutParameters) {
  // The trailing blank line is part of this message; the text for mixtures of methods ends without
  // one.
  const std::vector<std::string> missing = {kBlank, kBlank, kBlank, kBlank, kBlank,
                                            "          SOME ELEMENTS HAVE BEEN SPECIFIED FOR WHICH",
                                            "          NO PARAMETERS ARE AVAILABLE.  CALCULATION STOPPED.", kBlank};
  // Boron under PM3: the not-available line comes in code order after hydrogen's reference.
  Outcome out = runMoldat("PM3 NOINTER", {{5, 0, 0, 0}, {1, 1.19, 0, 0}, {1, -0.6, 1.03, 0}, {1, -0.6, -1.03, 0}});
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(out.lines, join({ref(kPm3, 1), " DATA ARE NOT AVAILABLE FOR ELEMENT NO.  5"}, missing));

  // Lithium under AM1 has only MNDO parameters.
  out = runMoldat("AM1 NOINTER", {{3, 0, 0, 0}, {1, 1.6, 0, 0}});
  EXPECT_TRUE(out.stopped);
  // Two references, five blank lines and five lines of text make 12, so index 11 below is the last
  // line. The assertion guards both index reads.
  ASSERT_EQ(out.lines.size(), 12u);
  EXPECT_EQ(out.lines[1], ref(kAm1, 3));
  EXPECT_EQ(out.lines[11], "          SPECIFY \"PARASOK\" IN THE KEYWORDS");
  out = runMoldat("AM1 PARASOK NOINTER", {{3, 0, 0, 0}, {1, 1.6, 0, 0}});
  EXPECT_FALSE(out.stopped);
  // PARASOK lets the mixture run. Lithium and hydrogen bring one valence electron each, hence one
  // doubly occupied level.
  EXPECT_EQ(out.lines, join({ref(kAm1, 1), ref(kAm1, 3)}, {kBlank, kBlank, rhfLine(1)}));
}

TEST_F(MoldatTest, RefusesAHamiltonianWithoutHydrogen) {
  // A zero in this hydrogen entry makes the AM1 set count as absent. It must be written after
  // SetUp has loaded the table and before the job runs.
  AM1SET.PAR(1, 1) = 0.0;
  const Outcome out = runMoldat("AM1 NOINTER", kWater);
  EXPECT_TRUE(out.stopped);
  // The refusal is the whole listing, so this check comes before any reference is printed.
  EXPECT_EQ(out.lines, (std::vector<std::string>{"  THE HAMILTONIAN REQUESTED IS NOT AVAILABLE IN THIS PROGRAM"}));
}

// These jobs get past the reference check and are refused later, when the elements or their pairs
// turn out to lack the values needed for the integrals.
TEST_F(MoldatTest, RefusesElementsThePairIntegralsCannotTake) {
  struct Case {
    const char* what;
    const char* keys;
    std::vector<Atom> atoms;
    std::string last;
  };
  const std::vector<Case> cases = {
      // PM3 has no older sulfur set: the copy leaves sulfur without multipole terms.
      {"older sulfur under PM3", "PM3 S1978 NOINTER", kHydrogenSulfide,
       " ELEMENT NO.  16 HAS NO PAIR-INTEGRAL PARAMETERS IN THE HAMILTONIAN REQUESTED"},
      // Code 100 passes the references with a blank line but has no parameters at all.
      {"code 100 under MNDO", "NOINTER", {{1, 0, 0, 0}, {100, 1.5, 0, 0}},
       " ELEMENT NO. 100 HAS NO PAIR-INTEGRAL PARAMETERS IN THE HAMILTONIAN REQUESTED"},
      {"code 100 under MINDO/3", "MINDO NOINTER", {{1, 0, 0, 0}, {100, 1.5, 0, 0}},
       " ELEMENT NO. 100 HAS NO PAIR-INTEGRAL PARAMETERS IN THE HAMILTONIAN REQUESTED"},
      // MINDO/3 has no silicon-oxygen pair values.
      {"Si-O under MINDO/3", "MINDO NOINTER", {{14, 0, 0, 0}, {8, 1.6, 0, 0}, {1, 2.5, 0.5, 0}},
       " NO MINDO/3 PARAMETERS FOR THE PAIR OF ELEMENTS  14 AND   8"},
  };
  for (const auto& c : cases) {
    SetUp();
    const Outcome out = runMoldat(c.keys, c.atoms);
    EXPECT_TRUE(out.stopped) << c.what;
    ASSERT_GE(out.lines.size(), 2u) << c.what;
    EXPECT_EQ(out.lines.back(), c.last) << c.what;
    // The refusal is set off by one blank line; the size check above makes this index valid.
    EXPECT_EQ(out.lines[out.lines.size() - 2], kBlank) << c.what;
  }
  // Point charges and sodium carry their monopole term; silicon with hydrogen has MINDO/3 pairs.
  EXPECT_FALSE(runMoldat("NOINTER", {{1, 0, 0, 0}, {104, 2, 0, 0}, {11, 0, 3, 0}}).stopped);
  EXPECT_FALSE(runMoldat("MINDO NOINTER", {{14, 0, 0, 0}, {1, 1.48, 0, 0}}).stopped);
}

TEST_F(MoldatTest, SingleAtomHasNoVibrations) {
  const Outcome out = runMoldat("FORCE NOINTER", {{8, 0, 0, 0}});
  EXPECT_TRUE(out.stopped);
  // No reference line is expected, so FORCE on a single atom is refused before the references are
  // printed.
  EXPECT_EQ(out.lines, (std::vector<std::string>{kBlank, kBlank, kBlank, "      A SINGLE ATOM HAS NO VIBRATIONAL MODES"}));
}

TEST_F(MoldatTest, RefusesAtomsCloserThanPointEightAngstrom) {
  const std::vector<std::string> tooClose = {kBlank, kBlank, "   ATOMS  2 AND  1 ARE SEPARATED BY  0.7900 ANGSTROMS.",
                                             "   TO CONTINUE CALCULATION SPECIFY \"GEO-OK\""};
  Outcome out = runMoldat("NOINTER", {{1, 0, 0, 0}, {1, 0.79, 0, 0}});
  EXPECT_TRUE(out.stopped);
  // The closeness check runs late, after the references and the occupation lines have been
  // printed.
  EXPECT_EQ(out.lines, join({ref(kMndo, 1), kBlank, kBlank, rhfLine(1)}, tooClose));
  EXPECT_FALSE(runMoldat("GEO-OK NOINTER", {{1, 0, 0, 0}, {1, 0.79, 0, 0}}).stopped);
  // The limit itself is allowed: 0.79 stops and 0.8 does not.
  EXPECT_FALSE(runMoldat("NOINTER", {{1, 0, 0, 0}, {1, 0.8, 0, 0}}).stopped);
  // Two point charges may sit together; a point charge next to an atom may not. The later atom
  // of the closest pair is named first.
  EXPECT_FALSE(runMoldat("NOINTER", {{104, 0, 0, 0}, {106, 0.3, 0, 0}, {1, 3, 0, 0}}).stopped);
  out = runMoldat("NOINTER", {{1, 3, 0, 0}, {104, 0, 0, 0}, {1, 2, 0, 0}, {106, 2.5, 0, 0}});
  EXPECT_TRUE(out.stopped);
  // Atom 4 at 2.5 lies 0.5 from both atom 1 at 3.0 and atom 3 at 2.0. The expected line names atom
  // 1, so a tie goes to the lower number.
  EXPECT_EQ(out.lines[out.lines.size() - 2], "   ATOMS  4 AND  1 ARE SEPARATED BY  0.5000 ANGSTROMS.");
}

TEST_F(MoldatTest, PrintsTheDistanceTableBeforeTheClosenessCheck) {
  // Without NOINTER the distance table is printed, and it has to appear even though the job then
  // stops on the short distance.
  const Outcome out = runMoldat("", {{1, 0, 0, 0}, {1, 0.6, 0, 0}});
  EXPECT_TRUE(out.stopped);
  ASSERT_GE(out.lines.size(), 8u);
  // The first four lines are hydrogen's reference, two blanks and the occupation line, so the
  // table's own part starts at index 4.
  EXPECT_EQ(out.lines[4], kBlank);
  EXPECT_EQ(out.lines[5], kBlank);
  EXPECT_EQ(out.lines[6], "            INTERATOMIC DISTANCES");
  bool sawDistance = false;
  for (const auto& s : out.lines) sawDistance = sawDistance || s.find("0.600000") != std::string::npos;
  EXPECT_TRUE(sawDistance);
  // The table is the packed lower triangle of the distances.
  EXPECT_EQ(SCRAREA.at(1), 0.0);
  // In a packed lower triangle the element in row i and column j sits at i(i-1)/2 + j, so the
  // distance 2-1 is at position 2, between the two zero diagonals.
  EXPECT_EQ(SCRAREA.at(2), 0.6);
  EXPECT_EQ(SCRAREA.at(3), 0.0);
}

TEST_F(MoldatTest, AmideLinkagesNeedAMolecularMechanicsChoice) {
  Outcome out = runMoldat("NOINTER", formamide());
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(std::vector<std::string>(out.lines.end() - 2, out.lines.end()),
            (std::vector<std::string>{" THIS SYSTEM CONTAINS -HNCO- GROUPS.",
                                      " YOU MUST SPECIFY \"NOMM\" OR \"MMOK\" REGARDING MOLECULAR MECHANICS CORRECTION"}));

  out = runMoldat("MMOK NOINTER", formamide());
  EXPECT_FALSE(out.stopped);
  EXPECT_EQ(out.lines.back(), " MOLECULAR MECHANICS CORRECTION APPLIED TO PEPTIDELINKAGE");
  ASSERT_EQ(METHPEP.NPEPLK, 4);
  // Each linkage adds two O-C-N-X entries, first the one ending in the other substituent on
  // nitrogen, then the one ending in its own hydrogen. Hydrogen 4 gives 5 and 4, hydrogen 5 gives
  // 4 and 5, so two linkages make four entries.
  const int expected[4][4] = {{1, 2, 3, 5}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 5}};
  for (int e = 1; e <= 4; ++e)
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(METHPEP.PEPDIH(k, e), expected[e - 1][k - 1]) << e << "," << k;
  // The repeat keeps the entries and prints nothing.
  EXPECT_TRUE(runSetup(1).lines.empty());
  EXPECT_EQ(METHPEP.NPEPLK, 4);

  out = runMoldat("NOMM NOINTER", formamide());
  EXPECT_FALSE(out.stopped);
  EXPECT_EQ(std::vector<std::string>(out.lines.end() - 2, out.lines.end()),
            (std::vector<std::string>{" THERE ARE  2 PEPTIDE LINKAGES IDENTIFIED IN THIS SYSTEM",
                                      " IF YOU WANT MM CORRECTION TO THE CONH BARRIER, ADD THE KEY-WORD \"MMOK\""}));
  EXPECT_EQ(METHPEP.NPEPLK, 0);
  // A false count is planted to show that the repeat under NOMM clears it instead of just leaving
  // a zero alone.
  METHPEP.NPEPLK = 7;
  EXPECT_TRUE(runSetup(1).lines.empty());
  EXPECT_EQ(METHPEP.NPEPLK, 0);
}

TEST_F(MoldatTest, AmideBondThresholdsAreSinglePrecision) {
  // The C=O threshold is the single-precision 1.3, a little below 1.3 itself.
  const double t = static_cast<double>(1.3f);
  struct Case {
    double co;
    int entries;
  };
  // The length t itself gives the four entries, so the threshold is inclusive. The double 1.3 lies
  // above it by about 5e-8 and gives none.
  for (const Case c : {Case{t, 4}, Case{1.3, 0}, Case{1.25, 4}}) {
    std::vector<Atom> atoms = formamide();
    // Atom 0 is the oxygen and the carbon sits at the origin, so this x is exactly the C=O
    // distance.
    atoms[0].x = c.co;
    runMoldat("MMOK NOINTER", atoms);
    EXPECT_EQ(METHPEP.NPEPLK, c.entries) << c.co;
  }
}

TEST_F(MoldatTest, ManyAmideLinkagesNeverOverrunTheDihedralTable) {
  std::vector<Atom> atoms;
  // Six copies 10 angstrom apart, with two linkages each, make 12 linkages and no new ones between
  // neighbours.
  for (int k = 0; k < 6; ++k) {
    const std::vector<Atom> unit = formamide(10.0 * k);
    atoms.insert(atoms.end(), unit.begin(), unit.end());
  }
  Outcome out = runMoldat("NOMM NOINTER", atoms);
  EXPECT_FALSE(out.stopped);
  EXPECT_EQ(out.lines[out.lines.size() - 2], " THERE ARE 12 PEPTIDE LINKAGES IDENTIFIED IN THIS SYSTEM");
  // NOMM counts the linkages without storing dihedrals, so the table's limit doesn't matter here;
  // the same atoms with MMOK are refused.
  EXPECT_EQ(METHPEP.NPEPLK, 0);
  out = runMoldat("MMOK NOINTER", atoms);
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(std::vector<std::string>(out.lines.end() - 2, out.lines.end()),
            (std::vector<std::string>{" THERE ARE  12 PEPTIDE LINKAGES IN THIS SYSTEM",
                                      " THE MOLECULAR MECHANICS CORRECTION TAKES AT MOST 10; SPECIFY \"NOMM\""}));
}

TEST_F(MoldatTest, RepeatAfterExternalParametersIsSilentButChecksAgain) {
  runMoldat("NOINTER", kHydroxyl);
  const Outcome repeat = runSetup(1);
  EXPECT_FALSE(repeat.stopped);
  EXPECT_TRUE(repeat.lines.empty());
  // Three closed levels and one open give 4 again: the repeat must rebuild this number from the
  // electron count and not add to what the first pass left.
  EXPECT_EQ(MOLSPEC.NOPENHI, 4);
  // A parameter change that gives oxygen nine orbitals reaches the orbital count.
  ELEMTAB.ELNORB(8) = 9;
  runSetup(1);
  // Nine orbitals on oxygen and one on hydrogen.
  EXPECT_EQ(MOLSPEC.NORBTOT, 10);
  // Put back by hand, so that the changed orbital count does not stay in the shared table.
  ELEMTAB.ELNORB(8) = 4;
}

TEST_F(MoldatTest, OneCarbonMoreThanTheSmallBuildTakesStopsThere) {
  const std::vector<Atom> atoms = chain(6, 131);  // 524 orbitals; the small build has 520
  Outcome out = runMoldat("NOINTER", atoms);
  EXPECT_TRUE(out.stopped);
  // No reference precedes the message, so this stop happens while orbitals are being assigned,
  // before the references are printed.
  EXPECT_EQ(out.lines, (std::vector<std::string>{kBlank, kBlank, "           MAXIMUM NUMBER OF ATOMIC ORBITALS EXCEEDED",
                                                 "           MAXIMUM ALLOWED = 520"}));
  // 130 carbons take exactly 520 orbitals, and the limit itself is allowed.
  EXPECT_FALSE(runMoldat("NOINTER", chain(6, 130)).stopped);

  // The larger build needs new storage and freshly loaded data. The atoms are held in a local
  // vector and survive the reset.
  reset(kSize320);
  out = runMoldat("NOINTER", atoms);
  EXPECT_FALSE(out.stopped);
  EXPECT_EQ(MOLSPEC.NORBTOT, 524);
  // 131 carbons with four valence electrons each give 524 electrons, hence 262 filled levels.
  EXPECT_EQ(out.lines, (std::vector<std::string>{ref(kMndo, 6), kBlank, kBlank, rhfLine(262)}));
}

TEST_F(MoldatTest, DOrbitalsPastTheLimitAreCountedNotWritten) {
  // 129 carbons take 516 orbitals; chromium then has its s and p orbitals inside the limit and
  // its d orbitals past it.
  std::vector<Atom> atoms = chain(6, 129);
  atoms.push_back({24, -2.0, 0, 0});
  // Chromium's s and p orbitals take 517 to 520 and its d orbitals would be 521 to 525. The count
  // goes on to 525 so that the later message can report the full need, while nothing may be stored
  // past 520.
  Outcome out = runMoldat("NOINTER", atoms);
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(std::vector<std::string>(out.lines.end() - 4, out.lines.end()),
            (std::vector<std::string>{kBlank, kBlank, "          **** MAX. NUMBER OF ORBITALS: 520",
                                      "          NUMBER OF ORBITALS IN SYSTEM: 525"}));
  // One hydrogen more pushes chromium's p orbitals past the limit as well.
  atoms.insert(atoms.begin(), {1, 0, 2.0, 0});
  // The added hydrogen takes orbital 1 and shifts the rest, so chromium's p orbitals would be 519
  // to 521. That stops the assignment at once, with the earlier message and no total.
  out = runMoldat("NOINTER", atoms);
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(out.lines, (std::vector<std::string>{kBlank, kBlank, "           MAXIMUM NUMBER OF ATOMIC ORBITALS EXCEEDED",
                                                 "           MAXIMUM ALLOWED = 520"}));
}

// The point charge would start at orbital 521, but its range is empty, so a limit check on the
// first orbital alone would refuse this job wrongly.
TEST_F(MoldatTest, PointChargeAfterTheLastOrbitalNeedsNoRoom) {
  std::vector<Atom> atoms = chain(6, 130);  // exactly 520 orbitals
  atoms.push_back({104, 0, 5.0, 0});
  const Outcome out = runMoldat("NOINTER", atoms);
  EXPECT_FALSE(out.stopped);
  EXPECT_EQ(MOLSPEC.NORBTOT, 520);
}

TEST_F(MoldatTest, RefusesMoreTwoElectronIntegralsThanTheBuildHolds) {
  // Water: one heavy and two light atoms make 0 + 20 + 1 = 21 integrals.
  SizeSet tiny = kSize220;
  // One short of the 21 needed: each of the two O-H pairs takes 10 integrals and the H-H pair
  // takes 1.
  tiny.integrals = 20;
  reset(tiny);
  Outcome out = runMoldat("NOINTER", kWater);
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(std::vector<std::string>(out.lines.end() - 4, out.lines.end()),
            (std::vector<std::string>{kBlank, kBlank, "          **** MAX. NUMBER OF TWO-ELECTRON INTEGRALS:      20",
                                      "          NUMBER OF TWO ELECTRON INTEGRALS IN SYSTEM:      21"}));
  // Exactly the number needed, which has to pass. The reset is what makes the new limit take
  // effect.
  tiny.integrals = 21;
  reset(tiny);
  EXPECT_FALSE(runMoldat("NOINTER", kWater).stopped);
}

TEST_F(MoldatTest, RefusesKeywordValuesNoIntegerHolds) {
  // 1E12 is far above the roughly 2.1E9 that a 32-bit integer holds. Converting a floating-point
  // value that does not fit is undefined in C++, so the range has to be checked before the
  // conversion.
  const Outcome out = runMoldat("CHARGE=1E12 NOINTER", kWater);
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(out.lines.back(), " THE VALUE OF KEYWORD CHARGE IS OUT OF RANGE");
}

}  // namespace
}  // namespace quelt
