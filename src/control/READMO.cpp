// READMO - reads one job from the working copy of the data file (unit 5) and leaves it ready for
// the molecule set-up: the keyword and title lines, the optional echo of the data file, the
// geometry in one of its three notations, symmetry relations, the points of a reaction path and
// the list of optimisation variables. It prints the job header (banner, method, titles, version,
// keyword echo, input geometry, Cartesian coordinates), opens the log and refuses inconsistent
// input; every refusal stops the run.
// Reads  unit 5, CALCNO, SIZES, ELMASS, ELEMTAB.ELSYM
// Writes KEYLINE, JOBTEXT, ZMCONN, GEOARR, OPTVAR, SYMDEP (count), PATHCT, GRIDDM,
//        RSTFLG.JOBLOOP (ECHO), TIMELIM (through the keyword check), the listing, the log
#include <array>
#include <cmath>
#include <ctime>
#include <string>

#include "control/control.h"
#include "shared/constants.h"
#include "shared/elements.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

constexpr int kEchoLines = 1000;
// Radians per degree of an angle given on a path-point line; kept apart from the geometry's own
// factor arcsin(1)/90, which differs in its last digits.
constexpr double kPathRadiansPerDegree = 0.01745329252;

// State of the job reader kept from one job to the next: OLDGEO reuses the flags and the kind
// of the previous geometry.
struct ReaderState {
  Array2<int> flags{"READMO.flags"};          // (3,N) 1 optimise, 0 fixed, -1 reaction coordinate
  Array2<double> coords{"READMO.coords"};     // (3,N) Cartesian coordinates of the real atoms
  Array2<double> allPoints{"READMO.points"};  // (3,N) the points of every input atom
  int kind = 1;                               // 1 internal coordinates were read, 0 Cartesian
  bool sized = false;
};
ReaderState state;
const StateReset stateReset("READMO", Lifetime::Run, [] { state = ReaderState{}; });

void sizeState() {
  if (state.sized) return;
  const int n = SIZES.atoms;
  state.flags.resize(3, n);
  state.coords.resize(3, n);
  state.allPoints.resize(3, n);
  state.sized = true;
}

bool isReal(int code) { return code != kDummyAtom && code != kTranslationVector; }

// A blank in the first column, as the keyword lines get it: a text that begins with a character
// has its characters up to the first position followed by two blanks moved one column on; with
// no two blanks in a row the last column takes the last character.
void shiftFirstWord(std::string& text) {
  if (text.empty() || text[0] == ' ') return;
  const int length = static_cast<int>(text.size());
  auto blankAt = [&](int c) { return c > length || text[c - 1] == ' '; };
  int p = length - 1;
  for (int c = 1; c <= length - 1; ++c)
    if (blankAt(c + 1) && blankAt(c + 2)) {
      p = c;
      break;
    }
  for (int c = p; c >= 1; --c) text[c] = text[c - 1];
  text[0] = ' ';
}

// ECHO: the data file as it stands, 80 columns a line, control characters shown as "*".
void echoDataFile() {
  REWIND(5);
  RSTFLG.JOBLOOP = 0;
  std::string line;
  for (int n = 1; n <= kEchoLines; ++n) {
    if (readLine(5, line) != ReadResult::Ok) break;
    std::string shown = trimRight(columns(line, 1, 80));
    if (shown.empty()) shown.push_back(' ');
    for (char& ch : shown)
      if (static_cast<unsigned char>(ch) < 32) ch = '*';
    WRITEF(6, "(1X,A)", shown);
  }
  REWIND(5);
}

// The date and time of the header, 24 columns: a blank, then the local date and time.
std::string dateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, " %d-%b-%Y %H:%M:%S", &local);
  return padded(text, 24);
}

std::string platformLine() {
  return formatText("(' *',10X,'VERSION ',F5.2,' FOR POSIX SYSTEMS, BUILT IN C++')", {kVersion});
}

