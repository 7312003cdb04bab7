// UPCASE - turns the first 80 characters of a text into upper case, in place; only the
// letters a-z change.
#include "control/control.h"

namespace quelt {

void UPCASE(std::string& text) {
  const std::size_t n = text.size() < 80 ? text.size() : 80;
  for (std::size_t i = 0; i < n; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

}  // namespace quelt
