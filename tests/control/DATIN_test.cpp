#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/control.h"
#include "geometry_fixture.h"
#include "scratch_folder.h"
#include "shared/constants.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::captureListing;
using testing::kMethane;
using testing::Listing;
using testing::ScratchFolder;
using Atom = testing::XyzAtom;

constexpr double kToHartree = 0.03675119565037576;
const char* kListing = "datin_test.out";

// A new job of the given keywords on methane, set up as the job loop does before the external
// parameters are read.
void newJob(const std::string& keys, const std::vector<Atom>& atoms = kMethane) {
  testing::newCartesianJob(keys, atoms);
  Listing listing(kListing);
  MOLDAT(0);
}

using Outcome = testing::Listed;  // what DATIN printed, its heading included, and whether it stopped

// Runs DATIN on a parameter file PARS of the given text (none: no file).
Outcome runDatin(const std::optional<std::string>& file, const std::string& keys = "1SCF EXTERNAL=PARS") {
  newJob(keys);
  std::remove("PARS");
  if (file) ScratchFolder::write("PARS", *file);
  return captureListing(kListing, [] { DATIN(); });
}

const std::vector<std::string> kHeading = {"", "", "      PARAMETER TYPE      ELEMENT    PARAMETER"};

std::vector<std::string> afterHeading(const Outcome& o) {
  EXPECT_GE(o.lines.size(), kHeading.size());
  for (std::size_t i = 0; i < kHeading.size() && i < o.lines.size(); ++i) EXPECT_EQ(o.lines[i], kHeading[i]);
  if (o.lines.size() < kHeading.size()) return {};
  return {o.lines.begin() + static_cast<long>(kHeading.size()), o.lines.end()};
}

class DatinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initialiseStorage(kSize220);
    loadInitialData();
  }
  ScratchFolder folder_;
};

TEST_F(DatinTest, StoresAndEchoesEachKindOfLine) {
  struct Case {
    std::string line;
    const char* echo;
    std::function<double()> stored;
    double value;
  };
  const std::vector<Case> cases = {
      {"USS  H  -11.5", "          USS              H        -11.500000", [] { return ONECEN.USS(1); }, -11.5},
      {"UPP  C  -40.25", "          UPP              C        -40.250000", [] { return ONECEN.UPP(6); }, -40.25},
      {"ZS   O  3.1", "          ZS               O          3.100000", [] { return ZETAS.ZS(8); }, 3.1},
      // A name of five characters needs no blank after it.
      {"BETAS C -10.0", "          BETAS            C        -10.000000", [] { return RESINT.BETAS(6); }, -10.0},
      {"GSS  C  13.0", "          GSS              C         13.000000", [] { return CURTWO.GSS(6); }, 13.0},
      {"alp  tv 1.0", "          ALP              TV         1.000000", [] { return CORECORE.ALP(107); }, 1.0},
      // Chlorine's symbol is not carbon's.
      {"USS  CL -100", "          USS              CL      -100.000000", [] { return ONECEN.USS(17); }, -100.0},
      // The Gaussian terms: the term number follows the name at once or after blanks.
      {"FN12 H  0.5", "          FN12             H          0.500000", [] { return CORECORE.GAUSS1(1, 2); }, 0.5},
      {"fn2 3 c 4.5", "          FN23             C          4.500000", [] { return CORECORE.GAUSS2(6, 3); }, 4.5},
      {"FN3  1 +  1.25", "          FN31             +          1.250000", [] { return CORECORE.GAUSS3(104, 1); },
       1.25},
      {"FN110 H 0.7", "          FN110            H          0.700000", [] { return CORECORE.GAUSS1(1, 10); }, 0.7},
      // Accepted and echoed, with no effect.
      {"GSD  C  1.0", "          GSD              C          1.000000", [] { return CURTWO.GSD(6); }, 0.0},
      // Only 40 columns are read: a value past them is no value.
      {padded("USS  C", 40) + "-11.0", "          USS              C          0.000000", [] { return ONECEN.USS(6); },
       0.0},
  };
  for (const Case& c : cases) {
    SetUp();
    const Outcome o = runDatin(c.line + "\n");
    EXPECT_FALSE(o.stopped) << c.line;
    EXPECT_EQ(afterHeading(o), std::vector<std::string>{c.echo}) << c.line;
    EXPECT_DOUBLE_EQ(c.stored(), c.value) << c.line;
  }
}

