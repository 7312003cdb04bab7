/*
 * Runs WRITMO on small prepared molecules and compares the text and files it leaves behind with
 * expected lines. A test sets keywords, then a molecule, then any changes to the shared tables
 * such as DENSMAT, GRADVEC or ITCOUNT. After that report() calls WRITMO, and the results are read
 * back from FOR006 (listing), FOR012 with optional letters (archive), FOR011 (log) and FOR010
 * (density). The shared tables outlive a single report, so a test that loops over cases advances
 * CALCNO, starts a new FOR006 and removes the archive before the next case. The choice of archive
 * names over a whole run is tested in child processes, because that state cannot be wound back
 * within one process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "electronic/electronic.h"
#include "report_fixture.h"
#include "shared/stop.h"

namespace quelt {
namespace {

using testing::blanks;
using testing::ReportTest;

// The format must contain exactly one conversion for a double. The result is cut at 63 characters,
// which is ample for the numeric fields built here.
std::string fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// The listing and the summary share this prefix but word the rest differently, and the time itself
// varies, so tests match the prefix and check the remainder with a pattern.
const std::string kTime = "          COMPUTATION TIME = ";

// Adds to the report fixture a call of WRITMO and a way to find the archive it wrote. The molecule
// and keywords must be set up before report() is called.
class WRITMOTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // ChargesDipoleAndCoordinates repeats this 0.2 in its own dipole factor for oxygen, element
    // code 8, so the two figures must be changed together.
    MPOLPAR.MPDD(8) = 0.2;
    MPOLPAR.MPDD(6) = 0.3;
  }
  // The start time is taken just before the call, so the elapsed time is close to zero. The
  // default heat has six decimals, which shows the two roundings apart: -57.12346 in the listing
  // and -57.123456 in the summary.
  void report(double heat = -57.123456) {
    double tstart = SECOND();
    heat_ = heat;
    WRITMO(tstart, heat_);
  }
  // The archive this job wrote: the one file of the folder whose name begins with FOR012.
  static std::string archiveName() {
    // Stays empty when there is no archive, and tests of stopped jobs rely on that. If a second
    // archive is found the test fails, so a loop over cases has to remove the archive of one case
    // before the next one looks for its own.
    std::string name;
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().rfind("FOR012", 0) == 0) {
        EXPECT_TRUE(name.empty()) << "two archives";
        name = e.path().filename().string();
      }
    return name;
  }
  static std::vector<std::string> archive() { return lines(archiveName()); }
  double heat_ = 0.0;
};

// ---- the listing

TEST_F(WRITMOTest, HeaderAndEnergiesOfAClosedShellSinglePoint) {
  keywords("1SCF");
  water();
  report();
  const auto l = lines("FOR006");
  // The slices and single lines below reach index 31, so a short listing has to end the test here
  // instead of being read past its end.
  ASSERT_GE(l.size(), 33u);
  const std::vector<std::string> header{
      "",
      " " + std::string(79, '-'),
      " 1SCF",
      "TEST MOLECULE",
      "FILLED AREAS",
      "",
      "",
      "    " + padded(" 1SCF WAS SPECIFIED, SO BFGS WAS NOT USED", 58),
      "    " + padded(" SCF FIELD WAS ACHIEVED", 58),
      "",
      "",
      blanks(30) + " MNDO    CALCULATION",
      blanks(55) + "VERSION  6.03",
  };
  EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 13), header);
  // The date changes from day to day, so only its form is checked: two digits, an English month
  // abbreviation and a two-digit year, followed by 15 blanks.
  EXPECT_TRUE(std::regex_match(l[13], std::regex(blanks(55) + "[0-3][0-9]-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|"
                                                              "Nov|Dec)-[0-9][0-9]" +
                                                              blanks(15))))
      << l[13];
  // The total energy is the sum of the two energies below it: -350.123456 + 150.5 = -199.623456,
  // printed as -199.62346. The potential of 15 is the fourth level, at -15, with its sign changed,
  // as 8 electrons fill four levels.
  const std::vector<std::string> energies{
      "", "", "", "",
      "          FINAL HEAT OF FORMATION =        -57.12346 KCAL",
      "", "",
      "          TOTAL ENERGY            =       -199.62346 EV",
      "          ELECTRONIC ENERGY       =       -350.12346 EV",
      "          CORE-CORE REPULSION     =        150.50000 EV",
      "",
      "          IONIZATION POTENTIAL    =         15.00000",
      "          NO. OF FILLED LEVELS    =          4",
      "          MOLECULAR WEIGHT        =" + fmt("%11.3f", ELMASS(8) + 2 * ELMASS(1)),
      "", "",
      "          SCF CALCULATIONS  =                1",
  };
  EXPECT_EQ(std::vector<std::string>(l.begin() + 14, l.begin() + 31), energies);
  EXPECT_EQ(l[31].rfind(kTime, 0), 0u) << l[31];
  // No gradient was asked for and the norm is small: no derivatives, no warning.
  EXPECT_FALSE(has(l, "GRADIENT NORM"));
  EXPECT_FALSE(has(l, "FINAL  POINT  AND  DERIVATIVES"));
  EXPECT_FALSE(has(l, "WARNING"));
  // The listing showed one SCF calculation, yet the counter is zero after the report. A test that
  // reports again and expects a count of 1 has to set it anew.
  EXPECT_EQ(ITCOUNT.NSCF, 0);
}

TEST_F(WRITMOTest, BlocksFollowInTheirOrder) {
  keywords("1SCF GRAD");
  water();
  GRADVEC.GRAD(1) = 3.0;
  report();
  const auto l = lines("FOR006");
  int at = 0;
  for (const char* anchor : {"FINAL HEAT OF FORMATION", "GRADIENT NORM", "SCF CALCULATIONS", "COMPUTATION TIME",
                             "FINAL  POINT  AND  DERIVATIVES", "CHEMICAL", "INTERATOMIC DISTANCES", "EIGENVALUES",
                             "NET ATOMIC CHARGES AND DIPOLE CONTRIBUTIONS", " DIPOLE           X",
                             "CARTESIAN COORDINATES", "ATOMIC ORBITAL ELECTRON POPULATIONS"}) {
    // The search starts one line past the previous anchor, so a block printed too early does not
    // satisfy the check, and one line cannot serve for two anchors.
    const int next = find(l, anchor, at + 1);
    EXPECT_GT(next, at) << anchor;
    at = next;
  }
}

TEST_F(WRITMOTest, TerminationCodeAndScfStatusTexts) {
  // The code and status are set before the report, and codeAfter is what TERMCODE must hold when
  // it returns. The first case prints the sentence for code 0 but leaves 7 behind, and its status
  // of 0 becomes 1. The other codes come back unchanged, including the two outside the table.
  const struct {
    int code, status;
    std::string sentence, statusText;
    int codeAfter;
  } cases[] = {
      {0, 0, " THIS MESSAGE SHOULD NEVER APPEAR, CONSULT A PROGRAMMER!!", " SCF FIELD WAS ACHIEVED", 7},
      {16, 1, " EF-OPTIMIZED GEOMETRY.  NUMBER OF -VE ROOTS INCORRECT", " SCF FIELD WAS ACHIEVED", 16},
      {4, 1, " THE LINE MINIMIZATION FAILED TWICE IN A ROW.   TAKE CARE!", " SCF FIELD WAS ACHIEVED", 4},
      // A code without a sentence gets a blank line, never a row outside the table.
      {-1, 1, "", " SCF FIELD WAS ACHIEVED", -1},
      {17, 1, "", " SCF FIELD WAS ACHIEVED", 17},
  };
  keywords("1SCF");
  water();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Reports with the same CALCNO go to one archive, as SeveralReportsOfAJobGoToOneArchive shows,
    // so a new number makes this case a job of its own.
    ++CALCNO;
    ITCOUNT.TERMCODE = c.code;
    ITCOUNT.SCFSTAT = c.status;
    // The listing is started again from an empty file, since the checks below use fixed positions
    // counted from its first line. The unit is closed before its file is removed and reopened.
    CLOSE(6);
    std::remove("FOR006");
    OPEN(6, "FOR006");
    report();
    const auto l = lines("FOR006");
    ASSERT_GE(l.size(), 9u);
    EXPECT_EQ(l[7], "    " + padded(c.sentence, 58));
    EXPECT_EQ(l[8], "    " + padded(c.statusText, 58));
    EXPECT_EQ(ITCOUNT.TERMCODE, c.codeAfter);
    EXPECT_EQ(ITCOUNT.SCFSTAT, 1);
    const auto a = archive();
    EXPECT_TRUE(has(a, "    " + padded(c.sentence, 58))) << "the summary repeats it";
    std::filesystem::remove(archiveName());
  }
}

TEST_F(WRITMOTest, FailedScfPrintsTheGeometryAndStopsWithoutArchiveOrDensity) {
  keywords("1SCF DENOUT");
  water();
  // Status 2 is the failed SCF. DENOUT is among the keywords so that the missing FOR010 below
  // shows the stop coming before the density is written.
  ITCOUNT.SCFSTAT = 2;
  EXPECT_THROW(report(), StopRun);
  const auto l = lines("FOR006");
  EXPECT_EQ(l[8], "    " + padded("  ++++----**** FAILED TO ACHIEVE SCF. ****----++++", 58));
  // The element after the VERSION line is the date, which has no fixed text, so it is compared
  // with itself. The lines after it are the ones under test.
  EXPECT_EQ(after(l, "VERSION", 6),
            (std::vector<std::string>{l[13], "", "", " FOR SOME REASON THE SCF CALCULATION FAILED.",
                                      " THE RESULTS WOULD BE MEANINGLESS, SO WILL NOT BE PRINTED.",
                                      " TRY TO FIND THE REASON FOR THE FAILURE BY USING \"PL\"."}));
  EXPECT_TRUE(has(l, " CHECK YOUR GEOMETRY AND ALSO TRY USING SHIFT OR PULAY. "));
  EXPECT_TRUE(has(l, "NB:NA:I"));  // the geometry table
  EXPECT_FALSE(has(l, "FINAL HEAT OF FORMATION"));
  // An empty name means that no file beginning with FOR012 exists in the folder.
  EXPECT_EQ(archiveName(), "");
  EXPECT_FALSE(std::filesystem::exists("FOR010"));
  EXPECT_TRUE(lines("FOR011").empty());
}

TEST_F(WRITMOTest, IonisationPotentialRules) {
  // The levels rise in steps of 5 from -30, so the n-th level gives a potential of 30 - 5(n - 1).
  // Eight electrons fill four levels and give 15. With nine, the fifth level is half filled and
  // gives 10 plus half of J(1,1) = 4, which is 12. One electron under RHF gives 30 + 3/2 = 31.5,
  // while one alpha electron under UHF gets no such addition and gives 30.
  const struct {
    const char* name;
    bool uhf;
    int a, b;  // alpha and beta electrons (UHF), or electrons and 0 (RHF)
    double j11;
    double ip;
  } cases[] = {
      {"closed shell: highest occupied level", false, 8, 0, 0.0, 15.0},
      {"doublet: the open level plus half of J(1,1)", false, 9, 0, 4.0, 10.0 + 2.0},
      {"UHF: the higher of the two highest occupied", true, 5, 4, 0.0, 10.0},
      {"UHF with no beta electron", true, 1, 0, 0.0, 30.0},
      {"one electron under RHF", false, 1, 0, 3.0, 30.0 + 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++CALCNO;
    keywords(c.uhf ? "1SCF UHF" : "1SCF");
    water();
    if (c.uhf)
      uhf(c.a, c.b);
    else
      rhf(c.a);
    CIENER.XJ(1, 1) = c.j11;
    CLOSE(6);
    std::remove("FOR006");
    OPEN(6, "FOR006");
    report();
    // The same value is printed with five decimals and no unit in the listing, and with six
    // decimals and EV in the summary.
    EXPECT_TRUE(has(lines("FOR006"), "          IONIZATION POTENTIAL    =" + fmt("%17.5f", c.ip)));
    EXPECT_TRUE(has(archive(), "          IONIZATION POTENTIAL    =" + fmt("%17.6f", c.ip) + " EV"));
    std::filesystem::remove(archiveName());
  }
}

TEST_F(WRITMOTest, TinyIonisationPotentialAndNoMassAreLeftOutOfTheListingOnly) {
  keywords("1SCF");
  geometry({{104, 0, 0, 0, 0, 0, 0}, {106, 1.0, 0, 0, 0, 0, 0}}, true);  // two point charges
  ISOMASS(1) = ISOMASS(2) = 0.0;
  // With no electrons there is no occupied level, and the potential is reported as zero. The
  // listing drops the zero potential and the zero mass, while the summary prints both.
  rhf(0);
  report();
  const auto l = lines("FOR006");
  EXPECT_FALSE(has(l, "IONIZATION POTENTIAL"));
  EXPECT_FALSE(has(l, "MOLECULAR WEIGHT"));
  const auto a = archive();
  EXPECT_TRUE(has(a, "          IONIZATION POTENTIAL    =         0.000000 EV"));
  EXPECT_TRUE(has(a, "          MOLECULAR WEIGHT        =         0.000"));
}

TEST_F(WRITMOTest, UhfCountsSpinAndHyperfine) {
  keywords("1SCF UHF HYPERFINE");
  water();
  uhf(5, 3);
  // Spin density: 0.5 on orbital 1 (the oxygen s), 0.2 on orbital 5 (the first hydrogen's s),
  // 0.1 between orbitals 2 and 1.
  auto& d = DENSMAT;
  // Both spin densities start as half of the total, so their difference is exactly what is added
  // to alpha below. Six orbitals give 6 * 7 / 2 = 21 packed elements.
  for (int k = 1; k <= 21; ++k) d.PBETA(k) = 0.5 * d.PTOT(k);
  for (int k = 1; k <= 21; ++k) d.PALPHA(k) = d.PBETA(k);
  d.PALPHA(packedIndex(1, 1)) += 0.5;
  d.PALPHA(packedIndex(5, 5)) += 0.2;
  d.PALPHA(packedIndex(2, 1)) += 0.1;
  eigvec(EIGVEC.CALPHA, 5, 5) = 0.8;  // highest alpha M.O. on the first hydrogen's s
  report();
  const auto l = lines("FOR006");
  EXPECT_TRUE(has(l, "          NO. OF ALPHA ELECTRONS  =          5"));
  EXPECT_TRUE(has(l, "          NO. OF BETA  ELECTRONS  =          3"));
  EXPECT_FALSE(has(l, "FILLED LEVELS"));
  // A diagonal spin density element enters as half its square, an off-diagonal one as its full
  // square because it stands for both triangles. The terms are 1.0 + 0.01 + 0.5 * 0.29 = 1.155. SZ
  // itself is (5 - 3) / 2 = 1.
  const double s2 = 1.0 + 0.1 * 0.1 + 0.5 * (0.25 + 0.04);
  EXPECT_EQ(from(l, "(SZ)", 2), (std::vector<std::string>{blanks(20) + "(SZ)    =  1.000000",
                                                          blanks(20) + "(S**2)  =" + fmt("%10.6f", s2)}));
  EXPECT_EQ(after(l, "ATOMIC ORBITAL SPIN POPULATIONS", 2),
            (std::vector<std::string>{"", "   0.50000   0.00000   0.00000   0.00000   0.20000   0.00000"}));
  // A coefficient has a part from the spin density of the s orbital and a part from the highest
  // alpha M.O. squared. Oxygen has the first part alone, 0.5 / 3 = 0.16667. The first hydrogen has
  // both, 0.64 * 2/3 + 0.2 / 3 = 0.49333. The second hydrogen has neither and prints zero.
  const double h1 = 0.5 * 0.3333333, h2 = 0.8 * 0.8 * 0.66666666 + 0.2 * 0.3333333;
  EXPECT_EQ(after(l, "HYPERFINE COUPLING COEFFICIENTS", 2),
            (std::vector<std::string>{"", "   O 1" + fmt("%9.5f", h1) + "    H 2" + fmt("%9.5f", h2) +
                                              "    H 3  0.00000"}));
  // The alpha density is given back once the spin density has been printed.
  EXPECT_DOUBLE_EQ(d.PALPHA(packedIndex(1, 1)), d.PTOT(1) - d.PBETA(1));
  // PTOT was not raised along with PALPHA above, so the restored alpha density is the total less
  // beta, without the 0.1 and 0.5 that this test added. Code that runs after the report sees these
  // recomputed values.
  EXPECT_DOUBLE_EQ(d.PALPHA(packedIndex(2, 1)), d.PTOT(2) - d.PBETA(2));
  const auto a = archive();
  EXPECT_TRUE(has(a, "          (SZ)                    =         1.000000"));
  EXPECT_TRUE(has(a, "          (S**2)                  =" + fmt("%17.6f", s2)));
  EXPECT_TRUE(has(a, "          NO. OF ALPHA ELECTRONS  =         5"));
  EXPECT_TRUE(has(a, "          NO. OF BETA  ELECTRONS  =         3"));
}

TEST_F(WRITMOTest, ChargeOnSystemOnlyForAnIon) {
  // The charge is the sum of the core charges less the electrons. The cores of water add up to 6 +
  // 1 + 1 = 8, so 8, 7 and 9 electrons give 0, 1 and -1. For a charge of zero the summary has no
  // line.
  const struct {
    const char* name;
    std::vector<testing::Atom> atoms;
    int electrons;
    bool uhf;
    std::string line;  // "" for none
  } cases[] = {
      {"neutral water", {{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 0, 0, 0}, {1, 0, 0.96, 0, 0, 0, 0}}, 8, false, ""},
      {"water cation, UHF", {{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 0, 0, 0}, {1, 0, 0.96, 0, 0, 0, 0}}, 7, true,
       "          CHARGE ON SYSTEM        =         1"},
      {"water anion, RHF open shell", {{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 0, 0, 0}, {1, 0, 0.96, 0, 0, 0, 0}}, 9,
       false, "          CHARGE ON SYSTEM        =        -1"},
      // Core charges 1 - 2 - 2 = -3 and no electrons: the charge is -3, not the -2 that
      // truncating -2.5 would give.
      {"negative core-charge total", {{1, 0, 0, 0, 0, 0, 0}, {105, 2.0, 0, 0, 0, 0, 0}, {105, 0, 2.0, 0, 0, 0, 0}}, 0,
       false, "          CHARGE ON SYSTEM        =        -3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++CALCNO;
    keywords(c.uhf ? "1SCF UHF" : "1SCF");
    geometry(c.atoms, true);
    // An odd electron goes to alpha: 7 electrons become 4 alpha and 3 beta.
    if (c.uhf)
      uhf((c.electrons + 1) / 2, c.electrons / 2);
    else
      rhf(c.electrons);
    // One population is passed for each orbital, so this has to follow geometry(), which sets
    // NORBTOT. The three water cases get the same populations, 6 * 0.5 = 3 electrons, whatever
    // their electron count, so the expected charges cannot come from the density.
    electronicStructure(std::vector<double>(static_cast<std::size_t>(MOLSPEC.NORBTOT), 0.5));
    report();
    const auto a = archive();
    if (c.line.empty())
      EXPECT_FALSE(has(a, "CHARGE ON SYSTEM"));
    else
      EXPECT_TRUE(has(a, c.line));
    std::filesystem::remove(archiveName());
  }
}

TEST_F(WRITMOTest, DerivativeTableOfInternalCoordinates) {
  keywords("1SCF GRAD");
  water();
  GRADVEC.GRAD(1) = 1.5, GRADVEC.GRAD(2) = -0.25, GRADVEC.GRAD(3) = 0.125;
  report();
  const auto l = lines("FOR006");
  // The norm is sqrt(2.25 + 0.0625 + 0.015625), about 1.52582. It is below 2, so the table appears
  // here because of GRAD and not because of a large norm.
  const double gnorm = std::sqrt(1.5 * 1.5 + 0.25 * 0.25 + 0.125 * 0.125);
  EXPECT_TRUE(has(l, "          GRADIENT NORM           =" + fmt("%17.5f", gnorm)));
  // Rows follow the order of the variables. The value of an angle is printed in degrees although
  // its gradient is per radian.
  EXPECT_EQ(after(l, "FINAL  POINT  AND  DERIVATIVES", 5),
            (std::vector<std::string>{
                "", "   PARAMETER     ATOM    TYPE            VALUE       GRADIENT",
                "      1          2  H    BOND            0.960000     1.500000  KCAL/ANGSTROM",
                "      2          3  H    BOND            0.960000    -0.250000  KCAL/ANGSTROM",
                "      3          3  H    ANGLE         104.500000     0.125000  KCAL/RADIAN  "}));
  EXPECT_TRUE(has(archive(), "          GRADIENT NORM           =" + fmt("%17.6f", gnorm)));
  // The report also leaves the norm in GRADVEC, where later code can read it.
  EXPECT_DOUBLE_EQ(GRADVEC.GNORM, gnorm);
}

TEST_F(WRITMOTest, DerivativeTableOfCartesianCoordinatesThenInternalAgain) {
  keywords("1SCF GRAD");
  formaldehyde();
  // The five gradients differ, 0.5 to 2.5, so a row paired with the wrong variable would show.
  for (int i = 1; i <= 5; ++i) GRADVEC.GRAD(i) = 0.5 * i;
  report();
  EXPECT_EQ(after(lines("FOR006"), "   PARAMETER     ATOM    TYPE", 5),
            (std::vector<std::string>{
                "      1          2  O    CARTESIAN X     1.220000     0.500000  KCAL/ANGSTROM",
                "      2          3  H    CARTESIAN X    -0.550000     1.000000  KCAL/ANGSTROM",
                "      3          3  H    CARTESIAN Y     0.940000     1.500000  KCAL/ANGSTROM",
                "      4          4  H    CARTESIAN X    -0.550000     2.000000  KCAL/ANGSTROM",
                "      5          4  H    CARTESIAN Y    -0.940000     2.500000  KCAL/ANGSTROM"}));
  // The next job has internal coordinates and their labels.
  ++CALCNO;
  CLOSE(6);
  std::remove("FOR006");
  OPEN(6, "FOR006");
  water();
  // The keywords still hold GRAD, so the table is printed even though the gradients are zero, and
  // its labels can be checked.
  GRADVEC.GRAD(1) = GRADVEC.GRAD(2) = GRADVEC.GRAD(3) = 0.0;
  report();
  const auto l = lines("FOR006");
  EXPECT_TRUE(has(l, "      1          2  H    BOND            0.960000     0.000000  KCAL/ANGSTROM"));
  EXPECT_TRUE(has(l, "      3          3  H    ANGLE         104.500000     0.000000  KCAL/RADIAN  "));
}

TEST_F(WRITMOTest, LargeGradientNormBringsTheTableWithoutGrad) {
  keywords("EF");
  water();
  // GRAD is not given, so the norm alone has to bring both the norm line and the table.
  GRADVEC.GRAD(1) = 2.5;  // norm above 2
  report();
  const auto l = lines("FOR006");
  EXPECT_TRUE(has(l, "          GRADIENT NORM           =          2.50000"));
  EXPECT_TRUE(has(l, "FINAL  POINT  AND  DERIVATIVES"));
}

TEST_F(WRITMOTest, StationaryPointWarningNeedsEveryCondition) {
  // The first case meets the conditions for the warning, and the others depart from it. A gradient
  // norm of exactly 2.0 gives no warning, so that limit is strict. Three Cartesian derivatives of
  // 3.0 have a norm of 5.196 and lead to the warning, while three of 2.3 have 3.984 and do not, so
  // the limit on them lies between. 1SCF suppresses the warning unless GRAD is given too.
  const struct {
    const char* name;
    const char* keys;
    double gnorm;
    double cart;  // each of the first three Cartesian derivatives
    bool openLevel, vectors, path;
    bool warned;
  } cases[] = {
      {"all conditions met", "GRAD", 1.0, 3.0, false, false, false, true},
      {"Cartesian gradient too small", "GRAD", 1.0, 2.3, false, false, false, false},
      {"gradient norm not below 2", "GRAD", 2.0, 3.0, false, false, false, false},
      {"1SCF without GRAD", "1SCF", 1.0, 3.0, false, false, false, false},
      {"1SCF with GRAD", "1SCF GRAD", 1.0, 3.0, false, false, false, true},
      {"external derivatives", "GRAD AIDER", 1.0, 3.0, false, false, false, false},
      {"RHF open level", "GRAD", 1.0, 3.0, true, false, false, false},
      {"translation vector", "GRAD", 1.0, 3.0, false, true, false, false},
      {"path point", "GRAD", 1.0, 3.0, false, false, true, false},
  };
  const std::string warning = " WARNING -- GEOMETRY IS NOT AT A STATIONARY POINT";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++CALCNO;
    keywords(c.keys);
    water();
    if (c.openLevel) rhf(9);
    GRADVEC.GRAD(1) = c.gnorm;
    GRADVEC.GRAD(2) = GRADVEC.GRAD(3) = 0.0;
    // Counts through the 3 by 3 block with the first index running fastest: k = 1 to 3 fill column
    // 1, and k = 4 to 9 set columns 2 and 3 to zero. The norm therefore depends on c.cart alone.
    for (int k = 1; k <= 9; ++k) DERIVX.CARTDER(1 + (k - 1) % 3, 1 + (k - 1) / 3) = k <= 3 ? c.cart : 0.0;
    // These settings are global and carry over from the case before, so they are written for both
    // outcomes, not just when a case turns them on.
    SOLIDS.NTVEC = c.vectors ? 1 : 0;
    PATHCT.PATHAT = c.path ? 3 : 0;
    PATHCT.PATHTYP = 1;
    CLOSE(6);
    std::remove("FOR006");
    OPEN(6, "FOR006");
    report();
    EXPECT_EQ(has(lines("FOR006"), warning), c.warned);
    EXPECT_EQ(has(archive(), warning), c.warned) << "the summary repeats exactly what the listing said";
    std::filesystem::remove(archiveName());
  }
  // The last case leaves PATHAT at 3, which would turn the report of a later test in this process
  // into one for a path point.
  PATHCT.PATHAT = 0;
}

TEST_F(WRITMOTest, PathPointPrintsTheReactionCoordinateInsteadOfTheSpacing) {
  // Type 1 makes the bond length of atom 3 the reaction coordinate, in angstroms, and type 2 its
  // angle, in degrees but with a gradient per radian. The summary prints the coordinate with four
  // decimals and the listing with five.
  const struct {
    int type;
    std::vector<std::string> listing;
    std::vector<std::string> summary;
  } cases[] = {
      {1,
       {"          FOR REACTION COORDINATE =          0.96000 ANGSTROMS",
        "          REACTION GRADIENT       =          0.00000 KCAL/ANGSTROM"},
       {"          FOR REACTION COORDINATE =           0.9600 ANGSTROMS",
        "          REACTION GRADIENT       =         0.000000 KCAL/ANGSTROM"}},
      {2,
       {"          FOR REACTION COORDINATE =        104.50000 DEGREES",
        "          REACTION GRADIENT       =          0.00000 KCAL/RADIAN  "},
       {"          FOR REACTION COORDINATE =         104.5000 DEGREES",
        "          REACTION GRADIENT       =         0.000000 KCAL/RADIAN  "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ++CALCNO;
    keywords("EF");
    water();
    PATHCT.PATHAT = 3;
    PATHCT.PATHTYP = c.type;
    // A report sets this counter back to zero, so it is set for each case to get the count of 1
    // expected below.
    ITCOUNT.NSCF = 1;
    // The variables leave out the reaction coordinate itself: on a bond path atom 3 keeps its
    // angle as a variable, and on an angle path its bond.
    variables({{2, 1}, {3, c.type == 1 ? 2 : 1}});
    CLOSE(6);
    std::remove("FOR006");
    OPEN(6, "FOR006");
    report();
    const auto l = lines("FOR006");
    // No empty lines after the heat, no blank line after the core-core repulsion.
    EXPECT_EQ(after(l, "FINAL HEAT OF FORMATION", 5),
              (std::vector<std::string>{"          TOTAL ENERGY            =       -199.62346 EV",
                                        "          ELECTRONIC ENERGY       =       -350.12346 EV",
                                        "          CORE-CORE REPULSION     =        150.50000 EV", c.listing[0],
                                        c.listing[1]}));
    // The element at index 1 is the line straight after the molecular weight. An ordinary report
    // has two empty lines there, and a path point has none.
    EXPECT_EQ(from(l, "MOLECULAR WEIGHT", 2)[1], "          SCF CALCULATIONS  =                1");
    EXPECT_EQ(from(archive(), "FOR REACTION COORDINATE", 2), c.summary);
    // The variables are as they were.
    EXPECT_EQ(OPTVAR.NVAR, 2);
    // The report prints a gradient for a coordinate that is not among the variables, so both
    // entries are compared as well as their number, to show that it leaves the list as it found
    // it.
    EXPECT_EQ(OPTVAR.VARLOC(1, 1), 2);
    EXPECT_EQ(OPTVAR.VARLOC(2, 1), 1);
    std::filesystem::remove(archiveName());
  }
  PATHCT.PATHAT = 0;
}

TEST_F(WRITMOTest, EigenvaluesOrVectorsAndDensityOrPopulations) {
  keywords("1SCF");
  water();
  EIGVEC.EALPHA(6) = 5000.0;  // out of range: shown as zero
  report();
  auto l = lines("FOR006");
  EXPECT_EQ(after(l, "   EIGENVALUES", 2),
            (std::vector<std::string>{"", " -30.00000 -25.00000 -20.00000 -15.00000 -10.00000   0.00000"}));
  EXPECT_EQ(from(l, "   EIGENVALUES", 1)[0], blanks(15) + "   EIGENVALUES");
  // The out-of-range level is set to zero in EIGVEC itself and not just in the printed row, so
  // code that runs after the report reads zero too.
  EXPECT_EQ(EIGVEC.EALPHA(6), 0.0);
  EXPECT_EQ(after(l, "ATOMIC ORBITAL ELECTRON POPULATIONS", 2),
            (std::vector<std::string>{"", "   1.90000   1.60000   1.50000   1.60000   0.70000   0.70000"}));
  EXPECT_FALSE(has(l, "EIGENVECTORS"));
  EXPECT_FALSE(has(l, "DENSITY MATRIX IS"));

  // This second job gets an archive of its own beside the first one. The test never calls
  // archive(), which would fail on finding two.
  ++CALCNO;
  keywords("1SCF UHF VECT DENS");
  water();
  uhf(4, 4);
  CLOSE(6);
  std::remove("FOR006");
  OPEN(6, "FOR006");
  report();
  l = lines("FOR006");
  EXPECT_TRUE(has(l, blanks(10) + "ALPHA EIGENVECTORS  "));
  EXPECT_TRUE(has(l, blanks(10) + " BETA EIGENVECTORS  "));
  // Six orbitals fit in one block of columns, so there is one ROOT NO. line for alpha and one for
  // beta.
  EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.find("ROOT NO.") != std::string::npos; }), 2);
  EXPECT_TRUE(has(l, blanks(20) + " DENSITY MATRIX IS "));
  EXPECT_FALSE(has(l, "ATOMIC ORBITAL ELECTRON POPULATIONS"));
}

TEST_F(WRITMOTest, ChargesDipoleAndCoordinates) {
  keywords("1SCF");
  water();
  report();
  const auto l = lines("FOR006");
  // A charge is the core charge less the populations of the atom's orbitals. Oxygen holds 1.9 +
  // 1.6 + 1.5 + 1.6 = 6.6 electrons against a core of 6, giving -0.6, and a hydrogen has 1 - 0.7 =
  // 0.3.
  EXPECT_EQ(after(l, "NET ATOMIC CHARGES AND DIPOLE CONTRIBUTIONS", 5),
            (std::vector<std::string>{"", "         ATOM NO.   TYPE          CHARGE        ATOM  ELECTRON DENSITY",
                                      "           1          O          -0.6000          6.6000",
                                      "           2          H           0.3000          0.7000",
                                      "           3          H           0.3000          0.7000"}));
  EXPECT_NEAR(MULLW(1), -0.6, 1e-12);
  EXPECT_NEAR(MULLW(3), 0.3, 1e-12);
  // The dipole again from the printed coordinates, charges and s-p densities.
  const auto xyzLines = after(l, "CARTESIAN COORDINATES", 6);
  ASSERT_EQ(xyzLines.size(), 6u);
  double r[3][3];
  for (int i = 0; i < 3; ++i) {
    // The first three lines after the heading belong to the table's head, so the atoms start at
    // index 3.
    std::istringstream in(xyzLines[static_cast<std::size_t>(3 + i)]);
    int n;
    std::string sym;
    in >> n >> sym >> r[i][0] >> r[i][1] >> r[i][2];
    EXPECT_EQ(n, i + 1);
  }
  const double q[3] = {-0.6, 0.3, 0.3};
  const double factor = 5.083199977874756 * 0.2;
  double mu[3];
  for (int k = 0; k < 3; ++k) {
    // Orbital 1 is the oxygen s and orbitals 2 to 4 are its p functions, so k + 2 picks the p
    // orbital along axis k. This s-p part is subtracted, and the point charges times their
    // coordinates are added below it.
    mu[k] = -DENSMAT.PTOT(packedIndex(k + 2, 1)) * factor;
    for (int i = 0; i < 3; ++i) mu[k] += 4.803 * q[i] * r[i][k];
  }
  const double total = std::sqrt(mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2]);
  const auto sum = from(l, " SUM   ", 1);
  ASSERT_EQ(sum.size(), 1u);
  // The total stands from column 41 of the SUM line. The tolerance allows for the coordinates
  // being read from rounded printed figures.
  EXPECT_NEAR(std::stod(sum[0].substr(41)), total, 1e-3);
  const auto dip = from(archive(), "          DIPOLE                  =", 1);
  ASSERT_EQ(dip.size(), 1u);
  // The line is 35 characters of label, a 16-character number and 6 of unit, 57 in all. The
  // positions used below depend on this layout.
  EXPECT_EQ(dip[0].size(), 57u);
  EXPECT_EQ(dip[0].substr(51), " DEBYE");
  EXPECT_NEAR(std::stod(dip[0].substr(35, 16)), total, 1e-3);
}

TEST_F(WRITMOTest, NoInterAndNoXyzLeaveTheirTablesOut) {
  keywords("1SCF NOINTER NOXYZ");
  water();
  report();
  const auto l = lines("FOR006");
  EXPECT_FALSE(has(l, "INTERATOMIC DISTANCES"));
  EXPECT_FALSE(has(l, "CARTESIAN COORDINATES"));
  EXPECT_TRUE(has(l, " DIPOLE           X"));
}

TEST_F(WRITMOTest, InteratomicDistancesOfTheFinalGeometry) {
  keywords("1SCF");
  water();
  report();
  const auto l = lines("FOR006");
  const int at = find(l, "  INTERATOMIC DISTANCES");
  ASSERT_GT(at, 0);
  // The two hydrogens and the oxygen form an isosceles triangle with sides of 0.96 and an angle of
  // 104.5 degrees, so their distance is twice 0.96 times the sine of half the angle, about 1.5181.
  const double hh = 2 * 0.96 * std::sin(52.25 * testing::kRad);
  // Both searches start at the heading of the distance table, so an equal figure printed earlier
  // in the listing does not count.
  EXPECT_GT(find(l, fmt("%10.6f", hh), at), at);
  EXPECT_GT(find(l, "  0.960000", at), at);
}

TEST_F(WRITMOTest, BandStructureNeedsAValidAtomCountOfTheCell) {
  // The atom count after the comma must lie between 1 and the three atoms of water. A fraction is
  // accepted, so 3.4 passes, while 4 is refused. The last case gives a number too large for an int
  // and must end in the same message as the others.
  const struct {
    const char* keys;
    bool stops;
  } cases[] = {
      {"1SCF K=(0.1,2)", false},
      {"1SCF K=(0.1,3.4)", false},
      {"1SCF K=0.1", true},        // no comma
      {"1SCF K=(0.1,4)", true},    // more atoms than the molecule has
      {"1SCF K=(0.1,0)", true},
      {"1SCF K=(0.1,-2)", true},
      {"1SCF K=(0.1,1.0E30)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ++CALCNO;
    keywords(c.keys);
    water();
    CLOSE(6);
    std::remove("FOR006");
    OPEN(6, "FOR006");
    if (c.stops) {
      EXPECT_THROW(report(), StopRun);
      const auto l = lines("FOR006");
      EXPECT_EQ(from(l, " K= MUST", 2),
                (std::vector<std::string>{
                    " K= MUST BE FOLLOWED BY A COMMA AND THE NUMBER OF ATOMS IN THE UNIT CELL,",
                    " A WHOLE NUMBER FROM 1 TO    3"}));
      EXPECT_EQ(archiveName(), "");
    } else {
      EXPECT_NO_THROW(report());
      // The archive has to go before the next case, since a case that stops expects to find none.
      std::filesystem::remove(archiveName());
    }
  }
}

TEST_F(WRITMOTest, KeywordMatricesAndHeaders) {
  keywords("1SCF FOCK 1ELE BONDS MULLIK GRAPH");
  water();
  report();
  const auto l = lines("FOR006");
  EXPECT_TRUE(has(l, " FOCK MATRIX IS "));
  EXPECT_TRUE(has(l, " FINAL ONE-ELECTRON MATRIX "));
  EXPECT_TRUE(has(l, "          BONDING CONTRIBUTION OF EACH M.O."));
  // The molecule is a closed shell, so there is a single set of orbitals and no separate beta
  // heading.
  EXPECT_FALSE(has(l, "BETA  M.O."));
  EXPECT_TRUE(has(l, "           MULLIKEN POPULATION ANALYSIS"));
  EXPECT_TRUE(has(l, "           DATA FOR GRAPH WRITTEN TO DISK"));
  EXPECT_LT(find(l, "MULLIKEN POPULATION ANALYSIS"), find(l, "DATA FOR GRAPH"));
}

TEST_F(WRITMOTest, CiPrintoutTurnsOnThePrintFlag) {
  const struct {
    const char* keys;
    int electrons;
    bool printed;
  } cases[] = {
      {"1SCF C.I. MECI", 8, true},
      {"1SCF MECI", 9, true},   // an open level of occupancy 1
      {"1SCF ESR", 8, false},   // closed shell and no C.I.
      {"1SCF C.I.", 8, false},  // no MECI or ESR
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ++CALCNO;
    keywords(c.keys);
    water();
    rhf(c.electrons);
    // A closed shell under C.I. has its highest level as an open level holding two, as the
    // molecule set-up makes it, so the C.I. that the printout runs has an active space.
    if (std::string(c.keys).find("C.I.") != std::string::npos && c.electrons % 2 == 0) {
      // Eight electrons fill four levels. Taking one off NCLOSED leaves three closed levels
      // holding six electrons, and the open level holds the other two, so the electron count is
      // unchanged.
      MOLSPEC.NCLOSED -= 1;
      MOLSPEC.OCCOPEN = 2.0;
    }
    // A case that prints leaves the flag at 3, so it is set to 1 again to show whether this case
    // changes it.
    OPTCTL.PASSFLG = 1;
    CLOSE(6);
    std::remove("FOR006");
    OPEN(6, "FOR006");
    report();
    EXPECT_EQ(has(lines("FOR006"), "MULTI-ELECTRON CONFIGURATION INTERACTION CALCULATION"), c.printed);
    EXPECT_EQ(OPTCTL.PASSFLG, c.printed ? 3 : 1);
    // This summary line depends on the C.I. keyword and not on whether the printout ran. The
    // open-shell MECI case prints without the line, and the plain C.I. case has the line without
    // printing.
    EXPECT_EQ(has(archive(), "          CONFIGURATION INTERACTION WAS USED"), std::string(c.keys).find("C.I.") != std::string::npos);
    std::filesystem::remove(archiveName());
  }
}

TEST_F(WRITMOTest, ListingTimeDropsWholeMillionsButTheSummaryKeepsThem) {
  keywords("1SCF");
  water();
  // Puts the start 1000005 seconds back. The listing drops the million and shows about 5 seconds.
  // The summary splits the whole time: 11 days are 950400 s, 13 hours 46800 s and 46 minutes 2760
  // s, which leaves 45 s. The pattern accepts 5 or 6 in the listing in case the call runs past a
  // whole second.
  double tstart = SECOND() - 1.0e6 - 5.0;
  double heat = -57.0;
  WRITMO(tstart, heat);
  const auto l = from(lines("FOR006"), kTime, 1);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_TRUE(std::regex_match(l[0], std::regex(kTime + "  [56]\\.[0-9]{3} SECONDS"))) << l[0];
  const auto s = from(archive(), kTime, 1);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_TRUE(std::regex_match(s[0], std::regex(kTime + "11 DAYS  13 HOURS 46 MINUTES AND +[0-9.]+ SECONDS"))) << s[0];
}

// ---- the summary, the archive and the log

TEST_F(WRITMOTest, SummaryOfWaterInTheArchiveAndTheLog) {
  keywords("1SCF");
  water();
  report();
  const std::vector<std::string> head{
      "", "", blanks(20) + " SUMMARY OF  MNDO   CALCULATION", "", blanks(60) + "VERSION  6.03", "", "", "  H2  O  "};
  const std::vector<std::string> body{
      " 1SCF",
      "TEST MOLECULE",
      "FILLED AREAS",
      "",
      "",
      "    " + padded(" 1SCF WAS SPECIFIED, SO BFGS WAS NOT USED", 58),
      "    " + padded(" SCF FIELD WAS ACHIEVED", 58),
      "",
      "",
      "          HEAT OF FORMATION       =       -57.123456 KCAL",
      "          ELECTRONIC ENERGY       =      -350.123456 EV",
      "          CORE-CORE REPULSION     =       150.500000 EV",
  };
  // The log must hold the same summary as the archive, so both go through the same checks.
  for (const char* file : {"FOR012", "FOR011"}) {
    SCOPED_TRACE(file);
    const auto a = std::string(file) == "FOR011" ? lines("FOR011") : archive();
    ASSERT_GE(a.size(), 30u);
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 8), head);
    EXPECT_TRUE(std::regex_match(a[8], std::regex(blanks(55) + "..-...-.." + blanks(15))));
    EXPECT_EQ(std::vector<std::string>(a.begin() + 9, a.begin() + 21), body);
    // Only the label is compared here, as ChargesDipoleAndCoordinates checks the dipole's value
    // and unit.
    EXPECT_EQ(a[21].substr(0, 35), "          DIPOLE                  =");
    const std::vector<std::string> tail{
        "          NO. OF FILLED LEVELS    =         4",
        "          IONIZATION POTENTIAL    =        15.000000 EV",
        "          MOLECULAR WEIGHT        =" + fmt("%14.3f", ELMASS(8) + 2 * ELMASS(1)),
        "          SCF CALCULATIONS        =         1",
    };
    EXPECT_EQ(std::vector<std::string>(a.begin() + 22, a.begin() + 26), tail);
    EXPECT_EQ(a[26].rfind(kTime, 0), 0u);
    EXPECT_EQ(a[27], "");
    EXPECT_EQ(a[28], "");
    EXPECT_EQ(a[29], "          FINAL GEOMETRY OBTAINED" + blanks(36) + "CHARGE");
    // The geometry as data lines with the net charges, ready to be run again.
    const std::vector<std::string> geometry{
        " 1SCF", "TEST MOLECULE", "FILLED AREAS",
        "  O    0.0000000  0      0.000000  0      0.000000  0    0    0    0     -0.6000",
        "  H    0.9600000  1      0.000000  0      0.000000  0    1    0    0      0.3000",
        "  H    0.9600000  1    104.500000  1      0.000000  0    1    2    0      0.3000", ""};
    // The comparison runs to the end of the file, so anything written after the closing empty line
    // would fail it.
    EXPECT_EQ(std::vector<std::string>(a.begin() + 30, a.end()), geometry);
  }
}

// A count of one is left blank, so the formula reads C, H2, O. Carbon comes ahead of hydrogen
// although its element code is higher.
TEST_F(WRITMOTest, EmpiricalFormulaPutsCarbonFirst) {
  keywords("1SCF");
  formaldehyde();
  report();
  EXPECT_EQ(archive()[7], "  C   H2  O  ");
}

TEST_F(WRITMOTest, EmpiricalFormulaCountsAndLineBreak) {
  // After carbon the elements follow their codes and not the order of the atoms: 9, 1, 6, 6, 6, 17
  // gives C3, H, F, Cl. A first line holds seventeen entries.
  const struct {
    std::vector<int> codes;
    std::vector<std::string> lines;
  } cases[] = {
      {std::vector<int>(12, 1), {"  H12"}},
      {{9, 1, 6, 6, 6, 17}, {"  C3  H   F  Cl  "}},
      // Eighteen elements: the eighteenth entry starts the next line without the leading blank.
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       {" " + std::string(" C   H  He  Li  Be   B   N   O   F  Ne  Na  Mg  Al  Si   P   S  Cl  "), "Ar  "}},
  };
  for (const auto& c : cases) {
    ++CALCNO;
    keywords("1SCF NOINTER");
    std::vector<testing::Atom> atoms;
    // Steps of 1.5 along x keep the atoms apart, and the changing y and z keep them off one
    // straight line.
    for (std::size_t i = 0; i < c.codes.size(); ++i)
      atoms.push_back({c.codes[i], 1.5 * static_cast<double>(i), static_cast<double>(i % 2), 0.7 * static_cast<double>(i % 3), 0, 0, 0});
    geometry(atoms, true);
    rhf(0);
    // The populations are zero to match rhf(0), because the formula depends on the element codes
    // alone.
    electronicStructure(std::vector<double>(static_cast<std::size_t>(MOLSPEC.NORBTOT), 0.0));
    report();
    const auto a = archive();
    // The formula begins at index 7 and in the longest case takes two lines, so index 8 has to
    // exist.
    ASSERT_GE(a.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(a.begin() + 7, a.begin() + 7 + static_cast<long>(c.lines.size())), c.lines);
    std::filesystem::remove(archiveName());
  }
}

TEST_F(WRITMOTest, NologKeepsTheSummaryOutOfTheLogOnly) {
  keywords("1SCF NOLOG");
  water();
  report();
  EXPECT_TRUE(lines("FOR011").empty());
  EXPECT_TRUE(has(archive(), "SUMMARY OF  MNDO   CALCULATION"));
}

TEST_F(WRITMOTest, SeveralReportsOfAJobGoToOneArchive) {
  keywords("1SCF");
  water();
  report(-57.0);
  // CALCNO is not advanced between the two reports, so the second is added to the first one's
  // archive instead of opening a new file.
  report(-58.0);
  const auto a = archive();  // one file only
  EXPECT_TRUE(has(a, "          HEAT OF FORMATION       =       -57.000000 KCAL"));
  EXPECT_TRUE(has(a, "          HEAT OF FORMATION       =       -58.000000 KCAL"));
}

TEST_F(WRITMOTest, AigoutAddsTheZMatrix) {
  keywords("1SCF AIGOUT");
  water();
  report();
  const auto a = archive();
  EXPECT_EQ(after(a, "  GEOMETRY IN GAUSSIAN Z-MATRIX STYLE", 1), std::vector<std::string>{" 1SCF AIGOUT"});
  // The heading of the Z-matrix is set off from what precedes it, so the line two above it must be
  // empty.
  EXPECT_EQ(a[static_cast<std::size_t>(find(a, "  GEOMETRY IN GAUSSIAN Z-MATRIX STYLE") - 2)], "");
}

// The archive's name and letters live for the whole run, so a fresh run is a child process of
// its own, started from the beginning of the program.
void threeJobsInAnEmptyFolder(bool plainNameTaken) {
  // The child process works in a folder of its own and opens the listing and the log there, so the
  // archive names it meets depend on nothing but the file written below.
  testing::ScratchFolder folder;
  OPEN(6, "FOR006");
  OPEN(11, "FOR011");
  if (plainNameTaken) testing::ScratchFolder::write("FOR012", "an earlier run\n");
  std::vector<std::string> names;
  for (int job = 1; job <= 3; ++job) {
    ++CALCNO;
    // The names present before the job are noted so that the new archive is recognised by
    // comparison. An archive left by an earlier run is thus not reported as one of this run's.
    std::vector<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(".")) before.push_back(e.path().filename().string());
    double t = SECOND(), heat = -57.0 - job;
    WRITMO(t, heat);
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      const std::string f = e.path().filename().string();
      if (f.rfind("FOR012", 0) == 0 && std::find(before.begin(), before.end(), f) == before.end()) names.push_back(f);
    }
  }
  std::string all;
  for (const auto& n : names) all += n + " ";
  // EXPECT_EXIT matches its pattern against standard error, so the names are written there in the
  // order in which the jobs created them.
  std::fprintf(stderr, "archives: %s\n", all.c_str());
  // Leaving through std::exit does not unwind this function, so the units are closed explicitly
  // first.
  closeAllUnits();
  std::exit(0);
}

// Prepares the molecule for tests whose WRITMO calls run in a child process. The child repeats the
// set-up, so it finds the same molecule and keywords.
class WRITMOArchiveTest : public WRITMOTest {
 protected:
  void SetUp() override {
    WRITMOTest::SetUp();
    keywords("1SCF");
    water();
    style_ = GTEST_FLAG_GET(death_test_style);
    // In this style the child starts the test program anew instead of continuing as a copy of the
    // running process. Archive letters already used by other tests are therefore unknown to it,
    // and its search begins at the plain name.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  void TearDown() override {
    // The style is a global flag of the test library, so the value saved in SetUp is put back for
    // the tests that follow.
    GTEST_FLAG_SET(death_test_style, style_);
    WRITMOTest::TearDown();
  }
  std::string style_;
};

TEST_F(WRITMOArchiveTest, ThreeJobsOfARunTakeTheNextLetters) {
  // The first job takes the plain name and later jobs add two letters, of which the last one
  // advances first.
  EXPECT_EXIT(threeJobsInAnEmptyFolder(false), ::testing::ExitedWithCode(0), "archives: FOR012 FOR012aa FOR012ab \n");
}

TEST_F(WRITMOArchiveTest, AnArchiveLeftByAnEarlierRunIsKept) {
  // With the plain name taken the first job already gets aa, and the later jobs go on from there.
  EXPECT_EXIT(threeJobsInAnEmptyFolder(true), ::testing::ExitedWithCode(0), "archives: FOR012aa FOR012ab FOR012ac \n");
}

// Every name the search can take exists: the search ends with a clear error.
void everyNameTaken() {
  testing::ScratchFolder folder;
  testing::ScratchFolder::write("FOR012", "");
  // Together with the plain name this makes 1 + 26 * 26 = 677 files, from aa to zz.
  for (char s = 'a'; s <= 'z'; ++s)
    for (char f = 'a'; f <= 'z'; ++f) testing::ScratchFolder::write(std::string("FOR012") + s + f, "");
  ++CALCNO;
  double t = SECOND(), heat = -57.0;
  try {
    WRITMO(t, heat);
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    closeAllUnits();
    // Status 3 marks the expected error. If WRITMO returned normally the function would exit with
    // 0, and the test would fail on the status.
    std::exit(3);
  }
  std::exit(0);
}

TEST_F(WRITMOArchiveTest, SearchEndsAfterTheLastPairOfLetters) {
  EXPECT_EXIT(everyNameTaken(), ::testing::ExitedWithCode(3), "No archive file could be created");
}

// ---- the density file

TEST_F(WRITMOTest, DenoutWritesTheAlphaDensityAndUnderUhfTheBeta) {
  // The number of records tells the cases apart: one for the closed shell, and alpha followed by
  // beta under UHF.
  const struct {
    const char* keys;
    int records;
  } cases[] = {{"1SCF DENOUT", 1}, {"1SCF UHF DENOUT", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ++CALCNO;
    keywords(c.keys);
    water();
    if (c.records == 2) {
      uhf(4, 4);
      // Unequal shares of the total show whether the two records were swapped. In the closed-shell
      // case the expected alpha density is half of the total.
      for (int k = 1; k <= 21; ++k) DENSMAT.PALPHA(k) = 0.6 * DENSMAT.PTOT(k), DENSMAT.PBETA(k) = 0.4 * DENSMAT.PTOT(k);
    }
    report();
    OPEN(10, "FOR010", FileStatus::Old, FileForm::Unformatted);
    RecordReader r;
    ASSERT_EQ(r.readFrom(10, "density"), ReadResult::Ok);
    std::vector<double> p(21);
    r.get(p.data(), 21);
    r.finish();  // exactly L = 21 reals
    for (int k = 1; k <= 21; ++k) EXPECT_DOUBLE_EQ(p[static_cast<std::size_t>(k - 1)], (c.records == 2 ? 0.6 : 0.5) * DENSMAT.PTOT(k));
    if (c.records == 2) {
      ASSERT_EQ(r.readFrom(10, "beta density"), ReadResult::Ok);
      r.get(p.data(), 21);
      r.finish();
      EXPECT_DOUBLE_EQ(p[0], 0.4 * DENSMAT.PTOT(1));
    }
    // The file must end after the expected records. For the second case this also shows that the
    // file was written anew and not added to the record of the first.
    EXPECT_EQ(r.readFrom(10, "nothing more"), ReadResult::End);
    CLOSE(10);
    std::filesystem::remove(archiveName());
  }
}

TEST_F(WRITMOTest, WithoutDenoutNoDensityFile) {
  keywords("1SCF");
  water();
  report();
  EXPECT_FALSE(std::filesystem::exists("FOR010"));
}

TEST_F(WRITMOTest, OutmoWritesTheOrbitalFile) {
  keywords("1SCF OUTMO");
  water();
  report();
  EXPECT_EQ(lines("FOR025").size(), 16u);
}

TEST_F(WRITMOTest, ReportRefreshesTheVariablesFromTheGeometry) {
  keywords("1SCF");
  water();
  // A wrong value is put in on purpose. After the report the variable must again equal the bond
  // length held in the geometry, and the angle must be in radians, although the listing prints it
  // in degrees.
  OPTVAR.XPARAM(1) = 5.0;
  report();
  EXPECT_EQ(OPTVAR.XPARAM(1), 0.96);
  EXPECT_EQ(OPTVAR.XPARAM(3), 104.5 * testing::kRad);
}

}  // namespace
}  // namespace quelt
