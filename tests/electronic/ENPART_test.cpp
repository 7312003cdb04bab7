// The energy partitioning against the report it follows: the one- and two-centre terms add up
// to the total energy and the nuclear terms to the core-core repulsion for every method, RHF and
// UHF; molecules with orbital-less atoms keep the integral walk in step; the three listings keep
// their layouts.
#include "electronic/electronic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "report_fixture.h"
#include "../support/case_name.h"
#include "../properties/inprocess_job.h"
#include "shared/format.h"
#include "shared/text.h"

namespace quelt {
namespace {

using testing::findLine;
using testing::ScratchFolder;

const std::string kWater = " O\n H 0.96 1\n H 0.96 1 104.5 1 1 2\n";
const std::string kFormaldehyde = " C\n O 1.22 1\n H 1.10 1 122 1 1 2\n H 1.10 1 122 1 180 1 1 2 3\n";
const std::string kHydrogenSulfide = " S\n H 1.33 1\n H 1.33 1 92 1 1 2\n";
const std::string kChloromethane =
    " C\n CL 1.78 1\n H 1.09 1 109.5 1 1 2\n H 1.09 1 109.5 1 120 1 1 2 3\n H 1.09 1 109.5 1 240 1 1 2 3\n";
const std::string kChromiumTrioxide = " CR\n O 1.6 1\n O 1.6 1 120 1 1 2\n O 1.6 1 120 1 180 1 1 2 3\n";
// A point charge second, so every pair after it is walked past its empty integral block.
const std::string kWaterAndCharge = " O\n + 3.0 1\n H 0.96 1 100 1 1 2\n H 0.96 1 104.5 1 120 1 1 3 2\n";

// The terms of the shared areas as the report leaves them.
EnergyPartition termsOfTheJob() {
  const auto q = testing::atomPopulations();
  auto xyz = testing::finalCoordinates();
  const bool mindo = METHPEP.METHIDX == 4;
  const bool gaussians = METHPEP.METHIDX == 2 || METHPEP.METHIDX == 3;
  return partitionEnergyTerms(mindo, gaussians, HCOREM.raw(), DENSMAT.PALPHA.raw(), DENSMAT.PBETA.raw(),
                              DENSMAT.PTOT.raw(), q.data(), xyz.raw());
}

double printedValue(const std::vector<std::string>& l, const std::string& anchor, std::size_t column, std::size_t width) {
  const std::size_t k = findLine(l, anchor);
  if (k == l.size()) return NAN;
  return std::stod(l[k].substr(column, width));
}

struct Job {
  std::string what;
  std::string keys;
  std::string geometry;
};
void PrintTo(const Job& j, std::ostream* os) { *os << j.what; }

class PartitionSums : public ::testing::TestWithParam<Job> {};

TEST_P(PartitionSums, AddUpToTheTotalEnergyAndTheCoreCoreRepulsion) {
  const Job& j = GetParam();
  const auto listing = testing::runJobInProcess("1SCF " + j.keys + " ENPART", j.geometry);
  ASSERT_EQ(ITCOUNT.SCFSTAT, 1) << j.what;
  const EnergyPartition e = termsOfTheJob();
  EXPECT_NEAR(e.ETOT, ELENRG.EELEC + CORENRG.ECORE, 1e-6);
  EXPECT_NEAR(e.SNN, CORENRG.ECORE, 1e-6);
  EXPECT_NEAR(e.EONE + e.ETWO, e.ETOT, 1e-9);
  if (e.n == 1) {
    EXPECT_EQ(e.ETWO, 0.0);
  }
  // The listing shows the same total as the report, to its four decimals.
  const double total = printedValue(listing, "          TOTAL ENERGY            =", 36, 17);
  EXPECT_NEAR(printedValue(listing, " ETOT (EONE + ETWO)", 53, 15), total, 1.5e-4);
}

std::vector<Job> partitionJobs() {
  std::vector<Job> jobs;
  static const char* names[][2] = {{"MNDO", ""}, {"AM1", "AM1"}, {"PM3", "PM3"}, {"MINDO3", "MINDO3"}};
  auto add = [&](const std::string& what, const std::string& keys, const std::string& geo) {
    jobs.push_back({what, keys, geo});
  };
  for (const auto& m : names) {
    const std::string k = m[1];
    add(std::string(m[0]) + " water", k, kWater);
    add(std::string(m[0]) + " formaldehyde", k, kFormaldehyde);
    add(std::string(m[0]) + " hydrogen sulfide", k, kHydrogenSulfide);
    add(std::string(m[0]) + " chloromethane", k, kChloromethane);
    add(std::string(m[0]) + " UHF water cation", k + " UHF CHARGE=1", kWater);
    add(std::string(m[0]) + " UHF chloromethane cation", k + " UHF CHARGE=1", kChloromethane);
    // Orbital-less atoms: an empty integral block in the NDDO walk, a pair beyond the MINDO/3
    // pair table.
    add(std::string(m[0]) + " water and a point charge", k + " CHARGE=1", kWaterAndCharge);
  }
  // A single atom: one-centre terms only.
  add("MNDO chloride ion", "CHARGE=-1", " CL\n");
  add("MNDO chromium trioxide", "", kChromiumTrioxide);
  add("MNDO UHF chromium trioxide cation", "UHF CHARGE=1", kChromiumTrioxide);
  return jobs;
}

INSTANTIATE_TEST_SUITE_P(Methods, PartitionSums, ::testing::ValuesIn(partitionJobs()), testing::NamedByWhat());

// Kinds of the lines of the pair table: R a pair row, E an empty line, H the repeated header.
std::string pairTableShape(const std::vector<std::string>& l) {
  std::size_t k = findLine(l, "   PAIR") + 1;
  const std::size_t end = findLine(l, "***  SUMMARY OF ENERGY PARTITION  ***");
  std::string shape;
  for (; k < end; ++k) {
    const std::string& s = l[k];
    if (s.find("   ATOM          J        K       E-E") == 0) shape += 'H';
    else if (s == "   PAIR" || (s.empty() && k + 1 < end && l[k + 1].find("   ATOM") == 0)) continue;
    else shape += s.empty() ? 'E' : 'R';
  }
  return shape;
}

TEST(ENPART, RepeatsThePairHeaderAfterTheRowsOfAtomsSixToTheLastButOne) {
  const std::string ethane =
      " C\n C 1.54 1\n H 1.1 1 110 1 1 2\n H 1.1 1 110 1 120 1 1 2 3\n H 1.1 1 110 1 240 1 1 2 3\n"
      " H 1.1 1 110 1 60 1 2 1 3\n H 1.1 1 110 1 180 1 2 1 3\n H 1.1 1 110 1 300 1 2 1 3\n";
  const auto l = testing::runJobInProcess("1SCF ENPART", ethane);
  // Atom A has A - 1 pair rows, then an empty line or, for atoms 6 and 7, the header again.
  EXPECT_EQ(pairTableShape(l), "E" "RE" "RRE" "RRRE" "RRRRE" "RRRRRH" "RRRRRRH" "RRRRRRRE"
                               "EEE");  // the summary's leading empty lines
  EXPECT_NE(findLine(l, "          TOTAL ENERGY PARTITIONING IN MNDO"), l.size());
  const std::size_t one = findLine(l, "            ONE-CENTER TERMS");
  ASSERT_LT(one + 6, l.size());
  EXPECT_EQ(l[one + 1], "           ");
  EXPECT_EQ(l[one + 4], "");  // the group's closing slash
  EXPECT_EQ(l[one + 6], "   ATOM     E-E       E-N    (E-E + E-N)");
  EXPECT_EQ(l[one + 7].substr(0, 8), "   C  1 ");
}

TEST(ENPART, TheSpelledOutMindoKeywordSwitchesOnlyTheOneCentreOneListingToMindo) {
  const auto l = testing::runJobInProcess("1SCF MINDO/3 ENPART ENPARP ENPARM", kWater);
  const std::size_t first = findLine(l, "          TOTAL ENERGY PARTITIONING IN MINDO/3");
  ASSERT_NE(first, l.size());
  // ENPARP and ENPARM test "MINDO3": they take the NDDO formulae over the one value per pair.
  const std::size_t second = findLine(l, "          TOTAL ENERGY PARTITIONING IN MNDO", first);
  ASSERT_NE(second, l.size());
  EXPECT_NE(findLine(l, "          TOTAL ENERGY PARTITIONING IN MNDO", second + 1), l.size());
  const double total = printedValue(l, "          TOTAL ENERGY            =", 36, 17);
  EXPECT_NEAR(printedValue(l, " ETOT (EONE + ETWO)", 53, 15), total, 1.5e-4);
}

// ENPARP's two sums for the one pair of a diatomic job, and the pair's total.
struct PairSums {
  double bonded, nonBonded, pairTotal;
};
PairSums pairSums(const std::string& geometry) {
  const auto l = testing::runJobInProcess("1SCF GEO-OK ENPARP", geometry);
  PairSums s{};
  s.bonded = printedValue(l, "  TOTAL SUM NEIGHBORING PAIR INTERACTIONS (R<=1.9 A)", 55, 15);
  s.nonBonded = printedValue(l, "  TOTAL SUM NONNEIGHBOR INTERACTIONS (R>1.9 A)", 55, 15);
  const std::size_t row = findLine(l, "  1, 2 ");
  s.pairTotal = row == l.size() ? NAN : std::stod(l[row].substr(71, 9));
  return s;
}

TEST(ENPARP, CountsAPairAtExactlyTheBondDistanceAsBondedAndHydrogenMoleculesNever) {
  const PairSums cl2 = pairSums(" CL\n CL 1.9 1\n");
  EXPECT_NEAR(cl2.bonded, cl2.pairTotal, 1e-3);
  EXPECT_EQ(cl2.nonBonded, 0.0);
  const PairSums h2 = pairSums(" H\n H 0.74 1\n");
  EXPECT_EQ(h2.bonded, 0.0);
  EXPECT_NEAR(h2.nonBonded, h2.pairTotal, 1e-3);
}

class PartitionListing : public testing::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    keywords("1SCF MINDO3 ENPARM");
    water();
    METHPEP.METHIDX = 4;
  }
  std::vector<double> q{6.2, 0.9, 0.9};
  double xyz[9] = {0, 0, 0, 0.96, 0, 0, -0.24, 0.93, 0};
};

