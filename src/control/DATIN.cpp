// DATIN - replaces individual parameters of the current method by values read from the file
// that EXTERNAL= names: reads and echoes them, stores each through UPDATE, repeats the molecule
// set-up silently so that changed orbital counts and parameters take effect, recomputes the
// derived one-centre parameters and the atom-heat sum.
// Reads  KEYLINE, the external parameter file (unit 14, read only), ELEMTAB.ELSYM, MOLSPEC
// Writes through UPDATE: ONECEN, ZETAS, RESINT, CURTWO, CORECORE, ELEMTAB.ELNORB; through
//        MOLDAT(1) and CALPAR what they write; ATPARM.ATHSUM
//
// The values hold for the job that reads them: the stored method sets are left alone, so the
// next job loads its tables unchanged. Only an orbital count, which lives in the element table,
// stays for the rest of the run.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {

namespace {

constexpr int kUnit = 14;
constexpr int kColumnsRead = 40;  // of each line of the file
constexpr int kLineWidth = 50;    // the line as it is held and shown in messages
constexpr int kMaxNameLength = 64;
constexpr int kMaxEntries = 1000;
constexpr int kGaussTerms = 10;
// kcal/mol per eV, as the atom-heat sum has always used it.

// The parameter names in type order (type = position + 1). Each is searched for as its field of
// five characters, so a short name must be followed by blanks; the Gaussian terms are searched
// for by their three characters, as their term number may follow at once (FN12).
constexpr std::array<const char*, 25> kNames = {
    "USS  ", "UPP  ", "UDD  ", "ZS   ", "ZP   ", "ZD   ", "BETAS", "BETAP", "BETAD",
    "GSS  ", "GSP  ", "GPP  ", "GP2  ", "HSP  ", "AM1  ", "EXPC ", "GAUSS", "ALP  ",
    "GSD  ", "GPD  ", "GDD  ", "FN1",   "FN2",   "FN3",   "ORB  "};
constexpr int kFirstGauss = 22, kLastGauss = 24;
bool isGaussType(int type) { return type >= kFirstGauss && type <= kLastGauss; }

struct Entry {
  int type;
  int element;
  int term;  // 1-10 for the Gaussian terms, else 0
  double value;
};

// The symbol as the file writes it: upper case, a one-letter symbol followed by a blank.
std::string fileSymbol(int z) {
  std::string s = upperCase(ELEMTAB.ELSYM(z));
  if (s.size() == 2 && s[0] == ' ') s = std::string(1, s[1]) + " ";
  return padded(s, 2);
}

[[noreturn]] void nameNotFound(const std::string& line) {
  const int fn = INDEX(line, "FN");
  WRITEF(6, "('  FAULTY LINE:',A)", columns(line, 1, static_cast<std::size_t>(fn + 2)));
  WRITEF(6, "('  FAULTY LINE:',A)", line);
  WRITEF(6, "('   NAME NOT FOUND')");
  STOP("external parameter name not found");
}

// One line of the file: the parameter name, the Gaussian term where it has one, the element
// and the value.
Entry parseLine(const std::string& line) {
  Entry e{0, 0, 0, 0.0};
  int at = 0;
  for (int t = 1; t <= static_cast<int>(kNames.size()) && at == 0; ++t) {
    at = INDEX(line, kNames[static_cast<std::size_t>(t - 1)]);
    if (at != 0) e.type = t;
  }
  if (at == 0) nameNotFound(line);
  const std::string name = trimRight(kNames[static_cast<std::size_t>(e.type - 1)]);
  const int afterName = at + static_cast<int>(name.size());

  if (isGaussType(e.type)) {
    const double k = READA(line, at + 3);
    // The terms of an element are ten; another number would write outside them.
    if (!(k >= 1.0 && k < kGaussTerms + 1.0)) {
      WRITEF(6, "('  FAULTY LINE:',A)", line);
      WRITEF(6, "(A,I3)", "   GAUSSIAN TERM NUMBER MUST BE 1 TO", kGaussTerms);
      STOP("Gaussian term out of range");
    }
    e.term = static_cast<int>(k);
  }

  // The element symbol, with the blank before it, in what follows the first blank after the
  // name; that blank belongs to the search, so a name needs only one blank before the symbol.
  const auto blank = line.find(' ', static_cast<std::size_t>(afterName - 1));
  const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank);
  int symbolAt = 0;
  for (int z = 1; z <= kElements && e.element == 0; ++z) {
    const int p = INDEX(rest, " " + fileSymbol(z));
    if (p != 0) {
      e.element = z;
      symbolAt = static_cast<int>(blank) + p + 1;  // column of the symbol in the line
    }
  }
  if (e.element == 0) {
    WRITEF(6, "(' ELEMENT NOT FOUND ')");
    WRITELIST(6, {" FAULTY LINE: ", "\"", columns(line, static_cast<std::size_t>(afterName), kLineWidth), "\""});
    STOP("external parameter element not found");
  }
  e.value = READA(line, symbolAt);
  return e;
}

