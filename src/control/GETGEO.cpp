// GETGEO - reads a geometry, one atom per line, until a blank line or the end of the file: the
// element (symbol or atomic number, an optional label in parentheses and an optional isotopic
// mass), three values with their optimisation flags and three reference atoms. Tells internal
// from Cartesian input and converts the latter to internal coordinates; reports a Gaussian-style
// Z-matrix (atom count -1) so that the job reader can read it again with GETGEG; reads the
// starting velocities of a dynamics run.
// Reads  KEYLINE, SIZES     Writes ISOMASS, ATLABTX, PARSYMB, PATHCT.PATHVAL (VELO), XYZFLG
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "control/control.h"
#include "shared/constants.h"
#include "shared/elements.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

constexpr int kLineLength = 80;
constexpr int kFields = 10;
constexpr double kDegreesToRadians = 0.017453292519988887;  // the factor of the faulty-geometry printout

// The columns where the first kFields fields of a line begin; a field that is not there begins
// at the last column, so it reads as blank or zero.
std::array<int, kFields> fieldStarts(std::string_view line);
// Turns the reader's coordinates of atom 1..count into the shared areas and prints them as
// geometry lines, angles in radians, for the faulty-geometry message.
void showAsDataLines(int count, const Array1<int>& labels, Array2<double>& geometry, const Array1<int>& na,
                     const Array1<int>& nb, const Array1<int>& nc);
// The lines of the atoms before atom `current`, after a refusal.
void dumpDataRead(int current, const Array1<int>& labels, const Array2<double>& geometry, const Array2<int>& flags,
                  const Array1<int>& na, const Array1<int>& nb, const Array1<int>& nc);
// Turns the velocities into the frame of the internal coordinates (atom 1 at the origin, atom 2
// on +x, atom 3 in the xy plane on the side of +y) and stores them in PATHVAL.
void readVelocities(int count, const Array2<double>& geometry);
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

int truncatedNumber(double value) {
  // A number beyond the integer range means nothing as a code, flag or atom; holding it at the
  // end of the range keeps the conversion defined, and the range checks downstream refuse it.
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(value);
}

bool takeAtomLabel(std::string& line, std::string& label) {
  label = std::string(8, ' ');
  const auto open = line.find('(');
  if (open == std::string::npos) return true;
  const auto close = line.find(')', open);
  if (close == std::string::npos) return false;
  label = padded(std::string_view(line).substr(open, close - open + 1), 8);
  line = padded(line.substr(0, open) + line.substr(close + 1), line.size());
  return true;
}

namespace {

// What the phases of one geometry read share: the caller's arrays and what the lines so far
// have shown.
struct GeometryRead {
  int unit;
  Array1<int>& labels;
  Array2<double>& geometry;
  Array2<int>& flags;
  Array1<int>& na;
  Array1<int>& nb;
  Array1<int>& nc;
  const Array1<double>& masses;
  int& count;              // atom lines read
  bool dynamics = false;   // IRC or DRC: a flag is T (monitor) or anything else
  int longestLabel = 0;    // longest atom label, characters
  int realAtoms = 0;       // atoms other than dummies, for the masses
  bool gaussian = false;   // a line in the Gaussian Z-matrix style was seen
};

enum class LineOutcome { Atom, End, Unreadable, Gaussian };

LineOutcome readAtomLine(GeometryRead& g);
int elementCode(GeometryRead& g, const std::string& line, const std::array<int, kFields>& start, double& isotope);
void storeAtom(GeometryRead& g, int code, const std::string& label, double isotope);
void readCoordinates(GeometryRead& g, const std::string& line, const std::array<int, kFields>& start);
LineOutcome gaussianLine(GeometryRead& g);
int geometryKind(GeometryRead& g);
void convertCartesian(GeometryRead& g);
void clearUnoptimisableFlags(GeometryRead& g);
void dumpDataRead(const GeometryRead& g, int current) {
  dumpDataRead(current, g.labels, g.geometry, g.flags, g.na, g.nb, g.nc);
}

}  // namespace

