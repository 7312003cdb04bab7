// The table of formatted writes shared by the engine's tests and the gfortran oracle: each case
// is a template, its items and the records a Fortran run-time writes for them. Reals that
// depend on their last bits are given as IEEE bit patterns. The oracle generator turns the same
// table (and the program's own templates, with items made to match their data descriptors) into
// a Fortran program, so the expected records are checked against gfortran as well.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quelt::oracle {

struct Item {
  enum Kind { Int, Real, Text } kind;
  long long i = 0;
  double r = 0;
  std::string s;
};
inline Item I(long long v) { return {Item::Int, v, 0, {}}; }
inline Item R(double v) { return {Item::Real, 0, v, {}}; }
inline Item Rbits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return R(v);
}
inline Item S(std::string v) { return {Item::Text, 0, 0, std::move(v)}; }

struct Case {
  std::string fmt;
  std::vector<Item> items;
  std::vector<std::string> records;  // as written, trailing blanks included
};

inline std::string rep(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

inline std::vector<Item> reals(std::initializer_list<double> v) {
  std::vector<Item> r;
  for (double x : v) r.push_back(R(x));
  return r;
}

inline const std::vector<Case>& writeCases() {
  static const std::vector<Case> cases = {
      // Literals, positioning, records
      {"(' *   T=      - A TIME OF',F8.1,' ',A7,' REQUESTED')", {R(2.0), S("HOURS  ")},
       {" *   T=      - A TIME OF     2.0 HOURS   REQUESTED"}},
      {"(1X,14('*****'),'*',I3.3,'BY',I3.3)", {I(100), I(120)}, {" " + rep('*', 71) + "100BY120"}},
      {"(///,' TOTAL CPU TIME: ',F16.2,' SECONDS')", {R(0.53)}, {"", "", "", " TOTAL CPU TIME:             0.53 SECONDS"}},
      {"(1H0/,1X,'----',15('-----'))", {}, {"0", " ----" + rep('-', 75)}},
      {"(///10X,'UNRECOGNIZED KEY-WORDS: (',A,')')", {S(" 0.05")},
       {"", "", "", "          UNRECOGNIZED KEY-WORDS: ( 0.05)"}},
      {"(A,I2,A)", {S(" LINE"), I(3), S(" OF KEYWORDS DOES NOT HAVE ENOUGH")}, {" LINE 3 OF KEYWORDS DOES NOT HAVE ENOUGH"}},
      {"('a',//,'b',/)", {}, {"a", "", "b", ""}},
      {"(/29X,A,' CALCULATION RESULTS',28X,/)", {S("MNDO")}, {"", rep(' ', 29) + "MNDO CALCULATION RESULTS", ""}},
      {"(3X,'a',3X)", {}, {"   a"}},
      {"(3X)", {}, {""}},
      {"(T5,'ab',T2,'c')", {}, {" c  ab"}},
      {"(A,T2,'X',T8,'y')", {S("abc")}, {"aXc    y"}},
      {"('IT''S \"ROT\"',2H<>)", {}, {"IT'S \"ROT\"<>"}},
      {"( 1 x , I   3 ,a , f5 . 2)", {I(42), S("x"), R(1.25)}, {"  42x 1.25"}},
      {"(i5,a,f5.2,';',5d15.8)", {I(3), S("x"), R(1.25), R(12.345)}, {"    3x 1.25; 0.12345000D+02"}},
      // End of the items: the descriptors up to the next data descriptor are still carried out
      {"(' *  MODE=    - FOLLOW HESSIAN MODE',I3,' TOWARD TS')", {I(5)}, {" *  MODE=    - FOLLOW HESSIAN MODE  5 TOWARD TS"}},
      {"(3(' *',/),' *',15X,'  CHARGE ON SYSTEM =',I3,3(/,' *'))", {I(-1)},
       {" *", " *", " *", " *" + rep(' ', 15) + "  CHARGE ON SYSTEM = -1", " *", " *", " *"}},
      {"(I13,I19,I14,11I3,10(/,43X,12I3))",
       {I(2), I(1), I(3), I(4), I(5), I(6), I(7), I(8), I(9), I(10), I(11), I(12), I(13), I(14)},
       {rep(' ', 12) + "2" + rep(' ', 18) + "1" + rep(' ', 13) + "3" + "  4  5  6  7  8  9 10 11 12 13 14", ""}},
      {"(I3,' and ',I3,' end')", {I(1)}, {"  1 and "}},
      {"(I3)", {}, {""}},
      {"('abc',I3,'def')", {}, {"abc"}},
      {"(2('ab',I2))", {}, {"ab"}},
      // Reversion: to the start, or to the last top-level group with its repeat count
      {"(10X,8F8.2)", reals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
       {rep(' ', 10) + "    1.00    2.00    3.00    4.00    5.00    6.00    7.00    8.00",
        rep(' ', 10) + "    9.00   10.00"}},
      {"(' GRADIENT       ',8F8.2,(/10F8.2))",
       reals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}),
       {" GRADIENT           1.00    2.00    3.00    4.00    5.00    6.00    7.00    8.00",
        "    9.00   10.00   11.00   12.00   13.00   14.00   15.00   16.00   17.00   18.00", "", "   19.00   20.00"}},
      {"(' X',2(I3,'a'))", {I(1), I(2), I(3), I(4), I(5)}, {" X  1a  2a", "  3a  4a", "  5a"}},
      {"(F10.4,4(5(3X,A2,I3,F6.2),/,10X))", {R(1.0), S("C "), I(1), R(0.5), S("H "), I(2), R(-0.25)},
       {"    1.0000   C   1  0.50   H   2 -0.25"}},
      {"((24X,A8,I4))", {S("ALPHA"), I(1), S("BETA"), I(22)},
       {rep(' ', 24) + "   ALPHA   1", rep(' ', 24) + "    BETA  22"}},
      // A and Aw
      {"(A3,';',A6,';',A,';')", {S("abcdef"), S("xy"), S("  pad  ")}, {"abc;    xy;  pad  ;"}},
      {"(2A,2A6,1A2)", {S("x"), S("y"), S("abc"), S("abcdefgh"), S("QQQ")}, {"xy   abcabcdefQQ"}},
      {"(A)", {S(rep('k', 200) + rep(' ', 41))}, {rep('k', 200) + rep(' ', 41)}},
      // Iw, Iw.m
      {"(I3,';',I3,';',I5,';',I3.3,';',I2.2,';',I4.0,';',I4,';',I1,';',I20)",
       {I(1000), I(-12), I(-1234), I(7), I(5), I(0), I(-1000), I(0), I(-9223372036854775807LL - 1)},
       {"***;-12;-1234;007;05;    ;****;0;-9223372036854775808"}},
      {"(I5.3,';',I2.2,';',I3.3)", {I(-7), I(123), I(-45)}, {" -007;**;***"}},
      // Fw.d: optional zero, negative zero, asterisks, rounding of the exact binary value
      {"(F4.3,';',F6.3,';',F5.2,';',F4.2,';',F3.0,';',F5.1,';',F3.1,';',F3.0,';',F1.0)",
       {R(0.5), R(0.5), R(-0.001), R(0.125), R(2.5), R(1234.5), R(-0.4), R(0.4), R(0.4)},
       {".500; 0.500;-0.00;0.12; 2.;*****;-.4; 0.;*"}},
      {"(F20.17,';',F5.2,';',F4.2,';',F4.2,';',F4.2,';',F5.2)",
       {Rbits(0x3fb999999999999aULL), R(2.675), R(1.005), R(0.375), R(0.625), Rbits(0x8000000000000000ULL)},
       {" 0.10000000000000001; 2.67;1.00;0.38;0.62;-0.00"}},
      {"(F25.2,';',F19.13,';',F8.3,';',F3.1)", {R(1e20), R(-3.25), R(99999.9995), R(9.96)},
       {" 100000000000000000000.00;   -3.2500000000000;********;***"}},
      // Ew.d and Dw.d
      {"(E10.3,';',E12.4,';',E10.3,';',E9.3,';',E10.3,';',E8.3)",
       {R(1.0e-120), R(12345.678), R(0.0), R(-1.5), R(-1.5), R(1e200)},
       {" 0.100-119;  0.1235E+05; 0.000E+00;-.150E+01;-0.150E+01;.100+201"}},
      {"(E12.4,';',E10.3,';',E13.6,';',E16.7,';',E6.3)",
       {Rbits(0x7fefffffffffffffULL), Rbits(0x0000000000000001ULL), R(-0.000123456789), R(2.5e-300), R(1.0)},
       {"  0.1798+309; 0.494-323;-0.123457E-03;   0.2500000-299;******"}},
      {"(D15.8,';',D12.5,';',D15.6)", {R(12.345), R(-0.5), R(6.02214076e23)},
       {" 0.12345000D+02;-0.50000D+00;   0.602214D+24"}},
      // kP: holds for the rest of the statement, across groups and reversion, and scales F
      {"(1P,D12.5)", {R(12.345)}, {" 1.23450D+01"}},
      {"(1P,D12.5,2F8.3,1PD12.5)", {R(12.345), R(1.5), R(2.25), R(0.0)},
       {" 1.23450D+01  15.000  22.500 0.00000D+00"}},
      {"(1P,E12.4,(F8.2))", reals({1.0, 1.0, 2.0}), {"  1.0000E+00   10.00", "   20.00"}},
      {"(-1P,E12.4,';',0P,E12.4,';',2PE12.4)", reals({1.5, 1.5, 1.5}), {"  0.0150E+02;  0.1500E+01;  15.000E-01"}},
      {"(-3P,F8.0,';',F8.0,';',E12.4)", reals({1.5e3, 2.5e3, 2.5e3}), {"      2.;      2.;  0.0002E+07"}},
      // Gw.d: F or E by the magnitude after rounding to d digits; P only matters for E
      {"(G8.3,';',G11.3,';',G11.3,';',G11.3,';',G11.3,';',G11.3)",
       reals({0.05, 123456.0, 99999.9, 3600.0, 999.4, 0.0}),
       {".500E-01;  0.123E+06;  0.100E+06;  0.360E+04;   999.    ;   0.00    "}},
      {"(G13.7,';',G14.4,';',G12.3,';',G11.3,';',G10.3,';',G10.3)",
       reals({-57.79871, 1.0e-4, 1.0e-8, 999.5, 0.09996, 0.0999}),
       {"-57.79871    ;    0.1000E-03;   0.100E-07;  0.100E+04; 0.100    ; 0.999E-01"}},
      {"(1P,G11.3,';',G11.3,';',G30.17,';',G6.3)", reals({1.5, 1.5e5, 1.0 / 3.0, 1.5}),
       {"   1.50    ;  1.500E+05;" + rep(' ', 7) + "0.33333333333333331    ;******"}},
      {"(G9.3,';',G12.3,';',G16.7,';',G18.4,';',G11.4)", reals({-0.0, 1e10, 12345.678, -0.125, 0.00049996}),
       {"-0.00    ;   0.100E+11;    12345.68    ;       -0.1250    ; 0.5000E-03"}},
      // A double nearest to a selection bound counts as reaching it, as in the common run-time
      {"(G9.2,';',G9.2,';',G10.3)", reals({9.95, 0.995, 99.95}), {"  10.    ;  1.0    ;  100.    "}},
      // Values no listing should hold, written as the run-time writes them
      {"(F10.3,';',E10.3,';',F5.1,';',G10.3,';',F2.0)",
       {Rbits(0x7ff8000000000000ULL), Rbits(0x7ff0000000000000ULL), Rbits(0xfff0000000000000ULL),
        Rbits(0x7ff0000000000000ULL), Rbits(0x7ff8000000000000ULL)},
       {"       NaN;  Infinity; -Inf;  Infinity;**"}},
  };
  return cases;
}

