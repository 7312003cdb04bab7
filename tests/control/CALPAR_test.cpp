#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "geometry_fixture.h"
#include "shared/constants.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

const char* kListing = "calpar_test.out";

// The working tables of a method, set up for a methane molecule as a job would have them.
void setUpJob(const std::string& keys) {
  initialiseStorage(kSize220);
  loadInitialData();
  testing::newCartesianJob(keys, testing::kMethane);
  testing::Listing listing(kListing);
  MOLDAT(0);
}

// Runs CALPAR with the listing on a file; returns what it printed.
std::vector<std::string> runCalpar() {
  testing::Listing listing(kListing);
  CALPAR();
  return listing.lines();
}

// Clears the derived values so that only a recomputation can put them back.
void clearDerived(int z) {
  CURTWO.ATEISOL(z) = 0.0;
  MPOLPAR.MPDD(z) = MPOLPAR.MPQQ(z) = MPOLPAR.MPAM(z) = MPOLPAR.MPAD(z) = MPOLPAR.MPAQ(z) = 0.0;
}

constexpr double kToHartree = 0.03675119565037576;

// The values the method papers publish for carbon: the recomputation reproduces them from the
// primary parameters alone.
TEST(CALPAR, ReproducesThePublishedDerivedValuesOfCarbon) {
  struct Case {
    const char* keys;
    double eisol, dd, qq, am, ad, aq;  // NaN: not checked
  };
  const double nan = std::nan("");
  const std::vector<Case> cases = {
      {"MNDO", -120.500606, 0.80746618, 0.68515777, 0.44946712, 0.61494737, 0.66858974},
      {"AM1", -120.815794, nan, nan, nan, nan, nan},
      {"PM3", -111.229917, 0.8332396, nan, nan, nan, 0.7647667},
  };
  for (const Case& c : cases) {
    setUpJob(std::string("1SCF ") + c.keys);
    clearDerived(6);
    runCalpar();
    const double got[] = {CURTWO.ATEISOL(6), MPOLPAR.MPDD(6), MPOLPAR.MPQQ(6),
                          MPOLPAR.MPAM(6),   MPOLPAR.MPAD(6), MPOLPAR.MPAQ(6)};
    const double want[] = {c.eisol, c.dd, c.qq, c.am, c.ad, c.aq};
    const char* names[] = {"EISOL", "DD", "QQ", "AM", "AD", "AQ"};
    for (int k = 0; k < 6; ++k)
      if (!std::isnan(want[k])) {
        EXPECT_NEAR(got[k], want[k], 1.0e-6) << c.keys << " " << names[k];
      }
  }
}

// The stored sets hold published derived values; for the elements whose publications used
// these formulas, recomputing them changes nothing beyond the stored digits.
TEST(CALPAR, RecomputesTheStoredDerivedValuesOfOtherElements) {
  struct Case {
    const char* keys;
    int z;
  };
  const std::vector<Case> cases = {{"MNDO", 7}, {"MNDO", 8}, {"MNDO", 9}, {"MNDO", 17}, {"AM1", 7},
                                   {"AM1", 8},  {"AM1", 14}, {"PM3", 8},  {"PM3", 16},  {"PM3", 30}};
  for (const Case& c : cases) {
    setUpJob(std::string("1SCF ") + c.keys);
    const MethodSetArea& set = std::string(c.keys) == "MNDO" ? MNDOSET : std::string(c.keys) == "AM1" ? AM1SET : PM3SET;
    clearDerived(c.z);
    runCalpar();
    const std::string what = std::string(c.keys) + " element " + std::to_string(c.z);
    EXPECT_NEAR(CURTWO.ATEISOL(c.z), set.PAR(c.z, 11), 1.0e-7 * std::fabs(set.PAR(c.z, 11))) << what;
    EXPECT_NEAR(MPOLPAR.MPDD(c.z), set.PAR(c.z, 12), 1.0e-7) << what;
    EXPECT_NEAR(MPOLPAR.MPQQ(c.z), set.PAR(c.z, 13), 1.0e-7) << what;
    EXPECT_NEAR(MPOLPAR.MPAM(c.z), set.PAR(c.z, 14), 1.0e-7) << what;
    EXPECT_NEAR(MPOLPAR.MPAD(c.z), set.PAR(c.z, 15), 1.0e-7) << what;
    EXPECT_NEAR(MPOLPAR.MPAQ(c.z), set.PAR(c.z, 16), 1.0e-7) << what;
  }
}

