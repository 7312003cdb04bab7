#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "vibration_testing.h"

namespace quelt {
namespace {

using testing::PointMass;
using testing::captureListing;
using testing::Hessian;
using testing::Modes;
using testing::placeMolecule;
using testing::runFREQCY;

std::string fmt(const char* f, double v) {
  char b[40];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

struct Described {
  Modes modes;
  std::vector<double> dipt;
  std::vector<std::string> lines;
};

// The force-constant driver's second pass: mass-weighted modes and matrix, then the description.
Described describe(const std::vector<PointMass>& atoms, const Hessian& h, double dipole = 1.2345) {
  placeMolecule(atoms);
  Described d;
  captureListing("anavib0.lis", [&] { d.modes = runFREQCY(h.halfPacked(), false); });
  const int n = 3 * MOLSPEC.NATREAL;
  d.dipt.assign(n, dipole);
  std::vector<double> r(static_cast<std::size_t>(n) * n, 0.0);
  int order = 0;
  d.lines = captureListing("anavib.lis", [&] {
    ANAVIB(XYZREF.raw(), d.modes.freq.data(), d.dipt.data(), order, d.modes.vec.data(), r.data(), d.modes.fc.data(),
           d.modes.travel.data(), d.modes.rmass.data());
  }).lines;
  EXPECT_EQ(order, n);
  return d;
}

TEST(ANAVIB, ADiatomicStretchIsAllItsOneBond) {
  Hessian h(2);
  const std::vector<PointMass> hcl = {{1, 1.00794, 0.0, 0.0, 0.0}, {17, 35.453, 0.6, 0.8, 1.0}};
  placeMolecule(hcl);
  h.bond(1, 2, 5.16);
  const Described d = describe(hcl, h);
  const double f = d.modes.freq[0];
  const std::vector<std::string> want = {
      "1",
      "",
      "          DESCRIPTION OF VIBRATIONS",
      "",
      "",
      " VIBRATION   1            ATOM PAIR      ENERGY CONTRIBUTION              RADIAL",
      " FREQ.   " + fmt("%9.2f", f) + "      Cl 2 --  H 1          100.0% (100.0%)             100.0%",
      " T-DIPOLE   1.2345",
      " TRAVEL   " + fmt("%8.4f", d.modes.travel[0]),
      " RED. MASS" + fmt("%8.4f", d.modes.rmass[0]),
  };
  EXPECT_EQ(d.lines, want);
}

TEST(ANAVIB, AnImaginaryModeGivesASignedFrequencyShare) {
  Hessian h(2);
  const std::vector<PointMass> hh = {{1, 1.00794, 0.0, 0.0, 0.0}, {1, 1.00794, 0.74, 0.0, 0.0}};
  placeMolecule(hh);
  h.bond(1, 2, -2.0);
  const Described d = describe(hh, h);
  ASSERT_LT(d.modes.freq[0], -50.0);
  ASSERT_GE(d.lines.size(), 7u);
  EXPECT_EQ(d.lines[6].substr(0, 9), " FREQ.   ");
  EXPECT_EQ(d.lines[6].substr(18), "       H 2 --  H 1          100.0% (100.0%)             100.0%");
}

TEST(ANAVIB, WaterSharesEachModeBetweenItsTwoBonds) {
  const double half = 104.52 / 2.0 * 3.14159265358979323846 / 180.0, r = 0.9572;
  const std::vector<PointMass> w = {{8, 15.9994, 0.0, 0.0, 0.0},
                               {1, 1.0079, r * std::sin(half), -r * std::cos(half), 0.0},
                               {1, 1.0079, -r * std::sin(half), -r * std::cos(half), 0.0}};
  placeMolecule(w);
  Hessian h(3);
  h.bond(1, 2, 8.4);
  h.bond(1, 3, 8.4);
  h.bend(2, 1, 3, 0.7);
  const Described d = describe(w, h);
  // Three modes above 50 cm-1, each: blank, heading, two pair lines, travel and mass alone.
  ASSERT_EQ(d.lines.size(), 4u + 3u * 6u);
  for (int m = 0; m < 3; ++m) {
    const auto* l = &d.lines[4 + 6 * m];
    EXPECT_EQ(l[1].substr(0, 14), " VIBRATION   " + std::to_string(m + 1));
    EXPECT_EQ(l[2].substr(28, 8), " --  O 1");
    EXPECT_EQ(l[2].substr(44, 8), "   50.0%");
    EXPECT_EQ(l[3].substr(0, 9), " T-DIPOLE");
    EXPECT_EQ(l[3].substr(28, 8), " --  O 1");
    EXPECT_EQ(l[3].substr(44, 8), "   50.0%");
    EXPECT_EQ(l[4].substr(0, 9), " TRAVEL  ");
    EXPECT_EQ(l[5].substr(0, 10), " RED. MASS");
  }
}

TEST(ANAVIB, ModesWithoutBondedPairsPrintTheirDataAloneAndPagesBreakAfter52Lines) {
  // Four atoms far apart: no pair is bonded, so no pair line; twelve modes at 100 cm-1. With
  // every pair energy zero, a pair taken again after its first pick would print a share of
  // millions of per cent; each pair is examined once.
  placeMolecule({{6, 12.0, 0, 0, 0}, {6, 12.0, 5, 0, 0}, {6, 12.0, 0, 5, 0}, {6, 12.0, 0, 0, 5}});
  const int n = 12;
  std::vector<double> freq(n, 100.0), dipt(n, 0.5), travel(n, 0.25), rmass(n, 6.0), f(n * (n + 1) / 2, 1.0),
      vec(n * n, 0.0), r(n * n, 0.0);
  for (int i = 0; i < n; ++i) vec[i * n + i] = 1.0;
  freq[11] = 49.9;  // too slow to describe
  int order = 0;
  const auto lines = captureListing("anavib.lis", [&] {
    ANAVIB(XYZREF.raw(), freq.data(), dipt.data(), order, vec.data(), r.data(), f.data(), travel.data(), rmass.data());
  }).lines;
  const std::vector<std::string> mode1 = {"", " VIBRATION   1", " FREQ.      100.00", " T-DIPOLE   0.5000",
                                          " TRAVEL     0.2500", " RED. MASS  6.0000"};
  ASSERT_EQ(lines.size(), 4u + 11u * 6u + 1u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 10), mode1);
  // Six lines a mode: the ninth mode passes 52 and a new page begins after it.
  EXPECT_EQ(lines[4 + 9 * 6], "1");
  EXPECT_EQ(lines[4 + 9 * 6 + 2], " VIBRATION  10");
  EXPECT_EQ(lines.back(), " RED. MASS  6.0000");
  // The distance table: pair (I, J), J < I, at (I-1)(I-2)/2 + J.
  EXPECT_NEAR(r[0], 5.0, 1e-9);                    // (2, 1)
  EXPECT_NEAR(r[4], std::sqrt(50.0), 1e-9);        // (4, 2)
}

}  // namespace
}  // namespace quelt