// A sweep for the oracle alone: values chosen to stress rounding (exact halves, neighbours of
// the G selection bounds, random magnitudes from a fixed seed) through F, E, D and G of several
// widths, with and without a scale factor. No expected records: gfortran gives them.
inline std::vector<Case> sweepCases() {
  static const char* templates[] = {
      "(F14.6,';',F9.2,';',F5.0,';',F4.1,';',E15.7,';',E10.2,';',D13.5)",
      "(G14.6,';',G10.3,';',G9.2,';',G15.8,';',1P,G12.4,';',E13.5,';',F10.3,';',2PE12.3)",
  };
  std::vector<double> values;
  for (int n = -40; n <= 40; ++n) values.push_back(n / 8.0);             // exact halves and eighths
  for (int n = 0; n < 20; ++n) values.push_back(n + 0.5);                // ties at the units
  for (int d = 1; d <= 8; ++d) {
    for (int s = 0; s <= d + 1; ++s) {
      double bound = std::pow(10.0, s) - 0.5 * std::pow(10.0, s - d);    // G bounds
      values.push_back(bound);
      values.push_back(std::nextafter(bound, 0.0));
      values.push_back(std::nextafter(bound, 1e300));
    }
    double low = 0.1 - 0.5 * std::pow(10.0, -d - 1);
    values.push_back(std::nextafter(low, 0.0));
    values.push_back(std::nextafter(low, 1.0));
  }
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int n = 0; n < 300; ++n) {
    double mantissa = 1.0 + static_cast<double>(next() >> 11) * 0x1.0p-53 * 9.0;  // [1, 10)
    int e10 = static_cast<int>(next() % 25) - 12;
    double v = mantissa * std::pow(10.0, e10);
    values.push_back((next() & 1) ? -v : v);
  }
  std::vector<Case> cases;
  for (double v : values)
    for (const char* t : templates) cases.push_back({t, std::vector<Item>(8, R(v)), {}});
  return cases;
}