void GETGEO(int unit, Array1<int>& labels, Array2<double>& geometry, Array2<int>& flags, Array1<int>& na,
            Array1<int>& nb, Array1<int>& nc, const Array1<double>& masses, int& count, int& kind) {
  GeometryRead g{unit, labels, geometry, flags, na, nb, nc, masses, count};
  g.dynamics = hasKey(KEYLINE, "IRC") || hasKey(KEYLINE, "DRC");
  for (int k = 1; k <= PARSYMB.size(); ++k) PARSYMB(k) = padded("---", 10);

  count = 0;
  for (;;) {
    const LineOutcome line = readAtomLine(g);
    if (line == LineOutcome::End) break;
    if (line == LineOutcome::Unreadable) {
      count = 0;
      return;
    }
    if (line == LineOutcome::Gaussian) {
      count = -1;
      return;
    }
  }

  na(2) = 1;
  ATLABTX.LABLEN = g.longestLabel;
  kind = geometryKind(g);
  if (hasKey(KEYLINE, "VELO")) {
    if (kind == 1) {
      WRITEF(6, "(A)", " COORDINATES MUST BE CARTESIAN WHEN VELOCITY VECTOR IS USED.");
      STOP("velocities with internal coordinates");
    }
    readVelocities(count, geometry);
  }
  if (kind == 0)
    convertCartesian(g);
  else if (!g.dynamics)
    clearUnoptimisableFlags(g);
  if (na(3) == 0) {
    na(3) = 2;
    nb(3) = 1;
  }
}