void writeBanner() {
  WRITEF(6, "(1X,15('*****'),'****')");
  WRITEF(6, "(A)", " *          QUELT: SEMI-EMPIRICAL MOLECULAR ORBITAL PROGRAM, BY ITS DEVELOPERS");
  WRITEF(6, "(A)", " *          DISTRIBUTED AS SOURCE CODE WITH ITS TESTS AND EXAMPLES");
  WRITEF(6, "(A)", platformLine());
  writeConsole("(A)", {platformLine()});
  writeConsole("(A)", {columns(KEYLINE, 1, 240)});
  writeConsole("(A)", {columns(JOBTEXT.JOBCOMMENT, 1, 80)});
  writeConsole("(A)", {columns(JOBTEXT.JOBTITLE, 1, 80)});

  const char* method = "   MNDO";
  if (hasKey(KEYLINE, "MINDO")) method = "MINDO/3";
  if (hasKey(KEYLINE, "AM1")) method = "    AM1";
  if (hasKey(KEYLINE, "PM3")) method = "    PM3";
  WRITEF(6, "(1X,79('*'))");
  WRITEF(6, "(/29X,A,' CALCULATION RESULTS',28X,/)", method);
  WRITEF(6, "(1X,A)", padded(JOBTEXT.JOBTITLE, 81));
  WRITEF(6, "(1X,A)", padded(JOBTEXT.JOBCOMMENT, 81));
  WRITEF(6, "(/1X,15('*****'),'****' )");
  WRITEF(6, "(' *',10X,'QUELT:  VERSION ',F5.2,                   15X,'CALC''D. ',A)", kVersion, dateText());
}

// The geometry read so far as data lines, for the refusals of a faulty atom.
[[noreturn]] void stopWithGeometry(int atomsShown, const std::string& reason) {
  const int natall = ZMCONN.NATALL;
  ZMCONN.NATALL = atomsShown;
  GEOUT(6);
  ZMCONN.NATALL = natall;
  STOP(reason);
}

// Element codes and reference atoms of every input atom. A negative reference atom names no atom
// at all, so it is refused with the ill-defined atoms rather than read outside the geometry.
void checkAtoms() {
  auto& z = ZMCONN;
  for (int i = 1; i <= z.NATALL; ++i) {
    if (z.ATLAB(i) < 1) {
      WRITEF(6, "(' ATOMIC NUMBER OF ',I3,' ?')", z.ATLAB(i));
      if (i == 1) {
        WRITEF(6, "(A)", " THIS WAS THE FIRST ATOM");
        STOP("atomic number below 1");
      }
      WRITEF(6, "(A)", "    GEOMETRY UP TO, BUT NOT INCLUDING, THE FAULTY ATOM");
      stopWithGeometry(i - 1, "atomic number below 1");
    }
    const int na = z.NA(i), nb = z.NB(i), nc = z.NC(i);
    bool bad = na >= i || nb >= i || nc >= i || na < 0 || nb < 0 || nc < 0;
    if (i > 1 && na == nb) bad = true;
    if (i > 2 && (nc == na || nc == nb)) bad = true;
    if (i > 3 && (na == 0 || nb == 0 || nc == 0)) bad = true;
    if (!bad) continue;
    WRITEF(6, "(' ATOM NUMBER ',I3,' IS ILL-DEFINED')", i);
    if (i == 1) STOP("ill-defined atom");
    WRITEF(6, "(/,'  GEOMETRY READ IN',/)");
    stopWithGeometry(z.NATALL, "ill-defined atom");
  }
}