// Items for a template: for each data descriptor in the order format control meets it (repeat
// counts and groups expanded), an item of its type whose value depends on its position, so the
// program's own templates can be checked against the oracle with no hand-made items. One pass
// through the template; with `reverting`, also one more pass through the part control reverts
// to (the last top-level group, else the whole) and the first item of a third, so reversion
// is exercised as well.
inline std::vector<Item> syntheticItems(const std::string& fmt, bool reverting = false) {
  static const double realValues[] = {3.14159265358979, -0.5, 1234.5678, 0.0, -12.25, 0.000123456, 98765.4321,
                                      1.0,             -2.0e-5, 42.0,    7.5e7, 0.049999};
  static const long long intValues[] = {7, -42, 12345, 0, 3, 1, -1, 99, 100000, 11};
  static const char* texts[] = {"C", "  H", "MNDO", "TEXT OF ITEM", "x", ""};
  struct Scanner {
    const std::string& s;
    std::size_t p = 0;
    static char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
    void blanks() {
      while (p < s.size() && s[p] == ' ') ++p;
    }
    int num() {
      blanks();
      int v = -1;
      while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
        v = (v < 0 ? 0 : v * 10) + (s[p] - '0');
        ++p;
        blanks();
      }
      return v;
    }
    // The codes of one pass through a list, after its "(", through its ")".
    std::size_t revertTo = 0;  // where the codes of the last top-level group start
    std::vector<char> list(int depth) {
      std::vector<char> out;
      for (;;) {
        blanks();
        if (p >= s.size()) return out;
        char c = s[p];
        if (c == ')') {
          ++p;
          return out;
        }
        if (c == ',' || c == '/' || c == ':') {
          ++p;
          continue;
        }
        if (c == '\'') {
          ++p;
          while (p < s.size()) {
            if (s[p] == '\'' && !(p + 1 < s.size() && s[p + 1] == '\'')) break;
            p += s[p] == '\'' ? 2 : 1;
          }
          ++p;
          continue;
        }
        if (c == '-' || c == '+') ++p;
        int r = num();
        blanks();
        char u = up(s[p]);
        if (u == 'H') {
          p += 1 + static_cast<std::size_t>(r);
          continue;
        }
        if (u == '(') {
          ++p;
          std::vector<char> g = list(depth + 1);
          std::vector<char> all;
          for (int k = 0; k < (r < 0 ? 1 : r); ++k) all.insert(all.end(), g.begin(), g.end());
          if (depth == 0) revertTo = out.size();
          out.insert(out.end(), all.begin(), all.end());
          continue;
        }
        ++p;
        if (u == 'I' || u == 'F' || u == 'E' || u == 'D' || u == 'G' || u == 'A') {
          for (int k = 0; k < (r < 0 ? 1 : r); ++k) out.push_back(u);
        }
        num();  // width
        blanks();
        if (p < s.size() && s[p] == '.') {
          ++p;
          num();
        }
      }
    }
  } sc{fmt, 0, 0};
  sc.blanks();
  ++sc.p;  // the opening parenthesis
  std::vector<Item> items;
  std::size_t n = 0;
  std::vector<char> codes = sc.list(0);
  if (reverting) {
    std::vector<char> again(codes.begin() + static_cast<long>(sc.revertTo), codes.end());
    if (!again.empty()) {
      codes.insert(codes.end(), again.begin(), again.end());
      codes.push_back(again.front());
    }
  }
  for (char c : codes) {
    if (c == 'I') items.push_back(I(intValues[n % 10]));
    else if (c == 'A') items.push_back(S(texts[n % 6]));
    else items.push_back(R(realValues[n % 12]));
    ++n;
  }
  return items;
}

}  // namespace quelt::oracle
