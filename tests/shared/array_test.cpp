/*
 * Pins the arrays' indexing from 1, their column-major layout, the bounds error and the packed
 * triangle numbering.
 */
#include "shared/array.h"

#include <gtest/gtest.h>

#include "shared/stop.h"

namespace quelt {

TEST(Array2, StoresColumnByColumnWithFirstIndexFastest) {
  Array2<double> a("TEST.A", 3, 2);
  a(2, 1) = 5.0;
  a(1, 2) = 7.0;
  EXPECT_EQ(a.raw()[1], 5.0);
  EXPECT_EQ(a.raw()[3], 7.0);
  // With 3 rows, (1, 2) is linear element (2-1)*3+1 = 4, raw offset 3.
  EXPECT_EQ(a(4), 7.0);
}

TEST(Array1, OverrunIsARunTimeErrorNamingTheArray) {
  Array1<int> a("MOLSPEC.ATNUM", 220);
  a(220) = 1;  // the last element is fine
  try {
    a(221) = 1;
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("MOLSPEC.ATNUM(221)"), std::string::npos) << e.what();
  }
}

TEST(PackedIndex, LowerTriangleByRows) {
  EXPECT_EQ(packedIndex(1, 1), 1);
  EXPECT_EQ(packedIndex(2, 1), 2);
  EXPECT_EQ(packedIndex(2, 2), 3);
  // Rows 1 to 3 take 6 places, so (4, 3) is 6+3 = 9.
  EXPECT_EQ(packedIndex(4, 3), 9);
}

}  // namespace quelt