// The geometry of the job, through the ordinary reader or the Gaussian-style one. Returns false
// when the ordinary reader found a Gaussian-style Z-matrix in the first job: the job's lines are
// then to be read again.
bool readGeometry(bool gaussian) {
  auto& z = ZMCONN;
  OPTVAR.NVAR = 0;
  SYMDEP.NDEP = 0;
  if (gaussian || hasKey(KEYLINE, "AIGIN")) {
    // The Gaussian-style reader sets no flags; cleared, none of an earlier geometry's flags can
    // turn into variables or a path coordinate of this one.
    state.flags.fill(0);
    GETGEG(5, z.ATLAB, GEOARR.GEO, state.flags, z.NA, z.NB, z.NC, ELMASS, z.NATALL, state.kind);
    if (z.NATALL <= 0) STOP("geometry without atoms");
    return true;
  }
  GETGEO(5, z.ATLAB, GEOARR.GEO, state.flags, z.NA, z.NB, z.NC, ELMASS, z.NATALL, state.kind);
  if (z.NATALL == -1) {
    REWIND(5);
    if (CALCNO != 1) {
      WRITEF(6, "(//,A)", "   GAUSSIAN INPUT REQUIRES STAND-ALONE JOB");
      WRITEF(6, "(/,A)", "   OR KEYWORD \"AIGIN\"");
      STOP("Gaussian-style geometry in a later job");
    }
    return false;
  }
  if (z.NATALL <= 0) STOP("geometry without atoms");
  return true;
}

// Variables from the flags of a geometry read by the ordinary reader, and the reaction
// coordinate or the two grid coordinates.
struct PathStart {
  double factor = 1.0;  // path values per unit of a path-point line
  int points = 0;
};

PathStart collectVariables() {
  auto& z = ZMCONN;
  auto& v = OPTVAR;
  PathStart path;
  PATHCT.PATHAT = 0;
  if (v.NVAR != 0) return path;
  bool found = false;  // a reaction coordinate was met
  bool grid = false;   // two of them made the grid; no further one makes a path
  int firstAtom = 0, firstType = 0;
  for (int i = 1; i <= z.NATALL; ++i) {
    for (int j = 1; j <= 3; ++j) {
      const int flag = state.flags(j, i);
      if (flag == -1) {
        if (grid) continue;
        if (found) {
          if (!hasKey(KEYLINE, "STEP1")) {
            WRITEF(6, "(' ONLY ONE REACTION COORDINATE PERMITTED')");
            STOP("two reaction coordinates");
          }
          GRIDDM.GRIDAT1 = firstAtom;
          GRIDDM.GRIDTYP1 = firstType;
          GRIDDM.GRIDAT2 = i;
          GRIDDM.GRIDTYP2 = j;
          PATHCT.PATHAT = 0;
          grid = true;
          continue;
        }
        found = true;
        firstAtom = i;
        firstType = j;
        path.factor = j == 1 ? 1.0 : kPathRadiansPerDegree;
        PATHCT.PATHVAL(1) = GEOARR.GEO(j, i);
        PATHCT.PATHAT = i;
        PATHCT.PATHTYP = j;
        path.points = 1;
      } else if (flag != 0) {
        ++v.NVAR;
        v.VARLOC(1, v.NVAR) = i;
        v.VARLOC(2, v.NVAR) = j;
        v.XPARAM(v.NVAR) = GEOARR.GEO(j, i);
      }
    }
  }
  return path;
}

// The points of a reaction path given as a list, ended by a line without numbers.
void readPathPoints(PathStart path) {
  auto& values = PATHCT.PATHVAL;
  int n = path.points;
  std::string line;
  std::array<double, 40> numbers{};
  int count = 0;
  while (readLine(5, line) == ReadResult::Ok) {
    line = padded(line, 80);
    NUCHAR(line, numbers, count);
    if (count == 0) break;
    for (int k = 0; k < count; ++k) {
      if (n >= kPathPoints) {
        WRITEF(6, "(///,'    ONLY TWO HUNDRED POINTS ALLOWED IN REACTION',' COORDINATE')");
        STOP("too many path points");
      }
      ++n;
      values(n) = numbers[k] * path.factor;
      if (std::fabs(values(n) - values(n - 1)) < 1.0E-5) {
        WRITEF(6,
               "(///,' TWO ADJACENT POINTS ARE IDENTICAL:  ',     F7.3,2X,F7.3,/,' THIS IS NOT ALLOWED IN A PATH "
               "CALCULATION')",
               values(n - 1) / path.factor, values(n) / path.factor);
        STOP("identical path points");
      }
    }
  }
  if (n < 2) {
    WRITEF(6, "(//10X,' NO POINTS SUPPLIED FOR REACTION PATH')");
    WRITEF(6, "(//10X,' GEOMETRY AS READ IN IS AS FOLLOWS')");
    GEOUT(1);
    STOP("no path points");
  }
  const double shown = PATHCT.PATHTYP == 1 ? 1.0 : 90.0 / std::asin(1.0);
  FItems items;
  for (int k = 1; k <= n; ++k) items.emplace_back(values(k) * shown);
  WRITEF(6, "(//10X,' POINTS ON REACTION COORDINATE')");
  WRITEF(6, "(10X,8F8.2)", items);
  values(n + 1) = -1.0E12;  // the end of the list; the list holds one entry more than its points
}

