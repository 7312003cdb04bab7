/*
 * Puts keyword text and two titles into the shared KEYLINE and JOBTEXT, has WRTTXT write them to a
 * unit, and compares the lines read back from that unit's file. The shared text must be set before
 * the write, and a ScratchFolder must exist before the unit is opened. Expected lines run in file
 * order: keyword segments, then comment, then title.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "scratch_folder.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

using quelt::testing::ScratchFolder;

// Sets KEYLINE from its three segments (each placed at its first column) and the titles.
void setJob(const std::string& s1, const std::string& s2, const std::string& s3, const std::string& comment,
            const std::string& title) {
  // Segments start at columns 1, 81 and 161; the final blank makes 241 characters.
  KEYLINE = padded(s1, 80) + padded(s2, 80) + padded(s3, 80) + " ";
  JOBTEXT.JOBCOMMENT = padded(comment, 81);
  JOBTEXT.JOBTITLE = padded(title, 81);
}

std::vector<std::string> written(int unit) {
  const std::string name = "unit" + std::to_string(unit);
  OPEN(unit, name);
  WRTTXT(unit);
  // The unit is closed before its file is read, so that buffered lines are in it.
  CLOSE(unit);
  return ScratchFolder::lines(name);
}

struct Case {
  const char* what;
  std::string s1, s2, s3, comment, title;
  std::vector<std::string> want;
};

TEST(WRTTXT, WritesTheSegmentsInUseAndTheTitlesRead) {
  const std::string null = "    NULL  ";
  const Case cases[] = {
      {"one line and two titles", " PM3 EF", "", "", " comment", " title", {" PM3 EF", " comment", " title"}},
      {"a second segment only after a continuation", " PM3", " GRAD", "", " c", " t", {" PM3", " c", " t"}},
      {"\" +\" brings the second segment", " 1SCF +", " PM3", "", " c", " t", {" 1SCF +", " PM3", " c", " t"}},
      {"\"&\" twice brings the third segment, NULL titles are left out", " 1SCF &", " PM3 &", " GRAD", null, null,
       {" 1SCF &", " PM3 &", " GRAD"}},
      {"SETUP brings both segments; an empty one is a line of one blank", " SETUP", " PM3", "", " c", " t",
       {" SETUP", " PM3", " ", " c", " t"}},
      {"an empty keyword line is one blank", "", "", "", " c", " t", {" ", " c", " t"}},
      {"a title with the word NULL is left out", " PM3", "", "", " A NULL RESULT", " t", {" PM3", " t"}},
      {"an empty title is one blank", " PM3", "", "", "", " t", {" PM3", " ", " t"}},
  };
  for (const auto& c : cases) {
    // A new folder for each case, since they all write the same name, unit6.
    ScratchFolder scratch;
    setJob(c.s1, c.s2, c.s3, c.comment, c.title);
    EXPECT_EQ(written(6), c.want) << c.what;
  }
}

TEST(WRTTXT, WritesASegmentThatBeginsWithAWordBehindABlank) {
  ScratchFolder scratch;
  // A shift that reached into column 81 leaves it at the end of the first line and at the start
  // of the second.
  setJob(" 1SCF +" + std::string(72, ' ') + "X", "Y GRAD", "", " c", " t");
  // The first segment is 7 + 72 + 1 = 80 characters, so X is in column 80 and Y in column 81.
  const auto lines = written(11);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], " 1SCF +" + std::string(72, ' ') + "XY");
  EXPECT_EQ(lines[1], " Y GRAD");
}

TEST(WRTTXT, WritesTitlesToTheirLastColumn) {
  ScratchFolder scratch;
  setJob(" PM3", "", "", "", std::string(81, 'T'));
  const auto lines = written(12);
  // Keyword line, one blank for the empty comment, then the title; a different count ends the test
  // before lines[2] is read.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], std::string(81, 'T'));
}

}  // namespace
}  // namespace quelt