TEST_F(PartitionListing, RhfCopiesTheAlphaDensityOverTheBeta) {
  for (int k = 1; k <= 21; ++k) DENSMAT.PBETA(k) = 7.0;
  ENPART(0, HCOREM.raw(), DENSMAT.PALPHA.raw(), DENSMAT.PBETA.raw(), DENSMAT.PTOT.raw(), q.data(), xyz);
  for (int k = 1; k <= 21; ++k) EXPECT_EQ(DENSMAT.PBETA(k), DENSMAT.PALPHA(k)) << k;
}

TEST_F(PartitionListing, RefusesASystemWithTranslationVectors) {
  SOLIDS.NTVEC = 1;
  ENPART(1, HCOREM.raw(), DENSMAT.PALPHA.raw(), DENSMAT.PBETA.raw(), DENSMAT.PTOT.raw(), q.data(), xyz);
  const auto l = lines("FOR006");
  EXPECT_TRUE(has(l, " ENERGY PARTITIONING IS NOT AVAILABLE FOR A SYSTEM WITH TRANSLATION VECTORS"));
  EXPECT_FALSE(has(l, "TOTAL ENERGY PARTITIONING"));
}

// The eight matrices of ENPARM: zero diagonals but on the last, which carries the one-centre
// sums; every one symmetric.
TEST_F(PartitionListing, PrintsEightSymmetricMatricesWithTheOneCentreSumsOnTheLastDiagonal) {
  const EnergyPartition e =
      partitionEnergyTerms(true, false, HCOREM.raw(), DENSMAT.PALPHA.raw(), DENSMAT.PBETA.raw(), DENSMAT.PTOT.raw(),
                           q.data(), xyz);
  for (int call = 0; call < 2; ++call)
    ENPARM(1, HCOREM.raw(), DENSMAT.PALPHA.raw(), DENSMAT.PBETA.raw(), DENSMAT.PTOT.raw(), q.data(), xyz);
  const auto l = lines("FOR006");
  const char* titles[] = {"0[RESONANCE TERM] (EV)", "0[EXCHANGE TERM] (EV)", "0[RESONANCE + EXCHANGE] (EV)",
                          "0[ELECTRON - ELCTRON REPULSION] (EV)", "0[ELECTRON-NUCLEOUS ATTRACTION] (EV)",
                          "0[NUCLEOUS-NUCLEOUS REPULSION] (EV)", "0[TOTAL COULOMB TERM (E-E, E-N, AND N-N)] (EV)",
                          "0[TWO-CENTER SUM (OFF-DIAGONAL), AND  ONE-CENTER SUM (DIAGONAL)] (EV)"};
  int from = find(l, "0***  SUMMARY OF ENERGY PARTITION  ***");  // the second call's matrices
  ASSERT_GT(from, 0);
  for (int t = 0; t < 8; ++t) {
    const int at = find(l, titles[t], from);
    ASSERT_GT(at, 0) << titles[t];
    EXPECT_EQ(l[static_cast<std::size_t>(at)], "0" + std::string(15, ' ') + "1 O        2 H        3 H");
    double m[3][3];
    for (int r = 0; r < 3; ++r) {
      const std::string& row = l[static_cast<std::size_t>(at + 1 + r)];
      EXPECT_EQ(row.substr(0, 11), " " + std::string("  ") + std::to_string(r + 1) + (r == 0 ? " O" : " H") + "     ");
      for (int c = 0; c < 3; ++c) m[r][c] = std::stod(row.substr(static_cast<std::size_t>(11 + 11 * c), 11));
    }
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(m[r][c], m[c][r]);
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(m[r][r], t < 7 ? 0.0 : e.EAU[static_cast<std::size_t>(r)] + e.EAE[static_cast<std::size_t>(r)], 1e-4);
    from = at + 1;
  }
  EXPECT_NEAR(std::stod(l[static_cast<std::size_t>(find(l, "[TOTAL COULOMB TERM") + 2)].substr(11, 11)),
              e.coulomb(packedIndex(2, 1) - 1), 1e-4);
}

