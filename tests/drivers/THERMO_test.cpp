/*
 * Checks the thermodynamics table that THERMO prints for an ideal-gas molecule against physics
 * worked out independently here. runThermo sets the job's keywords and title lines, captures the
 * listing of one THERMO call and parses its rows back into numbers, grouped by temperature. The
 * tests then look rows up by temperature and label and compare them with closed formulas,
 * reference entropies or each other. The keywords travel through shared job state, so they have to
 * be in place before THERMO is called, while the molecule's constants go in as arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "vibration_testing.h"

namespace quelt {
namespace {

using testing::captureListing;

// One printed row: its label and numbers (the temperature first on a VIB row).
struct Row {
  std::string label;
  // On a ROT. row the first number is the partition function and on a TOT. row the heat of
  // formation; enthalpy, heat capacity and entropy follow on both.
  std::vector<double> v;
};

// temps and rows must stay in step: temperature i owns rows 5i to 5i+4, so the second
// temperature's rows are 5 to 9. row() relies on this to tell apart the equal labels of different
// temperatures.
struct Table {
  std::vector<std::string> lines;
  std::vector<int> temps;
  std::vector<Row> rows;  // VIB, ROT, INT, TRA, TOT per temperature
  const Row& row(int t, const std::string& label) const {
    for (std::size_t i = 0; i < temps.size(); ++i)
      if (temps[i] == t)
        for (std::size_t k = 5 * i; k < 5 * i + 5; ++k)
          if (rows[k].label == label) return rows[k];
    // ADD_FAILURE records the miss but does not leave the function, so a reference must still be
    // returned; the static object outlives the call.
    static Row none;
    ADD_FAILURE() << "no " << label << " row at " << t;
    return none;
  }
};

// A, B, C and the frequencies are in cm-1 and wt is in g/mol. For a linear molecule rotorQ reads
// only A, and sym divides its partition function.
struct Molecule {
  double A, B, C;
  int linear;
  double sym, wt;
  std::vector<double> freq;
};

// Experimental inputs: water and carbon dioxide.
const Molecule kWater{9.28, 14.51, 27.88, 0, 2.0, 18.015, {1595.0, 3657.0, 3756.0}};
// The bend at 667 is doubly degenerate and stands twice, because sums over modes take one term per
// entry.
const Molecule kCO2{0.3902, 0.3902, 0.0, 1, 2.0, 44.01, {667.0, 667.0, 1333.0, 2349.0}};

// The molecule is taken by value because THERMO may rewrite the frequencies it is given, which
// would otherwise change the molecule for later runs.
Table runThermo(const std::string& keys, Molecule m, double heat = -57.8) {
  testing::placeMolecule({{1, 1.0, 0, 0, 0}}, keys);
  JOBTEXT.JOBTITLE = padded(" THE TITLE", 81);
  JOBTEXT.JOBCOMMENT = padded(" THE COMMENT", 81);
  Table t;
  t.lines = captureListing("thermo.lis", [&] {
    THERMO(m.A, m.B, m.C, m.linear, m.sym, m.wt, m.freq.data(), static_cast<int>(m.freq.size()), heat);
  }).lines;
  for (const std::string& l : t.lines) {
    std::istringstream in(l);
    std::vector<std::string> tok;
    for (std::string s; in >> s;) tok.push_back(s);
    // Only a VIB. row starts with the temperature. Dropping that token leaves the label and four
    // numbers, the shape of the other rows, so the next test accepts it too.
    if (tok.size() == 6 && tok[1] == "VIB.") {
      t.temps.push_back(std::stoi(tok[0]));
      tok.erase(tok.begin());
    }
    // Checking the label as well as the token count keeps five-word text lines away from stod,
    // which throws on words.
    if (tok.size() == 5 && (tok[0] == "VIB." || tok[0] == "ROT." || tok[0] == "INT." || tok[0] == "TRA." || tok[0] == "TOT.")) {
      Row r{tok[0], {}};
      for (std::size_t k = 1; k < 5; ++k) r.v.push_back(std::stod(tok[k]));
      t.rows.push_back(r);
    }
  }
  return t;
}

struct RangeCase {
  const char* keys;
  int first, last, step;
  bool lowMessage;
};

TEST(THERMO, TheTemperatureRangeFollowsTheKeyword) {
  // With no usable end the range is 200 K wide. With no step given, the expected one cuts the
  // range into 20 to 30 intervals: 200/10 = 20, 600/20 = 30, 1400/50 = 28. A start of 50 is raised
  // to 100, and the step of 2 fits the remaining 50 K.
  const RangeCase table[] = {
      {"THERMO ROT=2", 200, 400, 10, false},
      {"THERMO(300) ROT=2", 300, 500, 10, false},
      {"THERMO(300,400) ROT=2", 300, 400, 5, false},
      {"THERMO(300,200) ROT=2", 300, 500, 10, false},
      {"THERMO(100,1000,0) ROT=2", 100, 1000, 1, false},
      {"THERMO(100,700) ROT=2", 100, 700, 20, false},
      {"THERMO(100,1500) ROT=2", 100, 1500, 50, false},
      {"THERMO(100,3100) ROT=2", 100, 3100, 100, false},
      {"THERMO(200,250,7) ROT=2", 200, 249, 7, false},
      {"THERMO(50,150) ROT=2", 100, 150, 2, true},
      {"THERMO(300,400 ROT=2", 300, 400, 5, false},  // no ")": the word ends at the blank
  };
  for (const RangeCase& c : table) {
    const Table t = runThermo(c.keys, kWater);
    ASSERT_FALSE(t.temps.empty()) << c.keys;
    EXPECT_EQ(t.temps.front(), c.first) << c.keys;
    EXPECT_EQ(t.temps.back(), c.last) << c.keys;
    if (t.temps.size() > 1) {
      EXPECT_EQ(t.temps[1] - t.temps[0], c.step) << c.keys;
    }
    // The count catches rows missing or repeated inside the range: 200 to 249 by 7 gives 49/7 + 1
    // = 8.
    EXPECT_EQ(t.temps.size(), static_cast<std::size_t>((c.last - c.first) / c.step + 1)) << c.keys;
    const bool message = t.lines.size() > 2 && t.lines[2].find("STARTS TOO LOW") != std::string::npos;
    EXPECT_EQ(message, c.lowMessage) << c.keys;
  }
}

TEST(THERMO, RefusesARangeOfMoreTemperaturesThanAListingHolds) {
  for (const char* keys : {"THERMO(200,1E9,1) ROT=2", "THERMO(100,1200,1) ROT=2", "THERMO(1E20) ROT=2"}) {
    testing::placeMolecule({{1, 1.0, 0, 0, 0}}, keys);
    std::vector<double> freq = kWater.freq;
    // THERMO is called directly because the stopped flag is needed, and runThermo keeps only the
    // lines.
    const auto listed = captureListing("thermo.lis", [&] {
      THERMO(kWater.A, kWater.B, kWater.C, 0, 2.0, kWater.wt, freq.data(), 3, -57.8);
    });
    EXPECT_TRUE(listed.stopped) << keys;
    ASSERT_FALSE(listed.lines.empty()) << keys;
    EXPECT_EQ(listed.lines.back(), "          THE TEMPERATURE RANGE OF THERMO GIVES MORE THAN 1000 TEMPERATURES") << keys;
  }
  EXPECT_EQ(runThermo("THERMO(100,1099,1) ROT=2", kWater).temps.size(), 1000u);  // the largest table
}

TEST(THERMO, PrintsItsHeadingAndNote) {
  const Table t = runThermo("THERMO(300,300) ROT=2", kWater);
  const std::vector<std::string> head = {
      "",
      "",
      padded(" THE TITLE", 81),  // the title lines keep their full width
      padded(" THE COMMENT", 81),
      "",
      "",
      "          MOLECULE IS NOT LINEAR",
      "",
      "          THERE ARE  3 GENUINE VIBRATIONS IN THIS SYSTEM",
      "          THIS THERMODYNAMICS CALCULATION IS LIMITED TO",
      "          MOLECULES WHICH HAVE NO INTERNAL ROTATIONS",
      "",
      "",
      "",
      "",
      "                    CALCULATED THERMODYNAMIC PROPERTIES",
      "                                          *",
      "   TEMP. (K)   PARTITION FUNCTION   H.O.F.    ENTHALPY   HEAT CAPACITY  ENTROPY",
      "                                    KCAL/MOL   CAL/MOLE    CAL/K/MOL   CAL/K/MOL",
      "",
      "",
  };
  // Eight more lines are the five rows of the single temperature and the three of the closing
  // note.
  ASSERT_GE(t.lines.size(), head.size() + 8);
  EXPECT_EQ(std::vector<std::string>(t.lines.begin(), t.lines.begin() + static_cast<long>(head.size())), head);
  const std::vector<std::string> tail(t.lines.end() - 3, t.lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"", "    * NOTE: HEATS OF FORMATION ARE RELATIVE TO THE",
                                            "             ELEMENTS IN THEIR STANDARD STATE AT 298K"}));
  EXPECT_EQ(t.lines[head.size()].substr(0, 13), "    300  VIB.");
}

// Independent physics with CODATA constants (J, K, mol), converted to calories.
constexpr double kH = 6.62607015e-34, kC = 2.99792458e10 /* cm/s */, kK = 1.380649e-23, kNA = 6.02214076e23;
// The gas constant in cal/K/mol, about 1.987.
constexpr double kRcal = kK * kNA / 4.184;

