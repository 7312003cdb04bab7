/*
 * Checks the text TIMOUT writes for a time in seconds, reading it back from the file of the unit
 * it was given: FOR006 for unit 6, FOR011 for unit 11.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "electronic/electronic.h"
#include "report_fixture.h"

namespace quelt {
namespace {

using testing::ReportTest;

class TIMOUTTest : public ReportTest {};

// Each time gives one line, in the order of the table. For 200000 s, two days leave 27200 s, seven
// hours leave 2000 s, and 33 minutes leave 20 s.
TEST_F(TIMOUTTest, ChoosesTheLargestUnitThatIsNotZero) {
  const std::string head = "          COMPUTATION TIME = ";
  const struct {
    double t;
    std::string line;
  } cases[] = {
      {59.5, head + " 59.500 SECONDS"},
      {0.0, head + "  0.000 SECONDS"},
      {3725.25, head + " 1 HOURS  2 MINUTES AND   5.250 SECONDS"},
      {86400.0, head + " 1 DAY   0 HOURS  0 MINUTES AND   0.000 SECONDS"},
      {200000.0, head + " 2 DAYS   7 HOURS 33 MINUTES AND  20.000 SECONDS"},
      {125.0, head + " 2 MINUTES AND   5.000 SECONDS"},
      // The split in floating point can show a whole number of minutes as one less and 60 seconds.
      {780.0, head + "12 MINUTES AND  60.000 SECONDS"},
  };
  for (const auto& c : cases) TIMOUT(6, c.t);
  const auto got = lines("FOR006");
  // Must stop on a mismatch, since the loop indexes both lists together.
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].line) << "t = " << cases[i].t;
}

TEST_F(TIMOUTTest, KeepsTheLayoutForAHundredDays) {
  TIMOUT(11, 100.0 * 86400.0 + 3600.0);
  const auto got = lines("FOR011");
  ASSERT_EQ(got.size(), 1u);
  // The day count has two places, so 100 prints as asterisks while the rest keeps its columns.
  EXPECT_EQ(got[0], "          COMPUTATION TIME = ** DAYS   1 HOURS  0 MINUTES AND   0.000 SECONDS");
}

}  // namespace
}  // namespace quelt
