// GETGEG - reads a Gaussian-style Z-matrix from unit 5: atom lines that name the reference
// atoms before the values, where a value may be a symbolic name, then one or two blocks of
// "name value" lines. Names of the first block become the optimisation variables; a name used
// for more than one coordinate makes the further uses depend on the first. Errors are counted
// and reported together before the run stops.
// Reads  KEYLINE     Writes OPTVAR, SYMDEP, PARSYMB, ISOMASS, ATLABTX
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
constexpr int kMaxAtomLines = 100;
constexpr int kFields = 7;
constexpr double kUndefined = -998.0;  // GETVAL marks a name with -999

// A value is still waiting for its name's line.
bool undefined(double v) { return v < kUndefined; }

// Field starts of an atom line; 0 for a field that is not there.
std::array<int, kFields> fieldStarts(std::string_view line);
// The element code of the first field of an atom line; 108 when it is not recognised.
int elementOf(std::string_view field);

// What the phases of one Z-matrix read share: the caller's arrays, the names of the values,
// and the errors found so far.
struct ZmatrixRead {
  Array1<int>& labels;
  Array2<double>& geometry;
  Array1<int>& na;
  Array1<int>& nb;
  Array1<int>& nc;
  const Array1<double>& masses;
  int& count;                 // atom lines read
  Array2<std::string> names;  // (3, atoms) the name each value waits for, blank for a number
  Array2<int> uses;           // (3, atoms) how often a block line set the value, less one
  int errors = 0;
  int duplicates = 0;         // names defined more than once
  int longestLabel = 0;
  int realAtoms = 0;
  std::string pending{};      // a line read past the atom lines, the first of the variable blocks
  bool havePending = false;
  int firstBlockEnd = -1;     // variables named in the first block, once it has ended
};

void readAtomLines(ZmatrixRead& z);
void readAtomLine(ZmatrixRead& z, std::string line);
void refuseNegativeReferences(const ZmatrixRead& z);
void readVariableBlocks(ZmatrixRead& z);
void assignName(ZmatrixRead& z, const std::string& name, double value);
int countUndefined(const ZmatrixRead& z);
void reportErrors(const ZmatrixRead& z);
void orderVariables();

}  // namespace

void GETGEG(int /*unit*/, Array1<int>& labels, Array2<double>& geometry, Array2<int>& /*flags*/, Array1<int>& na,
            Array1<int>& nb, Array1<int>& nc, const Array1<double>& masses, int& count, int& kind) {
  const int natomsMax = std::min(kMaxAtomLines, SIZES.atoms);
  ZmatrixRead z{labels, geometry, na, nb, nc, masses, count,
                Array2<std::string>("GETGEG.names", 3, natomsMax, std::string(12, ' ')),
                Array2<int>("GETGEG.uses", 3, natomsMax, -1)};
  readAtomLines(z);
  refuseNegativeReferences(z);
  readVariableBlocks(z);
  reportErrors(z);
  // Names of the second block are fixed values; their dependences stay.
  if (z.firstBlockEnd >= 0) OPTVAR.NVAR = z.firstBlockEnd;
  orderVariables();
  ATLABTX.LABLEN = z.longestLabel;
  kind = 1;
}