namespace {

// One line of the geometry: the end (a blank line, the end of the file, atomic number 0), an
// unreadable line of a file other than the data file, an atom, or the sign of a Gaussian-style
// Z-matrix.
LineOutcome readAtomLine(GeometryRead& g) {
  std::string text;
  const ReadResult got = readLine(g.unit, text);
  if (got == ReadResult::End) return LineOutcome::End;
  if (got == ReadResult::Error) {
    if (g.unit != 5) return LineOutcome::Unreadable;
    WRITEF(6, "( ' ERROR DURING READ AT ATOM NUMBER ', I3 )", g.count);
    dumpDataRead(g, g.count + 1);
    STOP("read error in the geometry");
  }
  std::string line = padded(text, kLineLength);
  if (trimRight(line).empty()) return LineOutcome::End;
  ++g.count;

  std::string label;
  if (!takeAtomLabel(line, label)) {
    // A label that never closes has no defined end: refused rather than guessed at.
    WRITEF(6, "(A,I4)", "  ATOM LABEL WITHOUT CLOSING PARENTHESIS AT ATOM NUMBER", g.count);
    dumpDataRead(g, g.count);
    STOP("unclosed atom label");
  }
  line = upperCase(line);
  for (char& c : line)
    if (c == '\t' || c == ',') c = ' ';
  const std::array<int, kFields> start = fieldStarts(line);

  double isotope = 0.0;
  const int code = elementCode(g, line, start, isotope);
  if (code == 0) {
    --g.count;  // an atomic number of 0 ends the geometry like a blank line
    return LineOutcome::End;
  }
  storeAtom(g, code, label, isotope);
  readCoordinates(g, line, start);
  return g.gaussian ? gaussianLine(g) : LineOutcome::Atom;
}

// The element: an atomic number, or a symbol that may carry an isotopic mass; 0 for atomic
// number 0.
int elementCode(GeometryRead& g, const std::string& line, const std::array<int, kFields>& start, double& isotope) {
  const int elementEnd = std::max(start[1] - 1, start[0]);
  const std::string element = columns(line, static_cast<std::size_t>(start[0]), static_cast<std::size_t>(elementEnd));
  int code = 0;
  isotope = 0.0;
  if (isDigit(element[0])) {
    code = truncatedNumber(READA(element, 1));
    if (code != 0 && (code < 0 || code > kElements)) {
      WRITEF(6, "('  ILLEGAL ATOMIC NUMBER')");
      dumpDataRead(g, g.count);
      STOP("illegal atomic number");
    }
    return code;
  }
  isotope = std::fabs(READA(element, 1));
  std::string symbol = columns(element, 1, 2);
  if (isotope >= 1.0e-15) {
    if (isDigit(symbol[1])) symbol[1] = ' ';
  } else {
    isotope = 0.0;
  }
  if (symbol[0] == '-' && symbol[1] != '-') symbol[1] = ' ';
  for (int k = 1; k <= kElements && code == 0; ++k)
    if (upperSymbolLeft(k) == symbol) code = k;
  if (code != 0) return code;
  if (symbol[0] != 'X') {
    WRITEF(6, "('  UNRECOGNIZED ELEMENT NAME: (',A,')')", symbol);
    dumpDataRead(g, g.count);
    STOP("unrecognised element");
  }
  return kDummyAtom;
}

// The atom's label, mass and element code. Nothing of an atom line past the capacity is
// stored: the limit is tested before the first store.
void storeAtom(GeometryRead& g, int code, const std::string& label, double isotope) {
  const int N = SIZES.atoms;
  if (g.count > N) {
    WRITEF(6, "(//10X,'****  MAX. NUMBER OF ATOMS ALLOWED:',I4)", N);
    STOP("too many atoms");
  }
  ATLABTX.LABELS(g.count) = label;
  g.longestLabel = std::max(g.longestLabel, static_cast<int>(trimRight(label).size()));
  // A dummy atom has no mass and does not advance the real-atom count, so a mass written on
  // its line has nowhere to go and is ignored.
  if (code != kDummyAtom) {
    ++g.realAtoms;
    if (isotope != 0.0) {
      WRITEF(6, "(' FOR ATOM',I4,'  ISOTOPIC MASS:'                    ,F15.5)", g.count, isotope);
      ISOMASS(g.realAtoms) = isotope;
    } else {
      ISOMASS(g.realAtoms) = g.masses(code);
    }
  }
  g.labels(g.count) = code;
}

// Three values with their flags and the three reference atoms; a letter or a flag of 2 or
// more marks the Gaussian style.
void readCoordinates(GeometryRead& g, const std::string& line, const std::array<int, kFields>& start) {
  const int i = g.count;
  auto column = [&](int field) { return std::string_view(line).substr(static_cast<std::size_t>(start[field - 1] - 1)); };
  for (int j = 1; j <= 3; ++j) g.geometry(j, i) = READA(line, start[2 * j - 1]);
  for (int j = 1; j <= 3; ++j) {
    const std::string_view field = column(2 * j + 1);
    if (g.dynamics) {
      g.flags(j, i) = field[0] == 'T' ? 1 : 0;
    } else {
      g.flags(j, i) = truncatedNumber(READA(line, start[2 * j]));
      if (isLetter(field[0])) g.gaussian = true;
    }
  }
  if (g.dynamics && i == 1 && column(3)[0] == 'T') WRITEF(6, "(A)", " IN DRC MONITOR POTENTIAL ENERGY TURNING POINTS");
  g.na(i) = truncatedNumber(READA(line, start[7]));
  g.nb(i) = truncatedNumber(READA(line, start[8]));
  g.nc(i) = truncatedNumber(READA(line, start[9]));

  // Atom 3 may name its partners in its dihedral fields: flag 2 bonds it to atom 1, a 2 with
  // flag 1 to atom 2.
  if (i == 3) {
    if (g.flags(3, 3) == 2) {
      g.na(3) = 1;
      g.nb(3) = 2;
      g.geometry(3, 3) = 0.0;
      g.flags(3, 3) = 0;
    } else if (g.flags(3, 3) == 1 && std::fabs(g.geometry(3, 3) - 2.0) < 1.0e-4) {
      g.na(3) = 2;
      g.nb(3) = 1;
      g.geometry(3, 3) = 0.0;
      g.flags(3, 3) = 0;
    }
  }
  for (int j = 1; j <= 3; ++j)
    if (g.flags(j, i) >= 2) g.gaussian = true;
}

// In a Gaussian-style line the value fields hold reference-atom numbers: whole numbers send the
// job reader to GETGEG, anything else is a faulty geometry.
LineOutcome gaussianLine(GeometryRead& g) {
  bool integers = true;
  for (int i = 2; i <= g.count; ++i)
    for (int j = 1; j <= 3; ++j)
      if (std::fabs(g.geometry(j, i) - std::nearbyint(g.geometry(j, i))) > 1.0e-5) integers = false;
  if (!integers) {
    WRITEF(6, "(A)", " GEOMETRY IS FAULTY.  GEOMETRY READ IN IS");
    ATLABTX.LABLEN = g.longestLabel;
    showAsDataLines(g.count, g.labels, g.geometry, g.na, g.nb, g.nc);
    STOP("faulty geometry");
  }
  return LineOutcome::Gaussian;
}

// 1 for internal coordinates, 0 for Cartesian ones: three atoms or fewer are internal, more are
// Cartesian when atom 4 names no bond partner.
int geometryKind(GeometryRead& g) {
  const int count = g.count;
  int kind;
  if (count <= 3) {
    kind = 1;
    if (count == 3 && g.geometry(2, 3) < 10.0)
      WRITEF(6, "(//10X,' WARNING: INTERNAL COORDINATES ARE ASSUMED -',/10X,' FOR THREE-ATOM SYSTEMS ',//)");
  } else {
    kind = g.na(4) != 0 ? 1 : 0;
  }
  if (kind != 1) return kind;
  g.geometry(2, 2) = 0.0;
  // A reference atom below zero names no atom at all; the later check of the reference atoms
  // only asks that they come before the atom, so it is refused here.
  for (int i = 1; i <= count; ++i) {
    if (g.na(i) < 0 || g.nb(i) < 0 || g.nc(i) < 0) {
      WRITEF(6, "(' ATOM NUMBER ',I3,' IS ILL-DEFINED')", i);
      STOP("negative reference atom");
    }
  }
  return kind;
}

// Cartesian input becomes internal coordinates; unless XYZ keeps the Cartesian flags, the six
// coordinates that fix the frame are not optimised.
void convertCartesian(GeometryRead& g) {
  const int count = g.count;
  Array2<double> cartesian("GETGEO.cartesian", 3, count);
  for (int i = 1; i <= count; ++i)
    for (int j = 1; j <= 3; ++j) cartesian(j, i) = g.geometry(j, i);
  XYZINT(cartesian, count, g.na, g.nb, g.nc, 90.0 / std::asin(1.0), g.geometry);
  if (!hasKey(KEYLINE, " XYZ")) {
    for (int j = 1; j <= 3; ++j) g.flags(j, 1) = 0;
    g.flags(2, 2) = 0;
    g.flags(3, 2) = 0;
    g.flags(3, 3) = 0;
  }
  if (std::fabs(g.geometry(2, 3)) < 1.0e-4 || std::fabs(g.geometry(2, 3) - 180.0) < 1.0e-4) {
    WRITEF(6, "(A)", " DUE TO PROGRAM BUG, THE FIRST THREE ATOMS MUST NOT LIE IN A STRAIGHT LINE.");
    STOP("first three atoms collinear");
  }
}

// The coordinates of internal input that do not exist (atom 1's three, atom 2's angle and
// dihedral, atom 3's dihedral) cannot be optimised: their flags are cleared with a warning.
void clearUnoptimisableFlags(GeometryRead& g) {
  auto& flags = g.flags;
  flags(2, 2) = 0;
  const int set = flags(1, 1) + flags(2, 1) + flags(3, 1) + flags(3, 2) + flags(3, 3);
  if (set > 0) {
    for (int j = 1; j <= 3; ++j) flags(j, 1) = 0;
    flags(3, 2) = 0;
    flags(3, 3) = 0;
    WRITEF(6,
           "(//10X,' AN UNOPTIMIZABLE GEOMETRIC PARAMETER HAS',/10X,' BEEN MARKED FOR OPTIMIZATION. THIS IS A "
           "NON-FATAL '    ,'ERROR')");
  }
}

}  // namespace

