#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "electronic/electronic.h"
#include "scf_testing.h"
#include "shared/storage.h"

namespace quelt {
namespace {

using namespace testing;

struct History {
  Vec next, prev, diag;
};

void useKeywords(const char* keys) {
  freshJob();
  KEYLINE = std::string(keys) + std::string(241 - std::string(keys).size(), ' ');
}

// A packed matrix of order n with the given diagonal and a fixed off-diagonal pattern.
Vec withDiagonal(const std::vector<double>& d, double off) {
  const int n = static_cast<int>(d.size());
  Vec p(packedSize(n), 0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) p[packedIndex(i, j) - 1] = i == j ? d[i - 1] : off * (i + j);
  return p;
}

// Early iterations: no damping, no extrapolation; only the clamp to [0, 2] and the
// renormalisation of the diagonal to the electron count change the new density.
TEST(CNVG, EarlyIterationOnlyClampsAndRenormalises) {
  TrapsOn traps;
  useKeywords(" 1SCF");
  History h{withDiagonal({2.3, 0.5, -0.1}, 0.01), withDiagonal({1.0, 1.0, 0.7}, 0.02), {0.0, 0.0, 0.0}};
  const Vec given = h.next;
  double pl = -1.0;
  CNVG(h.next.data(), h.prev.data(), h.diag.data(), 3, 2, pl);
  EXPECT_DOUBLE_EQ(pl, 1.3);
  double sum = 0.0;
  for (int i = 1; i <= 3; ++i) {
    const double v = h.next[packedIndex(i, i) - 1];
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 2.0);
    sum += v;
  }
  EXPECT_NEAR(sum, 2.7, 1e-12);  // the electrons of the new density
  EXPECT_DOUBLE_EQ(h.next[0], 2.0);
  EXPECT_NEAR(h.next[packedIndex(2, 2) - 1], 0.7, 1e-12);
  for (int i = 2; i <= 3; ++i)
    for (int j = 1; j < i; ++j) EXPECT_DOUBLE_EQ(h.next[packedIndex(i, j) - 1], given[packedIndex(i, j) - 1]);
  EXPECT_EQ(h.next, h.prev);
  EXPECT_DOUBLE_EQ(h.diag[0], 1.0);
}

// Later iterations damp each diagonal element to a move of at most 0.05.
TEST(CNVG, LaterIterationsDampDiagonalMovesToFiveHundredths) {
  TrapsOn traps;
  useKeywords(" 1SCF");
  // The previous two diagonals lie on a line through the new one, so nothing is extrapolated.
  History h{withDiagonal({1.3, 0.7}, 0.0), withDiagonal({1.0, 1.0}, 0.0), {0.7, 1.3}};
  double pl = 0.0;
  CNVG(h.next.data(), h.prev.data(), h.diag.data(), 2, 6, pl);
  EXPECT_NEAR(pl, 0.3, 1e-15);
  EXPECT_DOUBLE_EQ(h.next[0], 1.05);
  EXPECT_DOUBLE_EQ(h.next[2], 0.95);
}

// Every third iteration a geometric sequence of diagonals is extrapolated to its limit:
// 1.0, 1.2, 1.3 -> 1.4 and 1.0, 0.8, 0.7 -> 0.6.
TEST(CNVG, ExtrapolatesAGeometricSequenceToItsLimit) {
  TrapsOn traps;
  useKeywords(" 1SCF");
  History h{withDiagonal({1.3, 0.7}, 0.0), withDiagonal({1.2, 0.8}, 0.0), {1.0, 1.0}};
  h.next[1] = 0.3;
  h.prev[1] = 0.2;
  double pl = 0.0;
  CNVG(h.next.data(), h.prev.data(), h.diag.data(), 2, 3, pl);
  EXPECT_NEAR(h.next[0], 1.4, 1e-12);
  EXPECT_NEAR(h.next[2], 0.6, 1e-12);
  EXPECT_NEAR(h.next[1], 0.4, 1e-12);  // off-diagonal moved by the same factor
}

TEST(CNVG, UnrestrictedDensityNeverExceedsOne) {
  TrapsOn traps;
  useKeywords(" UHF");
  History h{withDiagonal({1.6, 0.2, 0.1}, 0.0), withDiagonal({0.5, 0.5, 0.5}, 0.0), {0.5, 0.5, 0.5}};
  double pl = 0.0;
  CNVG(h.next.data(), h.prev.data(), h.diag.data(), 3, 2, pl);
  double sum = 0.0;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_LE(h.next[packedIndex(i, i) - 1], 1.0);
    sum += h.next[packedIndex(i, i) - 1];
  }
  EXPECT_NEAR(sum, 1.9, 1e-12);
}

}  // namespace
}  // namespace quelt
