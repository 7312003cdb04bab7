// WRTKEY - checks the keyword line of a job: echoes every recognised keyword in the job header,
// refuses impossible combinations, stops on words nobody recognises (unless DEBUG is given) and
// sets the job's time budget.
// Reads  the keyword line as passed, CALCNO    Writes  the listing (unit 6), TIMELIM.TLEFT/TDUMP
//
// This is the one place that knows the whole vocabulary. Each recognised word is struck out of a
// working copy of the line with MYWORD; whatever survives every test is a word that no routine
// understands. The tests run in a fixed order, and that order carries meaning: a longer word is
// always tested before a shorter word it contains ("SYMAVG" before "SYM", "IRC=" before "IRC"),
// so the shorter test only ever meets a word of its own. The echo lines therefore come out in
// the order of the tests below, not in the order the user wrote the words.
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <string>

#include "control/control.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {

namespace {

constexpr int kLineLength = 241;

// The listing unit.
constexpr int kOut = 6;

// One echo line of the form " *  NAME     - TEXT": the name in a field of nine columns.
std::string echoLine(const std::string& name, const std::string& text) {
  return " *  " + padded(name, 9) + "- " + text;
}

// Writes one line through the listing engine as a single text item.
void put(const std::string& line) { WRITEF(kOut, "(A)", line); }

// The listing lines for an integer value that cannot be held (a keyword value far outside any
// sensible range, e.g. CHARGE=1E20): converting it would be undefined, so the run stops instead.
[[noreturn]] void valueOutOfRange(const std::string& name) {
  WRITEF(kOut, "(//10X,' THE VALUE GIVEN WITH ',A,' IS TOO LARGE TO BE USED')", name);
  STOP("keyword value out of range: " + name);
}

// Integer conversions of keyword values: the nearest integer rounds halves away from zero, the
// truncated value drops its fraction. Both refuse a value that no integer holds.
int nearestInt(double x, const std::string& name) {
  if (!(std::fabs(x) < 2147483647.0)) valueOutOfRange(name);
  return static_cast<int>(std::round(x));
}
int truncatedInt(double x, const std::string& name) {
  if (!(std::fabs(x) < 2147483647.0)) valueOutOfRange(name);
  return static_cast<int>(std::trunc(x));
}

// The vocabulary check itself, one job at a time.
class KeywordCheck {
 public:
  explicit KeywordCheck(const std::string& keys) : keys_(padded(keys, kLineLength)), copy_(keys_) {}
  void run();

 private:
  // MYWORD on the working copy.
  bool found(const char* key) { return MYWORD(copy_, key); }
  // A flag keyword with a fixed echo line (a plain text, written as one record).
  bool flag(const char* key, const std::string& line) {
    if (!found(key)) return false;
    put(line);
    return true;
  }
  // A flag keyword whose echo line is a template without items.
  bool flagT(const char* key, const char* fmt) {
    if (!found(key)) return false;
    WRITEF(kOut, fmt);
    return true;
  }
  // A keyword whose value n (the nearest integer to the number after "KEY=") picks echo line n
  // of a list counted from 0; a value outside the list is echoed by no line.
  void choice(const char* key, std::initializer_list<const char*> lines) {
    if (!found(key)) return;
    const int n = nearestInt(value((std::string(key) + "=").c_str()), key);
    if (n >= 0 && n < static_cast<int>(lines.size())) put(lines.begin()[n]);
  }
  // Whether a text occurs anywhere in the unchanged keyword line.
  bool inLine(const char* text) const { return hasKey(keys_, text); }
  // The value of a keyword: the first number at or after the column where the value text
  // begins in the unchanged line; when that text is absent, the first number of the line.
  double value(const char* valueText) const { return numberAt(INDEX(keys_, valueText)); }
  // The same for a name that ends in a digit (STEP1, POINT2): the scan starts after the name,
  // or the digit of the name itself would be taken as the value, whatever the user gave.
  double valueAfter(const char* name) const {
    const int at = INDEX(keys_, name);
    return numberAt(at == 0 ? 1 : at + static_cast<int>(std::char_traits<char>::length(name)));
  }
  double numberAt(int column) const {
    if (column < 1) column = 1;
    if (column > kLineLength) return 0.0;
    return READA(keys_, column);
  }
  // The phases of the check, in the order run() takes them.
  void strikeLayout();
  void author();
  void printAndInputWords();
  void userSetup();
  void analysisAndSpinWords();
  void espWords();
  void eigenvectorFollowingWords();
  void reactionAndStateWords();
  void timeBudgets();
  void calculationAndMethodWords();
  void scfAndGradientWords();
  void pathAndGridWords();
  void convergerAndEfWords();
  void silentWords();
  void refuseGeometryOptions();
  void timeBudget(const char* key, double& budget, const char* fixedFormat, const char* wideFormat);
  void externalFile();
  void configurationInteraction();
  void conflicts();
  void thermo();
  void leftover();