// Reads the file's lines into the list: the last value of a parameter wins. Ends at the end of
// the file, a read error, a blank line or a line holding END.
void readEntries(std::vector<Entry>& list) {
  std::string record;
  while (readLine(kUnit, record) == ReadResult::Ok) {
    const std::string line = padded(upperCase(padded(record, kColumnsRead)), kLineWidth);
    if (trimRight(line).empty() || hasKey(line, "END")) break;
    const Entry e = parseLine(line);
    auto same = std::find_if(list.begin(), list.end(), [&e](const Entry& o) {
      return o.type == e.type && o.element == e.element && o.term == e.term;
    });
    if (same != list.end()) {
      same->value = e.value;
      continue;
    }
    if (static_cast<int>(list.size()) == kMaxEntries) {
      WRITEF(6, "(/,A,I5,A)", " THE EXTERNAL PARAMETERS FILE HOLDS MORE THAN", kMaxEntries, " DIFFERENT PARAMETERS");
      STOP("too many external parameters");
    }
    list.push_back(e);
  }
}

// The echo's name field: the name and a blank, or the Gaussian name with its term.
std::string echoName(const Entry& e) {
  const std::string name = kNames[static_cast<std::size_t>(e.type - 1)];
  if (!isGaussType(e.type)) return name + " ";
  return padded(name + std::to_string(e.term), 6);
}

}  // namespace

void UPDATE(int type, int element, double value, int /*flag*/, int term) {
  if (type < 2 || type > 25) type = 1;
  const int z = element;
  switch (type) {
    case 1: ONECEN.USS(z) = value; break;
    case 2: ONECEN.UPP(z) = value; break;
    case 3: ONECEN.UDD(z) = value; break;
    case 4: ZETAS.ZS(z) = value; break;
    case 5: ZETAS.ZP(z) = value; break;
    case 6: ZETAS.ZD(z) = value; break;
    case 7: RESINT.BETAS(z) = value; break;
    case 8: RESINT.BETAP(z) = value; break;
    case 9: RESINT.BETAD(z) = value; break;
    case 10: CURTWO.GSS(z) = value; break;
    case 11: CURTWO.GSP(z) = value; break;
    case 12: CURTWO.GPP(z) = value; break;
    case 13: CURTWO.GP2(z) = value; break;
    case 14: CURTWO.HSP(z) = value; break;
    case 18: CORECORE.ALP(z) = value; break;
    case 22: CORECORE.GAUSS1(z, term) = value; break;
    case 23: CORECORE.GAUSS2(z, term) = value; break;
    case 24: CORECORE.GAUSS3(z, term) = value; break;
    case 25: {
      const long n = std::fabs(value) < 1.0e9 ? std::lround(value) : 0;
      if (n != 9 && n != 4 && n != 1) {
        WRITEF(6, "(///10X,' UNACCEPTABLE VALUE FOR NO. OF ORBITALS',  ' ON ATOM')");
        STOP("unacceptable orbital count");
      }
      ELEMTAB.ELNORB(z) = static_cast<int>(n);
      break;
    }
    default: break;  // accepted and echoed, no effect
  }
}

void DATIN() {
  const std::string& keys = KEYLINE;
  std::string name;
  if (const int at = INDEX(keys, "EXTERNAL="); at != 0) {
    const std::string after = keys.substr(static_cast<std::size_t>(at + 8));
    name = after.substr(0, std::min(after.find(' '), static_cast<std::size_t>(kMaxNameLength)));
  }
  WRITEF(6, "(//5X,' PARAMETER TYPE      ELEMENT    PARAMETER')");

  // The file is only read: a missing or unreadable one is reported as empty, never created.
  std::vector<Entry> list;
  if (openForReading(kUnit, GETNAM(name))) {
    readEntries(list);
    CLOSE(kUnit);
  }
  if (list.empty()) {
    WRITEF(6, "(//10X,A)", " EXTERNAL PARAMETERS FILE MISSING OR EMPTY");
    STOP("external parameters file missing or empty");
  }

  // By element, then by type; entries of one element and type keep their order in the file.
  std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
    return a.element != b.element ? a.element < b.element : a.type < b.type;
  });
  for (const Entry& e : list) {
    WRITEF(6, "(10X,A6,11X,A2,F17.6)", echoName(e), fileSymbol(e.element), e.value);
    UPDATE(e.type, e.element, e.value, 1, e.term);
  }

  MOLDAT(1);
  CALPAR();

  const auto& mol = MOLSPEC;
  double sum = 0.0;
  for (int i = 1; i <= mol.NATREAL; ++i) {
    const int z = mol.ATNUM(i);
    sum += CURTWO.ATHEAT(z) - kEvToKcal * CURTWO.ATEISOL(z);
  }
  ATPARM.ATHSUM = sum;
}

}  // namespace quelt