void checkPath(PathStart path) {
  if (PATHCT.PATHAT == 0) return;
  if (hasKey(KEYLINE, "NLLSQ")) {
    WRITEF(6, "(A)", " NLLSQ USED WITH REACTION PATH; THIS OPTION IS NOT ALLOWED");
    STOP("path with NLLSQ");
  }
  if (hasKey(KEYLINE, "SIGMA")) {
    WRITEF(6, "(A)", " SIGMA USED WITH REACTION PATH; THIS OPTION IS NOT ALLOWED");
    STOP("path with SIGMA");
  }
  if (!hasKey(KEYLINE, "STEP") && !hasKey(KEYLINE, "POINTS")) {
    readPathPoints(path);
    return;
  }
  const double step = READA(KEYLINE, INDEX(KEYLINE, "STEP=") + 5);
  const double count = std::trunc(READA(KEYLINE, INDEX(KEYLINE, "POINT=") + 6));
  if (count > kPathPoints) {
    WRITEF(6, "(///,'    ONLY TWO HUNDRED POINTS ALLOWED IN REACT','ION COORDINATE')");
    STOP("too many path points");
  }
  if (PATHCT.PATHTYP == 1 && step <= 0.0) {
    WRITEF(6, "(///,'    STEP FOR BOND LENGTH SHOULD BE SET POSITIVE ','TO PREVENT TWO ATOMS COLLAPSE')");
    STOP("bond-length path step not positive");
  }
}

// The points of every input atom, translation vectors and dummy atoms included: the geometry is
// placed once more with those atoms marked as ordinary ones, and the cell of the job restored.
void placeEveryAtom() {
  auto& z = ZMCONN;
  Array1<int> codes("READMO.codes", z.NATALL);
  for (int i = 1; i <= z.NATALL; ++i) {
    codes(i) = z.ATLAB(i);
    if (!isReal(z.ATLAB(i))) z.ATLAB(i) = 1;
  }
  const int ntvec = SOLIDS.NTVEC;
  const Array2<double> tvec = SOLIDS.TVEC;
  Array2<double> geometry = GEOARR.GEO;
  GMETRY(geometry, state.allPoints);
  for (int i = 1; i <= z.NATALL; ++i) z.ATLAB(i) = codes(i);
  SOLIDS.NTVEC = ntvec;
  SOLIDS.TVEC = tvec;
}

void writeCartesian() {
  const auto& z = ZMCONN;
  if (hasKey(KEYLINE, "NOXYZ")) return;
  if (!hasKey(KEYLINE, "0SCF")) {
    WRITEF(6, "(//10X,'CARTESIAN COORDINATES ',/)");
    WRITEF(6, "(4X,'NO.',7X,'ATOM',9X,'X',                    9X,'Y',9X,'Z',/)");
    int k = 0;
    for (int i = 1; i <= z.NATALL; ++i) {
      if (!isReal(z.ATLAB(i))) continue;
      ++k;
      WRITEF(6, "(I6,8X,A2,4X,3F10.4)", k, elementSymbol(z.ATLAB(i)), state.coords(1, k), state.coords(2, k),
             state.coords(3, k));
    }
    return;
  }
  WRITEF(6, "(A)", "   GEOMETRY IN CARTESIAN COORDINATE FORMAT");
  WRTTXT(6);
  // A translation vector's line shows its own point, which the list of real atoms lacks.
  placeEveryAtom();
  for (int i = 1; i <= z.NATALL; ++i) {
    if (z.ATLAB(i) == kDummyAtom) continue;
    WRITEF(6, "(2X,A,3(F19.13,I3))", elementSymbol(z.ATLAB(i)), state.allPoints(1, i), 1, state.allPoints(2, i), 1,
           state.allPoints(3, i), 1);
  }
}