TEST(CALPAR, FloorsTheExponentAndTheExchangeIntegralBeforeUsingThem) {
  setUpJob("1SCF");
  ZETAS.ZP(6) = 0.1;
  CURTWO.HSP(6) = 0.0;
  CURTWO.GP2(6) = CURTWO.GPP(6);  // no p-p exchange: HPP takes its floor of 0.1
  runCalpar();
  EXPECT_EQ(ZETAS.ZP(6), 0.3);
  EXPECT_EQ(CURTWO.HSP(6), 1.0e-7);
  // n = 2: QQ = sqrt(30/20)/ZP.
  EXPECT_DOUBLE_EQ(MPOLPAR.MPQQ(6), std::sqrt(1.5) / 0.3);
  const double zs = ZETAS.ZS(6), zp = 0.3;
  const double dd = 5 * std::pow(4 * zs * zp, 2.5) / (std::sqrt(3.0) * std::pow(zs + zp, 6));
  EXPECT_DOUBLE_EQ(MPOLPAR.MPDD(6), dd);
  // The additive terms solve their equations for the floored values.
  const double x = MPOLPAR.MPAQ(6), qq = MPOLPAR.MPQQ(6);
  const double g = 0.25 * (x + 1 / std::sqrt(1 / (x * x) + 8 * qq * qq) - 2 / std::sqrt(1 / (x * x) + 4 * qq * qq));
  EXPECT_NEAR(g, 0.1 * kToHartree, 1.0e-9);
  const double y = MPOLPAR.MPAD(6);
  EXPECT_NEAR(0.5 * (y - 1 / std::sqrt(1 / (y * y) + 4 * dd * dd)), 1.0e-7 * kToHartree, 1.0e-12);
}

TEST(CALPAR, GivesHydrogenOnlyItsFixedValuesAndLeavesCodesPast98Alone) {
  setUpJob("1SCF");
  CURTWO.GSS(1) = 14.0;
  ONECEN.USS(1) = -12.5;
  MPOLPAR.MPDD(1) = 0.25;  // not hydrogen's to change
  MPOLPAR.MPQQ(1) = 0.5;
  ZETAS.ZP(102) = 0.1;  // a capped bond is never recomputed, floors included
  const double cb[] = {MPOLPAR.MPDD(102), MPOLPAR.MPQQ(102), MPOLPAR.MPAM(102), MPOLPAR.MPAD(102),
                       MPOLPAR.MPAQ(102), CURTWO.ATEISOL(102)};
  runCalpar();
  EXPECT_EQ(CURTWO.ATEISOL(1), -12.5);
  for (double v : {MPOLPAR.MPAM(1), MPOLPAR.MPAD(1), MPOLPAR.MPAQ(1)}) EXPECT_EQ(v, 14.0 * 0.036751194413818446);
  EXPECT_EQ(MPOLPAR.MPDD(1), 0.25);
  EXPECT_EQ(MPOLPAR.MPQQ(1), 0.5);
  EXPECT_EQ(ZETAS.ZP(102), 0.1);
  const double after[] = {MPOLPAR.MPDD(102), MPOLPAR.MPQQ(102), MPOLPAR.MPAM(102), MPOLPAR.MPAD(102),
                          MPOLPAR.MPAQ(102), CURTWO.ATEISOL(102)};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(after[k], cb[k]) << k;
}

// The older sulfur set is a sulfur: its charge separations take sulfur's shell, n = 3.
TEST(CALPAR, TreatsTheOlderSulfurSetAsSulfur) {
  setUpJob("1SCF");
  runCalpar();
  const double zs = ZETAS.ZS(91), zp = ZETAS.ZP(91);
  EXPECT_DOUBLE_EQ(MPOLPAR.MPDD(91), 7 * std::pow(4 * zs * zp, 3.5) / (std::sqrt(3.0) * std::pow(zs + zp, 8)));
  EXPECT_DOUBLE_EQ(MPOLPAR.MPQQ(91), std::sqrt(56.0 / 20) / zp);
}

// What one job derives stays in its working tables; the stored sets, from which every later
// job loads, keep their values.
TEST(CALPAR, LeavesTheStoredSetsUnchanged) {
  for (const char* keys : {"1SCF", "1SCF AM1", "1SCF PM3", "1SCF MINDO/3"}) {
    setUpJob(keys);
    const Array2<double> mndo = MNDOSET.PAR, am1 = AM1SET.PAR, pm3 = PM3SET.PAR;
    ZETAS.ZP(6) = 2.5;
    CURTWO.GSS(6) = 13.0;
    runCalpar();
    for (int z = 1; z <= kElements; ++z)
      for (int k = 1; k <= kMethodSetTables; ++k) {
        ASSERT_EQ(MNDOSET.PAR(z, k), mndo(z, k)) << keys << " MNDO " << z << " " << k;
        ASSERT_EQ(AM1SET.PAR(z, k), am1(z, k)) << keys << " AM1 " << z << " " << k;
        ASSERT_EQ(PM3SET.PAR(z, k), pm3(z, k)) << keys << " PM3 " << z << " " << k;
      }
  }
}

