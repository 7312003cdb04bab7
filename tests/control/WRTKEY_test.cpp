/*
 * Checks how the keyword line of a job is read, echoed and refused. MYWORD finds a key in a text
 * and blanks it together with its value; WRTKEY is run through the check helper, which sets the
 * job number and the shared keyword line and captures the listing and any stop. Echo lines come in
 * a fixed order, with the time and dump budgets among them, and words left over at the end stop
 * the run unless DEBUG is present. TIMELIM carries the budgets from one job to the next, so the
 * job number matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "listing_capture.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

using Lines = std::vector<std::string>;

// The budget lines of a job that gives neither T= nor DUMP, on the first job of a run.
const std::string kTimeHour = " *   T=      - A TIME OF  3600.0 SECONDS REQUESTED";
const std::string kDumpHour = " *  DUMP=N   - RESTART FILE WRITTEN EVERY  3600.0 SECONDS";

using Echo = testing::Listed;  // every record WRTKEY wrote to the listing, and whether it stopped the run

// Runs the keyword check on a keyword line (the keywords as the keyword reader leaves them:
// column 1 blank) with the listing on a scratch file, and reads the listing back.
Echo check(const std::string& keys, int calcno = 1) {
  // One listing file per test, since the tests may run side by side in one folder.
  const std::string name =
      std::string("wrtkey_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".lst";
  return testing::captureListing(name, [&] {
    // The job number has to be in place before WRTKEY runs: with 1 the budgets start from an hour,
    // with a later number they start from what TIMELIM holds.
    CALCNO = calcno;
    KEYLINE = padded(keys, 241);
    WRTKEY(KEYLINE);
  });
}

// The echo lines without the two budget lines that every job header carries.
Lines withoutBudget(const Lines& lines) {
  Lines r;
  for (const auto& s : lines)
    if (s.rfind(" *   T=      - A TIME OF", 0) != 0 &&
        s.rfind(" *  DUMP=N   - RESTART FILE WRITTEN EVERY", 0) != 0)
      r.push_back(s);
  return r;
}

// The last n records.
Lines tail(const Lines& lines, std::size_t n) {
  // With fewer than n records the whole listing is returned, so a comparison fails in the ordinary
  // way instead of starting before the first record.
  return Lines(lines.end() - static_cast<long>(std::min(n, lines.size())), lines.end());
}

// MYWORD works in place and keeps the length: struck characters become blanks. The whole word goes
// even if the key is just its beginning, so PREC removes PRECISE, and blanks around \"=\" are
// crossed to reach the value, so \" GNORM = 0.05 EF\" keeps just EF.
TEST(MYWORD, StrikesTheWordThatBeginsWithTheKeyAndItsValue) {
  struct Case {
    const char* text;
    const char* key;
    bool found;
    const char* after;
  };
  // A key with a leading blank matches just at the start of a word, while one without it can match
  // inside, as PULAY does in DEBUGPULAY. Neither kind needs the word to end with the key: \" EF\"
  // takes EFX as well.
  const Case cases[] = {
      {" PRECISE EF", "PREC", true, "         EF"},
      {" GNORM=0.05 EF", "GNORM", true, "            EF"},
      {" GNORM = 0.05 EF", "GNORM", true, "              EF"},
      {" GNORM 0.05 EF", "GNORM", true, "       0.05 EF"},              // a value without "=" stays
      {" DEBUGPULAY", "PULAY", true, " DEBUG     "},                    // the part before the key survives
      {" SHIFT=5 PM3 SHIFT=6", "SHIFT", true, "         PM3        "},  // every occurrence
      {" T=2H", " T=", true, "     "},
      {" C.I.=(4,2) UHF", "C.I.", true, "            UHF"},
      {" A=B=C", " A", true, "    =C"},  // a value ends at the next "="
      {" PM3 EF", "AM1", false, " PM3 EF"},
      {" EFX", " EF", true, "    "},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(MYWORD(text, c.key), c.found) << c.text << " / " << c.key;
    // The text is compared for a key that is not found too, since such a call must leave it
    // unchanged.
    EXPECT_EQ(text, c.after) << c.text << " / " << c.key;
  }
}

// Both texts end while MYWORD is still looking, in the first for a value after \"=\", in the
// second for the \"=\" itself. The search must stop at the last character, and the text must
// neither grow nor shrink.
TEST(MYWORD, StaysWithinTheText) {
  std::string text = " ITRY=";  // a value that would begin past the end
  EXPECT_TRUE(MYWORD(text, "ITRY"));
  EXPECT_EQ(text, "      ");
  std::string spaced = " GNORM    ";
  EXPECT_TRUE(MYWORD(spaced, "GNORM"));
  EXPECT_EQ(spaced, std::string(10, ' '));
}

TEST(WRTKEY, EchoesEachFlagKeywordWithItsLine) {
  struct Case {
    const char* keys;
    Lines echo;
  };
  // Most keywords give one line, with a few exceptions. MNDO is accepted without an echo, KING and
  // CAMP given together print the same line twice, and ORIDE's text is spread over three records.
  // A file name after SETUP is not echoed. T-PRIORITY is paired with DRC because it is refused
  // without it.
  const Case cases[] = {
      {" VECTORS", {" *  VECTORS  - FINAL EIGENVECTORS TO BE PRINTED"}},
      {" DENSITY", {" *  DENSITY  - FINAL DENSITY MATRIX TO BE PRINTED"}},
      {" VELOCITY", {" *  VELOCITY - INPUT STARTING VELOCITIES FOR DRC"}},
      {" PARASOK", {" *  PARASOK  - USE SOME MNDO PARAMETERS IN AN AM1 CALCULATION"}},
      {" GRAPH", {" *  GRAPH    - GENERATE FILE FOR GRAPHICS"}},
      {" 1ELECTRON", {" *  1ELECTRON- FINAL ONE-ELECTRON MATRIX TO BE PRINTED"}},
      {" SETUP", {" *  SETUP    - EXTRA KEYWORDS TO BE READ FROM FILE SETUP"}},
      {" SETUP=MORE.KEYS", {" *  SETUP    - EXTRA KEYWORDS TO BE READ FROM FILE SETUP"}},
      {" LOCALIZE", {" *  LOCALIZE - LOCALIZED ORBITALS TO BE PRINTED"}},
      {" PI", {" *   PI      - BONDS MATRIX, SPLIT INTO SIGMA-PI-DELL COMPONENTS, TO BE PRINTED"}},
      {" SINGLET", {" *  SINGLET  - SPIN STATE DEFINED AS A SINGLET"}},
      {" DOUBLET", {" *  DOUBLET  - SPIN STATE DEFINED AS A DOUBLET"}},
      {" QUARTET", {" *  QUARTET  - SPIN STATE DEFINED AS A QUARTET"}},
      {" QUINTET", {" *  QUINTET  - SPIN STATE DEFINED AS A QUINTET"}},
      {" SEXTET", {" *  SEXTET   - SPIN STATE DEFINED AS A SEXTET"}},
      {" TRIPLET", {" *  TRIPLET  - SPIN STATE DEFINED AS A TRIPLET"}},
      {" H-PRIORITY", {" *  H-PRIOR  - HEAT OF FORMATION TAKES PRIORITY IN DRC"}},
      {" X-PRIORITY=0.1", {" *  X-PRIOR  - GEOMETRY CHANGES TAKE PRIORITY IN DRC"}},
      {" T-PRIORITY DRC",
       {" *  T-PRIOR  - TIME TAKES PRIORITY IN DRC",
        " *  DRC      - DYNAMIC REACTION COORDINATE CALCULATION"}},
      {" COMPFG", {" *  COMPFG   - PRINT HEAT OF FORMATION CALC'D IN COMPFG"}},
      {" POLAR", {" *  POLAR    - CALCULATE FIRST, SECOND AND THIRD-ORDER POLARIZABILITIES"}},
      {" POTWRT", {" *  POTWRT   - WRITE OUT ELECTRIC POT. DATA TO FILE 21"}},
      {" GRADIENTS", {" *  GRADIENTS- ALL GRADIENTS TO BE PRINTED"}},
      {" BIRADICAL", {" *  BIRADICAL- SYSTEM HAS TWO UNPAIRED ELECTRONS"}},
      {" SYMMETRY", {" *  SYMMETRY - SYMMETRY CONDITIONS TO BE IMPOSED"}},
      {" IRC", {" *  IRC      - INTRINSIC REACTION COORDINATE CALCULATION"}},
      {" 1SCF", {" *  1SCF     - DO 1 SCF AND THEN STOP "}},
      {" 0SCF", {" *  0SCF     - AFTER READING AND PRINTING DATA, STOP"}},
      {" EF", {" *  EF       - USE EF ROUTINE FOR MINIMUM SEARCH"}},
      {" TS", {" *  TS       - USE EF ROUTINE FOR TS SEARCH"}},
      {" MINDO/3", {" *  MINDO/3  - THE MINDO/3 HAMILTONIAN TO BE USED"}},
      {" AM1", {" *  AM1      - THE AM1 HAMILTONIAN TO BE USED"}},
      {" PM3", {" *  PM3      - THE PM3 HAMILTONIAN TO BE USED"}},
      {" MNDO", {}},
      {" PRECISE", {" *  PRECISE  - CRITERIA TO BE INCREASED BY 100 TIMES"}},
      {" ISOTOPE", {" *  ISOTOPE  - FORCE MATRIX WRITTEN TO DISK (CHAN. 9 )"}},
      {" DENOUT", {" *  DENOUT   - DENSITY MATRIX OUTPUT ON CHANNEL 10"}},
      {" TRANS", {" *  TRANS    - THE REACTION VIBRATION TO BE DELETED FROM THE THERMO CALCULATION"}},
      {" MAX", {" *  MAX      - GRID SIZE 23*23 "}},
      {" CAMP", {" *  CAMP,KING- THE CAMP-KING CONVERGER TO BE USED"}},
      {" KING CAMP",
       {" *  CAMP,KING- THE CAMP-KING CONVERGER TO BE USED",
        " *  CAMP,KING- THE CAMP-KING CONVERGER TO BE USED"}},
      {" ORIDE", {" *  ORIDE    - UNCONDITIONALLY, USE CALCULATED LAMDAS IN", "", " EF"}},
      {" HYPERFINE", {" *  HYPERFINE- HYPERFINE COUPLING CONSTANTS TO BE PRINTED"}},
      {" OUTMO", {" *  OUTMO    - GENERATE MO-DATA FILE for ORBIVU"}},
      {" DEBUG", {" *  DEBUG    - DEBUG OPTION TURNED ON"}},
      {" RESTART", {" *  RESTART  - CALCULATION RESTARTED"}},
      // Words that other routines read: known, but without a line of their own.
      {" NOGLOG NOTHIE ENPARP ENPARM DFORCE DEN=2.5", {}},
      // Continuation marks are layout, not keywords.
      {" PM3 + &", {" *  PM3      - THE PM3 HAMILTONIAN TO BE USED"}},
  };
  for (const auto& c : cases) {
    // A word or value that WRTKEY failed to strike would be left over and stop the run, so going
    // on shows, for cases without DEBUG, that the keyword was consumed whole.
    const Echo e = check(c.keys);
    EXPECT_FALSE(e.stopped) << c.keys;
    EXPECT_EQ(withoutBudget(e.lines), c.echo) << c.keys;
  }
}

// Every other word of the vocabulary is accepted on its own with one line in the echo form.
TEST(WRTKEY, AcceptsTheRestOfTheVocabularyWithOneEchoLineEach) {
  const char* words[] = {
      " SPIN",      " DEP",    " TIMES",   " NODIIS",   " BONDS",     " GEO-OK",     " FOCK",      " LARGE",
      " K=(1.5,2)", " NOLOG",  " AIGIN",   " AIGOUT",   " AIDER",     " S1978",      " SI1978",    " NOANCI",
      " NOMM",      " MMOK",   " INTERP",  " ESR",      " DFP",       " ANALYT",     " MECI",      " MULLIK",
      " XYZ",       " ECHO",   " ESP",     " NSURF=3",  " SCALE=1.2", " SCINCR=0.2", " SLOPE=0.9", " DIPOLE",
      " DIPX=1",    " DIPY=1", " DIPZ=1",  " CONNOLLY", " ESPRST",    " WILLIAMS",   " SYMAVG",    " STO3G",
      " PRNT=2",    " UHF",    " EXCITED", " OLDGEO",   " NOINTER",   " OLDENS",     " ENPART",    " NOXYZ",
      " SIGMA",     " NLLSQ",  " SADDLE",  " LET",      " PULAY",     " EIGS",       " EIGINV",    " NONR",
      " PL",        " FORCE",
  };
  for (const char* w : words) {
    const Echo e = check(w);
    EXPECT_FALSE(e.stopped) << w;
    const Lines echo = withoutBudget(e.lines);
    // The count has to hold before echo[0] is read. Budget lines are already filtered out, so a
    // word that was accepted silently fails here.
    ASSERT_EQ(echo.size(), 1u) << w;
    EXPECT_EQ(echo[0].substr(0, 4), " *  ") << w;
    // An echo line has a 4-character prefix and a 9-character name field, which puts the dash at
    // index 13.
    EXPECT_EQ(echo[0].substr(13, 2), "- ") << w;
  }
}

TEST(WRTKEY, EchoesValueKeywordsWithTheirValues) {
  struct Case {
    const char* keys;
    Lines echo;
  };
  // Fractions are not treated alike. CHARGE rounds to the nearest integer with halves away from
  // zero, so 2.5 gives 3 and -2.5 gives -3, whereas POINT drops the fraction and 10.9 gives 10. An
  // IUPD value outside the known choices, such as 5, is accepted without an echo. C.I.=(4,2)
  // prints its second number first. SCFCRT accepts a D exponent: 1.D-8 appears as 0.100E-07.
  const Case cases[] = {
      {" EXTERNAL=PARAMS.DAT",
       {" *  EXTERNAL - USE ATOMIC PARAMETERS FROM THE FOLLOWING FILE", "               PARAMS.DAT"}},
      {" DEPVAR=1.5", {" *  DEPVAR=N - SPECIFIED DISTANCE IS 1.5000 TIMES BOND LENGTH"}},
      {" IUPD=0", {" *  IUPD=    - HESSIAN WILL NOT BE UPDATED"}},
      {" IUPD=1", {" *  IUPD=    - HESSIAN WILL BE UPDATED USING POWELL"}},
      {" IUPD=1.6", {" *  IUPD=    - HESSIAN WILL BE UPDATED USING BFGS"}},  // nearest integer
      {" IUPD=5", {}},
      // Without its "=" form the value is the first number of the line (which is left over).
      {" DEBUG 2 IUPD",
       {" *  DEBUG    - DEBUG OPTION TURNED ON", " *  IUPD=    - HESSIAN WILL BE UPDATED USING BFGS",
        " *  DEBUG KEYWORDS USED:   2"}},
      {" HESS=0", {" *  HESS=    - DIAGONAL HESSIAN USED AS INITIAL GUESS"}},
      {" HESS=1", {" *  HESS=    - INITIAL HESSIAN WILL BE CALCULATED"}},
      {" HESS=2", {" *  HESS=    - INITIAL HESSIAN READ FROM DISK"}},
      {" HESS=3", {" *  HESS=    - INITIAL HESSIAN READ FROM INPUT"}},
      {" MODE=2", {" *  MODE=    - FOLLOW HESSIAN MODE  2 TOWARD TS"}},
      {" RECALC=5", {" *  RECALC=  - DO   5 CYCLES BETWEEN HESSIAN RECALC"}},
      {" DMAX=0.2", {" *  DMAX=    - TAKE MAXIMUM STEPSIZE OF0.200 ANG/RAD"}},
      {" MS=1", {" *  MS=      - IN MECI, MAGNETIC COMPONENT OF SPIN =  1"}},
      {" IRC=2", {" *  IRC=N    - INTRINSIC REACTION COORDINATE  2 DEFINED"}},
      {" CHARGE=-1", {" *", " *", " *", " *                 CHARGE ON SYSTEM = -1", " *", " *", " *"}},
      {" CHARGE=2.5", {" *", " *", " *", " *                 CHARGE ON SYSTEM =  3", " *", " *", " *"}},
      {" CHARGE=-2.5", {" *", " *", " *", " *                 CHARGE ON SYSTEM = -3", " *", " *", " *"}},
      {" OPEN(2,3)", {" *  OPEN(N,N)- THERE ARE 2 ELECTRONS IN 3 LEVELS"}},
      {" MICROS=10", {" *  MICROS=N -  10 MICROSTATES TO BE SUPPLIED FOR C.I."}},
      {" DRC=10", {" *  DRC=     - HALF-LIFE FOR KINETIC ENERGY LOSS =    10.00 * 10**(-15) SECONDS"}},
      {" KINETIC=5", {" *  KINETIC= -     5.000 KCAL KINETIC ENERGY ADDED TO DRC"}},
      {" C.I.=2", {" *  C.I.=N   - 2 M.O.S TO BE USED IN C.I."}},
      {" C.I.=(4,2)",
       {" * C.I.=(N,M)- 2 DOUBLY FILLED LEVELS USED IN A ", " *             C.I. INVOLVING  4 M.O.'S"}},
      {" SHIFT=20", {" *  SHIFT    - A DAMPING FACTOR OF   20.00 DEFINED"}},
      {" SCFCRT=1.D-8", {" *  SCFCRT   - DEFAULT SCF CRITERION REPLACED BY   0.100E-07"}},
      {" ROOT=2", {" *  ROOT     - IN A C.I. CALCULATION, ROOT 2 TO BE OPTIMIZED."}},
      {" TRANS=2", {" *  TRANS=   -    2 VIBRATIONS ARE TO BE DELETED FROM THE THERMO CALCULATION"}},
      {" GNORM=0.05", {" *  GNORM=   - EXIT WHEN GRADIENT NORM DROPS BELOW .500E-01"}},
      {" GNORM = 0.05", {" *  GNORM=   - EXIT WHEN GRADIENT NORM DROPS BELOW .500E-01"}},
      {" GNORM=1", {" *  GNORM=   - EXIT WHEN GRADIENT NORM DROPS BELOW 1.00    "}},
      {" STEP1=0.1 STEP2=-0.25 POINT1=5 POINT2=7",
       {" *  STEP1    - FIRST  STEP-SIZE IN GRID =   0.10",
        " *  STEP2    - SECOND STEP-SIZE IN GRID =  -0.25", " *  POINT1   - NUMBER OF ROWS IN GRID =  5",
        " *  POINT2   - NUMBER OF COLUMNS IN GRID =  7"}},
      {" STEP=0.5 POINT=10.9",
       {" *  STEP     - STEP-SIZE IN PATH=  0.500", " *  POINT    - NUMBER OF POINTS IN PATH= 10"}},
      {" BAR=0.15", {" *  BAR=     - REDUCE BAR LENGTH BY A MAX. OF   0.15"}},
      {" FILL=3", {" *  FILL=    - IN RHF CLOSED SHELL, FORCE M.O.  3 TO BE FILLED"}},
      {" ITRY=500", {" *  ITRY=    - DO A MAXIMUM OF   500 ITERATIONS FOR SCF"}},
      {" THERMO ROT=2",
       {" *  THERMO   - THERMODYNAMIC QUANTITIES TO BE CALCULATED",
        " *  ROT      - SYMMETRY NUMBER OF  2 SPECIFIED"}},
  };
  for (const auto& c : cases) {
    const Echo e = check(c.keys);
    EXPECT_FALSE(e.stopped) << c.keys;
    EXPECT_EQ(withoutBudget(e.lines), c.echo) << c.keys;
  }
}

// OUTMO comes first on the line and last in the echo, and VECTORS the other way round. The budget
// lines are kept in this comparison, which fixes their place between SYMMETRY and EF.
TEST(WRTKEY, EchoesInTheOrderOfTheVocabularyNotOfTheLine) {
  const Echo e = check(" OUTMO GNORM=1 PM3 EF SYMMETRY VECTORS");
  ASSERT_FALSE(e.stopped);
  const Lines expected = {
      " *  VECTORS  - FINAL EIGENVECTORS TO BE PRINTED",
      " *  SYMMETRY - SYMMETRY CONDITIONS TO BE IMPOSED",
      kTimeHour,
      kDumpHour,
      " *  EF       - USE EF ROUTINE FOR MINIMUM SEARCH",
      " *  PM3      - THE PM3 HAMILTONIAN TO BE USED",
      " *  GNORM=   - EXIT WHEN GRADIENT NORM DROPS BELOW 1.00    ",
      " *  OUTMO    - GENERATE MO-DATA FILE for ORBIVU",
  };
  EXPECT_EQ(e.lines, expected);
}

TEST(WRTKEY, SetsTheTimeBudgetWithItsUnit) {
  struct Case {
    const char* keys;
    const char* timeLine;
    double tleft;
  };
  // The stored budget is in seconds, while the echo keeps the unit given: 1.5D prints 1.5 DAYS and
  // stores 1.5 * 86400 = 129600. The switch to exponent form depends on the printed number and not
  // on the seconds, so 2000H, which is 7200000 seconds, still prints as 2000.0, but 200000M does
  // not fit and becomes 0.200E+06. A last letter that is no unit means seconds.
  const Case cases[] = {
      {" T=2H", " *   T=      - A TIME OF     2.0 HOURS   REQUESTED", 7200.0},
      {" T=30M", " *   T=      - A TIME OF    30.0 MINUTES REQUESTED", 1800.0},
      {" T=1.5D", " *   T=      - A TIME OF     1.5 DAYS    REQUESTED", 129600.0},
      {" T=2MIN", " *   T=      - A TIME OF     2.0 SECONDS REQUESTED", 2.0},  // the last letter decides
      {" T= 2H", " *   T=      - A TIME OF     2.0 SECONDS REQUESTED", 2.0},   // the letter is "="
      {" T=120", " *   T=      - A TIME OF   120.0 SECONDS REQUESTED", 120.0},
      {" T=99999.8", " *   T=      - A TIME OF 99999.8 SECONDS REQUESTED", 99999.8},
      {" T=99999.9", " *   T=      - A TIME OF  0.100E+06 SECONDS REQUESTED", 99999.9},
      {" T=2000H", " *   T=      - A TIME OF  2000.0 HOURS   REQUESTED", 7200000.0},
      {" T=200000M", " *   T=      - A TIME OF  0.200E+06 MINUTES REQUESTED", 12000000.0},
      {" T=--5", " *   T=      - A TIME OF    -5.0 SECONDS REQUESTED", -5.0},
  };
  for (const auto& c : cases) {
    // Cleared first, so that the value found afterwards must have been set by this run and not by
    // the preceding case.
    TIMELIM.TLEFT = 0.0;
    const Echo e = check(c.keys);
    ASSERT_FALSE(e.stopped) << c.keys;
    ASSERT_EQ(e.lines.size(), 2u) << c.keys;
    EXPECT_EQ(e.lines[0], c.timeLine) << c.keys;
    EXPECT_EQ(e.lines[1], kDumpHour) << c.keys;
    EXPECT_DOUBLE_EQ(TIMELIM.TLEFT, c.tleft) << c.keys;
  }
  // DUMP follows the same unit and width rules but has its own store, TDUMP; the time budget
  // beside it stays at its default hour.
  const Echo dump = check(" DUMP=30M");
  EXPECT_EQ(dump.lines, (Lines{kTimeHour, " *  DUMP=N   - RESTART FILE WRITTEN EVERY    30.0 MINUTES"}));
  EXPECT_DOUBLE_EQ(TIMELIM.TDUMP, 1800.0);
  const Echo wide = check(" DUMP=2E5");
  EXPECT_EQ(wide.lines[1], " *  DUMP=N   - RESTART FILE WRITTEN EVERY  0.200E+06 SECONDS");
  EXPECT_DOUBLE_EQ(TIMELIM.TDUMP, 200000.0);
}

TEST(WRTKEY, LaterJobsKeepTheBudgetThePreviousJobLeft) {
  check(" T=2H DUMP=10M", 1);
  // The value differs from the 7200 seconds that T=2H stored, so the second job shows whether it
  // takes what is left or what was first requested.
  TIMELIM.TLEFT = 5432.1;  // what the drivers of the first job left
  const Echo second = check(" PM3", 2);
  EXPECT_EQ(withoutBudget(second.lines).size(), 1u);
  EXPECT_EQ(second.lines[0], " *   T=      - A TIME OF  5432.1 SECONDS REQUESTED");
  // The unit is not carried over: the 10 minutes of the first job appear as 600 seconds in the
  // second.
  EXPECT_EQ(second.lines[1], " *  DUMP=N   - RESTART FILE WRITTEN EVERY   600.0 SECONDS");
  EXPECT_DOUBLE_EQ(TIMELIM.TLEFT, 5432.1);
  EXPECT_DOUBLE_EQ(TIMELIM.TDUMP, 600.0);
  // The first job of a run starts from an hour whatever the areas held.
  const Echo first = check(" PM3", 1);
  EXPECT_EQ(first.lines[0], kTimeHour);
  EXPECT_EQ(first.lines[1], kDumpHour);
  EXPECT_DOUBLE_EQ(TIMELIM.TLEFT, 3600.0);
  EXPECT_DOUBLE_EQ(TIMELIM.TDUMP, 3600.0);
}

// These six records follow the specific message of each impossible combination. With the two empty
// records and the message before them, the test compares the last nine records of the listing.
const Lines kImpossible = {"", "", "           IMPOSSIBLE OPTION REQUESTED,",
                           "", "", "           CALCULATION ABANDONED, SORRY!"};

TEST(WRTKEY, RefusesImpossibleCombinations) {
  struct Case {
    const char* keys;
    const char* message;
  };
  // UHF EXCITED TRIPLET breaks two rules at once and must end with the UHF message, so the UHF
  // check has to come before the one for EXCITED with TRIPLET.
  const Case cases[] = {
      {" UHF C.I.=2", "           UHF USED WITH EITHER BIRAD, EXCITED OR C.I. "},
      {" UHF BIRAD", "           UHF USED WITH EITHER BIRAD, EXCITED OR C.I. "},
      {" UHF EXCITED TRIPLET", "           UHF USED WITH EITHER BIRAD, EXCITED OR C.I. "},
      {" EXCITED TRIPLET", "           EXCITED USED WITH TRIPLET"},
      {" T-PRIORITY", "          T-PRIO AND NO DRC"},
      {" AM1 PM3", "           ONLY ONE OF MINDO, MNDO, AM1 AND PM3 ALLOWED"},
      {" MINDO/3 MNDO", "           ONLY ONE OF MINDO, MNDO, AM1 AND PM3 ALLOWED"},
  };
  for (const auto& c : cases) {
    const Echo e = check(c.keys);
    EXPECT_TRUE(e.stopped) << c.keys;
    Lines expected = {"", "", c.message};
    expected.insert(expected.end(), kImpossible.begin(), kImpossible.end());
    // Just the end of the listing is compared, because echo lines may already have been written
    // when the combination is refused.
    EXPECT_EQ(tail(e.lines, expected.size()), expected) << c.keys;
  }
}

TEST(WRTKEY, RefusesMoreThanOneGeometryOption) {
  const Lines refusal = {"", "", "          MORE THAN ONE GEOMETRY OPTION HAS BEEN SPECIFIED",
                         "          CONFLICT MUST BE RESOLVED BEFORE JOB WILL RUN"};
  struct Case {
    const char* keys;
    bool refused;
  };
  // Two options from this group clash, with exceptions: DRC and IRC may go together, with or
  // without values, and 1SCF with EF is accepted when RESTART is also present, though 1SCF with
  // DRC is refused. The single options at the end show that one alone never counts as a conflict.
  const Case cases[] = {
      {" FORCE EF", true},    {" DRC 1SCF", true},         {" SADDLE SIGMA", true}, {" NLLSQ TS", true},
      {" IRC=1 FORCE", true}, {" 1SCF RESTART EF", false}, {" DRC IRC", false},     {" DRC=0.5 IRC=1", false},
      {" 1SCF", false},       {" FORCE", false},
  };
  for (const auto& c : cases) {
    const Echo e = check(c.keys);
    EXPECT_EQ(e.stopped, c.refused) << c.keys;
    if (c.refused) {
      EXPECT_EQ(tail(e.lines, refusal.size()), refusal) << c.keys;
    }
  }
}

TEST(WRTKEY, ThermoNeedsTheSymmetryNumber) {
  const Echo e = check(" THERMO");
  EXPECT_TRUE(e.stopped);
  EXPECT_EQ(tail(e.lines, 3), (Lines{"", "", "           YOU MUST SUPPLY THE SYMMETRY NUMBER \"ROT\""}));
  // The range in brackets has to be struck along with THERMO; otherwise it would remain as an
  // unrecognised word and stop the run.
  const Echo withRange = check(" THERMO(100,400,50) ROT=12");
  EXPECT_FALSE(withRange.stopped);
  EXPECT_EQ(withRange.lines.back(), " *  ROT      - SYMMETRY NUMBER OF 12 SPECIFIED");
}

TEST(WRTKEY, RefusesMullikenWithUhf) {
  const Echo e = check(" MULLIK UHF");
  EXPECT_TRUE(e.stopped);
  EXPECT_EQ(e.lines.back(), " MULLIKEN POPULATION NOT AVAILABLE WITH UHF");
}

// Builds the twelve records of the stop: three texts, each after three empty records. The words
// carry their own leading blank, so a leftover 0.05 appears as \"( 0.05)\".
Lines unrecognised(const std::string& words) {
  return {"", "", "", "          UNRECOGNIZED KEY-WORDS: (" + words + ")",
          "", "", "", "          CALCULATION STOPPED TO AVOID WASTING TIME.",
          "", "", "", "          IF THESE ARE DEBUG KEYWORDS, ADD THE KEYWORD \"DEBUG\""};
}

TEST(WRTKEY, StopsOnWordsNobodyRecognises) {
  struct Case {
    const char* keys;
    const char* leftover;
  };
  // A leftover is whatever no keyword search struck. With IRC=1 IRC the form with a value is
  // consumed and the bare word remains, and T = 2H stays whole because the detached \"=\" keeps it
  // from being taken as T=.
  const Case cases[] = {
      {" GNORM 0.05", " 0.05"},  // a value without "=" is left over
      {" PM3 ROT=2", " ROT=2"},  // ROT is a keyword only with THERMO
      {" ITER", " ITER"},        // a debug word needs DEBUG
      {" T = 2H", " T = 2H"},    // T= needs its "=" attached
      {" IRC=1 IRC", " IRC"},
      {" FOO   12    %%% =", " FOO 12 %%% ="},  // nonsense, squeezed to one blank per word
  };
  for (const auto& c : cases) {
    const Echo e = check(c.keys);
    EXPECT_TRUE(e.stopped) << c.keys;
    EXPECT_EQ(tail(e.lines, 12), unrecognised(c.leftover)) << c.keys;
  }
  // The GNORM value is still echoed before the stop.
  const Echo gnorm = check(" GNORM 0.05");
  // The two budget lines hold indices 0 and 1. The number is used for the echo although it is not
  // struck, which is why it also turns up among the leftovers.
  EXPECT_EQ(gnorm.lines[2], " *  GNORM=   - EXIT WHEN GRADIENT NORM DROPS BELOW .500E-01");
}

TEST(WRTKEY, DebugAcceptsUnknownWordsAndListsThem) {
  const Echo e = check(" DEBUG FLEPO   ITER");
  EXPECT_FALSE(e.stopped);
  // The words are listed with one blank between them, although the line has three before ITER, and
  // the list comes after the budget lines.
  EXPECT_EQ(e.lines, (Lines{" *  DEBUG    - DEBUG OPTION TURNED ON", kTimeHour, kDumpHour,
                            " *  DEBUG KEYWORDS USED:   FLEPO ITER"}));
  // "DEBUG" anywhere in the line admits the words: PULAY is struck, what is left is listed.
  const Echo joined = check(" DEBUGPULAY");
  EXPECT_FALSE(joined.stopped);
  // DEBUG has no echo line of its own here, since it does not stand as a separate word once PULAY
  // has been struck from it; it is listed as a leftover instead.
  EXPECT_EQ(withoutBudget(joined.lines), (Lines{" *  PULAY    - PULAY'S CONVERGER TO BE USED IN THE SCF",
                                                " *  DEBUG KEYWORDS USED:   DEBUG"}));
}

TEST(WRTKEY, SideFileRequestBeyondTheSecondSegmentIsSilent) {
  std::string keys = padded(" PM3", 241);
  // Index 160 is column 161, the first one after two segments of 80. The inserted text has 14
  // characters, as many as it replaces, so the line keeps its 241. SETUP placed there is neither
  // echoed nor reported as unrecognised.
  keys.replace(160, 14, " SETUP=X.KEYS ");
  const Echo e = check(keys);
  EXPECT_FALSE(e.stopped);
  EXPECT_EQ(withoutBudget(e.lines), (Lines{" *  PM3      - THE PM3 HAMILTONIAN TO BE USED"}));
}

TEST(WRTKEY, AuthorPrintsTheCreditsInsteadOfAnEchoLine) {
  const Echo e = check(" AUTHOR");
  EXPECT_FALSE(e.stopped);
  ASSERT_GE(e.lines.size(), 1u);
  EXPECT_EQ(e.lines[0], "           QUELT - A GENERAL MOLECULAR ORBITAL PACKAGE");
  EXPECT_EQ(e.lines.size(), 7u);  // five credit lines and the two budget lines
}

TEST(WRTKEY, StopsCleanlyOnValuesNoNumberHolds) {
  // The first three exceed the range of a 32-bit int, about 2.1E9 in either direction, and so must
  // be caught before conversion. 1E305 is a valid double, but times 86400 it passes the largest
  // one, about 1.8E308, so the time has to be checked after its unit is applied.
  const std::pair<const char*, const char*> cases[] = {
      {" CHARGE=1E20", "           THE VALUE GIVEN WITH CHARGE IS TOO LARGE TO BE USED"},
      {" ITRY=-3E9", "           THE VALUE GIVEN WITH ITRY IS TOO LARGE TO BE USED"},
      {" POINT1=3E9", "           THE VALUE GIVEN WITH POINT1 IS TOO LARGE TO BE USED"},
      {" T=1E305D",
       "           THE VALUE GIVEN WITH T= IS TOO LARGE TO BE USED"},  // fits, but not in seconds
  };
  for (const auto& [keys, message] : cases) {
    const Echo e = check(keys);
    EXPECT_TRUE(e.stopped) << keys;
    ASSERT_FALSE(e.lines.empty()) << keys;
    EXPECT_EQ(e.lines.back(), message) << keys;
  }
  // A number beyond every real stops the run with the number reader's own message.
  const Echo e = check(" DUMP=1E999");
  EXPECT_TRUE(e.stopped);
  ASSERT_FALSE(e.lines.empty());
  // The wording of the message is left open. If the run stopped without writing one, the time line
  // could be the last record, and this check rules that out.
  EXPECT_NE(e.lines.back(), kTimeHour);
}

}  // namespace
}  // namespace quelt