namespace {

std::array<int, kFields> fieldStarts(std::string_view line) {
  std::array<int, kFields> start;
  start.fill(kLineLength);
  int n = 0;
  for (int i = 1; i <= kLineLength && n < kFields; ++i)
    if (line[i - 1] != ' ' && (i == 1 || line[i - 2] == ' ')) start[n++] = i;
  return start;
}

void dumpDataRead(int current, const Array1<int>& labels, const Array2<double>& geometry, const Array2<int>& flags,
                  const Array1<int>& na, const Array1<int>& nb, const Array1<int>& nc) {
  WRITEF(6, "(' DATA CURRENTLY READ IN ARE ')");
  for (int i = 1; i < current; ++i)
    WRITEF(6, "(I4,2X,3(F10.5,2X,I2,2X),3(I2,1X))", labels(i), geometry(1, i), flags(1, i), geometry(2, i),
           flags(2, i), geometry(3, i), flags(3, i), na(i), nb(i), nc(i));
}

void showAsDataLines(int count, const Array1<int>& labels, Array2<double>& geometry, const Array1<int>& na,
                     const Array1<int>& nb, const Array1<int>& nc) {
  for (int i = 1; i <= count; ++i) {
    geometry(2, i) *= kDegreesToRadians;
    geometry(3, i) *= kDegreesToRadians;
  }
  // The printer shows the shared geometry; the reader's arrays may be another caller's.
  auto& zm = ZMCONN;
  auto& geo = GEOARR.GEO;
  zm.NATALL = count;
  for (int i = 1; i <= count; ++i) {
    zm.ATLAB(i) = labels(i);
    zm.NA(i) = na(i);
    zm.NB(i) = nb(i);
    zm.NC(i) = nc(i);
    for (int j = 1; j <= 3; ++j) geo(j, i) = geometry(j, i);
  }
  GEOUT(6);
}

void readVelocities(int count, const Array2<double>& geometry) {
  auto& path = PATHCT.PATHVAL;
  // Three velocities per atom; a list longer than the area could hold is refused before the
  // first is read.
  if (3 * count > path.size()) {
    WRITEF(6, "(/10X,A,I5)", " TOO MANY ATOMS FOR VELOCITY INPUT; AT MOST", path.size() / 3);
    STOP("too many atoms for the velocity list");
  }
  for (int i = 1; i <= count; ++i) {
    std::string text;
    if (readLine(5, text) != ReadResult::Ok)
      runtimeError("The data file ends before the velocity line of atom " + std::to_string(i));
    std::string line = padded(text, kLineLength);
    std::array<double, 40> values{};
    int n = 0;
    NUCHAR(line, values, n);
    if (n != 3) {
      WRITEF(6, "(/10X,A)", "  THERE MUST BE EXACTLY THREE VELOCITY DATA PER LINE");
      STOP("velocity line without three numbers");
    }
    for (int j = 1; j <= 3; ++j) path(3 * (i - 1) + j) = values[static_cast<std::size_t>(j - 1)];
  }

  double d2[3], d3[3];
  for (int j = 0; j < 3; ++j) {
    d2[j] = geometry(j + 1, 2) - geometry(j + 1, 1);
    d3[j] = geometry(j + 1, 3) - geometry(j + 1, 1);
  }
  // A plane rotation of components a and b of every vector: (a, b) becomes (a c + b s, b c - a s)
  // about z, or (a s + b c, b s - a c) about x.
  auto turnAll = [&](int a, int b, double c, double s, bool aboutX) {
    auto turn = [&](double& p, double& q) {
      const double np = aboutX ? p * s + q * c : p * c + q * s;
      const double nq = aboutX ? q * s - p * c : q * c - p * s;
      p = np;
      q = nq;
    };
    turn(d2[a], d2[b]);
    turn(d3[a], d3[b]);
    for (int i = 1; i <= count; ++i) turn(path(3 * (i - 1) + a + 1), path(3 * (i - 1) + b + 1));
  };
  auto sine = [](double c, double signOf) { return std::copysign(std::sqrt(std::max(0.0, 1.0 - c * c)), signOf); };

  double c = d2[2] / std::sqrt(d2[1] * d2[1] + d2[2] * d2[2] + 1.0e-20);
  turnAll(1, 2, c, sine(c, d2[1]), true);
  c = d2[0] / std::sqrt(d2[0] * d2[0] + d2[1] * d2[1] + 1.0e-20);
  turnAll(0, 1, c, sine(c, d2[1]), false);
  c = d3[2] / std::sqrt(d3[1] * d3[1] + d3[2] * d3[2] + 1.0e-20);
  turnAll(1, 2, c, sine(c, d3[1]), true);
}

}  // namespace
}  // namespace quelt
