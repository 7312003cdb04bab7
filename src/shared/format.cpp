// The listing engine: template parser and cache, format control (groups, repeat counts,
// reversion, the end-of-list rule), the output editors, formatted and list-directed reads.
#include "shared/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <unordered_map>

#include "shared/stop.h"
#include "shared/text.h"

namespace quelt {
namespace {

// ---------------------------------------------------------------------------------------------
// Parsed form: a flat list of edits; a group is a GroupStart/GroupEnd pair that point at each
// other, so format control walks the list with a small stack of repeat counts.

enum class Op : unsigned char { Literal, Data, Skip, Tab, Slash, Scale, GroupStart, GroupEnd };

struct Edit {
  Op op = Op::Literal;
  char code = 0;     // data descriptor letter: I F E D G A
  int repeat = 1;    // repeat count of a data descriptor or a group
  int w = 0;         // field width; 0 for A without a width
  int d = 0;         // digits after the point
  int m = -1;        // minimum digits of Iw.m; -1 when absent
  int n = 0;         // X count, T column, P factor; for a group the index of its other end
  int col = 0;       // 1-based column of the descriptor in the template
  int len = 0;       // its length in the template
  std::string text;  // literal text
};

constexpr int kMaxDepth = 10;  // nesting of groups the parser and format control allow

struct Format {
  std::string source;
  std::vector<Edit> edits;
  std::size_t reversion = 0;      // index where control resumes after the final ")"
  bool reversionHasData = false;  // the part resumed holds a data descriptor
  bool hasLiteral = false;

