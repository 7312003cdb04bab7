// REFER - prints the literature reference of the chosen Hamiltonian's parameters for every
// element among the real atoms, and stops the run when an element has no parameters for it or
// when an AM1 job mixes in elements that have only MNDO parameters without PARASOK.
// Reads  KEYLINE, MOLSPEC.NATREAL, MOLSPEC.ATNUM, REFTEXT    Writes  REFTEXT row 100, listing
#include <array>
#include <string>

#include "control/control.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {

namespace {

// Reference tables, in their stored order.
constexpr int kMndoTable = 1, kMindo3Table = 2, kAm1Table = 3, kPm3Table = 4;
// Highest code examined: the point charges and the translation vector have no references.
constexpr int kLastExamined = 102;
constexpr const char* kStopFormat = "(/,/,/,/,/,10X,A,4(/,10X,A))";

}  // namespace

void REFER() {
  const std::string& keys = KEYLINE;
  const auto& mol = MOLSPEC;
  auto& ref = REFTEXT;

  const int m = hasKey(keys, "PM3")     ? kPm3Table
                : hasKey(keys, "AM1")   ? kAm1Table
                : hasKey(keys, "MINDO") ? kMindo3Table
                                        : kMndoTable;
  const bool parasOk = hasKey(keys, "PARASOK");

  // Row 100 is a symbol without parameters: its reference line is printed blank.
  ref.TEXT(m, 100) = std::string(80, ' ');

  std::array<bool, kLastExamined + 1> present{};
  for (int i = 1; i <= mol.NATREAL; ++i) {
    const int z = mol.ATNUM(i);
    if (z >= 1 && z <= kLastExamined) present[static_cast<std::size_t>(z)] = true;
  }

  bool mndoOnly = false;  // an AM1 job with an element whose AM1 entry names MNDO parameters
  bool missing = false;
  for (int z = 1; z <= kLastExamined; ++z) {
    if (!present[static_cast<std::size_t>(z)]) continue;
    if (m == kAm1Table && z <= 98 && !mndoOnly) mndoOnly = hasKey(ref.TEXT(kAm1Table, z), "MNDO");
    const std::string& text = ref.TEXT(m, z);
    if (text.empty() || text[0] != ' ') {
      WRITEF(6, "(A,I3)", " DATA ARE NOT AVAILABLE FOR ELEMENT NO.", z);
      missing = true;
    } else {
      WRITEF(6, "(A)", text);
    }
  }

  if (mndoOnly && !parasOk) {
    WRITEF(6, kStopFormat, "SOME ELEMENTS HAVE BEEN SPECIFIED FOR WHICH ONLY MNDO",
           "PARAMETERS ARE AVAILABLE.  SUCH MIXTURES OF METHODS ARE",
           "VERY RISKY AND HAVE NOT BEEN FULLY TESTED.  IF YOU FEEL",
           "THE RISK IS WORTH WHILE - CHECK THE MANUAL FIRST - THEN", "SPECIFY \"PARASOK\" IN THE KEYWORDS");
    STOP("AM1 job with elements that have only MNDO parameters");
  }
  if (missing) {
    WRITEF(6, kStopFormat, "SOME ELEMENTS HAVE BEEN SPECIFIED FOR WHICH",
           "NO PARAMETERS ARE AVAILABLE.  CALCULATION STOPPED.");
    STOP("element without parameters");
  }
}

}  // namespace quelt
