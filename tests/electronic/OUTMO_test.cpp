#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "electronic/electronic.h"
#include "report_fixture.h"

namespace quelt {
namespace {

using testing::ReportTest;

class OUTMOTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    keywords("1SCF OUTMO");
    water();
    ZETAS.ZS(8) = 2.7, ZETAS.ZP(8) = 2.6, ZETAS.ZD(8) = 0.0;
    ZETAS.ZS(1) = 1.3, ZETAS.ZP(1) = 0.0, ZETAS.ZD(1) = 0.0;
    // Element (i, j) of the vectors is i + j/10, so the column order shows.
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 6; ++j) {
        eigvec(EIGVEC.CALPHA, i, j) = i + j / 10.0;
        eigvec(EIGVEC.CBETAV, i, j) = -(i + j / 10.0);
      }
  }
  void write(int uhf) {
    OUTMO(EIGVEC.CALPHA.raw(), EIGVEC.CBETAV.raw(), uhf, HCOREM.raw(), 6, DENSMAT.PTOT.raw(), SCRAREA.RAW.raw(),
          EIGVEC.EALPHA.raw(), EIGVEC.EBETAV.raw());
  }
  static std::vector<double> numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
  }
};

TEST_F(OUTMOTest, WritesTheBlocksOfAnRhfJobInOrder) {
  write(0);
  const auto got = lines("FOR025");
  // Title, counts, codes, three coordinate lines, ranges, two exponent lines, six coefficient
  // lines (36 values) and one eigenvalue line.
  ASSERT_EQ(got.size(), 16u);
  EXPECT_EQ(got[0], padded("FILLED AREAS", 80));
  EXPECT_EQ(got[1], "    3    6    8");
  EXPECT_EQ(got[2], "    8    1    1");
  EXPECT_EQ(got[6], "    1    4    5    5    6    6");
  EXPECT_EQ(got[7], "   2.70000   1.30000   1.30000   2.60000   0.00000   0.00000   0.00000");
  EXPECT_EQ(got[8], "   0.00000   0.00000");
  EXPECT_EQ(got[9], "   1.10000   2.10000   3.10000   4.10000   5.10000   6.10000   1.20000");
  EXPECT_EQ(got[14], "   6.60000");
  EXPECT_EQ(got[15], " -30.00000 -25.00000 -20.00000 -15.00000 -10.00000  -5.00000");
  // The coordinates are those of the geometry: two bonds of 0.96 at 104.5 degrees.
  std::vector<std::vector<double>> xyz;
  for (int i = 3; i <= 5; ++i) {
    ASSERT_EQ(got[static_cast<std::size_t>(i)].size(), 30u);
    xyz.push_back(numbers(got[static_cast<std::size_t>(i)]));
  }
  auto dist = [&](int a, int b) {
    double s = 0.0;
    for (int m = 0; m < 3; ++m) s += std::pow(xyz[a][m] - xyz[b][m], 2);
    return std::sqrt(s);
  };
  EXPECT_NEAR(dist(0, 1), 0.96, 1e-5);
  EXPECT_NEAR(dist(0, 2), 0.96, 1e-5);
  EXPECT_NEAR(dist(1, 2), 2 * 0.96 * std::sin(52.25 * testing::kRad), 2e-5);
}

TEST_F(OUTMOTest, AddsTheBetaSetUnderUhfAndStartsAfreshEachCall) {
  write(1);
  write(1);
  const auto got = lines("FOR025");
  ASSERT_EQ(got.size(), 23u);
  EXPECT_EQ(got[16], "  -1.10000  -2.10000  -3.10000  -4.10000  -5.10000  -6.10000  -1.20000");
  EXPECT_EQ(got[22], " -29.00000 -24.00000 -19.00000 -14.00000  -9.00000  -4.00000");
  write(0);  // a shorter file replaces the longer one
  EXPECT_EQ(lines("FOR025").size(), 16u);
}

class GEOLOGTest : public ReportTest {};

TEST_F(GEOLOGTest, HoldsOnlyTheLatestGeometryAsDataLines) {
  keywords("EF");
  water();
  GEOLOG(1, 0.5, 3000.0, 1.0, -57.0);
  GEOARR.GEO(1, 2) = 0.97;
  GEOLOG(2, 0.5, 2999.0, 0.5, -57.1);
  const auto got = lines("geolog.dat");
  // The keyword and title lines, then the data lines as the geometry writer makes them.
  OPEN(18, "reference");
  GEOUT(18);
  CLOSE(18);
  EXPECT_EQ(got, lines("reference"));
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0], " EF");
  EXPECT_NE(got[4].find("0.9700000"), std::string::npos);
}

}  // namespace
}  // namespace quelt
