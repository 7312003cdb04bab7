#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "electronic/electronic.h"
#include "linalg_testing.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::Vec;

constexpr int kN = 8;

void newJobWithAreas() {
  static bool sized = false;
  if (!sized) initialiseStorage(kSize220);
  sized = true;
  ++CALCNO;
}

double* col(Vec& c, int k) { return &c[static_cast<std::size_t>(k - 1) * kN]; }

// Runs SWAP with the listing on a file and returns the lines it wrote.
std::vector<std::string> swapListing(Vec& C, int nocc, int& fillmo, bool expectStop = false) {
  const char* name = "swap_listing.txt";
  std::remove(name);
  OPEN(6, name);
  if (expectStop)
    EXPECT_THROW(SWAP(C.data(), kN, kN, nocc, fillmo), StopRun);
  else
    SWAP(C.data(), kN, kN, nocc, fillmo);
  CLOSE(6);
  std::vector<std::string> lines;
  std::ifstream in(name);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::remove(name);
  return lines;
}

// FILL=3 with five doubly occupied orbitals: orbital 3 is stored; found later at position 7,
// slightly mixed, it is moved to position 5 and the orbital that was at 5 goes to 7.
TEST(SWAP, MovesTheFollowedOrbitalToTheHighestDoublyOccupiedPosition) {
  newJobWithAreas();
  const Vec C0 = testing::randomOrthogonal(kN, 3);
  Vec C = C0;
  int fillmo = -3;
  EXPECT_TRUE(swapListing(C, 5, fillmo).empty());
  EXPECT_EQ(fillmo, 3);
  EXPECT_EQ(C, C0);
  for (int i = 1; i <= kN; ++i) EXPECT_EQ(SWAPW.SWAPV1(i), C0[static_cast<std::size_t>(2 * kN + i - 1)]);

  // The next solution: orbital 3 has moved to 7 and mixed a little with orbital 6.
  Vec C1 = C0;
  const double c = std::cos(0.2), s = std::sin(0.2);
  for (int i = 0; i < kN; ++i) {
    const double o3 = col(C1, 3)[i], o7 = col(C1, 7)[i], o6 = col(C1, 6)[i];
    col(C1, 7)[i] = c * o3 + s * o6;
    col(C1, 6)[i] = -s * o3 + c * o6;
    col(C1, 3)[i] = o7;
  }
  Vec C2 = C1;
  EXPECT_TRUE(swapListing(C2, 5, fillmo).empty());
  EXPECT_EQ(fillmo, 7);
  for (int i = 0; i < kN; ++i) {
    EXPECT_EQ(col(C2, 5)[i], col(C1, 7)[i]);
    EXPECT_EQ(col(C2, 7)[i], col(C1, 5)[i]);
  }
  // Still where it was found last: nothing changes.
  Vec C3 = C0;
  fillmo = 3;
  EXPECT_TRUE(swapListing(C3, 5, fillmo).empty());
  EXPECT_EQ(fillmo, 3);
  EXPECT_EQ(C3, C0);
}

// The followed orbital spread over three levels with overlaps 0.6, 0.64 and 0.48: no overlap
// passes 0.7071, so the caution line names the best one, which is taken.
TEST(SWAP, TakesTheBestMatchWithACautionWhenTheOrbitalHasMixedStrongly) {
  newJobWithAreas();
  Vec C(static_cast<std::size_t>(kN) * kN, 0.0);
  for (int i = 0; i < kN; ++i) C[static_cast<std::size_t>(i) * kN + i] = 1.0;
  int fillmo = -3;
  swapListing(C, 5, fillmo);
  // An orthogonal 3 x 3 matrix M whose first column is r; new orbital 2 + k = sum_l M(k, l) e_{2+l}.
  const double r[3] = {0.6, 0.64, 0.48};
  double M[3][3];
  for (int k = 0; k < 3; ++k) M[k][0] = r[k];
  const double u[3] = {0.0, 0.6, -0.8};  // orthogonal to r: 0.384 - 0.384 = 0
  double u2 = 0.0;
  for (double x : u) u2 += x * x;
  for (int k = 0; k < 3; ++k) M[k][1] = u[k] / std::sqrt(u2);
  M[0][2] = r[1] * M[2][1] - r[2] * M[1][1];
  M[1][2] = r[2] * M[0][1] - r[0] * M[2][1];
  M[2][2] = r[0] * M[1][1] - r[1] * M[0][1];
  Vec C1(static_cast<std::size_t>(kN) * kN, 0.0);
  for (int i = 0; i < kN; ++i) C1[static_cast<std::size_t>(i) * kN + i] = 1.0;
  for (int k = 0; k < 3; ++k)
    for (int l = 0; l < 3; ++l) col(C1, 3 + k)[2 + l] = M[k][l];
  const Vec before = C1;
  const auto lines = swapListing(C1, 5, fillmo);
  EXPECT_EQ(lines, (std::vector<std::string>{"", " CAUTION !!! SUM IN SWAP VERY SMALL, SUMMAX =   0.64000 JFILL=  4"}));
  EXPECT_EQ(fillmo, 4);
  EXPECT_EQ(C1, before);  // position 4 is already doubly occupied
}

// FILL values that name no orbital would read outside the eigenvectors or compare against a
// reference never stored; they stop the run with a message instead.
TEST(SWAP, StopsOnAFillValueThatNamesNoOrbital) {
  const struct { int fillmo; const char* line; } cases[] = {
      {-9, " FILL =     9 IS NOT AN ORBITAL: IT MUST LIE BETWEEN 1 AND     8"},
      {0, " FILL =     0 IS NOT AN ORBITAL: IT MUST LIE BETWEEN 1 AND     8"},
      {3, " FILL =    -3 IS NOT AN ORBITAL: IT MUST LIE BETWEEN 1 AND     8"},  // FILL=-3: nothing stored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fillmo);
    newJobWithAreas();
    Vec C = testing::randomOrthogonal(kN, 4);
    int fillmo = c.fillmo;
    EXPECT_EQ(swapListing(C, 5, fillmo, true), (std::vector<std::string>{"", c.line}));
  }
}

// A reference stored in an earlier job does not count for the next one.
TEST(SWAP, AReferenceFromAnEarlierJobIsNotUsed) {
  newJobWithAreas();
  Vec C = testing::randomOrthogonal(kN, 4);
  int fillmo = -2;
  swapListing(C, 5, fillmo);
  newJobWithAreas();
  swapListing(C, 5, fillmo, true);
}

// With no doubly occupied orbital there is no position to move the orbital to.
TEST(SWAP, MovesNothingWithoutDoublyOccupiedOrbitals) {
  newJobWithAreas();
  const Vec C0 = testing::randomOrthogonal(kN, 6);
  Vec C = C0;
  int fillmo = -6;
  swapListing(C, 0, fillmo);
  EXPECT_TRUE(swapListing(C, 0, fillmo).empty());
  EXPECT_EQ(fillmo, 6);
  EXPECT_EQ(C, C0);
}

}  // namespace
}  // namespace quelt
