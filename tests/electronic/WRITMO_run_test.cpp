// Whole runs of the program through the results report: archive names and the log over a run,
// the density file read back by a later job, and the printed dipole recomputed from the
// printed charges, coordinates and density.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../support/program_run.h"
#include "../support/test_molecules.h"
#include "control/control.h"
#include "shared/storage.h"

namespace quelt {
namespace {

using testing::ScratchFolder;

std::string job(const std::string& keys, const std::string& title, const std::string& geometry) {
  return " " + keys + "\n " + title + "\n \n" + geometry + "\n";
}
const std::string kWater = testing::kShortWater;
const std::string kFormaldehyde = testing::kShortFormaldehyde;

class WRITMORun : public ::testing::Test {
 protected:
  void run(const std::string& data) {
    const testing::ProgramRun r = testing::runProgram(data, {.fresh = {}});
    listing_ = r.listing;
    ASSERT_EQ(r.status, 0) << r.stderrText;
  }
  static std::vector<std::string> withText(const std::vector<std::string>& l, const std::string& text) {
    std::vector<std::string> r;
    for (const auto& s : l)
      if (s.find(text) != std::string::npos) r.push_back(s);
    return r;
  }
  // The lines after the last one holding the anchor (the report's, not the job header's), less
  // `skip` more, up to an empty line.
  static std::vector<std::string> block(const std::vector<std::string>& l, const std::string& anchor, int skip) {
    std::vector<std::string> r;
    std::size_t i = l.size();
    for (std::size_t k = 0; k < l.size(); ++k)
      if (l[k].find(anchor) != std::string::npos) i = k;
    for (std::size_t k = i + 1 + static_cast<std::size_t>(skip); k < l.size() && !l[k].empty(); ++k) r.push_back(l[k]);
    return r;
  }
  static int count(const std::vector<std::string>& l, const std::string& text) {
    return static_cast<int>(withText(l, text).size());
  }
  ScratchFolder folder_;
  std::vector<std::string> listing_;
};

TEST_F(WRITMORun, ArchivesTakeTheNextLettersAndNologKeepsTheLogClean) {
  run(job("1SCF", "JOB ONE", kWater) + job("1SCF NOLOG", "JOB TWO", kWater) + job("1SCF", "JOB THREE", kWater));
  for (const auto& [name, title] : std::vector<std::pair<std::string, std::string>>{
           {"FOR012", "JOB ONE"}, {"FOR012aa", "JOB TWO"}, {"FOR012ab", "JOB THREE"}}) {
    SCOPED_TRACE(name);
    const auto a = ScratchFolder::lines(name);
    EXPECT_EQ(count(a, " SUMMARY OF  MNDO   CALCULATION"), 1);
    EXPECT_EQ(count(a, title), 2);  // the summary's title and the geometry's
  }
  EXPECT_FALSE(ScratchFolder::exists("FOR012ac"));
  const auto log = ScratchFolder::lines("FOR011");
  EXPECT_EQ(count(log, " SUMMARY OF  MNDO   CALCULATION"), 2);
  EXPECT_EQ(count(log, "JOB TWO"), 0);
}

TEST_F(WRITMORun, ArchiveOfThePlainNameLeftByAnEarlierRunIsKept) {
  ScratchFolder::write("FOR012", "an earlier run\n");
  run(job("1SCF", "JOB ONE", kWater));
  EXPECT_EQ(ScratchFolder::read("FOR012"), "an earlier run\n");
  EXPECT_EQ(count(ScratchFolder::lines("FOR012aa"), "JOB ONE"), 2);
}

TEST_F(WRITMORun, DensityWrittenIsReadBackToTheSameHeatInFewerIterations) {
  for (const std::string uhf : {"", " UHF"}) {
    SCOPED_TRACE(uhf);
    run(job("1SCF DENOUT ITER DEBUG" + uhf, "DENSITY WRITTEN", kWater) +
        job("1SCF OLDENS ITER DEBUG" + uhf, "DENSITY READ BACK", kWater));
    // One record of 21 reals, or two under UHF, each framed by its 4-byte lengths.
    EXPECT_EQ(std::filesystem::file_size("FOR010"), (uhf.empty() ? 1u : 2u) * (21u * 8u + 8u));
    const auto heats = withText(listing_, "FINAL HEAT OF FORMATION");
    const auto iterations = withText(listing_, " NO. OF ITERATIONS =");
    ASSERT_EQ(heats.size(), 2u);
    ASSERT_EQ(iterations.size(), 2u);
    const double first = std::stod(heats[0].substr(35, 17));
    const double second = std::stod(heats[1].substr(35, 17));
    EXPECT_NEAR(second, first, 2e-5);
    EXPECT_LT(std::stoi(iterations[1].substr(21)), std::stoi(iterations[0].substr(21)));
    for (const char* f : {"FOR006", "FOR010", "FOR011", "FOR012", "FOR012aa"}) std::filesystem::remove(f);
  }
}

// The dipole charge separation (bohr) of an s-p shell of principal quantum number 2 from its
// Slater exponents.
double chargeSeparation(double zs, double zp) {
  const int n = 2;
  return (2 * n + 1) * std::pow(4 * zs * zp, n + 0.5) / std::pow(zs + zp, 2 * n + 2) / std::sqrt(3.0);
}

TEST_F(WRITMORun, DipoleAgreesWithThePrintedChargesCoordinatesAndDensity) {
  initialiseStorage(kSize220);
  loadInitialData();
  const struct {
    const char* name;
    std::string geometry;
    std::vector<int> heavy;  // element code of each heavy atom, in order; hydrogens follow
  } cases[] = {{"water", kWater, {8}}, {"formaldehyde", kFormaldehyde, {6, 8}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(job("1SCF DENS", c.name, c.geometry));
    // Charges and coordinates of every atom, then the density rows of the orbitals.
    std::vector<double> q;
    for (const auto& line : block(listing_, "ATOM NO.   TYPE", 0)) {
      if (line.rfind(" DIPOLE", 0) == 0) break;  // the dipole table follows the charges at once
      q.push_back(std::stod(line.substr(27, 13)));
    }
    std::vector<std::array<double, 3>> r;
    for (const auto& line : block(listing_, "CARTESIAN COORDINATES", 3)) {
      std::istringstream in(line);
      int n;
      std::string sym;
      std::array<double, 3> p{};
      in >> n >> sym >> p[0] >> p[1] >> p[2];
      r.push_back(p);
    }
    const int atoms = static_cast<int>(r.size());
    ASSERT_EQ(atoms, static_cast<int>(c.heavy.size()) + 2);
    ASSERT_EQ(q.size(), r.size());
    // The s-p elements of the density of each heavy atom, from the rows of its p orbitals.
    std::vector<std::vector<double>> rows;
    for (const auto& line : block(listing_, "DENSITY MATRIX IS", 3)) {
      if (line == "0") break;  // the next block of columns; the s-p elements are all in the first
      std::istringstream in(line.substr(13));
      std::vector<double> v;
      for (double x; in >> x;) v.push_back(x);
      rows.push_back(v);
    }
    ASSERT_EQ(rows.size(), 4 * c.heavy.size() + 2);
    double mu[3] = {0.0, 0.0, 0.0};
    for (std::size_t a = 0; a < q.size(); ++a)
      for (int k = 0; k < 3; ++k) mu[k] += 4.803 * q[a] * r[a][static_cast<std::size_t>(k)];
    for (std::size_t h = 0; h < c.heavy.size(); ++h) {
      const int z = c.heavy[h];
      const double factor = 5.083199977874756 * chargeSeparation(MNDOSET.PAR(z, 4), MNDOSET.PAR(z, 5));
      const std::size_t s = 4 * h;  // row and column of the atom's s orbital
      for (int k = 0; k < 3; ++k) mu[k] -= rows[s + 1 + static_cast<std::size_t>(k)][s] * factor;
    }
    const double total = std::sqrt(mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2]);
    const auto sum = withText(listing_, " SUM       ");
    ASSERT_EQ(sum.size(), 1u);
    EXPECT_NEAR(std::stod(sum[0].substr(41)), total, 1.5e-3);
    const auto summary = withText(ScratchFolder::lines("FOR012"), "          DIPOLE                  =");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_NEAR(std::stod(summary[0].substr(35, 16)), total, 1.5e-3);
    for (const char* f : {"FOR006", "FOR011", "FOR012"}) std::filesystem::remove(f);
  }
}

}  // namespace
}  // namespace quelt
