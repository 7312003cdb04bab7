#include "shared/constants.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "shared/format.h"
#include "shared/units.h"

namespace quelt {
namespace {

std::string onDisk(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A job killed from outside keeps only what reached the files. The streams hold whole blocks,
// so a cycle line written but not flushed is not yet on disk: the first checks show the loss
// that the flush prevents.
TEST(flushProgress, PutsTheLinesOfTheListingAndTheLogOnDiskAtOnce) {
  OPEN(6, "progress_listing");
  OPEN(11, "progress_log");
  WRITEF(6, "(' CYCLE:',I4,' TIME:',F8.3)", 3, 1.25);
  WRITEF(11, "(' CYCLE:',I4)", 3);
  EXPECT_EQ(onDisk("progress_listing"), "");
  EXPECT_EQ(onDisk("progress_log"), "");
  flushProgress();
  EXPECT_EQ(onDisk("progress_listing"), " CYCLE:   3 TIME:   1.250\n");
  EXPECT_EQ(onDisk("progress_log"), " CYCLE:   3\n");
  CLOSE(6);
  CLOSE(11);
}

TEST(flushProgress, LeavesUnitsThatAreNotOpenAlone) {
  CLOSE(6);
  CLOSE(11);
  flushProgress();
  EXPECT_FALSE(unitIsOpen(6));
  EXPECT_FALSE(unitIsOpen(11));
}

}  // namespace
}  // namespace quelt
