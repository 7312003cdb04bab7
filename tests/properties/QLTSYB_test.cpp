// The molecule summary on unit 16: its records as laid out, the dipole of an ion written as 0,
// and the orbital energies around the highest occupied orbital always four, with 0 standing for
// an orbital the molecule does not have (below the first or above the last).
#include "properties/properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../electronic/report_fixture.h"

namespace quelt {
namespace {

class QLTSYBTest : public testing::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    keywords("1SCF");
    water();  // six orbitals
  }
  std::vector<std::string> summary(int noccup, int icharge) {
    const double xyz[6] = {0.0, 0.0, 0.0, 0.96, 0.0, 0.0}, q[2] = {-0.3, 0.3};
    const double eig[6] = {-40.0, -20.0, -15.0, -12.5, 4.25, 6.0};
    QLTSYB(2, xyz, q, 1, eig, noccup, -57.8, 12.5, icharge, 1.86);
    CLOSE(16);
    const auto l = lines("fort.16");
    std::remove("fort.16");
    return l;
  }
};

TEST_F(QLTSYBTest, WritesTheAtomsTheFrontierOrbitalsTheHeatAndTheDipole) {
  EXPECT_EQ(summary(4, 0), (std::vector<std::string>{
                               "   1   2",
                               "    0.000000    0.000000    0.000000   -0.300000",
                               "    0.960000    0.000000    0.000000    0.300000",
                               "  -15.000000  -12.500000    4.250000    6.000000     4  HOMOs,LUMOs,# of occupied MOs",
                               "  -57.800000   12.500000    HF and IP",
                               "   0     1.860  Charge,Dipole Moment"}));
  EXPECT_EQ(summary(4, -1).back(), "  -1     0.000  Charge,Dipole Moment");
}

TEST_F(QLTSYBTest, OrbitalsTheMoleculeLacksAreWrittenAsZeroInTheirPlace) {
  const struct {
    int noccup;
    const char* line;
  } cases[] = {
      {1, "    0.000000  -40.000000  -20.000000  -15.000000     1  HOMOs,LUMOs,# of occupied MOs"},
      {5, "  -12.500000    4.250000    6.000000    0.000000     5  HOMOs,LUMOs,# of occupied MOs"},
      {6, "    4.250000    6.000000    0.000000    0.000000     6  HOMOs,LUMOs,# of occupied MOs"},
  };
  for (const auto& c : cases) EXPECT_EQ(summary(c.noccup, 0)[3], c.line) << c.noccup;
}

}  // namespace
}  // namespace quelt
