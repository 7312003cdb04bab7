/*
 * Checks the helpers that take an input line apart: NUCHAR turns its fields into numbers, GETVAL
 * tells a name from a number, and UPCASE raises letters. Results come back through reference
 * arguments, and NUCHAR and UPCASE also change the caller's text.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "control/control.h"
#include "shared/text.h"

namespace quelt {
namespace {

struct NucharCase {
  const char* line;
  std::vector<double> values;
};

// A field without a number borrows the next one to its right: in "C 1.0 X 2.0" the C gets 1.0 and
// the X gets 2.0, so two numbers fill four fields. WORD has nothing to its right and gets 0.
TEST(NUCHAR, GivesEachFieldTheFirstNumberAtOrToTheRightOfIt) {
  const NucharCase cases[] = {
      {"C 1.0 X 2.0", {1.0, 1.0, 2.0, 2.0}},
      {"1,2,3", {1.0, 2.0, 3.0}},
      {"1\t2\t3", {1.0, 2.0, 3.0}},
      {"  4.5   -6  ", {4.5, -6.0}},
      {"", {}},
      {"WORD", {0.0}},
  };
  for (const auto& c : cases) {
    std::string line = padded(c.line, 80);
    std::array<double, 40> values{};
    // Starts at -1 so that the empty line passes only if NUCHAR itself sets the count to zero.
    int count = -1;
    NUCHAR(line, values, count);
    ASSERT_EQ(count, static_cast<int>(c.values.size())) << c.line;
    for (int k = 0; k < count; ++k) EXPECT_EQ(values[k], c.values[k]) << c.line << " field " << k + 1;
  }
}

TEST(NUCHAR, TurnsTabsAndCommasIntoBlanksInTheCallersLine) {
  std::string line = padded("1,2\t3", 80);
  std::array<double, 40> values{};
  int count = 0;
  NUCHAR(line, values, count);
  EXPECT_EQ(line, padded("1 2 3", 80));
}

TEST(NUCHAR, HoldsFortyFieldsAndLooksAtEightyColumnsOnly) {
  std::string line;
  // Each pass adds two columns, so forty sevens fill columns 1 to 80 exactly and also fill the
  // array.
  for (int k = 0; k < 40; ++k) line += "7 ";
  line += "9 9 9";  // past column 80
  std::array<double, 40> values{};
  int count = 0;
  NUCHAR(line, values, count);
  EXPECT_EQ(count, 40);
  EXPECT_EQ(values[39], 7.0);
}

// The value -999 signals a name, which is cut to 12 characters. R12 is a name, but r1 reads as 1
// with a blank name.
TEST(GETVAL, TellsNamesFromNumbers) {
  struct Case {
    const char* field;
    double value;
    const char* name;
  };
  const Case cases[] = {
      {"R12 1.0", -999.0, "R12 "},
      {"-ANG 1", -999.0, "-ANG "},
      {"1.09 R", 1.09, ""},
      {"r1 ", 1.0, ""},
      {"ab ", 0.0, ""},
      {"AVERYLONGNAMEINDEED ", -999.0, "AVERYLONGNAM"},
  };
  for (const auto& c : cases) {
    double value = 0.0;
    std::string name;
    GETVAL(padded(c.field, 80), value, name);
    EXPECT_EQ(value, c.value) << c.field;
    EXPECT_EQ(name, padded(c.name, 12)) << c.field;
  }
}

TEST(UPCASE, ChangesOnlyLettersInTheFirstEightyColumns) {
  std::string text = "pm3 ef t=2h, x-1.5; " + std::string(60, 'a') + "zz";
  UPCASE(text);
  EXPECT_EQ(text, "PM3 EF T=2H, X-1.5; " + std::string(60, 'A') + "zz");
}

}  // namespace
}  // namespace quelt
