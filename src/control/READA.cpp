// READA - the first number in a text at or after a given column; 0.0 when there is none.
// Every number the program takes from text comes through here, so its arithmetic is fixed: the
// digits are accumulated by hand (DIGIT) rather than by a correctly rounding library conversion,
// and the last bits of every input value depend on that.
#include <cmath>
#include <string>
#include <string_view>

#include "control/control.h"
#include "shared/format.h"
#include "shared/stop.h"

namespace quelt {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
bool isSign(char c) { return c == '+' || c == '-'; }

// The digits of DIGIT's integer part are accumulated in a double; past this bound the next
// 10 x part + d would overflow. Only a text of more than 300 digits gets there.
constexpr double kLargestPart = 1.0e306;

// A number the program cannot hold (1E999, or 0E999 whose power of ten overflows before the
// product is formed): the run stops with the number named, instead of trapping on the overflow.
[[noreturn]] void numberOutOfRange(std::string_view number) {
  WRITEF(6, "(A)", " Number out of range in the input: " + std::string(number));
  STOP("number out of range");
}

// DIGIT's conversion; sets outOfRange instead of overflowing.
double convertDigits(std::string_view text, int start, bool& outOfRange) {
  const int L = static_cast<int>(text.size());
  double part = 0.0;
  double fraction = 0.0;
  double factor = 1.0;
  bool negative = false;
  bool inFraction = false;
  for (int i = start < 1 ? 1 : start; i <= L; ++i) {
    const char c = text[i - 1];
    if (!inFraction) {
      if (isDigit(c)) {
        if (part >= kLargestPart) {
          outOfRange = true;
          return 0.0;
        }
        part = 10.0 * part + (c - '0');
      } else if (c == ' ' || c == '+') {
      } else if (c == '-') {
        negative = true;
      } else if (c == '.') {
        inFraction = true;
      } else {
        break;
      }
    } else {
      if (isDigit(c)) {
        factor *= 0.1;  // 0.1^k by repeated multiplication, not 10^-k
        fraction += (c - '0') * factor;
      } else if (c != ' ') {
        break;
      }
    }
  }
  const double value = part + fraction;
  return negative ? -value : value;
}

}  // namespace

double DIGIT(std::string_view text, int start) {
  bool outOfRange = false;
  const double v = convertDigits(text, start, outOfRange);
  if (outOfRange) numberOutOfRange(text.substr(static_cast<std::size_t>(start < 1 ? 0 : start - 1)));
  return v;
}

double READA(std::string_view text, int start) {
  const int L = static_cast<int>(text.size());
  auto at = [&](int col) { return col >= 1 && col <= L ? text[col - 1] : ' '; };

  // Where the number begins: a digit, a sign and a digit, a point and a digit, or sign, point
  // and digit. A sign or a point in the last column ends the search with no number.
  int begin = 0;
  for (int i = start < 1 ? 1 : start; i <= L && begin == 0; ++i) {
    const char c = text[i - 1];
    int point = 0;
    if (isDigit(c)) {
      begin = i;
    } else if (isSign(c)) {
      if (i + 1 > L) return 0.0;
      if (isDigit(at(i + 1))) begin = i;
      else if (at(i + 1) == '.') point = i + 1;
    } else if (c == '.') {
      point = i;
    }
    if (point != 0) {
      if (point + 1 > L) return 0.0;
      if (isDigit(at(point + 1))) begin = i;
    }
  }
  if (begin == 0) return 0.0;

  // Where it ends: the first column that cannot continue it (end is the last column kept).
  // Columns past L read as blanks, so a look-ahead never leaves the text.
  bool exponentSeen = false;
  int end = L;
  for (int j = begin + 1; j <= L; ++j) {
    const char c = text[j - 1];
    bool goesOn = false;
    if (isDigit(c)) {
      goesOn = true;
    } else if (isSign(c)) {
      if (exponentSeen) {
        const char next = at(j + 1);
        goesOn = isDigit(next) || (next == '.' && (isDigit(at(j + 2)) || isExponentLetter(at(j + 2))));
      }
    } else if (c == '.') {
      goesOn = isDigit(at(j + 1)) || isExponentLetter(at(j + 1));
    } else if (isExponentLetter(c)) {
      goesOn = !exponentSeen;
      exponentSeen = true;
    }
    if (!goesOn) {
      end = j - 1;
      break;
    }
  }
  if (isExponentLetter(text[end - 1])) --end;  // "1.5E " and "1.5E- " read as 1.5

  const std::string_view number = text.substr(static_cast<std::size_t>(begin - 1),
                                              static_cast<std::size_t>(end - begin + 1));
  int letter = 0;  // 1-based position of the exponent letter within the number, 0 for none
  for (int k = 1; k <= static_cast<int>(number.size()); ++k)
    if (isExponentLetter(number[k - 1])) letter = k;

  bool outOfRange = false;
  if (letter == 0) {
    const double v = convertDigits(number, 1, outOfRange);
    if (outOfRange) numberOutOfRange(number);
    return v;
  }
  const double mantissa = convertDigits(number.substr(0, static_cast<std::size_t>(letter - 1)), 1, outOfRange);
  const double exponent = convertDigits(number.substr(static_cast<std::size_t>(letter)), 1, outOfRange);
  if (outOfRange) numberOutOfRange(number);
  // Below these bounds the product stays under the largest double; beyond them it may overflow,
  // so it is formed with the overflow trap held off and checked.
  if (exponent <= 300.0 && std::fabs(mantissa) <= 1.0e7) return mantissa * std::pow(10.0, exponent);
  double v;
  {
    TrapsHeldOff hold;
    v = mantissa * std::pow(10.0, exponent);
    outOfRange = !std::isfinite(v);
  }
  if (outOfRange) numberOutOfRange(number);
  return v;
}

}  // namespace quelt
