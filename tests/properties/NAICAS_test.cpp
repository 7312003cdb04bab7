// The checkpoint ESP.DUMP: a finished dump resumed without work and with the same potentials,
// a dump of the s functions resumed with the p-p pairs from point 1, and dumps of another
// calculation or with counters out of range refused.
#include "properties/properties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "esp_fixture.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

class NAICASTest : public testing::EspFixture {
 protected:
  void SetUp() override {
    EspFixture::SetUp();
    std::remove("ESP.DUMP");
    water();
    espAtoms(2.6, 23);
  }
  std::vector<double> potentials() const { return {ESPWORK.PTPOT.raw(), ESPWORK.PTPOT.raw() + ESPGEO.NESPPT}; }
  static std::vector<char> bytes() {
    std::ifstream in("ESP.DUMP", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void put(const std::vector<char>& b) {
    std::ofstream out("ESP.DUMP", std::ios::binary);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
  }
  // Integer w (0-based) of the head record, after its length marker.
  static void patch(std::vector<char>& b, int w, std::int32_t v) { std::memcpy(b.data() + 4 + 4 * w, &v, 4); }
  std::vector<std::string> refused() {
    keywords("1SCF ESP ESPRST");
    bool stopped = false;
    try {
      espAtoms(2.6, 23);
      ELESP();
    } catch (const StopRun&) {
      stopped = true;
    }
    EXPECT_TRUE(stopped);
    return lines("FOR006");
  }
};

TEST_F(NAICASTest, ResumingAFinishedDumpDoesNoWorkAndGivesTheSamePotentials) {
  ELESP();
  const std::vector<double> first = potentials();
  keywords("1SCF ESP ESPRST");
  CLOSE(6);
  std::remove("FOR006");
  OPEN(6, "FOR006");
  espAtoms(2.6, 23);
  ELESP();
  EXPECT_EQ(potentials(), first);
  const auto l = lines("FOR006");
  EXPECT_FALSE(has(l, "NAICAS DUMPED"));
  // 23 points: dumps after points 2, 4, ..., 22; the resumed part does point 23 alone.
  EXPECT_FALSE(has(l, "NAICAP DUMPED"));
}

TEST_F(NAICASTest, ADumpOfTheSFunctionsResumesWithThePPairsFromPointOne) {
  ELESP();
  const std::vector<double> first = potentials();
  // Say that only the s functions were done (their last dump): the p-p part must start again
  // from point 1 on top of the s part's sums. The sums stored stand for a finished NAICAP, so
  // take them from a run of NAICAS alone.
  keywords("1SCF ESP");
  espAtoms(2.6, 23);
  for (int k = 1; k <= ESPGEO.NESPPT; ++k) ESPWORK.PTACC(k) = 0.0;
  NAICAS();
  keywords("1SCF ESP ESPRST");
  CLOSE(6);
  std::remove("FOR006");
  OPEN(6, "FOR006");
  espAtoms(2.6, 23);
  ELESP();
  EXPECT_EQ(potentials(), first);
  const auto l = lines("FOR006");
  EXPECT_FALSE(has(l, "NAICAS DUMPED"));
  EXPECT_TRUE(has(l, "NAICAP DUMPED:  10.00 PERCENT COMPLETE"));
  EXPECT_TRUE(has(l, "NAICAP DUMPED: 110.00 PERCENT COMPLETE"));  // 11 dumps of 2 points each
}

TEST_F(NAICASTest, ADumpOfAnotherCalculationOrWithCountersOutOfRangeIsRefused) {
  const std::string refusal = " ESP.DUMP WAS NOT WRITTEN BY THIS ESP CALCULATION - IT IS NOT RESUMED";
  ELESP();
  const std::vector<char> good = bytes();
  // another geometry
  geometry({{8, 0, 0, 0, 0, 0, 0}, {1, 0.97, 0, 0, 1, 0, 0}, {1, 0.96, 104.5, 0, 1, 2, 0}}, false);
  EXPECT_TRUE(has(refused(), refusal));
  water();
  struct Case {
    const char* what;
    int word;
    std::int32_t value;
  } cases[] = {{"counter beyond the s functions", 0, 4}, {"negative counter", 0, -3}, {"points done beyond the points", 1, 24},
               {"function count", 2, 7}, {"point count", 4, 22}};
  for (const Case& c : cases) {
    std::vector<char> b = good;
    if (c.word == 1) patch(b, 0, 6);  // a NAICAP dump (2 x 3 s functions)
    patch(b, c.word, c.value);
    put(b);
    EXPECT_TRUE(has(refused(), refusal)) << c.what;
  }
  // A missing dump under ESPRST is an input/output error.
  std::remove("ESP.DUMP");
  keywords("1SCF ESP ESPRST");
  EXPECT_THROW(ELESP(), RuntimeError);
}

}  // namespace
}  // namespace quelt
