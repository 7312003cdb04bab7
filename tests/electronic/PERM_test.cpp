// The arrangements of electrons over the active M.O.s.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ci_testing.h"

namespace quelt {
namespace {

using namespace quelt::testing;

TEST(PERM, ListsArrangementsWithTheHighestOrbitalFastest) {
  const struct {
    int electrons, orbitals;
    std::vector<std::vector<int>> columns;
  } cases[] = {
      {2, 4, {{1, 1, 0, 0}, {1, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}}},
      {0, 3, {{0, 0, 0}}},
      {3, 3, {{1, 1, 1}}},
      {1, 3, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
  };
  for (const auto& c : cases) {
    int tab[kActiveOrbitals * kPermColumns];
    int narr = -1;
    PERM(tab, c.electrons, c.orbitals, kActiveOrbitals, narr);
    ASSERT_EQ(narr, static_cast<int>(c.columns.size()));
    for (int k = 0; k < narr; ++k)
      for (int o = 0; o < c.orbitals; ++o) EXPECT_EQ(tab[k * kActiveOrbitals + o], c.columns[static_cast<std::size_t>(k)][static_cast<std::size_t>(o)]);
  }
}

TEST(PERM, MoreParticlesThanOrbitalsGiveNoArrangementAndBeyondSixtyNothingIsWritten) {
  int narr = -1;
  int tab[kActiveOrbitals * kPermColumns + 10];
  PERM(tab, 4, 3, kActiveOrbitals, narr);
  EXPECT_EQ(narr, 0);
  // 5 of 10 has 252 arrangements: the first 60 are stored, the space after them untouched.
  std::fill(std::begin(tab), std::end(tab), 7);
  PERM(tab, 5, 10, kActiveOrbitals, narr);
  EXPECT_EQ(narr, kPermColumns);
  for (int k = kActiveOrbitals * kPermColumns; k < kActiveOrbitals * kPermColumns + 10; ++k) EXPECT_EQ(tab[k], 7);
  // column 60 is the 60th set in order: {1,2,...} ... checked through its electron count
  int count = 0;
  for (int o = 0; o < 10; ++o) count += tab[59 * kActiveOrbitals + o];
  EXPECT_EQ(count, 5);
}

}  // namespace
}  // namespace quelt
