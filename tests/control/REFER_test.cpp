/*
 * Runs REFER on small molecules and compares the listing it writes, and whether it stopped the
 * run, with expected records. The fixture first sets up the storage and loads the initial data;
 * runRefer then fills the shared keyword line and molecule, calls REFER with the listing captured
 * in a file and hands back an Outcome. Because REFER works on shared areas such as REFTEXT, some
 * tests also check what one run leaves behind for the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "listing_capture.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

const char* kListing = "refer_test.out";

std::string line80(const std::string& s) { return padded(s, 80); }

// The four reference texts the cases below print, as the references of those elements read.
const std::string kMndoH = line80(" H:  (MNDO): M.J.S. DEWAR, W. THIEL, J. AM. CHEM. SOC. 99, 4899 (1977)");
const std::string kMndoO = line80(" O:  (MNDO): M.J.S. DEWAR, W. THIEL, J. AM. CHEM. SOC. 99, 4899 (1977)");
const std::string kPm3H = line80(" H:  (PM3): J.J.P. STEWART, J. COMPUT. CHEM. 10, 209 (1989)");
const std::string kAm1H = line80(" H:  (AM1): M.J.S. DEWAR ET AL., J. AM. CHEM. SOC. 107, 3902 (1985)");
// Lithium's text under AM1 is itself labelled MNDO; a molecule that prints it under AM1 stops with
// the mixture message unless PARASOK is given.
const std::string kAm1Li = line80(" Li: (MNDO): W. THIEL, QCPE BULL. 2, 63 (1982)");
const std::string kMndoCb = line80(" Cb: (MNDO):  Capped Bond  (Hydrogen-like, takes on a  zero charge.)");

const std::vector<std::string> kMixtureStop = {
    "",
    "",
    "",
    "",
    "",
    "          SOME ELEMENTS HAVE BEEN SPECIFIED FOR WHICH ONLY MNDO",
    "          PARAMETERS ARE AVAILABLE.  SUCH MIXTURES OF METHODS ARE",
    "          VERY RISKY AND HAVE NOT BEEN FULLY TESTED.  IF YOU FEEL",
    "          THE RISK IS WORTH WHILE - CHECK THE MANUAL FIRST - THEN",
    "          SPECIFY \"PARASOK\" IN THE KEYWORDS"};
// Two items in a template of five: the group starts once more, ends its record at "/" and
// stops at the next A, which leaves one empty record.
const std::vector<std::string> kMissingStop = {"",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "          SOME ELEMENTS HAVE BEEN SPECIFIED FOR WHICH",
                                               "          NO PARAMETERS ARE AVAILABLE.  CALCULATION STOPPED.",
                                               ""};

using Outcome = testing::Listed;

// Runs REFER for a molecule of the given element codes under the keywords, with the listing
// on a file, and returns what it printed.
Outcome runRefer(const std::string& keys, const std::vector<int>& codes) {
  // Column 1 stays blank, and filling up to 241 characters leaves no keywords of the preceding
  // case in the line.
  KEYLINE = padded(" " + keys, 241);
  auto& mol = MOLSPEC;
  mol.ATNUM.resize(SIZES.atoms, 0);
  mol.NATREAL = static_cast<int>(codes.size());
  // ATNUM counts atoms from 1, so codes[0] becomes atom 1.
  for (std::size_t i = 0; i < codes.size(); ++i) mol.ATNUM(static_cast<int>(i) + 1) = codes[i];
  return testing::captureListing(kListing, [] { REFER(); });
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ReferTest : public ::testing::Test {
 protected:
  // Loading the data again undoes what another test changed in REFTEXT: the code 100 case blanks a
  // row that the last test expects to find still filled with NUL characters.
  void SetUp() override {
    initialiseStorage(kSize220);
    loadInitialData();
  }
};

struct Case {
  const char* what;
  const char* keys;
  std::vector<int> codes;
  std::vector<std::string> lines;
  bool stops;
};

// The codes are given in atom order, but the lines come in code order and once per element: {8, 1,
// 1} gives hydrogen, then oxygen. With {12, 3} under AM1 both stop conditions hold, yet just the
// mixture text follows the two element lines. Of the four codes in the capped bond case, two print
// nothing.
TEST_F(ReferTest, PrintsOneLinePerElementInCodeOrderAndStopsAsTheMethodRequires) {
  const std::string notAvailable5 = " DATA ARE NOT AVAILABLE FOR ELEMENT NO.  5";
  const std::vector<Case> cases = {
      {"water, MNDO", "1SCF", {8, 1, 1}, {kMndoH, kMndoO}, false},
      {"PM3 with boron", "PM3", {5, 1, 1, 1}, join({kPm3H, notAvailable5}, kMissingStop), true},
      {"AM1 with lithium", "AM1", {3, 1}, join({kAm1H, kAm1Li}, kMixtureStop), true},
      {"AM1 with lithium and PARASOK", "AM1 PARASOK", {3, 1}, {kAm1H, kAm1Li}, false},
      {"AM1 with lithium and magnesium: the mixture stop comes first",
       "AM1",
       {12, 3},
       join({kAm1Li, " DATA ARE NOT AVAILABLE FOR ELEMENT NO. 12"}, kMixtureStop),
       true},
      {"code 100 prints a blank line", "1SCF", {100, 1}, {kMndoH, std::string(80, ' ')}, false},
      {"capped bond and point charges",
       "1SCF",
       {103, 102, 6, 105},
       {line80(" C:  (MNDO): M.J.S. DEWAR, W. THIEL, J. AM. CHEM. SOC. 99, 4899 (1977)"), kMndoCb},
       false},
      {"MINDO/3 without lithium parameters",
       "MINDO",
       {3},
       join({" DATA ARE NOT AVAILABLE FOR ELEMENT NO.  3"}, kMissingStop),
       true},
  };
  for (const auto& c : cases) {
    const Outcome out = runRefer(c.keys, c.codes);
    EXPECT_EQ(out.lines, c.lines) << c.what;
    EXPECT_EQ(out.stopped, c.stops) << c.what;
  }
}

TEST_F(ReferTest, MixtureFlagIsEvaluatedAfreshForEveryJob) {
  EXPECT_FALSE(runRefer("AM1 PARASOK", {3, 1}).stopped);
  // Carbon and hydrogen need no PARASOK, so a stop here could come just from a mixture flag still
  // set by the lithium job before it.
  const Outcome second = runRefer("AM1", {6, 1});
  EXPECT_FALSE(second.stopped);
  EXPECT_EQ(second.lines.size(), 2u);
}

TEST_F(ReferTest, OlderSulfurTextOnSulfurCountsAsMndoOnly) {
  // The molecule set-up copies the MNDO text of code 91 onto sulfur's AM1 row under S1978.
  EXPECT_FALSE(runRefer("AM1", {16, 1}).stopped);
  REFTEXT.TEXT(3, 16) = REFTEXT.TEXT(1, 91);
  const Outcome out = runRefer("AM1 S1978", {16, 1});
  EXPECT_TRUE(out.stopped);
  ASSERT_GE(out.lines.size(), 2u);
  // Hydrogen, code 1, takes the first line, so sulfur, code 16, is found at index 1.
  EXPECT_EQ(out.lines[1], REFTEXT.TEXT(1, 91));
}

// The molecule holds hydrogen alone, so row 100 is blanked whether or not code 100 occurs in it.
// Under PM3 this touches table 4 and leaves table 1 as loaded.
TEST_F(ReferTest, BlanksRowHundredOfTheChosenTableOnly) {
  ASSERT_EQ(REFTEXT.TEXT(4, 100), std::string(80, '\0'));
  runRefer("PM3", {1});
  EXPECT_EQ(REFTEXT.TEXT(4, 100), std::string(80, ' '));
  EXPECT_EQ(REFTEXT.TEXT(1, 100), std::string(80, '\0'));
}

}  // namespace
}  // namespace quelt