double sackurTetrode(double T, double wt) {  // standard state 1 atm
  const double m = wt * 1.0e-3 / kNA;
  // The cube of the thermal wavelength; kT/p divided by it is the number of quantum states per
  // molecule, whose logarithm enters the entropy.
  const double lambda3 = std::pow(kH * kH / (2.0 * M_PI * m * kK * T), 1.5);
  return kRcal * (std::log(kK * T / 101325.0 / lambda3) + 2.5);
}
double rotorQ(const Molecule& m, double T) {  // rigid rotor, high-temperature limit
  // kC is in cm/s, so kt comes out in cm-1 like the rotational constants: about 207 at 298 K,
  // which gives 207/(2 * 0.3902) = 265 for carbon dioxide.
  const double kt = kK * T / (kH * kC);      // cm-1
  if (m.linear) return kt / (m.sym * m.A);
  return std::sqrt(M_PI * kt * kt * kt / (m.A * m.B * m.C)) / m.sym;
}
double einsteinCp(const Molecule& m, double T) {
  double s = 0.0;
  for (double f : m.freq) {
    const double x = kH * kC * f / (kK * T);
    // The Einstein term of one mode in units of R. At 298 K a 667 cm-1 mode has x = 3.22 and adds
    // 0.449 R, or 0.89 cal/K/mol.
    s += x * x * std::exp(x) / ((std::exp(x) - 1.0) * (std::exp(x) - 1.0));
  }
  return kRcal * s;
}

