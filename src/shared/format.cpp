// Placeholder engine: writes literal text and items separated by blanks until the full engine lands.
#include "shared/format.h"

#include <cstdio>

#include "shared/stop.h"

namespace quelt {

std::vector<std::string> formatRecords(std::string_view fmt, const FItems& items) {
  std::string line(fmt);
  for (const auto& it : items) {
    char buf[64];
    switch (it.kind()) {
      case FItem::Kind::Int: std::snprintf(buf, sizeof buf, " %lld", it.asInt()); line += buf; break;
      case FItem::Kind::Real: std::snprintf(buf, sizeof buf, " %g", it.asReal()); line += buf; break;
      case FItem::Kind::Logical: line += it.asInt() ? " T" : " F"; break;
      case FItem::Kind::Text: line += it.asText(); break;
    }
  }
  return {line};
}

std::string formatText(std::string_view fmt, const FItems& items) {
  auto r = formatRecords(fmt, items);
  if (r.size() != 1) runtimeError("Internal write of more than one record");
  return r[0];
}

void WRITEF(int unit, std::string_view fmt, const FItems& items) {
  for (const auto& line : formatRecords(fmt, items)) writeLine(unit, line);
}

void WRITELIST(int unit, const FItems& items) { WRITEF(unit, "", items); }

void checkFormat(std::string_view) {}

}  // namespace quelt
