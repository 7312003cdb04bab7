// Localised orbitals: the rotations keep the occupied space (its density and the sum of the
// orbital energies), the functional only grows, the canonical set comes back bit for bit, and
// the bonds and lone pairs of methane and water come out as chemists draw them.
#include "electronic/electronic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "report_fixture.h"
#include "../support/case_name.h"
#include "../properties/inprocess_job.h"

namespace quelt {
namespace {

using testing::findLine;
using testing::ScratchFolder;

const std::string kMethane =
    " C\n H 1.09 1\n H 1.09 1 109.4712 1 1 2\n H 1.09 1 109.4712 1 120 1 1 2 3\n H 1.09 1 109.4712 1 240 1 1 2 3\n";
const std::string kWater = " O\n H 0.96 1\n H 0.96 1 104.5 1 1 2\n";

// One composition line: number of centres and (atom, percentage) pairs.
struct Composition {
  double centres;
  std::vector<std::pair<int, double>> atoms;
};

std::vector<Composition> compositions(const std::vector<std::string>& l, int n) {
  std::vector<Composition> r;
  std::size_t k = findLine(l, "   NUMBER OF CENTERS") + 3;
  for (int i = 0; i < n && k < l.size(); ++i, ++k) {
    Composition c{std::stod(l[k].substr(0, 10)), {}};
    for (std::size_t p = 10; p + 14 <= l[k].size(); p += 14)
      c.atoms.push_back({std::stoi(l[k].substr(p + 5, 3)), std::stod(l[k].substr(p + 8, 6))});
    r.push_back(c);
  }
  return r;
}

// Runs the job, then LOCAL on its occupied orbitals into a listing of its own.
std::vector<std::string> localise(const std::string& geometry, const std::string& keys = "",
                                  std::vector<double>* energies = nullptr) {
  testing::runJobInProcess("1SCF " + keys, geometry);
  ScratchFolder folder;
  OPEN(6, "FOR006");
  auto& eig = EIGVEC;
  const int n = MOLSPEC.NORBTOT, nocc = MOLSPEC.NCLOSED;
  const std::vector<double> c(eig.CALPHA.raw(), eig.CALPHA.raw() + n * n), e(eig.EALPHA.raw(), eig.EALPHA.raw() + n);
  LOCAL(eig.CALPHA.raw(), n, nocc, eig.EALPHA.raw());
  EXPECT_TRUE(std::equal(c.begin(), c.end(), eig.CALPHA.raw()));  // bit for bit
  EXPECT_TRUE(std::equal(e.begin(), e.end(), eig.EALPHA.raw()));
  closeAllUnits();
  const auto l = ScratchFolder::lines("FOR006");
  if (energies) {
    const std::size_t k = findLine(l, "    ROOT NO.") + 2;
    std::istringstream in(l.at(k));
    for (double v; in >> v;) energies->push_back(v);
  }
  return l;
}

TEST(LOCAL, MethaneGivesFourEquivalentCarbonHydrogenBonds) {
  const auto l = localise(kMethane);
  const auto comp = compositions(l, 4);
  ASSERT_EQ(comp.size(), 4u);
  for (const Composition& c : comp) {
    EXPECT_NEAR(c.centres, comp[0].centres, 1e-3);
    EXPECT_NEAR(c.centres, 2.0, 0.1);
    ASSERT_EQ(c.atoms.size(), 2u);
    EXPECT_EQ(std::min(c.atoms[0].first, c.atoms[1].first), 1);  // carbon and one hydrogen
    EXPECT_NEAR(c.atoms[0].second, 50.0, 10.0);
    EXPECT_NEAR(c.atoms[1].second, 50.0, 10.0);
  }
}

TEST(LOCAL, WaterGivesTwoBondsAndTwoLonePairsWithTheOccupiedEnergySum) {
  std::vector<double> energies;
  const auto l = localise(kWater, "", &energies);
  double canonical = 0.0;
  for (int i = 1; i <= MOLSPEC.NCLOSED; ++i) canonical += EIGVEC.EALPHA(i);
  ASSERT_EQ(energies.size(), 4u);
  double sum = 0.0;
  for (double v : energies) sum += v;
  EXPECT_NEAR(sum, canonical, 4e-5);
  EXPECT_TRUE(std::is_sorted(energies.begin(), energies.end()));
  int bonds = 0, lonePairs = 0;
  for (const Composition& c : compositions(l, 4)) {
    if (c.atoms.size() == 1 && c.atoms[0].first == 1 && c.centres < 1.1) ++lonePairs;
    if (c.atoms.size() == 2 && c.atoms[0].first == 1 && c.centres > 1.5) ++bonds;
  }
  EXPECT_EQ(bonds, 2);
  EXPECT_EQ(lonePairs, 2);
}

TEST(LOCAL, RotationsKeepTheDensityAndNeverLowerTheFunctional) {
  testing::runJobInProcess("1SCF", " C\n O 1.22 1\n H 1.10 1 122 1 1 2\n H 1.10 1 122 1 180 1 1 2 3\n");
  const int n = MOLSPEC.NORBTOT, nocc = MOLSPEC.NCLOSED;
  std::vector<double> c(EIGVEC.CALPHA.raw(), EIGVEC.CALPHA.raw() + n * n);
  const std::vector<double> canonical = c;
  auto functional = [&] {
    double v = 0.0;
    for (int i = 0; i < nocc; ++i)
      for (int a = 1; a <= MOLSPEC.NATREAL; ++a) {
        double q = 0.0;
        for (int k = MOLSPEC.ORBFST(a); k <= MOLSPEC.ORBLST(a); ++k) q += c[i * n + k - 1] * c[i * n + k - 1];
        v += q * q;
      }
    return v;
  };
  double last = functional();
  const double start = last;
  int rotations = 0, falls = 0;
  const LocalisationCourse course = localiseOrbitals(c.data(), n, nocc, [&] {
    const double v = functional();
    if (v < last - 1e-12) ++falls;
    last = v;
    ++rotations;
  });
  EXPECT_GT(rotations, 0);
  EXPECT_EQ(falls, 0);
  EXPECT_GT(course.value, start);
  EXPECT_NEAR(course.value, last, 1e-12);
  for (int r = 0; r < n; ++r)
    for (int s = 0; s < n; ++s) {
      double pl = 0.0, pc = 0.0;
      for (int i = 0; i < nocc; ++i) {
        pl += c[i * n + r] * c[i * n + s];
        pc += canonical[i * n + r] * canonical[i * n + s];
      }
      EXPECT_NEAR(pl, pc, 1e-10) << r << "," << s;
    }
}

TEST(LOCAL, OneOccupiedOrbitalEndsAfterOneSweepWithItsOwnEnergy) {
  std::vector<double> energies;
  const auto l = localise(" H\n H 0.74 1\n", "GEO-OK", &energies);
  EXPECT_EQ(l.at(findLine(l, "NUMBER OF ITERATIONS")), "          NUMBER OF ITERATIONS =   1");
  ASSERT_EQ(energies.size(), 1u);
  EXPECT_NEAR(energies[0], EIGVEC.EALPHA(1), 6e-6);
}

TEST(LOCAL, UhfLocalisesTheAlphaAndThenTheBetaOrbitals) {
  const auto l = testing::runJobInProcess("1SCF UHF CHARGE=1 LOCAL", kWater);
  const std::size_t alpha = findLine(l, "          NUMBER OF ITERATIONS =");
  const std::size_t title = findLine(l, "          LOCALIZED BETA MOLECULAR ORBITALS", alpha);
  ASSERT_LT(title, l.size());
  EXPECT_LT(findLine(l, "          NUMBER OF ITERATIONS =", title), l.size());
  // Four alpha and three beta electrons: the composition lists hold four and three orbitals.
  EXPECT_EQ(compositions(l, 4).size(), 4u);
  std::vector<std::string> beta(l.begin() + static_cast<long>(title), l.end());
  const auto b = compositions(beta, 3);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_GT(b[2].centres, 0.9);
  EXPECT_EQ(beta.at(findLine(beta, "   NUMBER OF CENTERS") + 6), "");  // no fourth beta orbital
}

// The composition line of one orbital spread over hydrogen atoms with the given shares: five
// atoms to a line, and an empty line when the list fills a line exactly.
struct Spread {
  const char* what;
  std::vector<double> shares;
  std::vector<int> lineLengths;  // the lines that follow the header, up to the orbital title
};
void PrintTo(const Spread& s, std::ostream* os) { *os << s.what; }

class LOCALComposition : public testing::ReportTest, public ::testing::WithParamInterface<Spread> {};

TEST_P(LOCALComposition, WrapsFiveAtomsToALine) {
  const Spread& s = GetParam();
  std::vector<testing::Atom> atoms;
  for (std::size_t i = 0; i < s.shares.size(); ++i) atoms.push_back({1, 3.0 * static_cast<double>(i), 0, 0, 0, 0, 0});
  geometry(atoms, true);
  const int n = MOLSPEC.NORBTOT;
  std::vector<double> c(static_cast<std::size_t>(n * n), 0.0), e(static_cast<std::size_t>(n), -10.0);
  for (int k = 0; k < n; ++k) c[static_cast<std::size_t>(k)] = std::sqrt(s.shares[static_cast<std::size_t>(k)]);
  for (int j = 1; j < n; ++j) c[static_cast<std::size_t>(j * n + j)] = 1.0;
  LOCAL(c.data(), n, 1, e.data());
  const auto l = lines("FOR006");
  std::vector<int> got;
  for (int k = find(l, "   NUMBER OF CENTERS") + 3; k <= static_cast<int>(l.size()); ++k) {
    const std::string& line = l[static_cast<std::size_t>(k - 1)];
    if (line.find("LOCALIZED ORBITALS") != std::string::npos) break;
    got.push_back(static_cast<int>(line.size()));
  }
  EXPECT_EQ(got, s.lineLengths);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LOCALComposition,
    ::testing::Values(
        // 10 + 14 per atom; the title's two leading slashes give the last two empty lines.
        Spread{"four atoms", {0.4, 0.3, 0.2, 0.095, 0.005}, {66, 0, 0}},
        Spread{"five atoms fill the line", {0.3, 0.25, 0.2, 0.15, 0.095, 0.005}, {80, 0, 0, 0}},
        Spread{"six atoms wrap", {0.3, 0.25, 0.2, 0.1, 0.1, 0.05}, {80, 24, 0, 0}},
        Spread{"every atom below one percent", std::vector<double>(8, 0.005), {10, 0, 0}}),
    testing::NamedByWhat());

}  // namespace
}  // namespace quelt