namespace {

// Atom lines up to a blank line, the end of the file, or the most the reader holds; the
// reference atoms the first three atoms cannot have are cleared.
void readAtomLines(ZmatrixRead& z) {
  z.count = 0;
  for (;;) {
    std::string text;
    if (readLine(5, text) != ReadResult::Ok) break;
    std::string line = padded(text, kLineLength);
    if (trimRight(line).empty()) break;
    if (z.count == kMaxAtomLines) {
      z.pending = line;
      z.havePending = true;
      break;
    }
    ++z.count;
    readAtomLine(z, line);
  }
  const int count = z.count;
  if (count >= 1) z.na(1) = z.nb(1) = z.nc(1) = 0;
  if (count >= 2) z.nb(2) = z.nc(2) = 0;
  if (count >= 3) z.nc(3) = 0;
}

// One atom line: the element with its label, then min(i - 1, 3) reference atoms, each followed
// by its value or the name of its value.
void readAtomLine(ZmatrixRead& z, std::string line) {
  const int i = z.count;
  std::string label;
  if (!takeAtomLabel(line, label)) {
    WRITEF(6, "(A,I4)", "  ATOM LABEL WITHOUT CLOSING PARENTHESIS AT ATOM NUMBER", i);
    STOP("unclosed atom label");
  }
  ATLABTX.LABELS(i) = label;
  z.longestLabel = std::max(z.longestLabel, static_cast<int>(trimRight(label).size()));

  line = upperCase(line);
  const std::array<int, kFields> start = fieldStarts(line);
  auto field = [&](int k) { return padded(std::string_view(line).substr(static_cast<std::size_t>(start[k - 1] - 1)), kLineLength); };

  const int code = elementOf(field(1));
  if (code == 108) {
    WRITEF(6, "(2A)", " ELEMENT NOT RECOGNIZED: ", columns(field(1), 1, 3));
    ++z.errors;
  }
  z.labels(i) = code;
  // An unrecognised element has no mass in the table; the run stops at the end anyway.
  if (code != kDummyAtom) {
    ++z.realAtoms;
    ISOMASS(z.realAtoms) = code <= kElements ? z.masses(code) : 0.0;
  }

  for (int j = 1; j <= 3; ++j) z.geometry(j, i) = 0.0;
  z.na(i) = z.nb(i) = z.nc(i) = 0;
  const int partners = std::min(i - 1, 3);
  if (partners > 0 && start[2 * partners] == 0) {
    WRITEF(6, "(A,I4)", " TOO FEW DATA ON THE LINE OF ATOM NUMBER", i);
    ++z.errors;
    return;
  }
  for (int j = 1; j <= partners; ++j) {
    const int reference = truncatedNumber(READA(line, start[2 * j - 1]));
    if (j == 1) z.na(i) = reference;
    if (j == 2) z.nb(i) = reference;
    if (j == 3) z.nc(i) = reference;
    std::string name;
    GETVAL(field(2 * j + 1), z.geometry(j, i), name);
    z.names(j, i) = padded(name, 12);
  }
}

// Reference atoms below zero name no atom; the later check of the reference atoms only asks
// that they come before the atom.
void refuseNegativeReferences(const ZmatrixRead& z) {
  for (int i = 1; i <= z.count; ++i) {
    if (z.na(i) < 0 || z.nb(i) < 0 || z.nc(i) < 0) {
      WRITEF(6, "(' ATOM NUMBER ',I3,' IS ILL-DEFINED')", i);
      STOP("negative reference atom");
    }
  }
}

int countUndefined(const ZmatrixRead& z) {
  int n = 0;
  for (int i = 1; i <= z.count; ++i)
    for (int j = 1; j <= 3; ++j)
      if (undefined(z.geometry(j, i))) ++n;
  return n;
}

// The "name value" lines: a blank line ends the first block (whose names are optimised) when
// values are still missing, and otherwise ends the blocks.
void readVariableBlocks(ZmatrixRead& z) {
  OPTVAR.NVAR = 0;
  SYMDEP.NDEP = 0;
  for (;;) {
    std::string line;
    if (z.havePending) {
      line = z.pending;
      z.havePending = false;
    } else {
      std::string text;
      if (readLine(5, text) != ReadResult::Ok) break;
      line = padded(text, kLineLength);
    }
    if (trimRight(line).empty()) {
      if (z.firstBlockEnd >= 0) break;
      if (countUndefined(z) == 0) break;
      z.firstBlockEnd = OPTVAR.NVAR;  // the names so far are the optimised ones
      continue;
    }
    line = upperCase(line);
    const int first = static_cast<int>(line.find_first_not_of(' ')) + 1;
    int after = first + 1;
    while (after < first + 13 && after <= kLineLength && line[after - 1] != ' ') ++after;
    assignName(z, columns(line, first, after - 1), READA(line, after));
  }
}

// Every value waiting for the name takes it: the first becomes an optimisation variable, the
// further ones depend on it (a "-name" as the negated dihedral).
void assignName(ZmatrixRead& z, const std::string& name, double value) {
  auto& opt = OPTVAR;
  auto& sym = SYMDEP;
  bool matched = false;
  bool duplicate = false;
  int varAtom = 0;
  int varCoordinate = 0;
  for (int i = 1; i <= z.count; ++i) {
    for (int j = 1; j <= 3; ++j) {
      const std::string own = trimRight(z.names(j, i));
      if (own.empty()) continue;
      const bool negative = own == "-" + name;
      if (own != name && !negative) continue;
      z.geometry(j, i) = value;
      if (z.uses(j, i) >= 0) duplicate = true;
      ++z.uses(j, i);
      if (!matched) {
        matched = true;
        if (negative) {
          WRITEF(6, "(A)", " NEGATIVE SYMBOLICS MUST BE PRECEEDED BY  THE POSITIVE EQUIVALENT");
          WRITEF(6, "(A)", " FAULTY SYMBOLIC:  " + own);
          STOP("negative symbolic before its positive use");
        }
        ++opt.NVAR;
        opt.VARLOC(1, opt.NVAR) = i;
        opt.VARLOC(2, opt.NVAR) = j;
        opt.XPARAM(opt.NVAR) = value;
        PARSYMB(opt.NVAR) = padded(own, 10);
        varAtom = i;
        varCoordinate = j;
      } else {
        ++sym.NDEP;
        sym.LOCPAR(sym.NDEP) = varAtom;
        sym.IDEPFN(sym.NDEP) = varCoordinate;
        sym.LOCDEP(sym.NDEP) = i;
        if (negative) {
          sym.IDEPFN(sym.NDEP) = 14;
          if (varCoordinate != 3) {
            WRITEF(6, "(2A)", " ONLY DIHEDRAL SYMBOLICS CAN BEPRECEEDED BY A \"-\" SIGN");
            ++z.errors;
          }
        }
      }
    }
  }
  if (duplicate) {
    WRITEF(6, "(2A)", " THE FOLLOWING SYMBOL HAS BEEN DEFINED MORE THAN ONCE:", name);
    ++z.errors;
    ++z.duplicates;
  }
  if (!matched) {
    WRITEF(6, "(2A)", " THE FOLLOWING SYMBOLIC WAS NOT USED:", name);
    ++z.errors;
  }
}

// The errors of the whole Z-matrix, reported together before the run stops.
void reportErrors(const ZmatrixRead& z) {
  const int missing = countUndefined(z);
  if (missing != 0) WRITEF(6, "(I4,A)", missing, " GEOMETRY VARIABLES WERE NOT DEFINED");
  const int total = missing + z.errors + z.duplicates;
  if (total != 0) {
    WRITEF(6, "(A,I3,A)", " THE GEOMETRY DATA-SET CONTAINED", total, " ERRORS");
    STOP("errors in the Z-matrix");
  }
}

// Variables in atom order, then coordinate order; angles in radians.
void orderVariables() {
  auto& opt = OPTVAR;
  auto key = [&](int k) { return 4 * opt.VARLOC(1, k) + opt.VARLOC(2, k); };
  for (int k = 1; k <= opt.NVAR; ++k) {
    int smallest = k;
    for (int m = k + 1; m <= opt.NVAR; ++m)
      if (key(m) < key(smallest)) smallest = m;
    if (smallest == k) continue;
    std::swap(PARSYMB(k), PARSYMB(smallest));
    std::swap(opt.XPARAM(k), opt.XPARAM(smallest));
    std::swap(opt.VARLOC(1, k), opt.VARLOC(1, smallest));
    std::swap(opt.VARLOC(2, k), opt.VARLOC(2, smallest));
  }
  const double toRadians = std::asin(1.0) / 90.0;
  for (int k = 1; k <= opt.NVAR; ++k)
    if (opt.VARLOC(2, k) >= 2) opt.XPARAM(k) *= toRadians;
}

}  // namespace

namespace {

std::array<int, kFields> fieldStarts(std::string_view line) {
  std::array<int, kFields> start{};
  int n = 0;
  for (int i = 1; i <= kLineLength && n < kFields; ++i)
    if (line[i - 1] != ' ' && (i == 1 || line[i - 2] == ' ')) start[n++] = i;
  return start;
}

int elementOf(std::string_view field) {
  // " " and the first three characters hold an entry of the table written as two characters
  // and a blank (" H ", "HE ", " + ") only when the symbol stands alone in the field, so a
  // symbol followed by digits (C1, C13) is not taken for an element.
  const std::string probe = " " + columns(field, 1, 3);
  for (int k = 1; k <= kElements; ++k)
    if (probe.find(std::string(upperSymbol(k)) + " ") != std::string::npos) return k;
  if (!field.empty() && field[0] == 'X') return kDummyAtom;
  return 108;
}

}  // namespace
}  // namespace quelt
