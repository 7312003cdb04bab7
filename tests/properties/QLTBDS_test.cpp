// The bond-index record on unit 16: the header 3, then each row of the lower triangle, ten
// values to a line.
#include "properties/properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../electronic/report_fixture.h"
#include "shared/array.h"

namespace quelt {
namespace {

using QLTBDSTest = testing::ReportTest;

TEST_F(QLTBDSTest, WritesTheLowerTriangleByRowsTenToALine) {
  const int n = 12;
  std::vector<double> b(static_cast<std::size_t>(n) * (n + 1) / 2);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) b[packedIndex(i, j) - 1] = i + 0.01 * j;
  QLTBDS(b.data(), n);
  CLOSE(16);
  const auto l = lines("fort.16");
  ASSERT_EQ(l.size(), 1u + 10 + 2 * 2);
  EXPECT_EQ(l[0], "   3");
  EXPECT_EQ(l[1], "  1.0100");
  EXPECT_EQ(l[3], "  3.0100  3.0200  3.0300");
  EXPECT_EQ(l[10], " 10.0100 10.0200 10.0300 10.0400 10.0500 10.0600 10.0700 10.0800 10.0900 10.1000");
  EXPECT_EQ(l[11], " 11.0100 11.0200 11.0300 11.0400 11.0500 11.0600 11.0700 11.0800 11.0900 11.1000");
  EXPECT_EQ(l[12], " 11.1100");
  EXPECT_EQ(l[14], " 12.1100 12.1200");
}

}  // namespace
}  // namespace quelt