TEST(THERMO, QuantitiesMatchTheClosedFormsOfTheIdealGas) {
  for (const Molecule* m : {&kWater, &kCO2}) {
    const Table t = runThermo("THERMO(200,1000,200) ROT=2", *m);
    for (int T : {200, 600, 1000}) {
      EXPECT_NEAR(t.row(T, "TRA.").v[3], sackurTetrode(T, m->wt), 0.02) << T;
      // Translation gives 3/2 R, and the work of expansion at constant pressure adds one more R.
      EXPECT_NEAR(t.row(T, "TRA.").v[2], 2.5 * kRcal, 0.002);
      const double q = rotorQ(*m, T);
      EXPECT_NEAR(t.row(T, "ROT.").v[0], q, 0.006 * q) << T;  // three printed digits
      EXPECT_NEAR(t.row(T, "VIB.").v[2], einsteinCp(*m, T), 0.002) << T;
      const Row& tot = t.row(T, "TOT.");
      const Row& in = t.row(T, "INT.");
      EXPECT_NEAR(tot.v[3], in.v[3] + t.row(T, "TRA.").v[3], 0.002);
    }
  }
}

TEST(THERMO, ReproducesTheStandardEntropiesOfWaterAndCarbonDioxide) {
  struct Case {
    const Molecule* m;
    double S, Cp, H;  // cal/K/mol and cal/mol at 298 K from these inputs
  };
  // The heat capacities can be checked by hand: water has 4 R = 7.95 plus 0.05 from its bend, and
  // carbon dioxide 3.5 R = 6.95 plus 1.92 from its vibrations.
  for (const Case& c : {Case{&kWater, 45.06, 8.00, 2371.0}, Case{&kCO2, 51.05, 8.88, 2238.0}}) {
    const Table t = runThermo("THERMO(298,298) ROT=2", *c.m, -57.8);
    ASSERT_EQ(t.temps, std::vector<int>{298});
    const Row& tot = t.row(298, "TOT.");
    EXPECT_NEAR(tot.v[3], c.S, 0.02);
    EXPECT_NEAR(tot.v[2], c.Cp, 0.02);
    EXPECT_NEAR(tot.v[1], c.H, 2.0);
    EXPECT_EQ(tot.v[0], -57.8);  // the heat of formation at 298 K is the one given
  }
}

TEST(THERMO, HeatCapacityIsTheSlopeOfTheEnthalpy) {
  const Table t = runThermo("THERMO(299,301,1) ROT=2", kWater);
  // A central difference over 2 K; cal/mol divided by K has the unit of the heat capacity column.
  const double slope = (t.row(301, "TOT.").v[1] - t.row(299, "TOT.").v[1]) / 2.0;
  EXPECT_NEAR(t.row(300, "TOT.").v[2], slope, 2e-3);
  // and the heat of formation moves with the enthalpy, in kcal
  EXPECT_NEAR(t.row(301, "TOT.").v[0] - t.row(299, "TOT.").v[0], 2.0 * slope * 0.001, 1.5e-3);
}

TEST(THERMO, AnImaginaryFrequencyCountsWithItsMagnitude) {
  Molecule ts = kWater;
  ts.freq[0] = -1595.0;
  std::vector<double> freq = ts.freq;
  testing::placeMolecule({{1, 1.0, 0, 0, 0}}, "THERMO(300,300) ROT=2");
  captureListing("thermo.lis", [&] { THERMO(ts.A, ts.B, ts.C, 0, 2.0, ts.wt, freq.data(), 3, 0.0); });
  // The magnitude is written back into the caller's array, which is visible only through this
  // direct call, since runThermo passes its own copy.
  EXPECT_EQ(freq[0], 1595.0);
  EXPECT_EQ(runThermo("THERMO(300,300) ROT=2", ts).lines, runThermo("THERMO(300,300) ROT=2", kWater).lines);
}

}  // namespace
}  // namespace quelt
