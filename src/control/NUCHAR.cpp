// NUCHAR - splits a data line into its blank-separated fields and reads a number for each.
// Tabs and commas separate fields like blanks; a field that holds no number takes the next
// number to its right on the line (READA reads on from the field's first column).
#include <algorithm>

#include "control/control.h"

namespace quelt {

void NUCHAR(std::string& line, std::array<double, 40>& values, int& count) {
  const int n = std::min<int>(80, static_cast<int>(line.size()));
  for (int i = 0; i < n; ++i)
    if (line[i] == '\t' || line[i] == ',') line[i] = ' ';
  const std::string_view cols(line.data(), static_cast<std::size_t>(n));
  count = 0;
  for (int i = 1; i <= n; ++i) {
    if (cols[i - 1] != ' ' && (i == 1 || cols[i - 2] == ' ')) {
      ++count;  // 80 columns hold at most 40 fields
      values[count - 1] = READA(cols, i);
    }
  }
}

}  // namespace quelt
