// The listing engine: every formatted record of the program goes through a format template,
// parsed once and cached, with typed items, following the Fortran edit rules the program's
// templates use (nX, Iw, Iw.m, Fw.d, Ew.d, Dw.d, Gw.d, kP, Tn, Aw, literals, nH, "/", groups,
// repeat counts, reversion, the end-of-list rule). The same engine writes into a text and reads
// formatted records.
//
// Writing. The items drive the data descriptors (I, F, E, D, G, A) one by one; literals, X, T,
// "/" and P are carried out as they are met. When the items run out, the descriptors up to the
// next data descriptor or the final ")" are still carried out, so text and slashes after the
// last item are written. When the final ")" is reached with items left, the record ends and the
// template starts again at its last top-level group (with that group's repeat count), or at its
// start when it has no group. X and T only move the position: blanks are written only where
// later characters follow. Numbers are rounded from the exact binary value, ties to even. G
// picks F or E by bounds computed in double arithmetic as the common Fortran run-time computes
// them, so the double nearest a bound counts as reaching it. Each write makes at least one
// record; there is no carriage control, the first character is written as given.
//
// Types. An integer item needs I, a real item F, E, D or G, a text item A; any other pairing
// (an integer for F, a real for I, a logical for any descriptor) is a run-time error naming the
// template, the item and the descriptor, so a caller's slip shows at once instead of printing a
// wrong number. Logicals are written only by WRITELIST.
//
// Errors. A malformed template is a run-time error: one sentence naming the template and the
// column where the parser stopped. checkFormat runs the same parser without writing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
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
  FItem(unsigned v) : kind_(Kind::Int), i_(v) {}
  FItem(unsigned long v) : kind_(Kind::Int), i_(static_cast<long long>(v)) {}
  FItem(unsigned long long v) : kind_(Kind::Int), i_(static_cast<long long>(v)) {}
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

// The same write for a caller that handles a failed write itself (see writeLineChecked): false
// as soon as a record cannot be written.
bool WRITEFChecked(int unit, std::string_view fmt, const FItems& items);
template <class... Args>
bool WRITEFChecked(int unit, std::string_view fmt, const Args&... args) {
  return WRITEFChecked(unit, fmt, FItems{FItem(args)...});
}

// Internal write: the records the template makes of the items.
std::vector<std::string> formatRecords(std::string_view fmt, const FItems& items);
// Internal write into one text; a second record is a run-time error, as writing past the end of
// an internal file is.
std::string formatText(std::string_view fmt, const FItems& items);
// Internal write into a text of the given length: the record blank-padded to it; a longer
// record or a second record is a run-time error.
std::string formatText(std::string_view fmt, const FItems& items, std::size_t length);

// List-directed write: a leading blank, then the items separated by one blank; two adjacent
// texts are joined with no blank between them, as list-directed output of undelimited texts
// does. Integers in decimal, logicals as T or F, reals with 17 significant digits so that a
// later read gets the same bits back (fixed form for magnitudes from 0.1 up to 1E17, else an
// exponent form such as 1.0000000000000000E-05). No items make an empty record.
void WRITELIST(int unit, const FItems& items);
std::string listRecord(const FItems& items);  // the record WRITELIST writes

// Checks a template without writing; a malformed one is a run-time error naming the column.
void checkFormat(std::string_view fmt);

// One item of a read list: where the value goes.
//  - int, long long, double: a number; a single-precision variable is read into a double and
//    rounded by the caller.
//  - bool: a logical (list-directed reads only: T, F, .TRUE., .FALSE.).
//  - std::string: a text whose length is the string's current size (the program's texts are
//    fixed-length and blank-padded); FRef(s, n) first makes s n blanks long.
class FRef {
 public:
  enum class Kind { Int, Long, Real, Logical, Text };
  FRef(int& v) : kind_(Kind::Int), p_(&v) {}
  FRef(long long& v) : kind_(Kind::Long), p_(&v) {}
  FRef(double& v) : kind_(Kind::Real), p_(&v) {}
  FRef(bool& v) : kind_(Kind::Logical), p_(&v) {}
  FRef(std::string& v) : kind_(Kind::Text), p_(&v) {}
  FRef(std::string& v, std::size_t length) : kind_(Kind::Text), p_(&v) { v.assign(length, ' '); }
  Kind kind() const { return kind_; }
  int& asInt() const { return *static_cast<int*>(p_); }
  long long& asLong() const { return *static_cast<long long*>(p_); }
  double& asReal() const { return *static_cast<double*>(p_); }
  bool& asLogical() const { return *static_cast<bool*>(p_); }
  std::string& asText() const { return *static_cast<std::string*>(p_); }

 private:
  Kind kind_;
  void* p_;
};
using FRefs = std::vector<FRef>;

// Formatted read from a unit. Each read starts at the next record; "/" and reversion move to the
// record after. A record shorter than the fields asked for reads as if blank-padded.
//  - A fills the whole text from the next columns; Aw takes w columns: when w is less than the
//    text's length they are stored left-justified and blank-padded, else the rightmost columns
//    of the field fill the text.
//  - I, F, E, D, G read w-column fields; blanks inside a field are ignored and an all-blank field
//    is zero. A real field without a decimal point has an implied point before its last d
//    digits ("2500" with F10.2 is 25.00); an exponent may follow the digits as E or D with an
//    optional sign, or as a bare sign ("1.5-3"). Under kP a real field without an exponent is
//    divided by 10**k.
// Returns Ok; End when a record is asked for past the end of the file; Error when a field does
// not hold a number of its item's type (or a unit fails). Items already read keep their new
// values; the caller decides whether End or Error stops the run. A template that cannot read
// (one with a literal) or an item type the descriptor cannot read is a run-time error.
ReadResult READF(int unit, std::string_view fmt, const FRefs& refs);
template <class... Args>
  requires(sizeof...(Args) > 0 && (!std::is_same_v<std::remove_cvref_t<Args>, FRefs> && ...))
ReadResult READF(int unit, std::string_view fmt, Args&... args) {
  return READF(unit, fmt, FRefs{FRef(args)...});
}
// Internal read: the same, from the given records in order (End when they run out).
ReadResult readRecords(const std::vector<std::string>& records, std::string_view fmt, const FRefs& refs);

// List-directed read from a unit: values separated by blanks, commas or record ends, over as
// many records as needed, starting at the next record; what is left of the last record read is
// skipped. Integers for integer items, reals in any of the forms a real field accepts (with a
// point or not), logicals as T, F, .TRUE. or .FALSE. (a value starting with T or F, optionally
// after a point), texts as the value's characters. Same results as READF.
ReadResult READLIST(int unit, const FRefs& refs);
template <class... Args>
  requires(sizeof...(Args) > 0 && (!std::is_same_v<std::remove_cvref_t<Args>, FRefs> && ...))
ReadResult READLIST(int unit, Args&... args) {
  return READLIST(unit, FRefs{FRef(args)...});
}
ReadResult readListRecords(const std::vector<std::string>& records, const FRefs& refs);

}  // namespace quelt
