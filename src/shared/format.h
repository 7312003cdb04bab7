// The listing engine: every formatted record of the program goes through a format template,
// parsed once and cached, with typed items, following the Fortran edit rules the program's
// templates use (nX, Iw, Iw.m, Fw.d, Ew.d, Dw.d, Gw.d, kP, Tn, Aw, literals, nH, "/", groups,
// repeat counts, reversion, the end-of-list rule). The same engine writes into a text and reads
// formatted records.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/units.h"

namespace quelt {

// One item of a write list: an integer, a real (a single-precision value is passed widened to
// double), a text or a logical.
class FItem {
 public:
  enum class Kind { Int, Real, Text, Logical };
  FItem(int v) : kind_(Kind::Int), i_(v) {}
  FItem(long v) : kind_(Kind::Int), i_(v) {}
  FItem(long long v) : kind_(Kind::Int), i_(v) {}
  FItem(double v) : kind_(Kind::Real), r_(v) {}
  FItem(bool v) : kind_(Kind::Logical), i_(v ? 1 : 0) {}
  FItem(const char* v) : kind_(Kind::Text), s_(v) {}
  FItem(std::string_view v) : kind_(Kind::Text), s_(v) {}
  FItem(const std::string& v) : kind_(Kind::Text), s_(v) {}
  Kind kind() const { return kind_; }
  long long asInt() const { return i_; }
  double asReal() const { return r_; }
  const std::string& asText() const { return s_; }

 private:
  Kind kind_;
  long long i_ = 0;
  double r_ = 0.0;
  std::string s_;
};
using FItems = std::vector<FItem>;

// Formatted write of the items to a unit, one or more records.
void WRITEF(int unit, std::string_view fmt, const FItems& items = {});
template <class... Args>
void WRITEF(int unit, std::string_view fmt, const Args&... args) {
  WRITEF(unit, fmt, FItems{FItem(args)...});
}

// Internal write: the records the template makes of the items.
std::vector<std::string> formatRecords(std::string_view fmt, const FItems& items);
// Internal write into one text; a second record is a run-time error, as writing past the end of
// an internal file is.
std::string formatText(std::string_view fmt, const FItems& items);

// List-directed write: a leading blank, then the items separated by blanks; reals with 17
// significant digits so that a later read gets the same bits back.
void WRITELIST(int unit, const FItems& items);

// Checks a template without writing; a malformed one is a run-time error naming the column.
void checkFormat(std::string_view fmt);

}  // namespace quelt