// A changed one-centre energy and integral reach the isolated-atom energy, the monopole term,
// the orbital energies of the repeated set-up and the atom-heat sum.
TEST_F(DatinTest, ChangedValuesReachTheDerivedParametersAndTheAtomHeats) {
  const double eisolC = MNDOSET.PAR(6, 11), eisolH = MNDOSET.PAR(1, 11);
  const Outcome o = runDatin("GSS  C  13.0\nUSS  C  -50.0\n");
  ASSERT_FALSE(o.stopped);
  EXPECT_EQ(afterHeading(o), (std::vector<std::string>{"          USS              C        -50.000000",
                                                         "          GSS              C         13.000000"}));
  // The carbon atom holds two s electrons (2 USS) and one s-s pair (1 GSS).
  const double eisol = eisolC + 2 * (-50.0 - -52.279745) + (13.0 - 12.23);
  EXPECT_NEAR(CURTWO.ATEISOL(6), eisol, 1.0e-6);
  EXPECT_DOUBLE_EQ(MPOLPAR.MPAM(6), 13.0 * kToHartree);
  EXPECT_EQ(ORBDIAG.ORBU(1), -50.0);
  const double heats = CURTWO.ATHEAT(6) + 4 * CURTWO.ATHEAT(1);
  EXPECT_NEAR(ATPARM.ATHSUM, heats - 23.061 * (eisol + 4 * eisolH), 1.0e-5);
}

TEST_F(DatinTest, EchoesByElementThenTypeAndKeepsTheLastValueOfAParameter) {
  const Outcome o = runDatin("USS  C  -50.0\nGSS  H  13.0\nUSS  H  -11.0\nUSS  C  -51.0\n");
  ASSERT_FALSE(o.stopped);
  EXPECT_EQ(afterHeading(o), (std::vector<std::string>{"          USS              H        -11.000000",
                                                         "          GSS              H         13.000000",
                                                         "          USS              C        -51.000000"}));
  EXPECT_EQ(ONECEN.USS(6), -51.0);
}

// A blank line and a line holding END (in any case) end the list: a faulty line after them is
// never read.
TEST_F(DatinTest, StopsReadingAtABlankLineOrEnd) {
  for (const char* end : {"\n", "end\n", "End of parameters\n", "   THE END\n"}) {
    SetUp();
    const Outcome o = runDatin(std::string("USS  H  -11.0\n") + end + "NONSENSE LINE\n");
    EXPECT_FALSE(o.stopped) << end;
    EXPECT_EQ(afterHeading(o), std::vector<std::string>{"          USS              H        -11.000000"}) << end;
  }
}

TEST_F(DatinTest, RefusesFaultyFilesWithTheirMessages) {
  const std::vector<std::string> missing = {"", "", "           EXTERNAL PARAMETERS FILE MISSING OR EMPTY"};
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::string keys;
    std::vector<std::string> lines;  // after the heading
  };
  const std::string pars = "1SCF EXTERNAL=PARS";
  const std::vector<Case> cases = {
      {"no file", std::nullopt, pars, missing},
      {"empty file", "", pars, missing},
      {"blank first line", "\nUSS  H  -11.0\n", pars, missing},
      {"END first", "END\nUSS  H  -11.0\n", pars, missing},
      {"no file name", "USS  H  -11.0\n", "1SCF EXTERNAL", missing},
      {"one blank after the name",
       "USS H -11.5\n",
       pars,
       {"  FAULTY LINE:US", "  FAULTY LINE:" + padded("USS H -11.5", 50), "   NAME NOT FOUND"}},
      {"unknown Gaussian",
       "FN4  H  1.0\n",
       pars,
       {"  FAULTY LINE:FN4", "  FAULTY LINE:" + padded("FN4  H  1.0", 50), "   NAME NOT FOUND"}},
      {"unknown element",
       "USS  Q  1.0\n",
       pars,
       {" ELEMENT NOT FOUND ", "  FAULTY LINE: \"" + padded("  Q  1.0", 47) + "\""}},
      {"orbital count",
       "ORB  C  5\n",
       pars,
       {"          ORB              C          5.000000", "", "", "",
        "           UNACCEPTABLE VALUE FOR NO. OF ORBITALS ON ATOM"}},
      // The Gaussian terms of an element are ten: no other term is written.
      {"no term",
       "FN1  H  0.5\n",
       pars,
       {"  FAULTY LINE:" + padded("FN1  H  0.5", 50), "   GAUSSIAN TERM NUMBER MUST BE 1 TO 10"}},
      {"term 11",
       "FN111 H  0.5\n",
       pars,
       {"  FAULTY LINE:" + padded("FN111 H  0.5", 50), "   GAUSSIAN TERM NUMBER MUST BE 1 TO 10"}},
  };
  for (const Case& c : cases) {
    SetUp();
    const Outcome o = runDatin(c.file, c.keys);
    EXPECT_TRUE(o.stopped) << c.what;
    EXPECT_EQ(afterHeading(o), c.lines) << c.what;
    // A file that is not there is not made.
    if (!c.file) {
      EXPECT_FALSE(ScratchFolder::exists("PARS")) << c.what;
    }
  }
}