// XYZ: the job runs in Cartesian coordinates, centred, over the real atoms only.
void toCartesianVariables(int realAtoms) {
  auto& z = ZMCONN;
  auto& v = OPTVAR;
  if (v.NVAR > 0 && state.kind == 1 && (SYMDEP.NDEP > 0 || v.NVAR < 3 * realAtoms - 6)) {
    if (SYMDEP.NDEP > 0)
      WRITEF(6,
             "(//10X,' INTERNAL COORDINATES READ IN, AND SYMMETRY'   ,/10X,' SPECIFIED, BUT CALCULATION TO BE RUN "
             "IN CARTESIAN '     ,'COORDINATES')");
    else
      WRITEF(6,
             "(//10X,' INTERNAL COORDINATES READ IN, AND',           ' CALCULATION ',/10X,'TO BE RUN IN CARTESIAN "
             "COORDINATES, ',  /10X,'BUT NOT ALL COORDINATES MARKED FOR OPTIMISATION')");
    WRITEF(6,
           "(//10X,' THIS INVOLVES A LOGICALLLY ABSURD CHOICE',/10X,' SO THE CALCULATION IS TERMINATED AT THIS "
           "POINT')");
    STOP("internal coordinates with XYZ");
  }
  double centre[3] = {0.0, 0.0, 0.0};
  for (int k = 1; k <= realAtoms; ++k)
    for (int j = 0; j < 3; ++j) centre[j] += state.coords(j + 1, k);
  for (double& c : centre) c = realAtoms > 0 ? c / realAtoms : 0.0;
  for (int k = 1; k <= realAtoms; ++k)
    for (int j = 1; j <= 3; ++j) GEOARR.GEO(j, k) = state.coords(j, k) - centre[j - 1];
  v.NVAR = 0;
  z.NA(1) = kCartesianInput;
  // Translation vectors drop off the end of the list with the dummy atoms, so neither gets a
  // place or a variable: the kept atoms are exactly the centred ones.
  int k = 0;
  for (int i = 1; i <= z.NATALL; ++i) {
    if (!isReal(z.ATLAB(i))) continue;
    ++k;
    z.ATLAB(k) = z.ATLAB(i);
    const int count = k == 1 ? 0 : k <= 3 ? std::min(i - 1, 3) : 3;
    for (int j = 1; j <= count; ++j) {
      ++v.NVAR;
      v.VARLOC(1, v.NVAR) = k;
      v.VARLOC(2, v.NVAR) = j;
      v.XPARAM(v.NVAR) = GEOARR.GEO(j, k);
    }
  }
  z.NATALL = realAtoms;
}

void refuseCartesianInput(int realAtoms) {
  const auto& v = OPTVAR;
  if (!(v.NVAR > 0 && state.kind == 0 && (SYMDEP.NDEP > 0 || v.NVAR < 3 * realAtoms - 6))) return;
  if (SYMDEP.NDEP > 0)
    WRITEF(6,
           "(//10X,' CARTESIAN COORDINATES READ IN, AND SYMMETRY'  ,/10X,' SPECIFIED, BUT CALCULATION TO BE RUN IN "
           "INTERNAL '      ,'COORDINATES')");
  else
    WRITEF(6,
           "(//10X,' CARTESIAN COORDINATES READ IN, AND',          ' CALCULATION ',/10X,'TO BE RUN IN INTERNAL "
           "COORDINATES, ',   /10X,'BUT NOT ALL COORDINATES MARKED FOR OPTIMISATION')");
  WRITEF(6,
         "(//10X,'QUELT, BY DEFAULT, USES INTERNAL COORDINATES',/10X,'TO SPECIFY CARTESIAN COORDINATES USE "
         "KEY-WORD :XYZ:')");
  WRITEF(6,
         "(10X,'YOUR CURRENT CHOICE OF KEY-WORDS INVOLVES' ,' A LOGICALLLY',/10X,'ABSURD CHOICE SO THE CALCULATION "
         "IS',  ' TERMINATED AT THIS POINT')");
  STOP("Cartesian coordinates without XYZ");
}

}  // namespace

