// WRTTXT - writes the job's keyword lines and title lines to a unit (the listing in the job
// header, the log, the archive): the keyword segments in use, each up to its last word, and the
// title lines that were read (a displaced or unread title holds "NULL").
// Reads  KEYLINE, JOBTEXT    Writes  the unit given
#include <string>

#include "control/control.h"
#include "shared/format.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

// Last non-blank column of text among first..last, or none when they are all blank.
int lastNonBlank(const std::string& text, int first, int last, int none) {
  for (int c = last; c >= first; --c)
    if (c <= static_cast<int>(text.size()) && text[c - 1] != ' ') return c;
  return none;
}

// A continuation segment from column s: a segment that begins with a word (a shift spilled into
// it) keeps that first column behind a blank of its own.
void writeSegment(int unit, int s) {
  const int n = lastNonBlank(KEYLINE, s + 1, s + 80, s);
  const std::string text = columns(KEYLINE, static_cast<std::size_t>(s), static_cast<std::size_t>(n));
  WRITEF(unit, text[0] != ' ' ? "(1X,A)" : "(A)", text);
}

void writeTitle(int unit, const std::string& title) {
  if (hasKey(title, " NULL ")) return;
  const int n = lastNonBlank(title, 2, 81, 1);
  WRITEF(unit, "(A)", columns(title, 1, static_cast<std::size_t>(n)));
}

}  // namespace

void WRTTXT(int unit) {
  const int n = lastNonBlank(KEYLINE, 2, 81, 1);
  WRITEF(unit, "(A)", columns(KEYLINE, 1, static_cast<std::size_t>(n)));
  const bool setup = hasKey(KEYLINE, "SETUP");
  const std::string upTo81 = columns(KEYLINE, 1, 81);
  if (hasKey(upTo81, " +") || hasKey(upTo81, "&") || setup) writeSegment(unit, 81);
  const std::string from81 = columns(KEYLINE, 81, 241);
  if (hasKey(from81, " +") || hasKey(from81, "&") || setup) writeSegment(unit, 161);
  writeTitle(unit, JOBTEXT.JOBCOMMENT);
  writeTitle(unit, JOBTEXT.JOBTITLE);
}

}  // namespace quelt