TEST_F(PartitionListing, EmatprCopiesTheTriangleItsModeNamesAndRefusesOtherModes) {
  const int ld = 4;
  struct Case {
    int mode;
    double upper, lower;  // element (1, 2) and (2, 1) before the call
    double want12, want21;
  };
  const Case cases[] = {{1, 5.0, 0.0, 5.0, 5.0}, {2, 0.0, 6.0, 6.0, 6.0}, {3, 1.0, 2.0, 1.0, 2.0}};
  for (const Case& c : cases) {
    double A[16] = {};
    A[ld * 1 + 0] = c.upper;
    A[ld * 0 + 1] = c.lower;
    EMATPR(A, ld, 2, c.mode);
    EXPECT_EQ(A[ld * 1 + 0], c.want12) << c.mode;
    EXPECT_EQ(A[ld * 0 + 1], c.want21) << c.mode;
  }
  double A[16] = {};
  EMATPR(A, ld, 2, 4);
  const auto l = lines("FOR006");
  EXPECT_EQ(l.back(), "0**** ERROR IN THE SPEC. OF PRINTING AREA OF EMAT ***");
  // VECMAT fills the upper triangle from the packed pairs and leaves the diagonal alone.
  double B[16];
  for (double& b : B) b = 9.0;
  const double v[6] = {0.0, 1.0, 0.0, 2.0, 3.0, 0.0};
  VECMAT(v, B, ld, 3);
  EXPECT_EQ(B[ld * 1 + 0], 1.0);
  EXPECT_EQ(B[ld * 2 + 0], 2.0);
  EXPECT_EQ(B[ld * 2 + 1], 3.0);
  EXPECT_EQ(B[0], 9.0);
  EXPECT_EQ(B[1], 9.0);
}

}  // namespace
}  // namespace quelt