void READMO() {
  sizeState();
  auto& z = ZMCONN;
  auto& geo = GEOARR.GEO;
  const double degreesToRadians = std::asin(1.0) / 90.0;
  bool gaussian = false;

  for (;;) {
    GETTXT();
    if (hasKey(KEYLINE, "ECHO")) {
      echoDataFile();
      GETTXT();  // the first job of the data file is the one that runs
      if (hasKey(KEYLINE, "ECHO")) WRITEF(6, "('1')");
    }
    shiftFirstWord(JOBTEXT.JOBCOMMENT);
    shiftFirstWord(JOBTEXT.JOBTITLE);
    shiftFirstWord(KEYLINE);

    PATHCT.PATHAT = 0;
    PATHCT.PATHTYP = 0;
    for (int k = 1; k <= kPathPoints; ++k) PATHCT.PATHVAL(k) = 0.0;

    if (hasKey(KEYLINE, "OLDGEO")) {
      // The previous job left its angles in radians; they are read as degrees below.
      for (int i = 1; i <= z.NATALL; ++i) {
        geo(2, i) *= 90.0 / std::asin(1.0);
        geo(3, i) *= 90.0 / std::asin(1.0);
      }
      break;
    }
    if (readGeometry(gaussian)) break;
    gaussian = true;  // read the job again, its geometry as a Gaussian-style Z-matrix
  }

  if (hasKey(KEYLINE, "FORCE") && z.NATALL > 0 && z.ATLAB(z.NATALL) == kTranslationVector) {
    const int last = std::min(z.NA(z.NATALL), z.NATALL);
    for (int i = 1; i <= last; ++i) {
      if (z.ATLAB(i) != kDummyAtom) continue;
      WRITEF(6, "(A)", " NO DUMMY ATOMS ALLOWED BEFORE TRANSLATION");
      WRITEF(6, "(A)", " ATOM IN A FORCE CALCULATION ");
      STOP("dummy atom before a translation vector with FORCE");
    }
  }

  writeBanner();

  for (int i = 1; i <= z.NATALL; ++i) {
    geo(2, i) *= degreesToRadians;
    geo(3, i) *= degreesToRadians;
  }
  checkAtoms();
  WRTKEY(KEYLINE);
  WRITEF(6, "(1X,14('*****'),'*',I3.3,'BY',I3.3)", SIZES.heavyAtoms, SIZES.lightAtoms);

  if (!hasKey(KEYLINE, "OLDGEO") && hasKey(KEYLINE, "SYM") && SYMDEP.NDEP == 0) GETSYM();
  if (SYMDEP.NDEP > 0) SYMTRY();
  WRITEF(6, "(1H0/,1X,'----',15('-----'))");

  const PathStart path = collectVariables();
  // Counted over the atoms whatever made the variables: the centring and the checks below work
  // on the real atoms of the coordinate list.
  int realAtoms = 0;
  for (int i = 1; i <= z.NATALL; ++i)
    if (isReal(z.ATLAB(i))) ++realAtoms;
  checkPath(path);

  WRTTXT(6);
  if (!hasKey(KEYLINE, "NOLOG")) {
    OPEN(11, GETNAM("FOR011"), FileStatus::Unknown, FileForm::Formatted);
    WRTTXT(11);
  }
  GEOUT(1);
  GMETRY(geo, state.coords);
  writeCartesian();

  if (hasKey(KEYLINE, " XYZ")) {
    toCartesianVariables(realAtoms);
    return;
  }
  refuseCartesianInput(realAtoms);
}

}  // namespace quelt
