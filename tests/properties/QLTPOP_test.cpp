// The Mulliken record on unit 16 and its listing table, the header-only record of FLAG 0, and a
// full device on unit 16: the error line on the listing, and the run goes on.
#include "properties/properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../electronic/report_fixture.h"
#include "shared/format.h"

namespace quelt {
namespace {

class QLTPOPTest : public testing::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    keywords("1SCF");
    water();  // diagonal 1.9, 1.6, 1.5, 1.6 on oxygen, 0.7 on each hydrogen
  }
};

TEST_F(QLTPOPTest, WritesPopulationsAndChargesOnUnit16AndTheListing) {
  QLTPOP(DENSMAT.PTOT.raw(), 1);
  CLOSE(16);
  EXPECT_EQ(lines("fort.16"), (std::vector<std::string>{"   1      MULLIKEN POPULATION AND CHARGE",
                                                        "    6.600000   -0.600000", "    0.700000    0.300000",
                                                        "    0.700000    0.300000"}));
  EXPECT_EQ(after(lines("FOR006"), "MULLIKEN POPULATIONS AND CHARGES", 3),
            (std::vector<std::string>{"        1       6.600000        -0.600000",
                                      "        2       0.700000         0.300000",
                                      "        3       0.700000         0.300000"}));
}

TEST_F(QLTPOPTest, FlagZeroWritesOnlyTheHeader) {
  QLTPOP(DENSMAT.PTOT.raw(), 0);
  CLOSE(16);
  EXPECT_EQ(lines("fort.16"), (std::vector<std::string>{"   0      MULLIKEN POPULATION AND CHARGE"}));
  EXPECT_FALSE(has(lines("FOR006"), "MULLIKEN"));
}

TEST_F(QLTPOPTest, AFullDeviceIsReportedOnTheListingAndTheRunGoesOn) {
  OPEN(16, "/dev/full");
  EXPECT_NO_THROW(QLTPOP(DENSMAT.PTOT.raw(), 1));
  EXPECT_NO_THROW(QLTBDS(DENSMAT.PTOT.raw(), 2));
  const double xyz[3] = {0.0, 0.0, 0.0}, q[1] = {0.0}, e[4] = {-1.0, -0.5, 0.5, 1.0};
  EXPECT_NO_THROW(QLTSYB(1, xyz, q, 0, e, 2, -57.8, 12.6, 0, 1.9));
  CLOSE(16);
  const auto l = lines("FOR006");
  EXPECT_EQ(find(l, "MULLIKEN POPULATIONS AND CHARGES"), 0);  // the header already failed
  EXPECT_TRUE(has(l, "Error writing SYBYL Mulliken population output"));
  EXPECT_TRUE(has(l, " Error Writing Bond Indices Output"));
  EXPECT_TRUE(has(l, "Error writing SYBYL QUELT output"));
  WRITEF(6, "(A)", " STILL RUNNING");
  EXPECT_TRUE(has(lines("FOR006"), " STILL RUNNING"));
}

}  // namespace
}  // namespace quelt
