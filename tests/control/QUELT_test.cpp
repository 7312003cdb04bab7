/*
 * Checks how a run is steered: which calculation the keywords and the path atom select, what a
 * missing data file leads to, and how GETDA1 turns FOR005 into a working copy of 80-column lines.
 * The file tests begin with a ScratchFolder and close all units before they examine the files on
 * disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "scratch_folder.h"
#include "shared/stop.h"
#include "shared/units.h"

namespace quelt {
namespace {

using quelt::testing::ScratchFolder;

struct RouteCase {
  const char* keys;
  int pathAtom;
  Route want;
};

// The table fixes the precedence: SADDLE wins over FORCE, FORCE over DRC, and DRC over NLLSQ. A
// path atom alone gives PathS; PathK needs both STEP= and POINT=. IRC=1 goes to Force but a bare
// IRC goes to Drc, and the EF inside DEF does not count as a keyword.
TEST(QUELT, ChoosesTheFirstCalculationInItsOrder) {
  const RouteCase cases[] = {
      {" 1SCF", 0, Route::SinglePoint},
      {" 1SCF GRAD FORCE", 0, Route::SinglePoint},
      {" 1SCF", 3, Route::RefusedSinglePoint},
      {" 1SCF RESTART", 0, Route::Flepo},  // the single point is left to the resuming driver
      {" 1SCF RESTART FORCE", 0, Route::Force},
      {" SADDLE FORCE", 0, Route::Saddle},
      {" STEP1 STEP2 SADDLE", 0, Route::Saddle},
      {" STEP1 POINT1 STEP2 POINT2", 0, Route::Grid},
      {" STEP=0.1 POINT=10", 2, Route::PathK},
      {" STEP=0.1", 2, Route::PathS},
      {" POINT=10", 2, Route::PathS},
      {"", 2, Route::PathS},
      {" FORCE DRC", 0, Route::Force},
      {" DFORCE", 0, Route::Force},
      {" IRC=1", 0, Route::Force},
      {" THERMO ROT=2", 0, Route::Force},
      {" DRC NLLSQ", 0, Route::Drc},
      {" IRC", 0, Route::Drc},
      {" NLLSQ EF", 0, Route::Nllsq},
      {" SIGMA EF", 0, Route::Sigma},
      {" EF", 0, Route::Ef},
      {" TS", 0, Route::Ef},
      {" PM3", 0, Route::Flepo},
      {" PM3 DEF", 0, Route::Flepo},
      {"", 0, Route::Flepo},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chooseCalculation(c.keys, c.pathAtom), c.want) << "\"" << c.keys << "\" path " << c.pathAtom;
}

TEST(QUELT, CreatesAMissingDataFileAndStopsBeforeOpeningTheListing) {
  ScratchFolder scratch;
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(QUELT(), StopRun);
  // QUELT has left by an exception, so the test itself closes whatever units are still open.
  closeAllUnits();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " INPUT FILE MISSING OR EMPTY\n");
  EXPECT_TRUE(ScratchFolder::exists("FOR005"));
  EXPECT_TRUE(ScratchFolder::read("FOR005").empty());
  EXPECT_FALSE(ScratchFolder::exists("FOR006"));
}

TEST(GETDA1, CopiesTheFirstEightyColumnsOfEveryLine) {
  ScratchFolder scratch;
  // Holds 83 characters, so the copy must drop CUT and keep the 80 before it. Shorter lines, the
  // empty one included, are filled with blanks to 80.
  const std::string longLine = std::string(80, 'L') + "CUT";
  ScratchFolder::write("FOR005", " 1SCF\n" + longLine + "\n\n last line without its end");
  GETDA1();
  std::string line;
  std::vector<std::string> read;
  while (readLine(5, line) == ReadResult::Ok) read.push_back(line);
  closeAllUnits();
  const std::vector<std::string> want = {std::string(" 1SCF") + std::string(75, ' '), std::string(80, 'L'),
                                         std::string(80, ' '), " last line without its end" + std::string(54, ' ')};
  EXPECT_EQ(read, want);  // read back from unit 5, rewound
  EXPECT_EQ(ScratchFolder::lines("quelt6.tmp"), want);
  // The terms are the four lines as written, with their newlines: 83 characters plus one make 84,
  // and the last line has 26 and no newline. Padding or cutting the original would change the sum.
  EXPECT_EQ(ScratchFolder::read("FOR005").size(), 6 + 84 + 1 + 26u);  // the data file as it was
}

}  // namespace
}  // namespace quelt
