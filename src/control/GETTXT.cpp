// GETTXT - reads a job's keyword lines and its two title lines from the working copy of the data
// file (unit 5). The keywords may go on past the first line in three ways: a " +" on the line
// brings the next data line, an "&" makes the next data line keywords in place of the comment
// line, and SETUP (or SETUP=name) brings up to two lines from a side file. The keyword segments
// are upper-cased and each is shifted so that a word starting in a segment's first column also
// matches a keyword test anchored by a leading blank. Here the run ends when the data file is
// exhausted where a job's first line is expected.
// Reads  unit 5, the side file (unit 4)    Writes  KEYLINE, JOBTEXT
#include <string>

#include "control/control.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

const char* const kNull = "    NULL  ";

// Line of unit 5 into the 80-column text; the end of the data file ends the run quietly, a read
// error with the message of an unreadable job header.
std::string readDataLine(int width) {
  std::string line;
  switch (readLine(5, line)) {
    case ReadResult::Ok: break;
    case ReadResult::End: STOP("end of the data file");
    case ReadResult::Error:
      WRITEF(6, "(A)", " ERROR IN READ OF FIRST THREE LINES");
      STOP("unreadable job header");
  }
  return padded(line, static_cast<std::size_t>(width));
}

// Puts an 80-column line, upper-cased, into KEYLINE from column first.
void setSegment(int first, std::string line) {
  UPCASE(line);
  KEYLINE.replace(static_cast<std::size_t>(first - 1), 80, padded(line, 80));
}

// The side file, read-only: a missing file is not created, and reads like one that is empty.
// Its name is the text after "SETUP=" up to the next blank, at most 50 characters, or SETUP.
// The side file of the job being read.
struct GettxtState {
  bool sideFileOpen = false;  // unit 4 holds the side file
};
GettxtState gettxt;
const StateReset gettxtReset("GETTXT", Lifetime::Job, [] { gettxt = GettxtState{}; });

bool openSideFile() {
  std::string name = "SETUP";
  if (const int i = INDEX(KEYLINE, "SETUP="); i != 0) {
    const int blank = INDEX(std::string_view(KEYLINE).substr(static_cast<std::size_t>(i - 1)), " ") + i - 1;
    name = columns(KEYLINE, static_cast<std::size_t>(i + 6), static_cast<std::size_t>(blank - 1));
    name = trimRight(padded(name, 50));
  }
  gettxt.sideFileOpen = openForReading(4, GETNAM(name));
  return gettxt.sideFileOpen;
}

bool readSideLine(std::string& line) {
  if (!gettxt.sideFileOpen) return false;
  std::string text;
  if (readLine(4, text) != ReadResult::Ok) return false;
  line = padded(text, 80);
  return true;
}

// The comment line and the title line, from two consecutive data lines.
void readTitles() {
  JOBTEXT.JOBCOMMENT = readDataLine(81);
  JOBTEXT.JOBTITLE = readDataLine(81);
}

// Gives every segment that starts with a word a blank first column: the characters up to the
// first double blank move one column right (across into the next segment if need be).
void prepareSegments() {
  const int lineOf[] = {3, 2, 1};
  const int startOf[] = {161, 81, 1};
  for (int k = 0; k < 3; ++k) {
    const int s = startOf[k];
    if (KEYLINE[s - 1] == ' ') continue;
    int p = 0;
    for (int q = s + 1; q + 2 <= 241; ++q) {
      if (KEYLINE[q] == ' ' && KEYLINE[q + 1] == ' ') {  // columns q+1 and q+2
        p = q;
        break;
      }
    }
    if (p == 0) {
      WRITEF(6, "(A,I2,A)", " LINE", lineOf[k], " OF KEYWORDS DOES NOT HAVE ENOUGH");
      WRITEF(6, "(A)", " SPACES FOR PARSING.  PLEASE CORRECT LINE.");
      STOP("keyword line without room for the shift");
    }
    for (int c = p; c >= s; --c) KEYLINE[c] = KEYLINE[c - 1];  // column c+1 takes column c
    KEYLINE[s - 1] = ' ';
  }
}

}  // namespace

void GETTXT() {
  KEYLINE = std::string(241, ' ');
  gettxt.sideFileOpen = false;
  JOBTEXT.JOBCOMMENT = padded(kNull, 81);
  JOBTEXT.JOBTITLE = padded(kNull, 81);

  setSegment(1, readDataLine(80));
  const std::string first = columns(KEYLINE, 1, 80);
  std::string line;

  if (hasKey(KEYLINE, "SETUP")) {
    openSideFile();
    if (!readSideLine(line)) {
      // Nothing more of the job header is read: the next data line is left to the geometry.
      WRITEF(6, "(A)", " SETUP FILE MISSING OR CORRUPT");
    } else {
      setSegment(81, line);
      if (readSideLine(line)) setSegment(161, line);
      readTitles();
    }
  } else if (hasKey(first, " +")) {
    setSegment(81, readDataLine(80));
    const std::string second = columns(KEYLINE, 81, 160);
    if (hasKey(second, "SETUP")) {
      openSideFile();
      if (readSideLine(line)) setSegment(161, line);
    } else if (hasKey(second, " +")) {
      setSegment(161, readDataLine(80));
    }
    readTitles();
  } else if (hasKey(first, "&")) {
    setSegment(81, readDataLine(80));  // in place of the comment line
    const std::string second = columns(KEYLINE, 81, 160);
    if (hasKey(second, "SETUP")) {
      openSideFile();
      if (readSideLine(line)) {
        setSegment(161, line);
        JOBTEXT.JOBTITLE = readDataLine(81);
      }
    } else if (hasKey(second, "&")) {
      setSegment(161, readDataLine(80));  // in place of the title line
    } else {
      JOBTEXT.JOBTITLE = readDataLine(81);
    }
  } else {
    readTitles();
  }
  // Nothing else reads the side file within the job.
  if (gettxt.sideFileOpen) CLOSE(4);
  gettxt.sideFileOpen = false;

  prepareSegments();
}

}  // namespace quelt