// The list holds 1000 parameters; one more is refused, not written past the list.
TEST_F(DatinTest, RefusesMoreParametersThanTheListHolds) {
  std::string file;
  int keys = 0;
  for (const char* symbol : {"H ", "C ", "N ", "O "})
    for (int type = 1; type <= 3; ++type)
      for (int term = 1; term <= 10; ++term) ++keys, file += "FN" + std::to_string(type) + std::to_string(term) + " " + symbol + " 0.0\n";
  for (int z = 1; z <= 89 && keys <= 1000; ++z) {
    std::string s = upperCase(ELEMTAB.ELSYM(z));
    if (s[0] == ' ') s = s.substr(1) + " ";
    for (const char* name : {"USS  ", "UPP  ", "UDD  ", "ZD   ", "BETAD", "GPD  ", "GDD  ", "EXPC ", "GSP  ", "GP2  ", "BETAS", "BETAP"})
      ++keys, file += std::string(name) + " " + s + " 0.0\n";
  }
  ASSERT_GT(keys, 1000);
  const Outcome o = runDatin(file);
  EXPECT_TRUE(o.stopped);
  const auto after = afterHeading(o);
  EXPECT_EQ(after, (std::vector<std::string>{"", " THE EXTERNAL PARAMETERS FILE HOLDS MORE THAN 1000 DIFFERENT PARAMETERS"}));
}

// Nine orbitals for carbon: the repeated set-up gives them to the atom, and the count stays for
// the rest of the run.
TEST_F(DatinTest, AnOrbitalCountReachesTheSetUpAndStaysForTheRun) {
  const Outcome o = runDatin("ORB  C  9\n");
  ASSERT_FALSE(o.stopped);
  EXPECT_EQ(afterHeading(o), std::vector<std::string>{"          ORB              C          9.000000"});
  EXPECT_EQ(ELEMTAB.ELNORB(6), 9);
  EXPECT_EQ(MOLSPEC.NORBTOT, 13);
  EXPECT_EQ(MOLSPEC.ORBMID(1), 4);
  newJob("1SCF");
  EXPECT_EQ(MOLSPEC.NORBTOT, 13);
}

// What a job reads holds for that job: the stored sets are untouched, so the next job of any
// method loads its published values again.
TEST_F(DatinTest, LaterJobsStartFromTheStoredParameters) {
  for (const char* method : {"", " AM1", " PM3", " MINDO/3"}) {
    SetUp();
    const Array2<double> mndo = MNDOSET.PAR, am1 = AM1SET.PAR, pm3 = PM3SET.PAR;
    const Outcome o = runDatin("USS  C  -50.0\nZP   C  2.0\nALP  H  3.0\nHSP  C  2.0\n",
                               std::string("1SCF EXTERNAL=PARS") + method);
    ASSERT_FALSE(o.stopped) << method;
    EXPECT_EQ(ONECEN.USS(6), -50.0) << method;
    for (int z = 1; z <= kElements; ++z)
      for (int k = 1; k <= kMethodSetTables; ++k) {
        ASSERT_EQ(MNDOSET.PAR(z, k), mndo(z, k)) << method << " MNDO " << z << " " << k;
        ASSERT_EQ(AM1SET.PAR(z, k), am1(z, k)) << method << " AM1 " << z << " " << k;
        ASSERT_EQ(PM3SET.PAR(z, k), pm3(z, k)) << method << " PM3 " << z << " " << k;
      }
    newJob("1SCF");
    EXPECT_EQ(ONECEN.USS(6), -52.279745) << method;
    EXPECT_EQ(CORECORE.ALP(1), 2.5441341) << method;
    EXPECT_EQ(MPOLPAR.MPDD(6), MNDOSET.PAR(6, 12)) << method;
  }
}

TEST_F(DatinTest, UpdateTreatsAnUnknownTypeAsUss) {
  for (int type : {0, -3, 26, 99}) {
    SetUp();
    UPDATE(type, 6, -7.5, 1, 0);
    EXPECT_EQ(ONECEN.USS(6), -7.5) << type;
  }
}

}  // namespace
}  // namespace quelt