  std::string descriptor(const Edit& e) const {
    return source.substr(static_cast<std::size_t>(e.col - 1), static_cast<std::size_t>(e.len));
  }
};

[[noreturn]] void formatError(std::string_view fmt, const std::string& what) {
  runtimeError("Format " + std::string(fmt) + " " + what);
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Format parse() {
    f_.source = std::string(s_);
    skipBlanks();
    if (pos_ >= s_.size() || s_[pos_] != '(') fail("does not start with a parenthesis");
    ++pos_;
    list(1);
    skipBlanks();
    if (pos_ < s_.size()) fail("has text after its closing parenthesis");
    // Reversion (Fortran 2018, 13.4 para 8): control reverts to the format item closed by the
    // last right parenthesis before the final one, with its repeat count, else to the start.
    // That parenthesis always closes a top-level group, so the last top-level group it is.
    std::size_t rev = 0;
    int depth = 0;
    for (std::size_t i = 0; i < f_.edits.size(); ++i) {
      const Edit& e = f_.edits[i];
      if (e.op == Op::GroupStart) {
        if (depth == 0) rev = i;
        ++depth;
      } else if (e.op == Op::GroupEnd) {
        --depth;
      }
      if (e.op == Op::Literal) f_.hasLiteral = true;
    }
    f_.reversion = rev;
    for (std::size_t i = rev; i < f_.edits.size(); ++i)
      if (f_.edits[i].op == Op::Data) f_.reversionHasData = true;
    return std::move(f_);
  }

 private:
  [[noreturn]] void fail(const std::string& what) { failAt(pos_, what); }
  [[noreturn]] void failAt(std::size_t at, const std::string& what) {
    formatError(s_, what + " at column " + std::to_string(at + 1));
  }

  void skipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  char peek() {
    skipBlanks();
    if (pos_ >= s_.size()) return 0;
    char c = s_[pos_];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  // An unsigned number; blanks between its digits are insignificant. -1 when none stands here.
  int number() {
    if (!isDigit(peek())) return -1;
    std::size_t start = pos_;
    long v = 0;
    while (isDigit(peek())) {
      v = v * 10 + (s_[pos_] - '0');
      if (v > 99999) failAt(start, "has a number too large");
      ++pos_;
    }
    return static_cast<int>(v);
  }

  Edit& add(Op op, std::size_t start) {
    Edit e;
    e.op = op;
    e.col = static_cast<int>(start) + 1;
    f_.edits.push_back(std::move(e));
    return f_.edits.back();
  }
  void close(std::size_t start) { f_.edits.back().len = static_cast<int>(pos_ - start); }

  // The items of a parenthesised list, after its "(", through its ")".
  void list(int depth) {
    bool first = true, afterComma = false;
    for (;;) {
      char c = peek();
      if (c == 0) fail("has no closing parenthesis");
      if (c == ')') {
        if (afterComma) fail("has a comma before a closing parenthesis");
        ++pos_;
        return;
      }
      if (c == ',') {
        if (first || afterComma) fail("has an empty item");
        afterComma = true;
        ++pos_;
        continue;
      }
      item(depth);
      first = false;
      afterComma = false;
    }
  }

  // One format item: an optional sign and count, then what they apply to.
  void item(int depth) {
    std::size_t start = pos_;
    int sign = 0;
    if (peek() == '+' || peek() == '-') {
      sign = s_[pos_] == '-' ? -1 : 1;
      ++pos_;
    }
    int r = number();
    if (sign != 0 && (r < 0 || peek() != 'P')) failAt(start, "has a sign that is not part of a scale factor");
    char c = peek();
    switch (c) {
      case '(':
        group(start, r, depth);
        return;
      case '\'':
        quotedLiteral(start, r);
        return;
      case 'H':
        hollerith(start, r);
        return;
      case 'X':
        if (r < 0) failAt(start, "has X without a count");
        needPositive(r, start, "count");
        ++pos_;
        add(Op::Skip, start).n = r;
        close(start);
        return;
      case 'P':
        if (r < 0) failAt(start, "has P without a scale factor");
        ++pos_;
        add(Op::Scale, start).n = sign < 0 ? -r : r;
        close(start);
        return;
      case 'T':
        tab(start, r);
        return;
      case '/': {
        needPositive(r, start, "repeat count");
        ++pos_;
        for (int i = 0; i < (r < 0 ? 1 : r); ++i) {
          add(Op::Slash, start);
          close(start);
        }
        return;
      }
      case 'I':
      case 'F':
      case 'E':
      case 'D':
      case 'G':
      case 'A':
        dataEdit(start, r, c);
        return;
      default:
        if (r >= 0 || sign != 0) fail("has a count with no edit descriptor after it");
        fail("has an unknown edit descriptor");
    }
  }

  void needPositive(int r, std::size_t start, const char* what) {
    if (r == 0) failAt(start, std::string("has a zero ") + what);
  }

  // A group with its repeat count; its start and end items point at each other.
  void group(std::size_t start, int r, int depth) {
    needPositive(r, start, "repeat count");
    if (depth + 1 > kMaxDepth) fail("nests groups deeper than " + std::to_string(kMaxDepth) + " levels");
    std::size_t open = f_.edits.size();
    add(Op::GroupStart, start).repeat = r < 0 ? 1 : r;
    ++pos_;
    close(start);
    list(depth + 1);
    add(Op::GroupEnd, pos_ - 1).len = 1;
    f_.edits[open].n = static_cast<int>(f_.edits.size() - 1);
    f_.edits.back().n = static_cast<int>(open);
  }

  // A quoted literal; a doubled quote stands for one.
  void quotedLiteral(std::size_t start, int r) {
    if (r >= 0) failAt(start, "has a repeat count before a literal");
    ++pos_;
    std::string t;
    for (;;) {
      if (pos_ >= s_.size()) failAt(start, "has a literal without its closing quote");
      if (s_[pos_] == '\'') {
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
          t.push_back('\'');
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      t.push_back(s_[pos_++]);
    }
    add(Op::Literal, start).text = std::move(t);
    close(start);
  }

  // nH: the next n characters, whatever they are.
  void hollerith(std::size_t start, int r) {
    if (r <= 0) failAt(start, "has an H literal without a positive character count");
    ++pos_;
    if (pos_ + static_cast<std::size_t>(r) > s_.size()) failAt(start, "has an H literal that runs past the end");
    add(Op::Literal, start).text = std::string(s_.substr(pos_, static_cast<std::size_t>(r)));
    pos_ += static_cast<std::size_t>(r);
    close(start);
  }

  // Tn, to column n; TL and TR are not in the program's templates.
  void tab(std::size_t start, int r) {
    if (r >= 0) failAt(start, "has a repeat count before T");
    ++pos_;
    char nx = peek();
    if (nx == 'L' || nx == 'R') failAt(start, "has an edit descriptor the program does not use");
    int col = number();
    if (col <= 0) failAt(start, "has T without a positive column");
    add(Op::Tab, start).n = col;
    close(start);
  }

  // A data edit descriptor with its repeat count: Iw, Iw.m, Fw.d, Ew.d, Dw.d, Gw.d, A, Aw.
  void dataEdit(std::size_t start, int r, char c) {
    needPositive(r, start, "repeat count");
    ++pos_;
    Edit e;
    e.op = Op::Data;
    e.code = c;
    e.repeat = r < 0 ? 1 : r;
    e.col = static_cast<int>(start) + 1;
    int w = number();
    if (w == 0) failAt(start, std::string("has a zero width for ") + c);
    if (c == 'A') {
      e.w = w < 0 ? 0 : w;
    } else {
      if (w < 0) failAt(start, std::string("has ") + c + " without a width");
      e.w = w;
      bool point = peek() == '.';
      if (point) ++pos_;
      if (c == 'I') {
        if (point) {
          e.m = number();
          if (e.m < 0) failAt(start, "has I with a point but no minimum digit count");
          if (e.m > e.w) failAt(start, "has I with more minimum digits than its width");
        }
      } else {
        if (!point) failAt(start, std::string("has ") + c + " without a point and digit count");
        e.d = number();
        if (e.d < 0) failAt(start, std::string("has ") + c + " without a digit count after the point");
        if (c == 'G' && e.d == 0) failAt(start, "has G with no digits after the point");
      }
    }
    e.len = static_cast<int>(pos_ - start);
    f_.edits.push_back(std::move(e));
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  Format f_;
};

// Templates are parsed once and kept for the whole run; the program is single-threaded.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
std::unordered_map<std::string, std::unique_ptr<Format>, TextHash, std::equal_to<>>& cache() {
  static std::unordered_map<std::string, std::unique_ptr<Format>, TextHash, std::equal_to<>> c;
  return c;
}

const Format& parsed(std::string_view fmt) {
  auto& c = cache();
  auto it = c.find(fmt);
  if (it != c.end()) return *it->second;
  auto f = std::make_unique<Format>(Parser(fmt).parse());
  return *c.emplace(std::string(fmt), std::move(f)).first->second;
}

// ---------------------------------------------------------------------------------------------
// Format control: hands out the edits in the order they are carried out.

class Control {
 public:
  explicit Control(const Format& f) : f_(f) {}

  // The next edit to carry out, or nullptr when format control ends: at a data descriptor
  // with no item left, or at the final ")" with no item left. `reverted` says that the final
  // ")" was passed and control went back, which ends the current record.
  const Edit* next(bool itemsLeft, std::size_t itemNo, bool& reverted) {
    reverted = false;
    const auto& ed = f_.edits;
    for (;;) {
      if (pc_ == ed.size()) {
        if (!itemsLeft) return nullptr;
        if (!f_.reversionHasData)
          formatError(f_.source, "has no data edit descriptor for item " + std::to_string(itemNo));
        pc_ = f_.reversion;
        depth_ = 0;
        reverted = true;
        continue;
      }
      const Edit& e = ed[pc_];
      switch (e.op) {
        case Op::GroupStart:
          stack_[depth_++] = Frame{pc_, e.repeat};
          ++pc_;
          continue;
        case Op::GroupEnd: {
          Frame& top = stack_[depth_ - 1];
          if (--top.left > 0) {
            pc_ = top.start + 1;
          } else {
            --depth_;
            ++pc_;
          }
          continue;
        }
        case Op::Data:
          if (!itemsLeft) return nullptr;
          if (repeatLeft_ == 0) repeatLeft_ = e.repeat;
          if (--repeatLeft_ == 0) ++pc_;
          return &e;
        default:
          ++pc_;
          return &e;
      }
    }
  }

 private:
  struct Frame {
    std::size_t start;  // index of the GroupStart
    int left;           // passes still to make
  };
  const Format& f_;
  std::size_t pc_ = 0;
  int repeatLeft_ = 0;
  Frame stack_[kMaxDepth] = {};
  int depth_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Output editors. Each takes its digits from one exact decimal conversion (glibc printf gives
// the exact decimal value of the binary number, rounded to nearest with ties to even), lays the
// field out from named parts, and fills it with '*' when it is too narrow.

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

std::string rightJustified(const std::string& s, int w) {
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string printed(const char* conversion, int precision, double x) {
  int n = std::snprintf(nullptr, 0, conversion, precision, x);
  std::string b(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(b.data(), b.size(), conversion, precision, x);
  b.resize(static_cast<std::size_t>(n));
  return b;
}

// ax >= 0 rounded to `sig` significant digits: the digits and the decimal exponent of the first.
void significant(double ax, int sig, std::string& digits, int& exp10) {
  std::string s = printed("%.*e", sig - 1, ax);
  std::size_t e = s.find('e');
  digits.clear();
  for (std::size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits.push_back(s[i]);
  exp10 = std::atoi(s.c_str() + e + 1);
}

// round(ax * 10**places) as a decimal integer without leading zeros ("" for zero).
std::string scaledInteger(double ax, int places) {
  std::string r;
  if (places >= 0) {
    for (char c : printed("%.*f", places, ax))
      if (c != '.') r.push_back(c);
  } else {
    // Rounding to tens or above (a negative scale factor with few decimals): from the exact
    // expansion, which no double needs more than 767 digits for.
    std::string all;
    int x = 0;
    significant(ax, 800, all, x);
    int keep = x + 1 + places;  // digits at or above the rounding position
    if (keep < 0) return "";
    bool up;
    char first = static_cast<std::size_t>(keep) < all.size() ? all[static_cast<std::size_t>(keep)] : '0';
    bool restZero = all.find_first_not_of('0', static_cast<std::size_t>(keep) + 1) == std::string::npos;
    if (first != '5' || !restZero) {
      up = first >= '5';
    } else {  // a tie: to even
      up = keep > 0 && (all[static_cast<std::size_t>(keep) - 1] - '0') % 2 == 1;
    }
    r = all.substr(0, static_cast<std::size_t>(keep));
    if (up) {
      int i = static_cast<int>(r.size()) - 1;
      while (i >= 0 && r[static_cast<std::size_t>(i)] == '9') r[static_cast<std::size_t>(i--)] = '0';
      if (i < 0) r.insert(r.begin(), '1');
      else ++r[static_cast<std::size_t>(i)];
    }
  }
  std::size_t nz = r.find_first_not_of('0');
  return nz == std::string::npos ? std::string() : r.substr(nz);
}

// NaN and infinities, as the common run-time writes them.
std::string nonFinite(double x, int w) {
  std::string t;
  if (std::isnan(x)) {
    t = "NaN";
  } else {
    bool neg = std::signbit(x);
    t = w >= (neg ? 9 : 8) ? "Infinity" : "Inf";
    if (neg) t = "-" + t;
  }
  return rightJustified(t, w);
}

std::string editI(long long v, int w, int m) {
  unsigned long long a = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string digits = (m == 0 && a == 0) ? std::string() : std::to_string(a);
  if (m > static_cast<int>(digits.size())) digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
  if (v < 0) digits.insert(digits.begin(), '-');
  return rightJustified(digits, w);
}

// Fw.d under scale factor k: the value times 10**k, rounded to d decimals.
std::string editF(double x, int w, int d, int k) {
  if (w <= 0) return "";
  if (!std::isfinite(x)) return nonFinite(x, w);
  const bool negative = std::signbit(x);  // "-0.00" keeps its sign, as the run-time writes it
  const std::string n = scaledInteger(std::fabs(x), d + k);
  const std::size_t du = static_cast<std::size_t>(d);
  std::string intDigits = n.size() > du ? n.substr(0, n.size() - du) : std::string();
  std::string fracDigits = n.size() > du ? n.substr(n.size() - du) : std::string(du - n.size(), '0') + n;
  int signLength = negative ? 1 : 0;
  int totalLength = signLength + static_cast<int>(intDigits.size()) + 1 + d;
  // The zero before the point is optional; it is written when it fits, and always when the
  // field would otherwise hold no digit at all.
  if (intDigits.empty() && (totalLength < w || d == 0)) {
    intDigits = "0";
    ++totalLength;
  }
  if (totalLength > w) return stars(w);
  return std::string(static_cast<std::size_t>(w - totalLength), ' ') + (negative ? "-" : "") + intDigits + "." +
         fracDigits;
}

// Ew.d and Dw.d under scale factor k: "0.ddddE+xx" for k <= 0 (k zeros after the point), k
// digits before the point for k > 0; an exponent of three digits drops the letter.
bool editE(double x, int w, int d, int k, char letter, std::string& out) {
  if (!std::isfinite(x)) {
    out = nonFinite(x, w);
    return true;
  }
  if (k <= -d || k > d + 1) return false;  // no significant digit would be left
  const int sig = k <= 0 ? d + k : d + 1;
  const bool negative = std::signbit(x);
  std::string digits;
  int exponent = 0;
  if (x == 0) {
    digits.assign(static_cast<std::size_t>(sig), '0');
  } else {
    int x10 = 0;
    significant(std::fabs(x), sig, digits, x10);
    exponent = x10 + 1 - k;
  }
  std::string mantissa;
  if (k <= 0) {
    mantissa = "." + std::string(static_cast<std::size_t>(-k), '0') + digits;
  } else {
    mantissa = digits.substr(0, static_cast<std::size_t>(k)) + "." + digits.substr(static_cast<std::size_t>(k));
  }
  int ae = exponent < 0 ? -exponent : exponent;
  if (ae > 999) {
    out = stars(w);
    return true;
  }
  char eb[16];
  if (ae <= 99) std::snprintf(eb, sizeof eb, "%c%c%02d", letter, exponent < 0 ? '-' : '+', ae);
  else std::snprintf(eb, sizeof eb, "%c%03d", exponent < 0 ? '-' : '+', ae);
  int totalLength = (negative ? 1 : 0) + static_cast<int>(mantissa.size()) + static_cast<int>(std::string(eb).size());
  bool zeroBeforePoint = k <= 0 && totalLength < w;
  if (zeroBeforePoint) ++totalLength;
  if (totalLength > w) {
    out = stars(w);
    return true;
  }
  out = std::string(static_cast<std::size_t>(w - totalLength), ' ') + (negative ? "-" : "") +
        (zeroBeforePoint ? "0" : "") + mantissa + eb;
  return true;
}

// Gw.d. Fortran 2018 (13.7.5.2.2) selects F(w-4).(d-s) followed by 4 blanks, with no scale
// factor, when 10**(s-1) - r*10**(s-d-1) <= N < 10**s - r*10**(s-d) for some s in 0..d (r = 0.5
// when rounding to nearest), and Ew.d otherwise; zero is F(w-4).(d-1). The common run-time
// computes those bounds as 10**(s-1) * (1 - r/10**d) in double arithmetic, so a value that is the
// double nearest to a bound counts as reaching it (9.95 under G9.2 is "10." rather than "9.9");
// the bounds here are computed the same way so that listings agree with it digit for digit.
double powerOfTen(int k) {
  double r = 1.0;
  for (int i = 0; i < (k >= 0 ? k : -k); ++i) r *= 10;
  return k >= 0 ? r : 1.0 / r;
}

bool editG(double x, int w, int d, int k, std::string& out) {
  if (!std::isfinite(x)) {
    out = nonFinite(x, w);
    return true;
  }
  const double m = std::fabs(x);
  const double r = 0.5;
  const double expD = powerOfTen(d);
  const volatile double rScaled = 1 - r / expD;
  int s = 1;
  if (m != 0) {
    const volatile double lowest = 0.1 * rScaled;
    const volatile double belowTop = expD - m;
    if (m < lowest || r >= belowTop) return editE(x, w, d, k, 'E', out);
    s = d;
    while (s > 0) {
      const volatile double bound = powerOfTen(s - 1) * rScaled;
      if (m >= bound) break;
      --s;
    }
  }
  // The blanks after the fixed part; a fixed part too wide fills the whole field with '*'.
  const int blanks = 4 < w ? 4 : w - 1;
  std::string fixed = editF(x, w - blanks, d - s, 0);
  out = fixed.find('*') != std::string::npos ? stars(w) : fixed + std::string(static_cast<std::size_t>(blanks), ' ');
  return true;
}

const char* kindName(FItem::Kind k) {
  switch (k) {
    case FItem::Kind::Int: return "an integer";
    case FItem::Kind::Real: return "a real";
    case FItem::Kind::Text: return "a text";
    case FItem::Kind::Logical: return "a logical";
  }
  return "an item";
}

// One record being built: characters land at the position; X and T move it; only what has
// been written (with blanks up to it) makes the record.
struct RecordBuffer {
  std::vector<std::string> records;
  std::string line;
  std::size_t pos = 0;

  void put(std::string_view s) {
    if (line.size() < pos + s.size()) line.resize(pos + s.size(), ' ');
    line.replace(pos, s.size(), s);
    pos += s.size();
  }
  void endRecord() {
    records.push_back(std::move(line));
    line.clear();
    pos = 0;
  }
};

std::vector<std::string> write(const Format& f, const FItems& items) {
  RecordBuffer out;
  Control control(f);
  std::size_t next = 0;
  int scale = 0;  // kP holds to the end of the write, across groups and reversion
  for (;;) {
    bool reverted = false;
    const Edit* e = control.next(next < items.size(), next + 1, reverted);
    if (reverted) out.endRecord();
    if (!e) break;
    switch (e->op) {
      case Op::Literal: out.put(e->text); break;
      case Op::Skip: out.pos += static_cast<std::size_t>(e->n); break;
      case Op::Tab: out.pos = static_cast<std::size_t>(e->n - 1); break;
      case Op::Slash: out.endRecord(); break;
      case Op::Scale: scale = e->n; break;
      case Op::Data: {
        const FItem& it = items[next++];
        auto mismatch = [&](const char* needs) {
          formatError(f.source, "gives item " + std::to_string(next) + ", " + kindName(it.kind()) +
                                    ", to edit descriptor " + f.descriptor(*e) + ", which needs " + needs);
        };
        std::string field;
        switch (e->code) {
          case 'I':
            if (it.kind() != FItem::Kind::Int) mismatch("an integer");
            field = editI(it.asInt(), e->w, e->m);
            break;
          case 'A':
            if (it.kind() != FItem::Kind::Text) mismatch("a text");
            if (e->w == 0) {
              field = it.asText();
            } else if (static_cast<int>(it.asText().size()) >= e->w) {
              field = it.asText().substr(0, static_cast<std::size_t>(e->w));
            } else {
              field = std::string(static_cast<std::size_t>(e->w) - it.asText().size(), ' ') + it.asText();
            }
            break;
          default: {
            if (it.kind() != FItem::Kind::Real) mismatch("a real");
            bool ok = true;
            if (e->code == 'F') field = editF(it.asReal(), e->w, e->d, scale);
            else if (e->code == 'G') ok = editG(it.asReal(), e->w, e->d, scale, field);
            else ok = editE(it.asReal(), e->w, e->d, scale, e->code, field);
            if (!ok)
              formatError(f.source, "has scale factor " + std::to_string(scale) + " out of range for edit descriptor " +
                                        f.descriptor(*e));
          }
        }
        out.put(field);
        break;
      }
      case Op::GroupStart:
      case Op::GroupEnd: break;  // handled by format control
    }
  }
  out.endRecord();
  return std::move(out.records);
}

// ---------------------------------------------------------------------------------------------
// Input.

using RecordSource = std::function<ReadResult(std::string&)>;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A number in the forms a real field accepts, blanks already removed. Without a point the
// last `implied` digits are decimals; without an exponent the value is divided by 10**scale.
bool parseReal(std::string_view s, int implied, int scale, double& out) {
  std::size_t i = 0;
  std::string mant;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long pointAt = -1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') mant.push_back(c);
    else if (c == '.' && pointAt < 0) pointAt = static_cast<long>(mant.size());
    else break;
  }
  if (mant.empty()) return false;
  long exponent = 0;
  bool hasExponent = false;
  if (i < s.size()) {
    char c = s[i];
    bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
    if (letter) ++i;
    bool esign = false, eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      esign = true;
      eneg = s[i++] == '-';
    }
    if (!letter && !esign) return false;
    std::size_t digitsStart = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    if (i == digitsStart || i != s.size()) return false;
    if (eneg) exponent = -exponent;
    hasExponent = true;
  }
  long decimals = pointAt >= 0 ? static_cast<long>(mant.size()) - pointAt : implied;
  long e10 = exponent - decimals - (hasExponent ? 0 : scale);
  std::string text = (negative ? "-" : "") + mant + "e" + std::to_string(e10);
  double v = 0;
  {
    TrapsHeldOff quiet;  // an out-of-range value is reported, not trapped
    v = std::strtod(text.c_str(), nullptr);
  }
  if (std::isinf(v)) return false;
  out = v;
  return true;
}

bool parseInt(std::string_view s, long long lo, long long hi, long long& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  // Magnitudes up to 2**63, the most any integer item holds.
  const unsigned long long limit = 9223372036854775808ULL;
  unsigned long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    unsigned digit = static_cast<unsigned>(s[i] - '0');
    if (v > (limit - digit) / 10) return false;
    v = v * 10 + digit;
  }
  long long sv = 0;
  if (negative) sv = v == limit ? INT64_MIN : -static_cast<long long>(v);
  else if (v == limit) return false;
  else sv = static_cast<long long>(v);
  if (sv < lo || sv > hi) return false;
  out = sv;
  return true;
}

bool storeInt(const FRef& r, std::string_view s) {
  long long v = 0;
  if (r.kind() == FRef::Kind::Int) {
    if (!parseInt(s, INT32_MIN, INT32_MAX, v)) return false;
    r.asInt() = static_cast<int>(v);
  } else {
    if (!parseInt(s, INT64_MIN, INT64_MAX, v)) return false;
    r.asLong() = v;
  }
  return true;
}

const char* refKindName(FRef::Kind k) {
  switch (k) {
    case FRef::Kind::Int:
    case FRef::Kind::Long: return "an integer";
    case FRef::Kind::Real: return "a real";
    case FRef::Kind::Logical: return "a logical";
    case FRef::Kind::Text: return "a text";
  }
  return "an item";
}

ReadResult read(const Format& f, const RecordSource& source, const FRefs& refs) {
  if (f.hasLiteral) formatError(f.source, "has a literal, which a read cannot use");
  std::string rec;
  ReadResult r = source(rec);
  if (r != ReadResult::Ok) return r;
  std::size_t pos = 0;
  Control control(f);
  std::size_t next = 0;
  int scale = 0;
  for (;;) {
    bool reverted = false;
    const Edit* e = control.next(next < refs.size(), next + 1, reverted);
    if (reverted) {
      if ((r = source(rec)) != ReadResult::Ok) return r;
      pos = 0;
    }
    if (!e) break;
    switch (e->op) {
      case Op::Skip: pos += static_cast<std::size_t>(e->n); break;
      case Op::Tab: pos = static_cast<std::size_t>(e->n - 1); break;
      case Op::Slash:
        if ((r = source(rec)) != ReadResult::Ok) return r;
        pos = 0;
        break;
      case Op::Scale: scale = e->n; break;
      case Op::Data: {
        const FRef& ref = refs[next++];
        auto mismatch = [&](const char* needs) {
          formatError(f.source, "gives item " + std::to_string(next) + ", " + refKindName(ref.kind()) +
                                    ", to edit descriptor " + f.descriptor(*e) + ", which reads " + needs);
        };
        std::size_t w = static_cast<std::size_t>(e->w);
        if (e->code == 'A') {
          if (ref.kind() != FRef::Kind::Text) mismatch("a text");
          std::string& t = ref.asText();
          if (w == 0) w = t.size();
          std::string field;
          for (std::size_t c = pos; c < pos + w; ++c) field.push_back(c < rec.size() ? rec[c] : ' ');
          if (w >= t.size()) t = field.substr(w - t.size());
          else t = field + std::string(t.size() - w, ' ');
          pos += w;
          break;
        }
        std::string field;
        for (std::size_t c = pos; c < pos + w && c < rec.size(); ++c)
          if (!isBlank(rec[c])) field.push_back(rec[c]);
        pos += w;
        if (e->code == 'I') {
          if (ref.kind() != FRef::Kind::Int && ref.kind() != FRef::Kind::Long) mismatch("an integer");
          if (field.empty()) field = "0";
          if (!storeInt(ref, field)) return ReadResult::Error;
        } else {
          if (ref.kind() != FRef::Kind::Real) mismatch("a real");
          double v = 0;
          if (!field.empty() && !parseReal(field, e->d, scale, v)) return ReadResult::Error;
          ref.asReal() = v;
        }
        break;
      }
      case Op::Literal:
      case Op::GroupStart:
      case Op::GroupEnd: break;
    }
  }
  return ReadResult::Ok;
}

ReadResult readList(const RecordSource& source, const FRefs& refs) {
  std::string rec;
  ReadResult r = source(rec);
  if (r != ReadResult::Ok) return r;
  std::size_t pos = 0;
  for (const FRef& ref : refs) {
    // To the next value, over record ends; a comma with no value before it is a null value,
    // which leaves its item as it was.
    bool null = false;
    for (;;) {
      while (pos < rec.size() && isBlank(rec[pos])) ++pos;
      if (pos < rec.size()) break;
      if ((r = source(rec)) != ReadResult::Ok) return r;
      pos = 0;
    }
    if (rec[pos] == ',') {
      null = true;
      ++pos;
    }
    if (null) continue;
    std::size_t start = pos;
    while (pos < rec.size() && !isBlank(rec[pos]) && rec[pos] != ',') ++pos;
    std::string_view token(rec.data() + start, pos - start);
    // the separator after the value
    while (pos < rec.size() && isBlank(rec[pos])) ++pos;
    if (pos < rec.size() && rec[pos] == ',') ++pos;
    switch (ref.kind()) {
      case FRef::Kind::Int:
      case FRef::Kind::Long:
        if (!storeInt(ref, token)) return ReadResult::Error;
        break;
      case FRef::Kind::Real: {
        double v = 0;
        if (!parseReal(token, 0, 0, v)) return ReadResult::Error;
        ref.asReal() = v;
        break;
      }
      case FRef::Kind::Logical: {
        std::size_t i = token[0] == '.' ? 1 : 0;
        char c = i < token.size() ? token[i] : ' ';
        if (c == 'T' || c == 't') ref.asLogical() = true;
        else if (c == 'F' || c == 'f') ref.asLogical() = false;
        else return ReadResult::Error;
        break;
      }
      case FRef::Kind::Text: {
        std::string& t = ref.asText();
        std::size_t n = t.size();
        t = padded(token, n);
        break;
      }
    }
  }
  return ReadResult::Ok;
}

RecordSource unitSource(int unit) {
  return [unit](std::string& rec) { return readLine(unit, rec); };
}

RecordSource listSource(const std::vector<std::string>& records) {
  auto next = std::make_shared<std::size_t>(0);
  return [&records, next](std::string& rec) {
    if (*next >= records.size()) return ReadResult::End;
    rec = records[(*next)++];
    return ReadResult::Ok;
  };
}

// A real for list-directed output: 17 significant digits, enough for any double to read back
// to the same bits.
std::string listReal(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
  std::string digits;
  int x10 = 0;
  significant(std::fabs(x), 17, digits, x10);
  std::string s = std::signbit(x) ? "-" : "";
  if (x == 0) x10 = 0;
  if (x10 >= -1 && x10 <= 16) {
    if (x10 < 0) s += "0." + digits;
    else s += digits.substr(0, static_cast<std::size_t>(x10) + 1) + "." + digits.substr(static_cast<std::size_t>(x10) + 1);
    if (s.back() == '.') s += "0";
  } else {
    char eb[16];
    std::snprintf(eb, sizeof eb, "E%c%02d", x10 < 0 ? '-' : '+', x10 < 0 ? -x10 : x10);
    s += digits.substr(0, 1) + "." + digits.substr(1) + eb;
  }
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::vector<std::string> formatRecords(std::string_view fmt, const FItems& items) { return write(parsed(fmt), items); }

std::string formatText(std::string_view fmt, const FItems& items) {
  auto r = formatRecords(fmt, items);
  if (r.size() != 1) formatError(fmt, "writes more than one record into a text");
  return std::move(r[0]);
}

std::string formatText(std::string_view fmt, const FItems& items, std::size_t length) {
  std::string s = formatText(fmt, items);
  if (s.size() > length)
    formatError(fmt, "writes " + std::to_string(s.size()) + " characters into a text of " + std::to_string(length));
  s.resize(length, ' ');
  return s;
}

void WRITEF(int unit, std::string_view fmt, const FItems& items) {
  for (const auto& line : formatRecords(fmt, items)) writeLine(unit, line);
}

bool WRITEFChecked(int unit, std::string_view fmt, const FItems& items) {
  for (const auto& line : formatRecords(fmt, items))
    if (!writeLineChecked(unit, line)) return false;
  return true;
}

std::string listRecord(const FItems& items) {
  std::string line;
  bool prevText = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const FItem& it = items[i];
    bool text = it.kind() == FItem::Kind::Text;
    if (i == 0 || !(text && prevText)) line.push_back(' ');
    switch (it.kind()) {
      case FItem::Kind::Int: line += std::to_string(it.asInt()); break;
      case FItem::Kind::Real: line += listReal(it.asReal()); break;
      case FItem::Kind::Logical: line += it.asInt() ? "T" : "F"; break;
      case FItem::Kind::Text: line += it.asText(); break;
    }
    prevText = text;
  }
  return line;
}

void WRITELIST(int unit, const FItems& items) { writeLine(unit, listRecord(items)); }

void checkFormat(std::string_view fmt) { (void)parsed(fmt); }

ReadResult READF(int unit, std::string_view fmt, const FRefs& refs) { return read(parsed(fmt), unitSource(unit), refs); }

ReadResult readRecords(const std::vector<std::string>& records, std::string_view fmt, const FRefs& refs) {
  return read(parsed(fmt), listSource(records), refs);
}

ReadResult READLIST(int unit, const FRefs& refs) { return readList(unitSource(unit), refs); }

ReadResult readListRecords(const std::vector<std::string>& records, const FRefs& refs) {
  return readList(listSource(records), refs);
}

}  // namespace quelt
