// The element table's symbol forms, derived once from the printed symbols.
#include "shared/elements.h"

#include <array>
#include <string>

#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/text.h"

namespace quelt {

namespace {

// Three parallel tables indexed by element code minus 1, filled in one pass over the rows; a code
// without a row keeps empty strings.
struct SymbolForms {
  std::array<std::string, kElements> printed, upper, upperLeft;
  SymbolForms() {
    for (const ElementRow& e : elementRows()) {
      const std::size_t i = static_cast<std::size_t>(e.code - 1);
      printed[i] = std::string(e.symbol, 2);
      upper[i] = upperCase(printed[i]);
      // A leading blank moves to the end, so " C" becomes "C " and the width stays two; "CL" is
      // unchanged.
      upperLeft[i] = upper[i][0] == ' ' ? upper[i].substr(1) + " " : upper[i];
    }
  }
};

const SymbolForms& forms() {
  // Built on the first call and kept until exit, so the views returned below stay valid.
  static const SymbolForms f;
  return f;
}

std::size_t slot(int code) {
  if (code < 1 || code > kElements)
    runtimeError("Element code " + std::to_string(code) + " is outside 1 to " + std::to_string(kElements));
  return static_cast<std::size_t>(code - 1);
}

}  // namespace

std::string_view elementSymbol(int code) { return forms().printed[slot(code)]; }
std::string_view upperSymbol(int code) { return forms().upper[slot(code)]; }
std::string_view upperSymbolLeft(int code) { return forms().upperLeft[slot(code)]; }

}  // namespace quelt