  std::string keys_;  // the keyword line, unchanged
  std::string copy_;  // the working copy: recognised words are blanked in it
  int uhf_ = 0, birad_ = 0, excited_ = 0, triplet_ = 0, ci_ = 0;  // job flags, 0/1
  int methods_ = 0;   // how many of MINDO, AM1, PM3, MNDO were given
  int geometry_ = 0;  // how many geometry options (calculation kinds) were given
};

void KeywordCheck::run() {
  // The tests run in the fixed order that gives longer words their turn before shorter ones.
  strikeLayout();
  author();
  printAndInputWords();
  userSetup();
  analysisAndSpinWords();
  espWords();
  eigenvectorFollowingWords();
  reactionAndStateWords();
  timeBudgets();
  calculationAndMethodWords();
  scfAndGradientWords();
  pathAndGridWords();
  convergerAndEfWords();
  silentWords();
  conflicts();
  thermo();
  flag("OUTMO", " *  OUTMO    - GENERATE MO-DATA FILE for ORBIVU");
  refuseGeometryOptions();
  leftover();
}

// Continuation marks and a side-file request that arrived with the side file's own lines are
// layout, not keywords: strike them without a word.
void KeywordCheck::strikeLayout() {
  std::string tail = copy_.substr(159);  // columns 160-241
  MYWORD(tail, " SETUP");
  copy_.replace(159, std::string::npos, tail);
  found("&");
  found(" +");
}

// The credit lines.
void KeywordCheck::author() {
  if (found("AUTHOR")) {
    WRITEF(kOut, kBannerLines);
    WRITEF(kOut, kCreditLines);
  }
}

// Print requests and input options, from VECT to 1ELECTRON.
void KeywordCheck::printAndInputWords() {
  flag("VECT", " *  VECTORS  - FINAL EIGENVECTORS TO BE PRINTED");
  externalFile();
  geometry_ = 0;
  flag(" DENS", " *  DENSITY  - FINAL DENSITY MATRIX TO BE PRINTED");
  flag("SPIN", echoLine("SPIN", "FINAL UHF SPIN MATRIX TO BE PRINTED"));
  if (found(" DEPVAR"))
    WRITEF(kOut, "(' *  DEPVAR=N - SPECIFIED DISTANCE IS',F7.4,' TIMES BOND LENGTH')", value("DEPVAR"));
  flag(" DEP ", echoLine("DEP", "PARAMETER TABLES TO BE PRINTED AS SOURCE CODE DATA LINES"));
  flag("VELO", " *  VELOCITY - INPUT STARTING VELOCITIES FOR DRC");
  flag("TIMES", echoLine("TIMES", "TIMES OF STAGES OF THE CALCULATION TO BE PRINTED"));
  flagT("PARASOK", "(' *  PARASOK  - USE SOME MNDO PARAMETERS IN AN AM1 CALCULA','TION')");
  flag("NODIIS", echoLine("NODIIS", "GDIIS NOT TO BE USED IN THE GEOMETRY OPTIMIZER"));
  flag("BONDS", echoLine("BONDS", "FINAL BOND-ORDER MATRIX TO BE PRINTED"));
  flag("GEO-OK", echoLine("GEO-OK", "GEOMETRY CHECKS TO BE OVERRIDDEN"));
  flag("FOCK", echoLine("FOCK", "FOCK MATRICES TO BE PRINTED WHILE DEBUGGING"));
  flag("LARGE", echoLine("LARGE", "EXPANDED OUTPUT TO BE PRINTED"));
  flag(" K=", echoLine("K=", "BAND STRUCTURE OF A POLYMER TO BE CALCULATED"));
  flag("NOLOG", echoLine("NOLOG", "NO LOG FILE TO BE WRITTEN"));
  flag("AIGIN", echoLine("AIGIN", "GEOMETRY READ IN AS A Z-MATRIX WITH NAMED VARIABLES"));
  flag("AIGOUT", echoLine("AIGOUT", "GEOMETRY ALSO PRINTED AS A Z-MATRIX WITH NAMED VARIABLES"));
  flag("AIDER", echoLine("AIDER", "EXTERNAL DERIVATIVES READ FROM THE DATA FILE"));
  flag(" S1978", echoLine("S1978", "1978 PARAMETERS USED FOR SULPHUR"));
  flag(" SI1978", echoLine("SI1978", "1978 PARAMETERS USED FOR SILICON"));
  flag(" GRAP", " *  GRAPH    - GENERATE FILE FOR GRAPHICS");
  flag("NOANCI", echoLine("NOANCI", "NO ANALYTICAL C.I. DERIVATIVES, FINITE DIFFERENCES USED"));
  flag("1ELEC", " *  1ELECTRON- FINAL ONE-ELECTRON MATRIX TO BE PRINTED");
}

// Only a request in the first two segments is the user's; a later one came from the side file.
void KeywordCheck::userSetup() {
  std::string head = copy_.substr(0, 162);
  if (MYWORD(head, " SETUP")) put(" *  SETUP    - EXTRA KEYWORDS TO BE READ FROM FILE SETUP");
  copy_.replace(0, 162, head);
}

// Analyses, spin states and the DRC priorities, from NOMM to RESTART.
void KeywordCheck::analysisAndSpinWords() {
  flag(" NOMM", echoLine("NOMM", "NO AMIDE BARRIER CORRECTION TO BE APPLIED"));
  flag(" MMOK", echoLine("MMOK", "AMIDE BARRIER CORRECTION TO BE APPLIED"));
  flag("INTERP", echoLine("INTERP", "CONVERGER INTERPOLATION TO BE PRINTED WHILE DEBUGGING"));
  flag(" ESR", echoLine("ESR", "RHF SPIN DENSITIES TO BE CALCULATED"));
  flag("DFP", echoLine("DFP", "DAVIDON-FLETCHER-POWELL UPDATE USED IN THE OPTIMIZER"));
  flag("ANALYT", echoLine("ANALYT", "ANALYTICAL INTEGRAL DERIVATIVES TO BE USED"));
  flag(" MECI", echoLine("MECI", "C.I. WORKING TO BE PRINTED"));
  flag("LOCAL", " *  LOCALIZE - LOCALIZED ORBITALS TO BE PRINTED");
  flag("MULLIK", echoLine("MULLIK", "MULLIKEN POPULATION ANALYSIS TO BE PRINTED"));
  flag(" XYZ", echoLine("XYZ", "GEOMETRY TO BE WORKED IN CARTESIAN COORDINATES"));
  flagT(" PI", "(' *   PI      - BONDS MATRIX, SPLIT INTO SIGMA-PI-DELL',' COMPONENTS, TO BE PRINTED')");
  flag("ECHO", echoLine("ECHO", "DATA FILE TO BE PRINTED BEFORE THE FIRST JOB"));
  flag("SING", " *  SINGLET  - SPIN STATE DEFINED AS A SINGLET");
  flag("DOUB", " *  DOUBLET  - SPIN STATE DEFINED AS A DOUBLET");
  flag("QUAR", " *  QUARTET  - SPIN STATE DEFINED AS A QUARTET");
  flag("QUIN", " *  QUINTET  - SPIN STATE DEFINED AS A QUINTET");
  flag("SEXT", " *  SEXTET   - SPIN STATE DEFINED AS A SEXTET");
  flag("H-PRIO", " *  H-PRIOR  - HEAT OF FORMATION TAKES PRIORITY IN DRC");
  flag("X-PRIO", " *  X-PRIOR  - GEOMETRY CHANGES TAKE PRIORITY IN DRC");
  flag("T-PRIO", " *  T-PRIOR  - TIME TAKES PRIORITY IN DRC");
  flagT("COMPFG", "(' *  COMPFG   - PRINT HEAT OF FORMATION CALC''D IN COMPFG')");
  flagT("POLAR", "(' *  POLAR    - CALCULATE FIRST, SECOND AND THIRD-ORDER',' POLARIZABILITIES')");
  flag("DEBUG ", " *  DEBUG    - DEBUG OPTION TURNED ON");
  flag("RESTART", " *  RESTART  - CALCULATION RESTARTED");
}

// The electrostatic-potential charges and their surfaces.
void KeywordCheck::espWords() {
  flag("ESP ", echoLine("ESP", "ELECTROSTATIC POTENTIAL CHARGES TO BE FITTED"));
  flag("NSURF", echoLine("NSURF", "NUMBER OF SURFACE LAYERS FOR ESP POINTS GIVEN"));
  flag("SCALE", echoLine("SCALE", "SCALING OF THE FIRST ESP SURFACE GIVEN"));
  flag("SCINCR", echoLine("SCINCR", "SPACING OF THE ESP SURFACE LAYERS GIVEN"));
  flag("SLOPE", echoLine("SLOPE", "SCALE FACTOR FOR THE ESP CHARGES GIVEN"));
  flag("DIPOLE", echoLine("DIPOLE", "ESP CHARGES FITTED TO THE CALCULATED DIPOLE"));
  flag("DIPX", echoLine("DIPX", "X COMPONENT OF THE DIPOLE TO BE FITTED"));
  flag("DIPY", echoLine("DIPY", "Y COMPONENT OF THE DIPOLE TO BE FITTED"));
  flag("DIPZ", echoLine("DIPZ", "Z COMPONENT OF THE DIPOLE TO BE FITTED"));
  flag("CONNOLLY", echoLine("CONNOLLY", "ESP POINTS ON NESTED MOLECULAR SURFACES"));
  flag("ESPRST", echoLine("ESPRST", "ESP CALCULATION RESTARTED FROM ITS CHECKPOINT"));
  flag(" POTWRT", " *  POTWRT   - WRITE OUT ELECTRIC POT. DATA TO FILE 21");
  flag("WILLIAMS", echoLine("WILLIAMS", "ESP POINTS ON A CUBIC GRID AROUND THE MOLECULE"));
  flag("SYMAVG", echoLine("SYMAVG", "ESP CHARGES AVERAGED OVER EQUIVALENT ATOMS"));
  flag("STO3G", echoLine("STO3G", "STO-3G EXPANSION USED FOR THE ESP INTEGRALS"));
}

// The controls of eigenvector following, and the C.I. spin component.
void KeywordCheck::eigenvectorFollowingWords() {
  choice("IUPD", {" *  IUPD=    - HESSIAN WILL NOT BE UPDATED",
                  " *  IUPD=    - HESSIAN WILL BE UPDATED USING POWELL",
                  " *  IUPD=    - HESSIAN WILL BE UPDATED USING BFGS"});
  choice("HESS", {" *  HESS=    - DIAGONAL HESSIAN USED AS INITIAL GUESS",
                  " *  HESS=    - INITIAL HESSIAN WILL BE CALCULATED",
                  " *  HESS=    - INITIAL HESSIAN READ FROM DISK",
                  " *  HESS=    - INITIAL HESSIAN READ FROM INPUT"});
  if (found(" MODE"))
    WRITEF(kOut, "(' *  MODE=    - FOLLOW HESSIAN MODE',I3,' TOWARD TS')",
           nearestInt(value("MODE="), "MODE"));
  if (found(" RECALC"))
    WRITEF(kOut, "(' *  RECALC=  - DO',I4,' CYCLES BETWEEN HESSIAN RECALC')",
           nearestInt(value("RECALC"), "RECALC"));
  if (found(" DMAX"))
    WRITEF(kOut, "(' *  DMAX=    - TAKE MAXIMUM STEPSIZE OF',F5.3,' ANG/RAD')", value("DMAX="));
  if (found(" MS="))
    WRITEF(kOut, "(' *  MS=      - IN MECI, MAGNETIC COMPONENT OF SPIN =',I3)",
           nearestInt(value(" MS="), "MS"));
  flag(" PRNT", echoLine("PRNT", "PRINT LEVEL OF THE OPTIMIZER GIVEN"));
}

// Reaction coordinates, charge, wavefunction and open shells, dynamics.
void KeywordCheck::reactionAndStateWords() {
  if (found("IRC=")) {
    WRITEF(kOut, "(' *  IRC=N    - INTRINSIC REACTION COORDINATE',I3,' DEFINED')",
           nearestInt(value("IRC="), "IRC"));
    geometry_ = 1;
  } else if (flag("IRC", " *  IRC      - INTRINSIC REACTION COORDINATE CALCULATION")) {
    geometry_ = 1;
  }
  if (found("CHARGE"))
    WRITEF(kOut, "(3(' *',/),' *',15X,'  CHARGE ON SYSTEM =',I3,3(/,' *'))",
           nearestInt(value("CHARGE"), "CHARGE"));
  flag("GRAD", " *  GRADIENTS- ALL GRADIENTS TO BE PRINTED");
  uhf_ = flag("UHF", echoLine("UHF", "UNRESTRICTED HARTREE-FOCK CALCULATION"));
  birad_ = flag("BIRAD", " *  BIRADICAL- SYSTEM HAS TWO UNPAIRED ELECTRONS");
  excited_ = flag("EXCITED", echoLine("EXCITED", "FIRST EXCITED STATE TO BE OPTIMIZED"));
  triplet_ = flag("TRIP", " *  TRIPLET  - SPIN STATE DEFINED AS A TRIPLET");
  flag("SYM", " *  SYMMETRY - SYMMETRY CONDITIONS TO BE IMPOSED");
  if (found("OPEN(")) {
    const int electrons = nearestInt(value("OPEN("), "OPEN(");
    const int levels = nearestInt(numberAt(INDEX(keys_, "OPEN(") + 7), "OPEN(");
    WRITEF(kOut, "(' *  OPEN(N,N)- THERE ARE',I2,' ELECTRONS IN',I2,' LEVELS')", electrons, levels);
  }
  if (found("MICROS"))
    WRITEF(kOut, "(' *  MICROS=N -',I4,' MICROSTATES TO BE SUPPLIED FOR C.I.')",
           nearestInt(value("MICROS"), "MICROS"));
  if (found("DRC=")) {
    WRITEF(kOut, "(' *  DRC=     - HALF-LIFE FOR KINETIC ENERGY LOSS =',F9.2,' * 10**(-15) SECONDS')",
           value("DRC="));
    geometry_ = 1;
  } else if (flag(" DRC", " *  DRC      - DYNAMIC REACTION COORDINATE CALCULATION")) {
    geometry_ = 1;
  }
  if (found("KINE"))
    WRITEF(kOut, "(' *  KINETIC= - ',F9.3,' KCAL KINETIC ENERGY ADDED TO DRC')", value("KINE"));
}

// The time budget of the job and the interval of its restart files.
void KeywordCheck::timeBudgets() {
  timeBudget(" T=", TIMELIM.TLEFT, "(' *   T=      - A TIME OF',F8.1,' ',A7,' REQUESTED')",
             "(' *   T=      - A TIME OF',G11.3,' ',A7,' REQUESTED')");
  timeBudget(" DUMP", TIMELIM.TDUMP, "(' *  DUMP=N   - RESTART FILE WRITTEN EVERY',F8.1,' ',A7)",
             "(' *  DUMP=N   - RESTART FILE WRITTEN EVERY',G11.3,' ',A7)");
}

// The kind of calculation and the Hamiltonian.
void KeywordCheck::calculationAndMethodWords() {
  // A single SCF after RESTART only finishes the restarted calculation, so it is no extra option.
  if (flag("1SCF", " *  1SCF     - DO 1 SCF AND THEN STOP ") && !inLine("RESTART")) ++geometry_;
  configurationInteraction();
  if (flag(" FORCE", echoLine("FORCE", "FORCE CONSTANTS AND VIBRATIONS TO BE CALCULATED"))) ++geometry_;
  if (flag(" EF", " *  EF       - USE EF ROUTINE FOR MINIMUM SEARCH")) ++geometry_;
  if (flag(" TS", " *  TS       - USE EF ROUTINE FOR TS SEARCH")) ++geometry_;
  methods_ = flag("MINDO", " *  MINDO/3  - THE MINDO/3 HAMILTONIAN TO BE USED") ? 1 : 0;
  if (flag("AM1", " *  AM1      - THE AM1 HAMILTONIAN TO BE USED")) ++methods_;
  if (flag("PM3", " *  PM3      - THE PM3 HAMILTONIAN TO BE USED")) ++methods_;
  if (found("MNDO")) ++methods_;  // the default method needs no line of its own
}

// Geometry and density sources, SCF controls, gradient minimisers and their relatives.
void KeywordCheck::scfAndGradientWords() {
  flag("OLDGEO", echoLine("OLDGEO", "GEOMETRY OF THE PREVIOUS JOB TO BE USED"));
  flag("PREC", " *  PRECISE  - CRITERIA TO BE INCREASED BY 100 TIMES");
  flag("NOINTER", echoLine("NOINTER", "INTERATOMIC DISTANCES NOT TO BE PRINTED"));
  flag("ISOTOPE", " *  ISOTOPE  - FORCE MATRIX WRITTEN TO DISK (CHAN. 9 )");
  flag("DENOUT", " *  DENOUT   - DENSITY MATRIX OUTPUT ON CHANNEL 10");
  if (found("SHIFT")) WRITEF(kOut, "(' *  SHIFT    - A DAMPING FACTOR OF',F8.2,' DEFINED')", value("SHIFT"));
  flag("OLDENS", echoLine("OLDENS", "STARTING DENSITY MATRIX READ FROM DISK"));
  if (found("SCFCRT"))
    WRITEF(kOut, "(' *  SCFCRT   - DEFAULT SCF CRITERION REPLACED BY',G12.3)", value("SCFCRT"));
  flag("ENPART", echoLine("ENPART", "ENERGY TO BE PARTITIONED INTO ITS COMPONENTS"));
  flag("NOXYZ", echoLine("NOXYZ", "CARTESIAN COORDINATES NOT TO BE PRINTED"));
  if (flag("SIGMA", echoLine("SIGMA", "GRADIENT NORM TO BE MINIMIZED"))) ++geometry_;
  if (flag("NLLSQ", echoLine("NLLSQ", "GRADIENT NORM MINIMIZED BY LEAST SQUARES"))) ++geometry_;
  if (found("ROOT"))
    WRITEF(kOut, "(' *  ROOT     - IN A C.I. CALCULATION, ROOT',I2,' TO BE OPTIMIZED.')",
           nearestInt(value("ROOT"), "ROOT"));
  if (found("TRANS="))
    WRITEF(kOut, "(' *  TRANS=   - ',I4,' VIBRATIONS ARE TO BE DELETED FROM',' THE THERMO CALCULATION')",
           nearestInt(value("TRANS="), "TRANS="));
  else
    flagT("TRANS", "(' *  TRANS    - THE REACTION VIBRATION TO BE DELETED FROM',' THE THERMO CALCULATION')");
  if (flag("SADDLE", echoLine("SADDLE", "TRANSITION STATE TO BE LOCATED BETWEEN TWO GEOMETRIES")))
    ++geometry_;
  flag(" LET", echoLine("LET", "OVERRIDE SOME SAFETY CHECKS"));
  if (found("GNORM"))
    WRITEF(kOut, "(' *  GNORM=   - EXIT WHEN GRADIENT NORM DROPS BELOW ',G8.3)", value("GNORM"));
  flag("PULAY", echoLine("PULAY", "PULAY'S CONVERGER TO BE USED IN THE SCF"));
}

// Steps and points of reaction paths and grids.
void KeywordCheck::pathAndGridWords() {
  if (found(" STEP1"))
    WRITEF(kOut, "(' *  STEP1    - FIRST  STEP-SIZE IN GRID =',F7.2)", valueAfter("STEP1"));
  if (found(" STEP2"))
    WRITEF(kOut, "(' *  STEP2    - SECOND STEP-SIZE IN GRID =',F7.2)", valueAfter("STEP2"));
  if (found(" STEP")) WRITEF(kOut, "(' *  STEP     - STEP-SIZE IN PATH=',F7.3)", value("STEP"));
  if (found(" POINT1"))
    WRITEF(kOut, "(' *  POINT1   - NUMBER OF ROWS IN GRID =',I3)",
           truncatedInt(valueAfter("POINT1"), "POINT1"));
  if (found(" POINT2"))
    WRITEF(kOut, "(' *  POINT2   - NUMBER OF COLUMNS IN GRID =',I3)",
           truncatedInt(valueAfter("POINT2"), "POINT2"));
  flag(" MAX", " *  MAX      - GRID SIZE 23*23 ");
  if (found(" POINT"))
    WRITEF(kOut, "(' *  POINT    - NUMBER OF POINTS IN PATH=',I3)", truncatedInt(value("POINT"), "POINT"));
  if (found("BAR")) WRITEF(kOut, "(' *  BAR=     - REDUCE BAR LENGTH BY A MAX. OF',F7.2)", value("BAR"));
}

// SCF convergers, eigenvector-following options and SCF limits, to 0SCF.
void KeywordCheck::convergerAndEfWords() {
  flag("CAMP", " *  CAMP,KING- THE CAMP-KING CONVERGER TO BE USED");
  flag("KING", " *  CAMP,KING- THE CAMP-KING CONVERGER TO BE USED");
  flag("EIGS", echoLine("EIGS", "EIGENVALUES TO BE PRINTED ON EVERY SCF ITERATION"));
  flag("EIGINV", echoLine("EIGINV", "HESSIAN EIGENVALUE INVERSION IN EF"));
  flag("NONR", echoLine("NONR", "NO NEWTON-RAPHSON STEP TAKEN IN EF"));
  flagT("ORIDE", "(' *  ORIDE    - UNCONDITIONALLY, USE CALCULATED LAMDAS IN',/,/,' EF')");
  flagT("HYPERF", "(' *  HYPERFINE- HYPERFINE COUPLING CONSTANTS TO BE',' PRINTED')");
  flag(" PL", echoLine("PL", "SCF CONVERGENCE TO BE PRINTED ON EVERY ITERATION"));
  if (found("FILL"))
    WRITEF(kOut, "(' *  FILL=    - IN RHF CLOSED SHELL, FORCE M.O.',I3,' TO BE FILLED')",
           nearestInt(value("FILL"), "FILL"));
  if (found("ITRY"))
    WRITEF(kOut, "(' *  ITRY=    - DO A MAXIMUM OF',I6,' ITERATIONS FOR SCF')",
           nearestInt(value("ITRY"), "ITRY"));
  flag("0SCF", " *  0SCF     - AFTER READING AND PRINTING DATA, STOP");
}

// Words that other routines read although they have no line of their own in the header.
void KeywordCheck::silentWords() {
  for (const char* word : {"NOGLOG", "NOTHIE", "ENPARP", "ENPARM", "DFORCE", "DEN="}) found(word);
}

// One calculation kind per job, and no Mulliken analysis of a UHF wavefunction.
void KeywordCheck::refuseGeometryOptions() {
  if (geometry_ > 1) {
    WRITEF(kOut,
           "(//10X,'MORE THAN ONE GEOMETRY OPTION HAS BEEN ',   'SPECIFIED',/10X,                       "
           "                        'CONFLICT MUST BE RESOLVED BEFORE JOB WILL RUN')");
    STOP("more than one geometry option");
  }
  if (inLine("MULLIK") && uhf_) {
    WRITEF(kOut, "(A)", " MULLIKEN POPULATION NOT AVAILABLE WITH UHF");
    STOP("MULLIK with UHF");
  }
}

// EXTERNAL=name: the name runs from the first "=" after the keyword to the next blank.
void KeywordCheck::externalFile() {
  if (!found(" EXTE")) return;
  std::string name;
  const int start = INDEX(keys_, " EXTE");
  const auto eq = keys_.find('=', static_cast<std::size_t>(start - 1));
  if (eq != std::string::npos) {
    auto end = keys_.find(' ', eq + 1);
    if (end == std::string::npos) end = keys_.size();
    name = keys_.substr(eq + 1, end - eq - 1);
  }
  WRITEF(kOut, "(' *  EXTERNAL - USE ATOMIC PARAMETERS FROM THE FOLLOWING ','FILE',/,15X,A)", name);
}

// T= and DUMP: a number with an optional unit letter as the last character of the word. The
// budget is the number in seconds; a job that gives none keeps what the previous job left, and
// the first job of a run starts from an hour.
void KeywordCheck::timeBudget(const char* key, double& budget, const char* fixedFormat,
                              const char* wideFormat) {
  const std::string keyText(key);
  if (found(key)) {
    const int at = INDEX(keys_, key);
    const double number = numberAt(at);
    int blank = at + static_cast<int>(keyText.size());
    while (blank < kLineLength && keys_[blank - 1] != ' ') ++blank;
    const char letter = keys_[blank - 2];
    const char* unit = "SECONDS";
    double factor = 1.0;
    if (letter == 'M') {
      unit = "MINUTES";
      factor = 60.0;
    } else if (letter == 'H') {
      unit = "HOURS";
      factor = 3600.0;
    } else if (letter == 'D') {
      unit = "DAYS";
      factor = 86400.0;
    }
    // A number near the largest real would overflow once turned into seconds.
    if (!(std::fabs(number) <= DBL_MAX / factor)) valueOutOfRange(trimRight(keyText.substr(1)));
    // The unit is a text of seven characters, so a shorter name is blank-padded on its right.
    WRITEF(kOut, number >= 99999.9 ? wideFormat : fixedFormat, number, padded(unit, 7));
    budget = number * factor;
  } else {
    if (CALCNO == 1) budget = 3600.0;
    WRITEF(kOut, fixedFormat, budget, "SECONDS");
  }
}

// C.I.=N, or C.I.=(N,M) with M doubly filled levels among the N orbitals of the active space.
void KeywordCheck::configurationInteraction() {
  ci_ = found("C.I.");
  if (!ci_) return;
  const int paren = INDEX(keys_, "C.I.=(");
  if (paren > 0) {
    const int filled = truncatedInt(numberAt(paren + 7), "C.I.");
    const int orbitals = truncatedInt(numberAt(paren + 5), "C.I.");
    WRITEF(kOut,
           "(' * C.I.=(N,M)-',I2,' DOUBLY FILLED LEVELS USED IN A ',/,' *             C.I. INVOLVING ',I2,"
           "' M.O.''S')",
           filled, orbitals);
  } else {
    WRITEF(kOut, "(' *  C.I.=N   -',I2,' M.O.S TO BE USED IN C.I.')",
           truncatedInt(numberAt(INDEX(keys_, "C.I.") + 5), "C.I."));
  }
}

void KeywordCheck::conflicts() {
  const char* reason = nullptr;
  if (uhf_ && (birad_ || excited_ || ci_)) {
    WRITEF(kOut,
           "(//10X,                                            ' UHF USED WITH EITHER BIRAD, EXCITED OR C.I. "
           "')");
    reason = "UHF with BIRAD, EXCITED or C.I.";
  } else if (!uhf_ && excited_ && triplet_) {
    WRITEF(kOut, "(//10X,' EXCITED USED WITH TRIPLET')");
    reason = "EXCITED with TRIPLET";
  } else if (inLine("T-PRIO") && !inLine("DRC")) {
    WRITEF(kOut, "(//10X,'T-PRIO AND NO DRC')");
    reason = "T-PRIO without DRC";
  } else if (methods_ > 1) {
    WRITEF(kOut,
           "(//10X,                                               ' ONLY ONE OF MINDO, MNDO, AM1 AND PM3 "
           "ALLOWED')");
    reason = "more than one method";
  }
  if (!reason) return;
  WRITEF(kOut, "(/,/,10X,' IMPOSSIBLE OPTION REQUESTED,')");
  WRITEF(kOut, "(//10X,' CALCULATION ABANDONED, SORRY!')");
  STOP(reason);
}

// THERMO needs the symmetry number; ROT is only a keyword together with THERMO.
void KeywordCheck::thermo() {
  if (!flag("THERMO", echoLine("THERMO", "THERMODYNAMIC QUANTITIES TO BE CALCULATED"))) return;
  if (!found(" ROT")) {
    WRITEF(kOut, "(//10X,' YOU MUST SUPPLY THE SYMMETRY NUMBER \"ROT\"')");
    STOP("THERMO without ROT");
  }
  WRITEF(kOut, "(' *  ROT      - SYMMETRY NUMBER OF',I3,' SPECIFIED')", nearestInt(value(" ROT"), "ROT"));
}

// Whatever survived every test: each word with one blank before it.
void KeywordCheck::leftover() {
  if (trimRight(copy_).empty()) return;
  std::string words;
  for (char c : copy_)
    if (c != ' ' || words.empty() || words.back() != ' ') words.push_back(c);
  words = trimRight(words);
  if (inLine("DEBUG")) {
    WRITEF(kOut, "(' *  DEBUG KEYWORDS USED:  ',A)", words);
    return;
  }
  WRITEF(kOut, "(///10X,'UNRECOGNIZED KEY-WORDS: (',A,')')", words);
  WRITEF(kOut, "(///10X,'CALCULATION STOPPED TO AVOID WASTING TIME.')");
  WRITEF(kOut, "(///10X,'IF THESE ARE DEBUG KEYWORDS, ADD THE KEYWORD \"DEBUG\"')");
  STOP("unrecognised keywords");
}

}  // namespace

