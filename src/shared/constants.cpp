// The console writer and the progress flush.
#include "shared/constants.h"

#include <cstdio>
#include <string>

#include "shared/units.h"

namespace quelt {

// The length is passed explicitly because a string_view need not end in a null; the newline is
// added here, so an empty record still gives a blank line.
void writeConsoleRecord(std::string_view record) {
  std::fwrite(record.data(), 1, record.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void writeConsole(std::string_view fmt, const FItems& items) {
  for (const std::string& r : formatRecords(fmt, items)) {
    std::fwrite(r.data(), 1, r.size(), stdout);
    std::fputc('\n', stdout);
  }
  // One flush covers all the records of the template.
  std::fflush(stdout);
}

void flushProgress() {
  flushUnit(6);
  flushUnit(11);
  std::fflush(stdout);
}

}  // namespace quelt
