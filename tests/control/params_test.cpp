/*
 * Checks the semi-empirical parameter tables from source data to loaded storage. The table tests
 * compare rows with literal values by exact equality, and the derived members are worked out again
 * from the primary ones by a separate set of formulas. The loader test then fills the shared areas
 * and reads them back by element code, including the entries that stay zero. The last part runs
 * the parameter generator as a separate program on edited copies of the data files and looks for
 * the message that names the fault. Tables are indexed by element code, so a zero-based row span
 * is read at code - 1.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/paramdata.h"
#include "shared/constants.h"
#include "shared/elements.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

// Indexes rows by element code. A second row with the same code would overwrite the first, so this
// map cannot show duplicates; the row count check in HoldExactlyTheElementsWithParameters does
// that. Reading an absent code with [] inserts a default row instead of failing.
std::map<int, MethodSetRow> byCode(std::span<const MethodSetRow> rows) {
  std::map<int, MethodSetRow> m;
  for (const auto& r : rows) m[r.code] = r;
  return m;
}

// Collapses repeated codes, which is why callers that care about duplicates also compare the
// number of rows with the number of codes.
std::set<int> codesOf(std::span<const MethodSetRow> rows) {
  std::set<int> s;
  for (const auto& r : rows) s.insert(r.code);
  return s;
}

// One method set and the codes it must hold. The table is given as a function and called inside
// the test, and name serves the failure messages.
struct SetCase {
  const char* name;
  std::span<const MethodSetRow> (*rows)();
  std::set<int> codes;
};

TEST(MethodSets, HoldExactlyTheElementsWithParameters) {
  const std::vector<SetCase> cases = {
      {"MNDO", mndoSetRows, {1,  3,  4,  5,  6,  7,  8,  9,  11, 13, 14,  15,  16,  17,  19,
                             24, 30, 32, 35, 50, 53, 80, 82, 90, 91, 102, 103, 104, 105, 106}},
      {"AM1", am1SetRows, {1,  3,  4,  5,  6,  7,  8,  9,  11,  13,  14,  15,  16, 17,
                           19, 30, 32, 35, 53, 80, 90, 91, 102, 103, 104, 105, 106}},
      {"PM3", pm3SetRows, {1,  4,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17,  19,  30,  31,  32, 33,
                           34, 35, 48, 49, 50, 51, 52, 53, 80, 81, 82, 83, 102, 103, 104, 105, 106}},
  };
  for (const auto& c : cases) {
    // Set equality fails both for an element that is absent and for one that should not be there.
    EXPECT_EQ(codesOf(c.rows()), c.codes) << c.name;
    // Two rows for one element leave the set of codes unchanged, so they show up only in the
    // count: MNDO would have 31 rows against 30 codes.
    EXPECT_EQ(c.rows().size(), c.codes.size()) << c.name << ": an element is listed twice";
    // Every element with parameters has them: a non-zero USS or, for the bare charges, AM.
    for (const auto& r : c.rows())
      EXPECT_TRUE(r(kUSS) != 0.0 || r(kAM) == 0.5) << c.name << " code " << r.code;
  }
}

// Published values of the method papers for H, C, N, O.
struct SpotCase {
  const char* method;
  std::span<const MethodSetRow> (*rows)();
  int code;
  MethodMember member;
  // Compared by exact equality, so the literal must round to the same double as the table entry; a
  // value given to fewer digits fails.
  double value;
};

TEST(MethodSets, HoldThePublishedValuesOfHydrogenCarbonNitrogenOxygen) {
  const std::vector<SpotCase> cases = {
      {"MNDO", mndoSetRows, 1, kUSS, -11.906276},   {"MNDO", mndoSetRows, 1, kZS, 1.331967},
      {"MNDO", mndoSetRows, 1, kBETAS, -6.989064},  {"MNDO", mndoSetRows, 1, kALP, 2.5441341},
      {"MNDO", mndoSetRows, 1, kGSS, 12.848},       {"MNDO", mndoSetRows, 1, kAM, 0.4721793},
      {"MNDO", mndoSetRows, 1, kPOL, 0.2287},       {"MNDO", mndoSetRows, 6, kUSS, -52.279745},
      {"MNDO", mndoSetRows, 6, kUPP, -39.205558},   {"MNDO", mndoSetRows, 6, kZS, 1.787537},
      {"MNDO", mndoSetRows, 6, kBETAS, -18.985044}, {"MNDO", mndoSetRows, 6, kBETAP, -7.934122},
      {"MNDO", mndoSetRows, 6, kALP, 2.54638},      {"MNDO", mndoSetRows, 6, kGSS, 12.23},
      {"MNDO", mndoSetRows, 6, kGSP, 11.47},        {"MNDO", mndoSetRows, 6, kGPP, 11.08},
      {"MNDO", mndoSetRows, 6, kGP2, 9.84},         {"MNDO", mndoSetRows, 6, kHSP, 2.43},
      {"MNDO", mndoSetRows, 6, kPOL, 0.2647},       {"MNDO", mndoSetRows, 7, kUSS, -71.932122},
      {"MNDO", mndoSetRows, 7, kZS, 2.255614},      {"MNDO", mndoSetRows, 7, kALP, 2.861342},
      {"MNDO", mndoSetRows, 7, kPOL, 0.3584},       {"MNDO", mndoSetRows, 8, kUSS, -99.644309},
      {"MNDO", mndoSetRows, 8, kUPP, -77.797472},   {"MNDO", mndoSetRows, 8, kBETAS, -32.688082},
      {"MNDO", mndoSetRows, 8, kALP, 3.160604},     {"MNDO", mndoSetRows, 8, kPOL, 0.2324},
      {"AM1", am1SetRows, 1, kUSS, -11.396427},     {"AM1", am1SetRows, 1, kZS, 1.188078},
      {"AM1", am1SetRows, 1, kBETAS, -6.173787},    {"AM1", am1SetRows, 1, kALP, 2.882324},
      {"AM1", am1SetRows, 6, kUSS, -52.028658},     {"AM1", am1SetRows, 6, kUPP, -39.614239},
      {"AM1", am1SetRows, 6, kZS, 1.808665},        {"AM1", am1SetRows, 6, kZP, 1.685116},
      {"AM1", am1SetRows, 6, kBETAS, -15.715783},   {"AM1", am1SetRows, 6, kBETAP, -7.719283},
      {"AM1", am1SetRows, 6, kALP, 2.648274},       {"AM1", am1SetRows, 7, kUSS, -71.86},
      {"AM1", am1SetRows, 7, kUPP, -57.167581},     {"AM1", am1SetRows, 7, kBETAP, -18.238666},
      {"AM1", am1SetRows, 8, kUSS, -97.83},         {"AM1", am1SetRows, 8, kZS, 3.108032},
      {"AM1", am1SetRows, 8, kALP, 4.455371},       {"PM3", pm3SetRows, 1, kUSS, -13.073321},
      {"PM3", pm3SetRows, 1, kZS, 0.967807},        {"PM3", pm3SetRows, 1, kBETAS, -5.626512},
      {"PM3", pm3SetRows, 1, kALP, 3.356386},       {"PM3", pm3SetRows, 1, kGSS, 14.794208},
      {"PM3", pm3SetRows, 6, kUSS, -47.27032},      {"PM3", pm3SetRows, 6, kUPP, -36.266918},
      {"PM3", pm3SetRows, 6, kZS, 1.565085},        {"PM3", pm3SetRows, 6, kZP, 1.842345},
      {"PM3", pm3SetRows, 6, kBETAS, -11.910015},   {"PM3", pm3SetRows, 6, kBETAP, -9.802755},
      {"PM3", pm3SetRows, 6, kALP, 2.707807},       {"PM3", pm3SetRows, 6, kGSS, 11.200708},
      {"PM3", pm3SetRows, 7, kUSS, -49.335672},     {"PM3", pm3SetRows, 7, kUPP, -47.509736},
      {"PM3", pm3SetRows, 7, kALP, 2.830545},       {"PM3", pm3SetRows, 8, kUSS, -86.993002},
      {"PM3", pm3SetRows, 8, kBETAS, -45.202651},   {"PM3", pm3SetRows, 8, kGSS, 15.75576},
  };
  for (const auto& c : cases) {
    // Built afresh for each case, because [] below needs a map that can be changed.
    auto rows = byCode(c.rows());
    // Must come before the indexing below: [] would insert a default row for an absent code, and
    // the failure would read as a wrong value instead of a lacking element. ASSERT also ends the
    // test at the first such case.
    ASSERT_TRUE(rows.count(c.code)) << c.method << " code " << c.code;
    EXPECT_EQ(rows[c.code](c.member), c.value) << c.method << " code " << c.code << " member " << c.member;
  }
}

// Covers rows whose members are fixed by hand and not derived by formula.
// DerivedMembersAgreeWithTheirFormulas skips codes 11, 19 and 102 upwards, so their stored values
// are pinned here.
TEST(MethodSets, SpecialRowsHoldTheirFixedValues) {
  struct Fixed {
    int code;
    MethodMember member;
    // The expected value in each of the three sets, in the order the maps are read below. Code 11
    // has a different ALP in each, 1.66, 1.668 and 1.681, while code 102 is the same in all three.
    double mndo, am1, pm3;
  };
  const std::vector<Fixed> cases = {
      {11, kALP, 1.66, 1.668, 1.681},
      {19, kALP, 1.396, 1.405, 1.4},
      {11, kAM, 0.5, 0.5, 0.5},
      {19, kAM, 0.5, 0.5, 0.5},
      {103, kALP, 1.5, 1.5, 1.5},
      {106, kAM, 0.5, 0.5, 0.5},
      {102, kUSS, -11.906276, -11.906276, -11.906276},
      {102, kZS, 4.0, 4.0, 4.0},
      {102, kZP, 0.3, 0.3, 0.3},
      {102, kZD, 0.3, 0.3, 0.3},
      {102, kBETAS, -9999999.0, -9999999.0, -9999999.0},
      {102, kALP, 2.5441341, 2.5441341, 2.5441341},
      {102, kEISOL, 4.0, 4.0, 4.0},
      {102, kDD, 0.0684105, 0.0684105, 0.0684105},
      {102, kQQ, 1.0540926, 1.0540926, 1.0540926},
      {102, kAM, 0.4721793, 0.4721793, 0.4721793},
      {102, kAD, 0.9262742, 0.9262742, 0.9262742},
      {102, kAQ, 0.2909059, 0.2909059, 0.2909059},
      {102, kGSS, 12.848, 12.848, 12.848},
      {102, kHSP, 0.1, 0.1, 0.1},
      {102, kUPP, 0.0, 0.0, 0.0},
      {102, kGSP, 0.0, 0.0, 0.0},
  };
  auto mndo = byCode(mndoSetRows()), am1 = byCode(am1SetRows()), pm3 = byCode(pm3SetRows());
  for (const auto& c : cases) {
    EXPECT_EQ(mndo[c.code](c.member), c.mndo) << "MNDO code " << c.code << " member " << c.member;
    EXPECT_EQ(am1[c.code](c.member), c.am1) << "AM1 code " << c.code << " member " << c.member;
    EXPECT_EQ(pm3[c.code](c.member), c.pm3) << "PM3 code " << c.code << " member " << c.member;
  }
  // The bare charges carry nothing but ALP and AM.
  for (auto* set : {&mndo, &am1, &pm3})
    for (int code : {11, 19, 103, 104, 105, 106})
      for (int k = 1; k <= kMethodSetTables; ++k)
        if (k != kALP && k != kAM) {
          // Members are numbered from 1 but stored from 0, so k = 1 (USS) is member[0]. Going
          // through the raw array lets the loop cover the whole row without naming each member.
          EXPECT_EQ((*set)[code].member[k - 1], 0.0) << "code " << code << " member " << k;
        }
  // The older silicon and sulfur sets, in MNDO and AM1; MNDO's code 91 has no one-centre integrals.
  for (auto* set : {&mndo, &am1}) {
    // Codes 90 and 91 are in the MNDO and AM1 sets but not in PM3, so pm3 is left out of this
    // loop; [] would give it default rows.
    EXPECT_EQ((*set)[91](kUSS), -75.239152);
    EXPECT_EQ((*set)[91](kUPP), -57.832013);
    EXPECT_EQ((*set)[91](kZS), 2.613591);
    EXPECT_EQ((*set)[91](kZP), 2.034393);
    EXPECT_EQ((*set)[90](kUSS), -40.568292);
    EXPECT_EQ((*set)[90](kZS), 1.435306);
  }
  // These zeros are why the derived-value test borrows the integrals of code 16 for MNDO's code
  // 91.
  for (MethodMember k : {kGSS, kGSP, kGPP, kGP2, kHSP}) EXPECT_EQ(mndo[91](k), 0.0);
  // Chromium, MNDO only, the one element with d parameters.
  EXPECT_EQ(mndo[24](kUDD), -44.124928);
  EXPECT_EQ(mndo[24](kZD), 2.884549);
  EXPECT_EQ(mndo[24](kBETAD), -8.776636);
  for (auto* set : {&mndo, &am1, &pm3})
    for (const auto& [code, row] : *set)
      if (code != 24) {
        // Code 24 is in the MNDO set alone, so for AM1 and PM3 the exception never applies and
        // each row is checked.
        EXPECT_EQ(row(kUDD), 0.0) << "code " << code;
      }
  // Additive polarisabilities exist for MNDO only.
  const std::map<int, double> pol = {{1, 0.2287}, {6, 0.2647},  {7, 0.3584},  {8, 0.2324},
                                     {9, 0.1982}, {17, 1.3236}, {35, 2.2583}, {53, 4.093}};
  // count acts as a yes or no here, so pol.at is reached only for codes in the table and cannot
  // throw. Code 53 must give 4.093, while code 3 must give 0.
  for (const auto& [code, row] : mndo) EXPECT_EQ(row(kPOL), pol.count(code) ? pol.at(code) : 0.0) << code;
  for (auto* set : {&am1, &pm3})
    for (const auto& [code, row] : *set) EXPECT_EQ(row(kPOL), 0.0) << code;
}

// ---- The derived one-centre parameters, recomputed from the primary members ----------------------

// Coefficients of USS, UPP, UDD, GSS, GPP, GSP, GP2, HSP, GSD, GDD in the isolated-atom energy:
// the counts of each one-centre term in the element's ground-state valence configuration.
using Coefficients = std::array<double, 10>;
// A single s electron has no partner to repel, so the energy is USS alone.
const Coefficients kSOne = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Two s electrons give 2 USS plus one GSS for their single pair.
const Coefficients kSTwo = {2, 0, 0, 1, 0, 0, 0, 0, 0, 0};
// From here to kP5 the shell is s2 p^n: 2n of GSP for the s-p pairs and -n of HSP for exchange.
// With n = 1 there is no p-p pair, so GPP and GP2 stay 0.
const Coefficients kP1 = {2, 1, 0, 1, 0, 2, 0, -1, 0, 0};
// The GPP and GP2 coefficients add up to the number of p-p pairs, n(n-1)/2: here -0.5 + 1.5 = 1.
// The same sum gives 3, 6 and 10 in the next three rows, a quick check when changing one.
const Coefficients kP2 = {2, 2, 0, 1, -0.5, 4, 1.5, -2, 0, 0};
const Coefficients kP3 = {2, 3, 0, 1, -1.5, 6, 4.5, -3, 0, 0};
const Coefficients kP4 = {2, 4, 0, 1, -0.5, 8, 6.5, -4, 0, 0};
const Coefficients kP5 = {2, 5, 0, 1, 0, 10, 10, -5, 0, 0};
// Five d electrons and one s electron: 5 s-d pairs and 5 * 4 / 2 = 10 d-d pairs. This is the one
// row that uses GSD and GDD.
const Coefficients kD5S1 = {1, 0, 5, 0, 0, 0, 0, 0, 5, 10};
// The filled d shell counts through UDD only. UDD is 0 for the codes that use this row (30, 48,
// 80), so their energy comes to 2 USS + GSS, as for kSTwo.
const Coefficients kD10S2 = {2, 0, 10, 1, 0, 0, 0, 0, 0, 0};

// Maps an element code to its configuration row. at() throws for a code that has none, such as 1,
// 11 or 102, so callers must leave those out first. The map holds pointers to the constants above
// and is built once, on the first call.
const Coefficients& coefficientsOf(int code) {
  static const std::map<int, const Coefficients*> rows = {
      {3, &kSOne},  {4, &kSTwo},   {12, &kSTwo},  {5, &kP1},    {13, &kP1}, {31, &kP1}, {49, &kP1},
      {81, &kP1},   {6, &kP2},     {14, &kP2},    {32, &kP2},   {50, &kP2}, {82, &kP2}, {90, &kP2},
      {7, &kP3},    {15, &kP3},    {33, &kP3},    {51, &kP3},   {83, &kP3}, {8, &kP4},  {16, &kP4},
      {34, &kP4},   {52, &kP4},    {91, &kP4},    {9, &kP5},    {17, &kP5}, {35, &kP5}, {53, &kP5},
      {24, &kD5S1}, {30, &kD10S2}, {48, &kD10S2}, {80, &kD10S2}};
  return *rows.at(code);
}

// Principal quantum number of the valence shell; the older silicon and sulfur sets are n = 3.
int principalQuantumNumber(int code) {
  // Has to come before the range tests, since 90 and 91 would otherwise fall through to 6.
  if (code == 90 || code == 91) return 3;
  // The limits are the last element of each period, so 24 gives 4, 53 gives 5 and 80 gives 6.
  if (code <= 2) return 1;
  if (code <= 10) return 2;
  if (code <= 18) return 3;
  if (code <= 36) return 4;
  if (code <= 54) return 5;
  return 6;
}

// Equals 1 / 27.21 with 27.21 first rounded to single precision. The double-precision quotient
// used for hydrogen is about 1.2e-9 smaller, which for a GSS of 12.848 changes the product by
// about 1.6e-8, within the tolerance of 1e-7.
constexpr double kToHartree = 0.03675119565037576;

// The members that recompute derives. EISOL stays in the unit of the primary members, while AM, AD
// and AQ come from integrals scaled by kToHartree.
struct Derived {
  double EISOL, DD, QQ, AM, AD, AQ;
};

// Five secant steps on f(x) = target from x1, x2 = x1 + 0.04, stopping early once the two last
// values coincide (a further step would divide by zero).
template <class F>
double secant(F f, double target, double x1) {
  // The second starting point only has to differ from the first so that a slope exists. The root
  // is not bracketed, so the result depends on x1 already lying close to it.
  double x2 = x1 + f32(0.04);
  for (int step = 0; step < 5; ++step) {
    const double d = f(x2) - f(x1);
    // With f(x) = 2x, target 3 and x1 = 1, the first step gives 1.5 and so does the second. Both
    // points are then 1.5, d is 0, and the division below would have no value.
    if (d == 0.0) break;
    // Follows the straight line through the two points to where it meets the target: with the same
    // numbers, 1 + (3 - 2) * 0.04 / 0.08 = 1.5.
    const double x3 = x1 + (target - f(x1)) * (x2 - x1) / d;
    // The older point is dropped even when it lies nearer to the target, so x2 is the latest
    // estimate and the one returned.
    x1 = x2;
    x2 = x3;
  }
  return x2;
}

// gss..hsp: the element's one-centre integrals; gsd, gdd its d integrals.
Derived recompute(int code, const MethodSetRow& r, const std::array<double, 5>& g, double gsd, double gdd) {
  // Unpacked by position, so the order must match integralsOf: GSP comes before GPP here, unlike
  // in terms below.
  const auto [gss, gsp, gpp, gp2, hspIn] = g;
  // Raises a small or zero ZP to 0.3. QQ divides by zp, and a zero zp would make DD zero, which
  // the start for AD divides by.
  const double zs = r(kZS), zp = std::max(r(kZP), 0.3);
  // The lower limits keep both targets above zero, and with them the starting points of the secant
  // searches, where 1 / (x * x) must be finite. For MNDO carbon hpp is (11.08 - 9.84) / 2 = 0.62,
  // so its limit does not act.
  const double hsp = std::max(1.0e-7, hspIn), hpp = std::max(0.1, (gpp - gp2) / 2);
  const Coefficients& c = coefficientsOf(code);
  // Same order as Coefficients; the loop below pairs the two arrays by index, so one cannot be
  // reordered without the other.
  const double terms[10] = {r(kUSS), r(kUPP), r(kUDD), gss, gpp, gsp, gp2, hsp, gsd, gdd};
  Derived d{};
  // MNDO carbon, with kP2: 2 * -52.279745 + 2 * -39.205558 + 12.23 - 0.5 * 11.08 + 4 * 11.47 + 1.5
  // * 9.84 - 2 * 2.43 = -120.500606.
  for (int k = 0; k < 10; ++k) d.EISOL += c[k] * terms[k];
  const int n = principalQuantumNumber(code);
  // Depends on the two exponents and n alone. AM1 carbon, with n = 2, ZS 1.808665 and ZP 1.685116,
  // gives about 0.8237. If both exponents equal z, the expression shrinks to 2.5 / (sqrt(3) * z)
  // for n = 2.
  d.DD = (2 * n + 1) * std::pow(4 * zs * zp, n + 0.5) / (std::sqrt(3.0) * std::pow(zs + zp, 2 * n + 2));
  // For n = 2 the root is sqrt(30 / 20) = 1.224745, so AM1 carbon with ZP 1.685116 gives about
  // 0.7268.
  d.QQ = std::sqrt((4.0 * n * n + 6 * n + 2) / 20) / zp;
  // Needs no search, being a plain change of unit: MNDO carbon's 12.23 becomes 0.4494671.
  d.AM = gss * kToHartree;
  const double dd = d.DD, qq = d.QQ;
  // For small x this behaves as dd^2 * x^3, because the linear terms cancel. That leading term is
  // what the starting point of the search is built on.
  auto f = [dd](double x) { return 0.5 * (x - 1 / std::sqrt(1 / (x * x) + 4 * dd * dd)); };
  // The start solves dd^2 * x^3 = hsp / 27.21 for x; 4 / 108.84 is 1 / 27.21. The secant steps
  // then correct for the higher terms left out of that estimate.
  d.AD = secant(f, hsp * kToHartree, std::pow(4 * hsp / (f32(108.84) * dd * dd), f32(1.0 / 3.0)));
  auto q = [qq](double x) {
    return 0.25 * (x + 1 / std::sqrt(1 / (x * x) + 8 * qq * qq) - 2 / std::sqrt(1 / (x * x) + 4 * qq * qq));
  };
  // Here the terms in x and x^3 both cancel, leaving 3 * qq^4 * x^5, hence the fifth root. The
  // large constant is 48 * 27.21 with 27.21 in single precision, so 16 over it is 1 / (3 * 27.21).
  d.AQ = secant(q, hpp * kToHartree, std::pow(16 * hpp / (1306.0799560546875 * std::pow(qq, 4)), f32(0.2)));
  return d;
}

// The order is a contract with the unpacking at the top of recompute. The five values have one
// type, so a swap would compile and show up only as wrong derived values.
std::array<double, 5> integralsOf(const MethodSetRow& r) {
  return {r(kGSS), r(kGSP), r(kGPP), r(kGP2), r(kHSP)};
}

struct DerivedCase {
  const char* method;
  std::span<const MethodSetRow> (*rows)();
};

// The stored values carry 7 decimals (EISOL: 7 significant figures at least); they agree with
// the recomputation to within one unit of the last stored decimal.
TEST(MethodSets, DerivedMembersAgreeWithTheirFormulas) {
  const std::vector<DerivedCase> cases = {{"MNDO", mndoSetRows}, {"AM1", am1SetRows}, {"PM3", pm3SetRows}};
  // Row 23 is code 24, as rows start at code 1. The d integrals GSD and GDD are taken from the
  // starting content of the working tables, not from the method set row.
  const auto chromium = curtwoStartRows()[23];
  // MNDO bromine and iodine keep the derived values their published calculations used (see the
  // table below); everything else agrees.
  const std::set<int> keptMndo = {35, 53};
  for (const auto& c : cases) {
    auto rows = byCode(c.rows());
    for (const auto& [code, r] : rows) {
      // The skip also protects the call below: coefficientsOf has no configuration for these codes
      // and would throw.
      if (code == 1 || code == 11 || code == 19 || code >= 102) continue;  // fixed rows, below
      if (std::string(c.method) == "MNDO" && keptMndo.count(code)) continue;
      // MNDO's older sulfur set has no integrals of its own: it is used with sulfur's.
      const auto g = (std::string(c.method) == "MNDO" && code == 91) ? integralsOf(rows[16]) : integralsOf(r);
      // The d integrals are passed as 0 except for code 24, the one code whose coefficients use
      // them.
      const Derived d =
          recompute(code, r, g, code == 24 ? chromium.GSD : 0.0, code == 24 ? chromium.GDD : 0.0);
      const std::string what = std::string(c.method) + " code " + std::to_string(code);
      // The tolerance is relative, since these energies run to hundreds while the other members
      // are near 1. For carbon's -120.500606 it allows about 1.2e-5.
      EXPECT_NEAR(d.EISOL, r(kEISOL), 1.0e-7 * std::abs(r(kEISOL))) << what << " EISOL";
      EXPECT_NEAR(d.DD, r(kDD), 1.0e-7) << what << " DD";
      EXPECT_NEAR(d.QQ, r(kQQ), 1.0e-7) << what << " QQ";
      EXPECT_NEAR(d.AM, r(kAM), 1.0e-7) << what << " AM";
      EXPECT_NEAR(d.AD, r(kAD), 1.0e-7) << what << " AD";
      EXPECT_NEAR(d.AQ, r(kAQ), 1.0e-7) << what << " AQ";
    }
    // Hydrogen: the isolated-atom energy is USS, and the three additive terms are GSS in
    // hartree (with 1/27.21 in double precision).
    const auto& h = rows[1];
    // Copied and not computed, so exact equality is asked for, unlike the scaled terms below.
    EXPECT_EQ(h(kEISOL), h(kUSS)) << c.method;
    // With a GSS of 12.848 the product is 0.4721793 to seven decimals, the value stored for all
    // three members in MNDO.
    for (MethodMember k : {kAM, kAD, kAQ})
      EXPECT_NEAR(h(k), h(kGSS) * 0.036751194413818446, 1.0e-7) << c.method;
    EXPECT_EQ(h(kDD), 0.0);
    EXPECT_EQ(h(kQQ), 0.0);
  }
}

TEST(MethodSets, MndoBromineAndIodineKeepTheirPublishedDerivedValues) {
  struct Kept {
    int code;
    MethodMember member;
    // Two expectations for each member: what the table must hold, and what the formulas yield from
    // the same row. For iodine's AQ they are 0.4585376 and 0.4643289, too far apart for the
    // general test. Pinning the second also shows up a change in recompute.
    double stored, recomputed;
  };
  const std::vector<Kept> cases = {
      {35, kDD, 0.6051074, 0.6051090}, {35, kQQ, 0.9645873, 0.9645833},
      {35, kAM, 0.5526068, 0.5526071}, {35, kAD, 0.7258330, 0.7258329},
      {35, kAQ, 0.5574589, 0.5574631}, {35, kEISOL, -346.68125, -346.6812412},
      {53, kDD, 1.4253233, 1.4253210}, {53, kQQ, 1.1841707, 1.1841663},
      {53, kAM, 0.5527541, 0.5527545}, {53, kAD, 0.4593451, 0.4593457},
      {53, kAQ, 0.4585376, 0.4643289}, {53, kEISOL, -340.59836, -340.5984283},
  };
  auto mndo = byCode(mndoSetRows());
  for (const auto& c : cases) {
    const auto& r = mndo[c.code];
    const Derived d = recompute(c.code, r, integralsOf(r), 0.0, 0.0);
    // Ten leading zeros move the derived values to their member numbers, so that member - 1 finds
    // them: EISOL is member 11 and sits at got[10], AQ is member 16 and sits last. A case for a
    // member below 11 would compare with 0, and one above 16 would read past the array.
    const double got[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, d.EISOL, d.DD, d.QQ, d.AM, d.AD, d.AQ};
    EXPECT_EQ(r(c.member), c.stored) << "code " << c.code << " member " << c.member;
    // The expected figures are rounded to seven decimals, which alone can put them off by 0.5e-7;
    // the limit leaves a little room beyond that.
    EXPECT_NEAR(got[c.member - 1], c.recomputed, 0.6e-7) << "code " << c.code << " member " << c.member;
  }
}

// ---- Gaussians, MINDO/3, element table, references ----------------------------------------------

TEST(GaussianTables, HoldTheFixedTermsAndNoMoreThanTheMethodAllows) {
  struct Term {
    std::span<const GaussianTermRow> (*rows)();
    int code, term;
    // Expected multiplier, exponent and centre, in that order.
    double k, l, m;
  };
  const std::vector<Term> cases = {
      {am1GaussianRows, 1, 1, 0.122796, 5.0, 1.2},
      {am1GaussianRows, 1, 2, 0.00509, 5.0, 1.8},
      {am1GaussianRows, 1, 3, -0.018336, 2.0, 2.1},
      {am1GaussianRows, 6, 1, 0.011355, 5.0, 1.6},
      {am1GaussianRows, 6, 2, 0.045924, 5.0, 1.85},
      {am1GaussianRows, 6, 3, -0.020061, 5.0, 2.05},
      {am1GaussianRows, 6, 4, -0.00126, 5.0, 2.65},
      {pm3GaussianRows, 1, 1, 1.12875, 5.096282, 1.537465},
      {pm3GaussianRows, 1, 2, -1.060329, 6.003788, 1.570189},
  };
  for (const auto& c : cases) {
    // Without the flag a term absent from the table would pass, because the comparisons inside the
    // loop would never run.
    bool found = false;
    for (const auto& g : c.rows())
      if (g.code == c.code && g.term == c.term) {
        found = true;
        EXPECT_EQ(g.multiplier, c.k);
        EXPECT_EQ(g.exponent, c.l);
        EXPECT_EQ(g.centre, c.m);
      }
    EXPECT_TRUE(found) << "code " << c.code << " term " << c.term;
  }
  // The two limits follow the method: up to four terms for an element in AM1, up to two in PM3.
  for (const auto& g : am1GaussianRows()) EXPECT_LE(g.term, 4);
  for (const auto& g : pm3GaussianRows()) EXPECT_LE(g.term, 2);
  // Only elements with parameters carry terms.
  auto am1 = codesOf(am1SetRows()), pm3 = codesOf(pm3SetRows());
  for (const auto& g : am1GaussianRows()) EXPECT_TRUE(am1.count(g.code)) << g.code;
  for (const auto& g : pm3GaussianRows()) EXPECT_TRUE(pm3.count(g.code)) << g.code;
}

// Hydrogen selects class 2, carbon 3 and the halogens 4. The other partners tried here fall to
// class 1, among them boron itself and the capped bond, code 102.
TEST(BoronPartners, ClassFollowsThePartnerElement) {
  struct Case {
    int partner, cls;
    double firstMultiplier;
  };
  const std::vector<Case> cases = {{1, 2, 0.412253},  {6, 3, 0.261751},  {9, 4, 0.359244}, {17, 4, 0.359244},
                                   {35, 4, 0.359244}, {53, 4, 0.359244}, {5, 1, 0.182613}, {7, 1, 0.182613},
                                   {8, 1, 0.182613},  {102, 1, 0.182613}};
  for (const auto& c : cases) {
    const auto& t = am1BoronPartner(c.partner);
    EXPECT_EQ(t.cls, c.cls) << "partner " << c.partner;
    EXPECT_EQ(t.multiplier[0], c.firstMultiplier) << "partner " << c.partner;
  }
  const auto& h = am1BoronPartner(1);
  EXPECT_EQ(h.exponent[0], 10.0);
  EXPECT_EQ(h.centre[1], 1.18622);
  // Hydrogen's class has no third term, and its place holds a zero multiplier. These arrays count
  // from 0, so index 2 is the third term.
  EXPECT_EQ(h.multiplier[2], 0.0);
  const auto& other = am1BoronPartner(8);
  EXPECT_EQ(other.multiplier[2], -0.07328);
  EXPECT_EQ(other.exponent[2], 5.0);
  EXPECT_EQ(other.centre[2], 1.570975);
}

TEST(Mindo3Tables, HoldTheFixedValues) {
  // An absent code reads as a default row here, so it fails through the non-zero values expected
  // below and not through a separate check.
  std::map<int, Mindo3ElementRow> m;
  for (const auto& r : mindo3ElementRows()) m[r.code] = r;
  EXPECT_EQ(m[1].USS, -12.505);
  EXPECT_EQ(m[1].EISOL, -12.505);
  EXPECT_EQ(m[1].ZS, 1.3);
  EXPECT_EQ(m[1].HEAT, 52.102);
  EXPECT_EQ(m[6].USS, -51.79);
  EXPECT_EQ(m[6].UPP, -39.18);
  EXPECT_EQ(m[6].EISOL, -119.47);
  EXPECT_EQ(m[6].ZS, 1.739391);
  EXPECT_EQ(m[6].ZP, 1.709645);
  // These heats belong to MINDO/3 and are not copies of the element table: fluorine is 18.86 here
  // and 18.89 there, sulfur 65.65 against 66.4. The two tables must not be merged.
  const std::map<int, double> heats = {{1, 52.102}, {6, 170.89}, {9, 18.86}, {14, 106.0},
                                       {15, 79.8},  {16, 65.65}, {17, 28.95}};
  for (const auto& [code, heat] : heats) EXPECT_EQ(m[code].HEAT, heat) << code;
  const std::map<int, double> gss = {{1, 12.848}, {5, 8.958},  {6, 10.833}, {7, 12.377}, {8, 13.985},
                                     {9, 16.25},  {14, 7.57},  {15, 9.0},   {16, 10.2},  {17, 11.73},
                                     {103, 10.0}, {104, 10.0}, {105, 10.0}, {106, 10.0}};
  for (const auto& [code, v] : gss) EXPECT_EQ(m[code].M3GSS, v) << code;
  // The elements MINDO/3 covers have all six per-element values.
  for (int code : {1, 5, 6, 7, 8, 9, 14, 15, 16, 17}) {
    EXPECT_LT(m[code].USS, 0.0) << code;
    EXPECT_LT(m[code].EISOL, 0.0) << code;
    EXPECT_GT(m[code].ZS, 0.0) << code;
    EXPECT_GT(m[code].HEAT, 0.0) << code;
  }
  // Per-element tables other than M3GSS cover codes 1-18 only.
  for (const auto& r : mindo3ElementRows())
    if (r.code > 18) {
      // Codes 103 to 106 are such rows: M3GSS is 10.0 and the rest must be zero.
      EXPECT_TRUE(r.USS == 0 && r.UPP == 0 && r.EISOL == 0 && r.HEAT == 0 && r.ZS == 0 && r.ZP == 0)
          << r.code;
    }
}

// Each unordered pair has one place, counted from 1, with the larger code first. H-H is at 1, N-H
// at 7 * 6 / 2 + 1 = 22, and the last possible place, 17 with 17, is 153.
TEST(Mindo3Tables, PairsArePackedByTheLargerCode) {
  bool hh = false;
  std::set<int> positions;
  for (const auto& p : mindo3PairRows()) {
    EXPECT_GE(p.i, p.j);
    EXPECT_LE(p.i, 17);
    EXPECT_EQ(p.position, p.i * (p.i - 1) / 2 + p.j);
    // insert reports false when the position was already taken, so a pair listed twice fails here.
    EXPECT_TRUE(positions.insert(p.position).second);
    if (p.i == 1 && p.j == 1) {
      hh = true;
      EXPECT_EQ(p.BETA, 0.24477);
      EXPECT_EQ(p.ALPHA, 1.48945);
    }
  }
  EXPECT_TRUE(hh);
  // The ten elements form 55 pairs; all but those without published values are present, and
  // N-H (22) and O-H (29) are among them.
  EXPECT_TRUE(positions.count(22));
  EXPECT_TRUE(positions.count(29));
}

TEST(ElementTable, SymbolsOrbitalsAndChargesFollowTheCodes) {
  struct Case {
    int code;
    const char* printed;
    const char* upper;
    // Differs from upper just for one-letter symbols, where the blank moves behind the letter: "
    // C" becomes "C " and " +" becomes "+ ".
    const char* left;
    int orbitals;
    double core;
  };
  const std::vector<Case> cases = {
      {1, " H", " H", "H ", 1, 1},    {2, "He", "HE", "HE", 1, 0},    {6, " C", " C", "C ", 4, 4},
      {11, "Na", "NA", "NA", 0, 1},   {19, " K", " K", "K ", 0, 1},   {20, "Ca", "CA", "CA", 4, 2},
      {24, "Cr", "CR", "CR", 9, 6},   {29, "Cu", "CU", "CU", 9, 11},  {37, "Rb", "RB", "RB", 4, 1},
      {55, "Cs", "CS", "CS", 2, 1},   {57, "La", "LA", "LA", 8, 3},   {70, "Yb", "YB", "YB", 8, 16},
      {71, "Lu", "LU", "LU", 9, 3},   {74, " W", " W", "W ", 9, 6},   {86, "Rn", "RN", "RN", 4, 0},
      {92, " U", " U", "U ", 0, 0},   {99, "XX", "XX", "XX", 0, 0},   {100, "Fm", "FM", "FM", 0, 0},
      {102, "Cb", "CB", "CB", 1, 1},  {103, "++", "++", "++", 0, 2},  {104, " +", " +", "+ ", 0, 1},
      {105, "--", "--", "--", 0, -2}, {106, " -", " -", "- ", 0, -1}, {107, "Tv", "TV", "TV", 0, 0},
  };
  // Has to stop the test on failure, because the rows are indexed by code - 1 up to 106 below and
  // a shorter table would be read past its end.
  ASSERT_EQ(elementRows().size(), 107u);
  for (const auto& c : cases) {
    const auto& e = elementRows()[c.code - 1];
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(elementSymbol(c.code), c.printed);
    EXPECT_EQ(upperSymbol(c.code), c.upper);
    EXPECT_EQ(upperSymbolLeft(c.code), c.left);
    EXPECT_EQ(e.orbitals, c.orbitals) << c.code;
    EXPECT_EQ(e.coreCharge, c.core) << c.code;
  }
}

TEST(ElementTable, MassesAndHeatsOfFormation) {
  const std::map<int, double> masses = {{1, 1.0079},  {6, 12.011},  {7, 14.0067},
                                        {8, 15.9994}, {17, 35.453}, {102, 1.0079}};
  for (const auto& [code, m] : masses) EXPECT_EQ(elementRows()[code - 1].mass, m) << code;
  for (const auto& e : elementRows()) {
    const bool hasMass = e.code <= 56 || (e.code >= 72 && e.code <= 83) || e.code == 102;
    // Compares two truth values, so a mass where none is expected, such as for code 60, fails just
    // like a mass that is absent.
    EXPECT_EQ(e.mass > 0.0, hasMass) << e.code;
  }
  const std::map<int, double> heats = {{1, 52.102}, {6, 170.89}, {7, 113.0},  {8, 59.559},
                                       {9, 18.89},  {16, 66.4},  {17, 28.99}, {102, 207.0}};
  for (const auto& [code, h] : heats) EXPECT_EQ(elementRows()[code - 1].heat, h) << code;
  int withHeat = 0;
  for (const auto& e : elementRows())
    if (e.heat != 0.0 && e.code <= 98) ++withHeat;
  // Pins the number of elements up to code 98 with a heat of formation, so adding or losing one
  // means changing this figure. The capped bond's 207.0 at code 102 lies outside the count.
  EXPECT_EQ(withHeat, 67);
}

TEST(ElementTable, StartingContentOfTheWorkingTables) {
  const auto rows = curtwoStartRows();
  // Guards the indexing by code - 1 below, so it ends the test on failure.
  ASSERT_EQ(rows.size(), 107u);
  struct Valence {
    int code;
    double s, p;
  };
  const std::vector<Valence> cases = {
      {1, -13.605, 0.0},    {5, -15.16, -8.52},   {6, -21.34, -11.54}, {7, -27.51, -14.34},
      {8, -35.3, -17.91},   {9, -43.7, -20.89},   {14, -17.82, -8.51}, {15, -21.1, -10.29},
      {16, -23.84, -12.41}, {17, -25.26, -15.09}, {11, 10.0, 0.0},     {19, 10.0, 0.0},
      {103, 10.0, 0.0},     {106, 10.0, 0.0},     {2, 0.0, 0.0},       {10, 0.0, 0.0}};
  for (const auto& c : cases) {
    EXPECT_EQ(rows[c.code - 1].VALENS, c.s) << c.code;
    EXPECT_EQ(rows[c.code - 1].VALENP, c.p) << c.code;
  }
  for (const auto& r : rows) {
    // Code 24 alone starts with d integrals; a value that slipped to a neighbouring row would fail
    // for both rows.
    EXPECT_EQ(r.GSD, r.code == 24 ? 2.874641 : 0.0) << r.code;
    EXPECT_EQ(r.GPD, r.code == 24 ? 3.0 : 0.0) << r.code;
    EXPECT_EQ(r.GDD, r.code == 24 ? 8.894967 : 0.0) << r.code;
  }
}

// Tables are numbered 1 MNDO, 2 MINDO/3, 3 AM1 and 4 PM3. The charges 103 to 106 have parameters
// in the method sets but no reference text, so they appear in none of these lists.
TEST(References, EveryMethodHasATextForExactlyItsElements) {
  const std::map<int, std::set<int>> expected = {
      {1, {1, 3, 4, 5, 6, 7, 8, 9, 11, 13, 14, 15, 16, 17, 19, 24, 30, 32, 35, 50, 53, 80, 82, 90, 91, 102}},
      {2, {1, 5, 6, 7, 8, 9, 14, 15, 16, 17}},
      {3, {1, 3, 4, 5, 6, 7, 8, 9, 11, 13, 14, 15, 16, 17, 19, 30, 32, 35, 53, 80, 90, 91, 102}},
      {4, {1,  4,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17, 19, 30, 31,
           32, 33, 34, 35, 48, 49, 50, 51, 52, 53, 80, 81, 82, 83, 102}},
  };
  std::map<int, std::set<int>> got;
  for (const auto& r : referenceRows()) {
    // Gathers the codes actually present, so the comparison at the end catches a text too many as
    // well as one too few.
    got[r.table].insert(r.code);
    const std::string text(r.text);
    EXPECT_EQ(text.size(), 80u);
    EXPECT_EQ(text[0], ' ');
    // The text names the element as printed, without its leading blank.
    const std::string sym =
        trimRight(std::string(elementSymbol(r.code)).substr(elementSymbol(r.code)[0] == ' '));
    // Codes 90 and 91 stand for the older silicon and sulfur sets, so their texts are not held to
    // the symbol in the element table. For the others the symbol and a colon follow the leading
    // blank, as in " C:" or " Na:".
    if (r.code != 90 && r.code != 91) {
      EXPECT_EQ(text.substr(1, sym.size() + 1), sym + ":") << text;
    }
    // Only AM1's lithium, beryllium and the two older sets point to MNDO parameters.
    if (r.table == 3) {
      const bool mndo = r.code == 3 || r.code == 4 || r.code == 90 || r.code == 91;
      EXPECT_EQ(text.find("MNDO") != std::string::npos, mndo) << text;
    }
  }
  EXPECT_EQ(got, expected);
}

// The wording and the inner spacing differ slightly between methods, for example in where the
// double blank falls, and these differences are part of what is checked.
TEST(References, SparkleAndCappedBondTextsAreExact) {
  struct Case {
    int table, code;
    const char* text;
  };
  const std::vector<Case> cases = {
      {1, 11, " Na: (MNDO):  SODIUM-LIKE SPARKLE.   USE WITH CARE."},
      {3, 11, " Na: (AM1):   SODIUM-LIKE SPARKLE.   USE WITH CARE."},
      {4, 11, " Na: (PM3):   SODIUM-LIKE SPARKLE.   USE WITH CARE."},
      {1, 19, " K:  (MNDO): POTASSIUM-LIKE SPARKLE.   USE WITH CARE."},
      {3, 19, " K:  (AM1):  POTASSIUM-LIKE SPARKLE.   USE WITH CARE."},
      {4, 19, " K:  (PM3):  POTASSIUM-LIKE SPARKLE.   USE WITH CARE."},
      {1, 102, " Cb: (MNDO):  Capped Bond  (Hydrogen-like, takes on a  zero charge.)"},
      {3, 102, " Cb: (AM1):  Capped Bond  (Hydrogen-like, takes  on zero charge.)"},
      {4, 102, " Cb: (PM3):  Capped Bond  (Hydrogen-like, takes on a  zero charge.)"},
  };
  for (const auto& c : cases) {
    bool found = false;
    for (const auto& r : referenceRows())
      if (r.table == c.table && r.code == c.code) {
        found = true;
        // The case texts are written without trailing blanks and padded to the stored width of 80,
        // so the blanks at the end are compared too.
        EXPECT_EQ(std::string(r.text), padded(c.text, 80));
      }
    EXPECT_TRUE(found) << c.table << " " << c.code;
  }
}

// ---- The loader ---------------------------------------------------------------------------------

TEST(LoadInitialData, FillsTheSharedAreasByElementCode) {
  // Storage is set up first and then filled; the checks below read what these two calls leave in
  // the shared areas.
  initialiseStorage(kSize220);
  loadInitialData();
  EXPECT_EQ(ELEMTAB.ELSYM(1), " H");
  EXPECT_EQ(ELEMTAB.ELSYM(107), "Tv");
  EXPECT_EQ(ELEMTAB.ELNORB(24), 9);
  EXPECT_EQ(ELEMTAB.ELCORE(105), -2.0);
  EXPECT_EQ(ELMASS(6), 12.011);
  EXPECT_EQ(ELMASS(57), 0.0);
  // Single-precision values, widened: -13.605 and 11.73 are not doubles' nearest.
  EXPECT_EQ(CURTWO.VALENS(1), -13.604999542236328);
  EXPECT_EQ(CURTWO.VALENS(6), -21.34);
  EXPECT_EQ(MIN3SET.M3GSS(17), 11.729999542236328);
  EXPECT_EQ(MIN3SET.M3GSS(1), static_cast<double>(12.848f));
  // 10.0 is exact in single precision, so this value is the same whichever way it was loaded.
  EXPECT_EQ(MIN3SET.M3GSS(104), 10.0);
  EXPECT_EQ(CURTWO.GSD(24), 2.874641);
  EXPECT_EQ(CURTWO.GDD(24), 8.894967);
  EXPECT_EQ(CURTWO.ATHEAT(102), 207.0);
  EXPECT_EQ(CURTWO.ATHEAT(1), 52.102);
  for (int z = 1; z <= kElements; ++z) {
    // Loading leaves these working entries at zero even though the method values are known by
    // then; those sit in MNDOSET, AM1SET and PM3SET, checked below.
    EXPECT_EQ(CURTWO.GSS(z), 0.0);
    EXPECT_EQ(CURTWO.ATEISOL(z), 0.0);
  }
  // Members by their place in the set: 1 USS, 10 ALP, 17 GSS, 22 polarisability.
  EXPECT_EQ(MNDOSET.PAR(6, 1), -52.279745);
  EXPECT_EQ(MNDOSET.PAR(6, 17), 12.23);
  EXPECT_EQ(MNDOSET.PAR(53, 22), 4.093);
  EXPECT_EQ(AM1SET.PAR(11, 10), 1.668);
  EXPECT_EQ(PM3SET.PAR(1, 17), 14.794208);
  EXPECT_EQ(PM3SET.PAR(5, 1), 0.0);  // no PM3 boron
  EXPECT_EQ(AM1GAUS.GAUSS1(6, 4), -0.00126);
  EXPECT_EQ(AM1GAUS.GAUSS3(1, 3), 2.1);
  // Carbon has four AM1 terms, so the storage has room beyond the last one and that room must read
  // as zero.
  EXPECT_EQ(AM1GAUS.GAUSS1(6, 5), 0.0);
  EXPECT_EQ(PM3GAUS.GAUSS2(1, 2), 6.003788);
  EXPECT_EQ(PM3GAUS.GAUSS1(1, 3), 0.0);
  // MINDO/3 per element and per pair (H-H at 1, N-H at 22, O-H at 29).
  EXPECT_EQ(MIN3SET.M3USS(1), -12.505);
  EXPECT_EQ(MIN3SET.M3UPP(6), -39.18);
  EXPECT_EQ(MIN3SET.M3EISOL(6), -119.47);
  EXPECT_EQ(MIN3SET.M3HEAT(9), 18.86);
  EXPECT_EQ(MIN3SET.M3ZP(6), 1.709645);
  EXPECT_EQ(MIN3SET.M3BETA(1), 0.24477);
  EXPECT_EQ(MIN3SET.M3ALPHA(1), 1.48945);
  // The packed place for nitrogen and hydrogen, larger code first, is 22; the next line reads O-H
  // at 29.
  EXPECT_EQ(MIN3SET.M3ALPHA(static_cast<int>(packedIndex(7, 1))), 0.58938);
  EXPECT_EQ(MIN3SET.M3ALPHA(static_cast<int>(packedIndex(8, 1))), 0.478901);
  // References: present texts begin with a blank, absent ones are zero bytes.
  EXPECT_EQ(REFTEXT.TEXT(1, 11), padded(" Na: (MNDO):  SODIUM-LIKE SPARKLE.   USE WITH CARE.", 80));
  // PM3 has no boron, and the unused text is 80 zero bytes, not blanks, so a test for an absent
  // text must not look for spaces.
  EXPECT_EQ(REFTEXT.TEXT(4, 5), std::string(80, '\0'));
  EXPECT_EQ(REFTEXT.TEXT(2, 6).substr(0, 15), " C:  (MINDO/3):");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(EFIELD(i), 0.0);
}

}  // namespace
}  // namespace quelt

// ---- The generator refuses faulty data files ----------------------------------------------------

namespace quelt {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty list, with no error raised. generateFrom relies on
// this to return an empty message.
std::vector<std::string> readLines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string s; std::getline(in, s);) lines.push_back(s);
  return lines;
}

// Replaces the file's content and ends each line with a newline. The stream is closed on return,
// so the generator started afterwards sees the whole file.
void writeLines(const fs::path& p, const std::vector<std::string>& lines) {
  std::ofstream out(p);
  for (const auto& s : lines) out << s << '\n';
}

// Copies the data files to a scratch folder, lets edit change one of them, runs the generator on
// the copy and returns its exit status and its message.
std::pair<int, std::string> generateFrom(const std::string& file, void (*edit)(std::vector<std::string>&)) {
  // The process id keeps test processes running at the same time out of each other's folder.
  // Within one process the folder is reused, so calls must follow one another.
  const fs::path dir = fs::temp_directory_path() / ("quelt_paramgen_" + std::to_string(::getpid()));
  // Clears what a run that ended early may have left under the same process id; a stale data file
  // would otherwise reach the generator.
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(QUELT_PARAM_DATA))
    if (e.path().extension() == ".tsv") fs::copy_file(e.path(), dir / e.path().filename());
  // A null edit leaves the copy as it is, which gives the baseline run; file is then unused.
  if (edit) {
    auto lines = readLines(dir / file);
    edit(lines);
    writeLines(dir / file, lines);
  }
  // The paths are quoted so that blanks in them survive the shell. The message arrives through
  // err.txt because std::system hands back a status and no text.
  const std::string cmd = std::string("\"") + QUELT_PARAMGEN + "\" \"" + dir.string() + "\" \"" +
                          (dir / "out.cpp").string() + "\" 2> \"" + (dir / "err.txt").string() + "\"";
  const int status = std::system(cmd.c_str());
  // Must be read before the folder is removed on the next line.
  const auto err = readLines(dir / "err.txt");
  fs::remove_all(dir);
  // Passes on the first line of the error output; the status is the raw result of std::system, so
  // callers should only compare it with 0.
  return {status, err.empty() ? "" : err[0]};
}

struct FaultCase {
  const char* what;
  const char* file;
  void (*edit)(std::vector<std::string>&);
  const char* message;  // the part of the message that names the fault
};

TEST(ParameterGenerator, RefusesFaultyDataFilesWithFileLineAndReason) {
  // The copy as it is generates.
  EXPECT_EQ(generateFrom("mndo.tsv", nullptr).first, 0);
  // The edits rely on the present content of the data rows. If a searched text is no longer there,
  // find returns npos and replace throws, so the test fails instead of running on unchanged data.
  const std::vector<FaultCase> cases = {
      {"reference longer than 80 columns", "references.tsv", [](auto& l) { l[1] += std::string(20, 'X'); },
       "references.tsv:2: text longer than 80 characters"},
      {"reference without its leading blank", "references.tsv",
       [](auto& l) { l[1].replace(l[1].find("\t "), 2, "\tH"); },
       "references.tsv:2: text must begin with a blank"},
      {"number with a slip", "mndo.tsv",
       [](auto& l) { l[1].replace(l[1].find("-11.906276"), 10, "-11.9o6276"); },
       "mndo.tsv:2: \"-11.9o6276\" is not a number"},
      {"element given twice", "pm3.tsv", [](auto& l) { l.push_back(l[1]); }, "element code 1 twice"},
      {"missing column", "am1.tsv", [](auto& l) { l[2] = l[2].substr(0, l[2].rfind('\t')); },
       "am1.tsv:3: has 23 columns, not 24"},
      {"pair at the wrong position", "mindo3-pairs.tsv",
       [](auto& l) { l[1].replace(l[1].find("\t1\t0.24477"), 3, "\t2\t"); }, "position is not i(i-1)/2 + j"},
      {"element table short of a row", "elements.tsv", [](auto& l) { l.pop_back(); }, "must have 107 rows"},
      {"PM3 Gaussian beyond its second term", "pm3-gauss.tsv",
       [](auto& l) { l[2].replace(l[2].find("\t2\t"), 3, "\t3\t"); }, "3 is outside 1 to 2"},
  };
  for (const auto& c : cases) {
    const auto [status, message] = generateFrom(c.file, c.edit);
    EXPECT_NE(status, 0) << c.what;
    // Looks for the message as a part of the line, since other text such as a path may stand
    // around it.
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
  }
}

}  // namespace
}  // namespace quelt