bool MYWORD(std::string& text, const std::string& key) {
  const int length = static_cast<int>(text.size());
  auto at = [&](int column) { return text[static_cast<std::size_t>(column - 1)]; };
  auto blank = [&](int column) { text[static_cast<std::size_t>(column - 1)] = ' '; };
  // Blanks the value after an "=" at column j: any blanks, then the word up to a blank or "=".
  auto strikeValue = [&](int j) {
    blank(j);
    ++j;
    while (j <= length && at(j) == ' ') ++j;
    while (j <= length && at(j) != ' ' && at(j) != '=') blank(j++);
  };
  bool result = false;
  for (;;) {
    int j = INDEX(text, key);
    if (j == 0) return result;
    while (j <= length && at(j) == ' ') ++j;
    if (j > length) return result;  // a key of blanks only: nothing to strike
    result = true;
    // The whole word that begins with the key ("PREC" strikes "PRECISE").
    while (j <= length && at(j) != ' ' && at(j) != '=') blank(j++);
    if (j > length) continue;
    if (at(j) == '=') {
      strikeValue(j);
    } else {
      int k = j;
      while (k <= length && at(k) == ' ') ++k;
      if (k <= length && at(k) == '=') strikeValue(k);
    }
  }
}

void WRTKEY(const std::string& keys) { KeywordCheck(keys).run(); }

}  // namespace quelt