// A zero s exponent with a p exponent leaves no dipole charge separation, and the dipole term
// would divide by it: the run stops with the element named instead of trapping.
TEST(CALPAR, RefusesAnElementWithoutAPositiveSExponent) {
  for (double zs : {0.0, -1.0}) {
    setUpJob("1SCF");
    ZETAS.ZS(6) = zs;
    testing::Listing listing(kListing);
    EXPECT_THROW(CALPAR(), StopRun) << zs;
    const auto lines = listing.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], " ELEMENT NO.   6 NEEDS A POSITIVE S EXPONENT (ZS) FOR ITS MULTIPOLE PARAMETERS");
  }
}

// Over this grid of plausible exponents and exchange integrals the secant steps reach
// coinciding function values (a zero denominator) twice before their fifth step; every result
// stays finite and solves its equation.
TEST(CALPAR, KeepsTheAdditiveTermsFiniteWhenTheSecantStepsConverge) {
  setUpJob("1SCF");
  int cases = 0;
  for (int i = 0; i < 400; ++i) {
    const double zs = 1.0 + 0.0123 * i, zp = 0.8 + 0.0071 * (i % 97);
    const double hsp = (i % 5 == 0) ? 1.0e-9 * i : 0.05 + 0.011 * (i % 211);
    ZETAS.ZS(6) = zs;
    ZETAS.ZP(6) = zp;
    CURTWO.HSP(6) = hsp;
    runCalpar();
    const double dd = MPOLPAR.MPDD(6), x = MPOLPAR.MPAD(6);
    ASSERT_TRUE(std::isfinite(x)) << zs << " " << zp << " " << hsp;
    const double f = 0.5 * (x - 1 / std::sqrt(1 / (x * x) + 4 * dd * dd));
    EXPECT_NEAR(f, CURTWO.HSP(6) * kToHartree, 1.0e-6) << zs << " " << zp << " " << hsp;
    ++cases;
  }
  EXPECT_EQ(cases, 400);
}

TEST(CALPAR, PrintsTheWorkingSetAsDataLinesUnderDep) {
  setUpJob("1SCF AM1 DEP");
  CORECORE.GAUSS1(1, 10) = 0.5;  // a tenth term: its number overflows the one-digit field
  CORECORE.GAUSS2(1, 10) = 1.0;
  CORECORE.GAUSS3(1, 10) = 2.0;
  const auto lines = runCalpar();
  const double am = 12.848 * 0.036751194413818446;  // 0.4721793...
  char amLine[80];
  std::snprintf(amLine, sizeof amLine, "%16.7f", am);
  const std::string a = amLine;
  const std::vector<std::string> want = {
      "  OUTPUT INCLUDES DEBUG INFORMATION",
      "",
      "",
      "C                    DATA FOR ELEMENT  1",
      "      DATA USSPM3(  1)/     -11.3964270D0/",
      "      DATA BETASP(  1)/      -6.1737870D0/",
      "      DATA ZSPM3 (  1)/       1.1880780D0/",
      "      DATA ALPPM3(  1)/       2.8823240D0/",
      "      DATA EISOLP(  1)/     -11.3964270D0/",
      "      DATA GSSPM3(  1)/      12.8480000D0/",
      "      DATA AMPM3 (  1)/" + a + "D0/",
      "      DATA ADPM3 (  1)/" + a + "D0/",
      "      DATA AQPM3 (  1)/" + a + "D0/",
      "      DATA GUESP1(  1,1)/       0.1227960D0/",
      "      DATA GUESP2(  1,1)/       5.0000000D0/",
      "      DATA GUESP3(  1,1)/       1.2000000D0/",
      "      DATA GUESP1(  1,2)/       0.0050900D0/",
      "      DATA GUESP2(  1,2)/       5.0000000D0/",
      "      DATA GUESP3(  1,2)/       1.8000000D0/",
      "      DATA GUESP1(  1,3)/      -0.0183360D0/",
      "      DATA GUESP2(  1,3)/       2.0000000D0/",
      "      DATA GUESP3(  1,3)/       2.1000000D0/",
      "      DATA GUESP1(  1,*)/       0.5000000D0/",
      "      DATA GUESP2(  1,*)/       1.0000000D0/",
      "      DATA GUESP3(  1,*)/       2.0000000D0/",
      "C                    DATA FOR ELEMENT  3",
  };
  ASSERT_GE(lines.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], want[i]) << "line " << i + 1;
  // Carbon: p values appear, the d values (zero) do not.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "      DATA UPPPM3(  6)/     -39.6142390D0/"), lines.end());
  for (const auto& l : lines) EXPECT_EQ(l.find("UDDPM3(  6)"), std::string::npos);
}

TEST(CALPAR, PrintsNothingWithoutDep) {
  setUpJob("1SCF");
  EXPECT_TRUE(runCalpar().empty());
}

}  // namespace
}  // namespace quelt
