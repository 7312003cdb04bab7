// GETVAL - one field of a Gaussian-style Z-matrix line: a number, or the name of a variable
// (a field whose first or second character is an upper-case letter, so "-R1" is a name).
#include "control/control.h"
#include "shared/text.h"

namespace quelt {
namespace {
bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
}  // namespace

void GETVAL(std::string_view field, double& value, std::string& name) {
  const char c1 = field.size() >= 1 ? field[0] : ' ';
  const char c2 = field.size() >= 2 ? field[1] : ' ';
  if (!isUpperLetter(c1) && !isUpperLetter(c2)) {
    value = READA(field, 1);
    name = padded("", 12);
    return;
  }
  // The name runs up to and including the first blank; a field without a blank is a name
  // to its end.
  const std::size_t blank = field.find(' ');
  name = padded(field.substr(0, blank == std::string_view::npos ? field.size() : blank + 1), 12);
  value = -999.0;  // tells the caller to look the name up
}

}  // namespace quelt
