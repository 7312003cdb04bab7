/*
 * Checks READA, which finds and converts the first number at or after a column, and DIGIT, which
 * adds up digits from a given column. The tests cover which characters belong to a number, the
 * exact bits of the result, and numbers out of range, which must end in StopRun and not in a
 * floating-point trap. Tests that expect such stops open unit 6 first, because the message is
 * written there.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "control/control.h"
#include "shared/stop.h"
#include "shared/units.h"

namespace quelt {
namespace {

struct ReadaCase {
  const char* text;
  // Columns count from 1: in "A 12 B 34" column 4 is the digit 2, so reading from there gives 2
  // and not 12.
  int start;
  double want;
};

// Decimal reference values: what the digits mean, whatever the conversion's last bits.
const ReadaCase kReadaCases[] = {
    {"GNORM=0.05", 1, 0.05},
    {"T=2H", 1, 2.0},
    {"SCFCRT=1.D-8", 1, 1.0e-8},
    {"X=-.5", 1, -0.5},
    {"C.I.=4", 1, 4.0},
    {"2.5E3", 1, 2500.0},
    {"2.5D+3", 1, 2500.0},
    {"2.5d3", 1, 2500.0},
    {"2.5E ", 1, 2.5},
    {"1.5E- ", 1, 1.5},
    {"1.5E-", 1, 1.5},
    {"1.2.3", 1, 1.2},
    {"12-3", 1, 12.0},
    {"+.5", 1, 0.5},
    {"E5", 1, 5.0},
    {"NO NUMBER HERE", 1, 0.0},
    {"", 1, 0.0},
    {"ABC-", 1, 0.0},
    {"ABC.", 1, 0.0},
    {"ABC-.", 1, 0.0},
    {"- . -.X 7", 1, 7.0},
    {"--5", 1, -5.0},
    {"1E--5", 1, 1.0},
    {"1E-.5", 1, 0.31622776601683794},
    {"4.E2", 1, 400.0},
    {"1E5E3", 1, 1.0e5},
    {"1E-999", 1, 0.0},
    {"A 12 B 34", 5, 34.0},
    {"A 12 B 34", 4, 2.0},
    {"CHARGE=-2 T=3", 1, -2.0},
};

// The table holds some unusual forms. An exponent may have a fraction, so 1E-.5 is ten to the
// power -0.5; a second E ends the number, so 1E5E3 is 1e5; and the E of E5 is skipped as text,
// which leaves 5.
TEST(READA, ReadsTheFirstNumberAtOrAfterTheColumn) {
  for (const auto& c : kReadaCases) {
    const double got = READA(c.text, c.start);
    // The margin has an absolute and a relative part: 1e-15 when zero is wanted, about 2.5e-12 for
    // 2500.
    EXPECT_NEAR(got, c.want, 1e-15 * (1.0 + std::abs(c.want))) << "text \"" << c.text << "\" from " << c.start;
  }
}

TEST(READA, LeavesTheTextUnchangedAndNeverLooksPastItsEnd) {
  // The text ends at the sign; the column after it (a digit here) belongs to another text.
  const std::string backing = "1.5E-7";
  // A string_view has no terminating null, so its length is the only thing that keeps the reader
  // from the 7.
  EXPECT_EQ(READA(std::string_view(backing).substr(0, 5), 1), 1.5);
  const std::string point = "X=.5";
  EXPECT_EQ(READA(std::string_view(point).substr(0, 3), 1), 0.0);
  EXPECT_EQ(backing, "1.5E-7");
}

std::uint64_t bits(double x) {
  std::uint64_t b;
  // Copying the bytes avoids an aliasing violation. Comparing the integers is stricter than
  // comparing doubles, as it also tells 0.0 from -0.0.
  std::memcpy(&b, &x, 8);
  return b;
}

// The digit-by-digit sums: the fraction is the digits times 0.1, 0.1*0.1, ... added up, and
// then added to the integer part, which a correctly rounding conversion would not give.
TEST(READA, AccumulatesDigitsByRepeatedTenthsNotByCorrectRounding) {
  EXPECT_EQ(bits(READA("0.05", 1)), bits(5.0 * (0.1 * 0.1)));
  // Shows that the two methods differ for this number; without that, the line above would not
  // prove which one is used.
  EXPECT_NE(bits(READA("0.05", 1)), bits(0.05));
  EXPECT_EQ(bits(READA("0.3", 1)), bits(3 * 0.1));
  EXPECT_NE(bits(READA("0.3", 1)), bits(0.3));
  EXPECT_EQ(bits(READA("0.96", 1)), bits(9 * 0.1 + 6 * (0.1 * 0.1)));
  EXPECT_EQ(READA("1.09", 1), 1.0 + (0.0 * 0.1 + 9 * (0.1 * 0.1)));
  EXPECT_EQ(READA("-104.5", 1), -(104.0 + 5 * 0.1));
  EXPECT_EQ(bits(READA("2.5E-3", 1)), bits(2.5 * std::pow(10.0, -3.0)));
}

// Floating-point traps on, as in the program, for the length of a test.
struct TrapsOn {
  TrapsOn() {
    // Flags left by earlier arithmetic are cleared before the traps go on, so that a later look at
    // the flags sees only what the test raised.
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  }
  // Runs on every way out of the test, a failed ASSERT included, so the traps do not reach the
  // tests that follow.
  ~TrapsOn() { fedisableexcept(FE_ALL_EXCEPT); }
};

TEST(READA, StopsWithAMessageOnANumberTooLargeInsteadOfTrapping) {
  TrapsOn traps;
  OPEN(6, "reada_test_range.txt");
  EXPECT_EQ(READA("1E308", 1), 1e308);
  EXPECT_EQ(READA("123456789E300", 1), 123456789.0 * 1e300);
  // 1E308 fits in a double but 2E308 does not. 0E999 stops too, although its product would be
  // zero, so the exponent is refused on its own account.
  for (const char* text : {"1E999", "T=-1E999", "0E999", "2E308", "12345678901234567890E300", "1E99999999999999999999"}) {
    try {
      READA(text, 1);
      ADD_FAILURE() << "no stop for " << text;
    } catch (const StopRun&) {
    }
  }
  // A stop alone is not enough: the flags must still be clear, so the range has to be decided
  // before any operation overflows.
  EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_INVALID), 0);
  CLOSE(6);
  std::ifstream listing("reada_test_range.txt");
  std::string first;
  std::getline(listing, first);
  EXPECT_EQ(first, " Number out of range in the input: 1E999");
  std::remove("reada_test_range.txt");
}

TEST(READA, NeverTrapsOnRandomText) {
  TrapsOn traps;
  OPEN(6, "reada_test_listing.txt");  // the stop messages
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 gen(20240611);
  const char alphabet[] = "0123456789+-.eEdD  x=\t,";
  for (int n = 0; n < 20000; ++n) {
    // Lengths run from 0 to 39 and start columns from 1 to 3, so some reads begin beyond the end
    // of the text.
    std::string s(gen() % 40, ' ');
    for (char& c : s) c = alphabet[gen() % (sizeof alphabet - 1)];
    try {
      const double v = READA(s, 1 + static_cast<int>(gen() % 3));
      ASSERT_TRUE(std::isfinite(v)) << s;
    } catch (const StopRun&) {
    }
  }
  CLOSE(6, true);
}

// DIGIT passes over a sign among the integer digits, so -1-2 is -12, but a sign after the point
// ends the number. It does not search for a start: X12 gives 0 from column 1. READA differs, since
// its table has 12-3 giving 12.
TEST(DIGIT, SkipsBlanksAndSignsInTheIntegerPartAndStopsAtTheSecondPoint) {
  EXPECT_EQ(DIGIT("1 2", 1), 12.0);
  EXPECT_EQ(DIGIT("-1-2", 1), -12.0);
  EXPECT_EQ(DIGIT("+7", 1), 7.0);
  EXPECT_EQ(DIGIT("1.2.3", 1), 1.0 + 2 * 0.1);
  EXPECT_EQ(DIGIT("1.2-3", 1), 1.0 + 2 * 0.1);
  EXPECT_EQ(DIGIT("1. 5", 1), 1.0 + 5 * 0.1);
  EXPECT_EQ(DIGIT("X12", 1), 0.0);
  EXPECT_EQ(DIGIT("X12", 2), 12.0);
}

}  // namespace
}  // namespace quelt
