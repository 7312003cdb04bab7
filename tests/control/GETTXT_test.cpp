/*
 * Runs GETTXT on the header lines of a job and checks how they are divided among the three
 * 80-column keyword segments of KEYLINE, the comment and the title. readHeader() writes the data
 * and any side files, opens units 5 and 6, makes the call and gathers the results in a Header,
 * together with the next unread line, which shows how much input was used. GETTXT works relative
 * to the current folder and in shared storage, so each run has a ScratchFolder created beforehand.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "control/control.h"
#include "scratch_folder.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

using quelt::testing::ScratchFolder;
using Files = std::map<std::string, std::string>;

const std::string kNull = "    NULL  ";

struct Header {
  std::string seg1, seg2, seg3;  // KEYLINE columns 1-80, 81-160, 161-240
  std::string comment, title;    // JOBTEXT, as stored (81 columns, compared without trailing blanks)
  std::string next;              // the next line left on unit 5, or "<end>"
  std::vector<std::string> listing;
  bool stopped = false;
};

// Runs GETTXT on the data lines (unit 5) with the side files present; the listing is unit 6.
Header readHeader(const std::vector<std::string>& data, const Files& side = {}) {
  std::string text;
  for (const auto& l : data) text += l + "\n";
  ScratchFolder::write("data", text);
  for (const auto& [name, contents] : side) ScratchFolder::write(name, contents);
  OPEN(5, "data");
  OPEN(6, "listing");
  Header h;
  // A stop is recorded, not passed on, so the keyword line and the listing can be examined after a
  // stopped run too.
  try {
    GETTXT();
  } catch (const StopRun&) {
    h.stopped = true;
  }
  h.seg1 = trimRight(columns(KEYLINE, 1, 80));
  h.seg2 = trimRight(columns(KEYLINE, 81, 160));
  h.seg3 = trimRight(columns(KEYLINE, 161, 240));
  h.comment = trimRight(JOBTEXT.JOBCOMMENT);
  h.title = trimRight(JOBTEXT.JOBTITLE);
  EXPECT_EQ(KEYLINE.size(), 241u);
  // Column 241 lies behind the three segments and must stay blank, so that even a word ending in
  // column 240 is followed by a blank.
  EXPECT_EQ(KEYLINE[240], ' ');
  std::string line;
  // The open test comes first because reading is only tried on an open unit. A closed unit and the
  // end of the data both give "<end>".
  h.next = unitIsOpen(5) && readLine(5, line) == ReadResult::Ok ? line : "<end>";
  // The units are closed before the listing is read back, so that everything written to unit 6 is
  // in the file.
  closeAllUnits();
  h.listing = ScratchFolder::lines("listing");
  return h;
}

struct Want {
  std::string seg1, seg2, seg3, comment, title, next;
};

struct LayoutCase {
  const char* what;
  std::vector<std::string> data;
  Files side;
  Want want;
};

TEST(GETTXT, ReadsEachLayoutOfKeywordAndTitleLines) {
  // A "+" adds a keyword line in front of the comment and title, while a "&" uses up one of those
  // two lines, whose place is then marked with kNull. So " 1SCF +" reads four lines in all and "
  // 1SCF &" three. A side file fills the segments still free: two after the first line, one after
  // the second. Its name is upper-cased with the keywords, which is why keys.txt is looked up as
  // KEYS.TXT.
  const LayoutCase cases[] = {
      {"plain, first word in column 1 shifted",
       {"PM3 EF", " comment", " title", "GEO"}, {},
       {" PM3 EF", "", "", " comment", " title", "GEO"}},
      {"plain, a leading blank left alone",
       {" PM3  EF", "Comment in column 1", " title"}, {},
       {" PM3  EF", "", "", "Comment in column 1", " title", "<end>"}},
      {"lower-case keywords upper-cased, titles keep their case",
       {" pm3 t=2h", " a Comment", " a Title"}, {},
       {" PM3 T=2H", "", "", " a Comment", " a Title", "<end>"}},
      {"\" +\": the next line is keywords, shifted, then comment and title",
       {" 1SCF +", "PM3 GRAD", " comment", " title", "GEO"}, {},
       {" 1SCF +", " PM3 GRAD", "", " comment", " title", "GEO"}},
      {"\" +\" twice: three keyword lines",
       {" 1SCF +", " PM3 +", "gnorm=0.1", " comment", " title"}, {},
       {" 1SCF +", " PM3 +", " GNORM=0.1", " comment", " title", "<end>"}},
      {"a plus without a blank before it is no continuation",
       {"+ 1SCF", " comment", " title"}, {},
       {" + 1SCF", "", "", " comment", " title", "<end>"}},
      {"\"&\": the next line is keywords in place of the comment",
       {" 1SCF &", " PM3", " title", "GEO"}, {},
       {" 1SCF &", " PM3", "", kNull, " title", "GEO"}},
      {"\"&\" twice: three keyword lines and no titles",
       {" 1SCF &", " PM3 &", " GRAD", "GEO"}, {},
       {" 1SCF &", " PM3 &", " GRAD", kNull, kNull, "GEO"}},
      {"a continuation mark in the third segment does nothing",
       {" 1SCF &", " PM3 &", " GRAD +", "GEO"}, {},
       {" 1SCF &", " PM3 &", " GRAD +", kNull, kNull, "GEO"}},
      {"SETUP: two keyword lines from the side file, then comment and title",
       {" 1SCF SETUP", " comment", " title", "GEO"}, {{"SETUP", "pm3\n GRAD\n ignored\n"}},
       {" 1SCF SETUP", " PM3", " GRAD", " comment", " title", "GEO"}},
      {"SETUP= names the side file; the next word is not part of the name",
       {" SETUP=keys.txt 1SCF", " comment", " title"}, {{"KEYS.TXT", " PM3\n"}, {"SETUP", " AM1\n"}},
       {" SETUP=KEYS.TXT 1SCF", " PM3", "", " comment", " title", "<end>"}},
      {"SETUP, a side file of one line: third segment blank",
       {" SETUP", " comment", " title"}, {{"SETUP", " PM3"}},
       {" SETUP", " PM3", "", " comment", " title", "<end>"}},
      {"\" +\" then SETUP: the side file's first line only",
       {" 1SCF +", " SETUP", " comment", " title"}, {{"SETUP", " PM3\n GRAD\n"}},
       {" 1SCF +", " SETUP", " PM3", " comment", " title", "<end>"}},
      {"\" +\" then a missing side file: no message, titles read",
       {" 1SCF +", " SETUP=NONE", " comment", " title"}, {},
       {" 1SCF +", " SETUP=NONE", "", " comment", " title", "<end>"}},
      {"\"&\" then SETUP: one title line",
       {" 1SCF &", " SETUP", " title", "GEO"}, {{"SETUP", " PM3\n"}},
       {" 1SCF &", " SETUP", " PM3", kNull, " title", "GEO"}},
      {"\"&\" then a missing side file: no title read",
       {" 1SCF &", " SETUP", " not a title"}, {},
       {" 1SCF &", " SETUP", "", kNull, kNull, " not a title"}},
  };
  for (const auto& c : cases) {
    // A new folder for each case keeps a SETUP file of one case from being found by a later case
    // that needs it to be absent.
    ScratchFolder scratch;
    const Header h = readHeader(c.data, c.side);
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(h.stopped);
    EXPECT_EQ(h.seg1, c.want.seg1);
    EXPECT_EQ(h.seg2, c.want.seg2);
    EXPECT_EQ(h.seg3, c.want.seg3);
    EXPECT_EQ(h.comment, trimRight(c.want.comment));
    EXPECT_EQ(h.title, trimRight(c.want.title));
    EXPECT_EQ(h.next, c.want.next);
    EXPECT_TRUE(h.listing.empty());
  }
}

TEST(GETTXT, StoresTheNullMarkerInEightyOneColumns) {
  ScratchFolder scratch;
  readHeader({" 1SCF &", " PM3", " title"});
  // Looks at the stored text directly, because readHeader() trims trailing blanks and would hide a
  // wrong width.
  EXPECT_EQ(JOBTEXT.JOBCOMMENT, padded("    NULL  ", 81));
  EXPECT_EQ(JOBTEXT.JOBTITLE, padded(" title", 81));
}

// "EF PM3" starts in column 1 and is stored as " EF PM3". Without that shift, a search for " EF"
// would miss the first word of the line.
TEST(GETTXT, MakesALeadingBlankKeywordTestMatchTheFirstWord) {
  ScratchFolder scratch;
  readHeader({"EF PM3", "", ""});
  EXPECT_TRUE(hasKey(KEYLINE, " EF"));
}

TEST(GETTXT, ShiftsAFullFirstLineIntoTheSecondSegment) {
  ScratchFolder scratch;
  std::string full;
  while (full.size() < 80) full += "AB ";
  // The line fills all 80 columns, so the blank put in front pushes the Z to column 81, the first
  // of the second segment. This works because that segment is empty.
  full = full.substr(0, 79) + "Z";  // no double blank, last column used
  const Header h = readHeader({full, " comment", " title"});
  EXPECT_FALSE(h.stopped);
  EXPECT_EQ(columns(KEYLINE, 1, 81), " " + full);
}

// The run goes on after the message, with both titles set to the null marker, and " comment" is
// still unread on unit 5. The message belongs to a SETUP on the first line; after a "+" or "&"
// line a side file that isn't there is passed over silently.
TEST(GETTXT, MissingOrEmptySideFileGivesTheMessageAndReadsNoTitle) {
  for (const bool present : {false, true}) {
    ScratchFolder scratch;
    Files side;
    if (present) side["SETUP"] = "";
    const Header h = readHeader({" 1SCF SETUP", " comment", " title"}, side);
    SCOPED_TRACE(present ? "empty SETUP" : "no SETUP");
    EXPECT_FALSE(h.stopped);
    EXPECT_EQ(h.listing, std::vector<std::string>{" SETUP FILE MISSING OR CORRUPT"});
    EXPECT_EQ(h.comment, trimRight(kNull));
    EXPECT_EQ(h.title, trimRight(kNull));
    EXPECT_EQ(h.next, " comment");
    EXPECT_EQ(ScratchFolder::exists("SETUP"), present);  // a missing side file is not created
  }
}

TEST(GETTXT, StopsWhenASegmentHasNoRoomForTheShift) {
  const std::string full(80, 'X');
  struct Case {
    std::vector<std::string> data;
    const char* line;
  };
  // A full third segment has nowhere to go, as column 241 must stay blank. A full second segment
  // can move its last X into column 161 when the third is empty, so that case expects no stop and
  // has a null line.
  const Case cases[] = {
      {{" 1SCF &", " PM3 &", full}, " LINE 3 OF KEYWORDS DOES NOT HAVE ENOUGH"},
      {{" 1SCF &", full, " title"}, nullptr},  // spills into the blank third segment
  };
  for (const auto& c : cases) {
    ScratchFolder scratch;
    const Header h = readHeader(c.data);
    if (c.line) {
      EXPECT_TRUE(h.stopped);
      EXPECT_EQ(h.listing, (std::vector<std::string>{c.line, " SPACES FOR PARSING.  PLEASE CORRECT LINE."}));
    } else {
      EXPECT_FALSE(h.stopped);
      EXPECT_EQ(columns(KEYLINE, 81, 161), " " + full);
    }
  }
}

// Each case breaks off at a different point of the header. The side file is present so that the
// last case gets past its keywords and fails only for want of a title.
TEST(GETTXT, EndOfTheDataFileInTheHeaderStopsQuietly) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {" 1SCF"}, {" 1SCF", " comment"}, {" 1SCF +"}, {" 1SCF &"}, {" 1SCF &", " PM3 &"}, {" SETUP", " c"}};
  for (const auto& data : cases) {
    ScratchFolder scratch;
    const Header h = readHeader(data, {{"SETUP", " PM3\n"}});
    EXPECT_TRUE(h.stopped) << data.size() << " lines";
    EXPECT_TRUE(h.listing.empty());
  }
}

// The first job fills all three segments and uses three lines, so the second call starts at "
// AM1". If the old segments were not cleared, PM3 and GRAD would still follow AM1 in KEYLINE;
// likewise the null markers must give way to the new comment and title.
TEST(GETTXT, ReadsEveryJobFromAFreshKeywordLine) {
  ScratchFolder scratch;
  ScratchFolder::write("data", " 1SCF &\n PM3 &\n GRAD\n AM1\n c\n t\n");
  OPEN(5, "data");
  OPEN(6, "listing");
  GETTXT();
  GETTXT();
  EXPECT_EQ(trimRight(KEYLINE), " AM1");
  EXPECT_EQ(trimRight(JOBTEXT.JOBCOMMENT), " c");
  EXPECT_EQ(trimRight(JOBTEXT.JOBTITLE), " t");
}

}  // namespace
}  // namespace quelt
