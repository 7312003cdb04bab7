// Whole runs through the results report: the printed Mulliken populations of water recomputed
// from the printed density, the coordinates and exponents of the graphics file and Slater
// overlaps integrated numerically; bond orders and orbital shares of H2; the UHF listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "overlap_oracle.h"
#include "../properties/properties_testing.h"

namespace quelt {
namespace {

using testing::Full;
using testing::ScratchFolder;

const std::string kWater = " O\n H 0.96 1\n H 0.96 1 104.5 1 1 2\n";

class PropertiesRun : public ::testing::Test {
 protected:
  void run(const std::string& keys, const std::string& geometry) {
    ScratchFolder::write("FOR005", " " + keys + "\n TITLE\n \n" + geometry + "\n");
    ASSERT_EQ(std::system((std::string(QUELT_PROGRAM) + " > stdout.txt 2> stderr.txt").c_str()), 0)
        << ScratchFolder::read("stderr.txt");
    listing_ = ScratchFolder::lines("FOR006");
  }
  std::vector<std::string> after(const std::string& anchor, int n) const {
    std::vector<std::string> r;
    for (std::size_t k = 0; k < listing_.size(); ++k)
      if (listing_[k].find(anchor) != std::string::npos) {
        for (std::size_t m = k + 1; m <= k + static_cast<std::size_t>(n) && m < listing_.size(); ++m)
          r.push_back(listing_[m]);
        break;
      }
    return r;
  }
  ScratchFolder folder_;
  std::vector<std::string> listing_;
};

TEST_F(PropertiesRun, WaterPopulationsFollowFromThePrintedDensityAndTheSlaterOverlaps) {
  run("1SCF MULLIK GRAPH DENS", kWater);
  const Full p = testing::printedTriangle(listing_, "DENSITY MATRIX IS", 6);
  const Full got = testing::printedTriangle(listing_, "           MULLIKEN POPULATION ANALYSIS", 6);

  // Coordinates (angstrom) and exponents of the three atoms from the graphics file.
  const auto text = ScratchFolder::lines("FOR023");
  ASSERT_GE(text.size(), 7u);
  double xyz[3][3], zeta[3][3];
  for (int a = 0; a < 3; ++a) {
    std::istringstream c(text[static_cast<std::size_t>(1 + a)]), z(text[static_cast<std::size_t>(4 + a)]);
    int number = 0;
    c >> number >> xyz[a][0] >> xyz[a][1] >> xyz[a][2];
    z >> zeta[a][0] >> zeta[a][1] >> zeta[a][2];
  }
  // Slater overlaps by quadrature: O (n = 2, orbitals 1-4) with each H (n = 1, orbital 5 or 6),
  // and H with H.
  const double bohr = 1.0 / 0.529167;
  auto at = [&](int a) { return std::vector<double>{xyz[a][0] * bohr, xyz[a][1] * bohr, xyz[a][2] * bohr}; };
  Full s(6);
  for (int i = 1; i <= 6; ++i) s(i, i) = 1.0;
  for (int h = 1; h <= 2; ++h) {
    double S[9][9];
    const auto o = at(0), hh = at(h);
    test::overlapQuadrature(2, zeta[0], 4, 1, zeta[h], 1, o.data(), hh.data(), S);
    for (int k = 1; k <= 4; ++k) s(k, 4 + h) = s(4 + h, k) = S[k - 1][0];
  }
  {
    double S[9][9];
    const auto a = at(1), b = at(2);
    test::overlapQuadrature(1, zeta[1], 1, 1, zeta[2], 1, a.data(), b.data(), S);
    s(5, 6) = s(6, 5) = S[0][0];
  }
  // Populations of the density carried to the Slater basis: S^-1/2 P S^-1/2, times S.
  const Full x = testing::matrixFunction(s, [](double e) { return 1.0 / std::sqrt(e); });
  const Full d = testing::product(testing::product(x, p), x);
  double total = 0.0;
  for (int i = 1; i <= 6; ++i) {
    double gross = 0.0;
    for (int j = 1; j <= 6; ++j) {
      gross += d(i, j) * s(i, j);
      if (j < i) {
        EXPECT_NEAR(got(i, j), d(i, j) * s(i, j), 3e-5) << i << "," << j;
      }
    }
    EXPECT_NEAR(got(i, i), gross, 3e-5) << i;
    total += got(i, i);
  }
  EXPECT_NEAR(total, 8.0, 4e-6);
  // The report's line follows the analysis; the summary still comes after it.
  EXPECT_FALSE(after("DATA FOR GRAPH WRITTEN TO DISK", 1).empty());
  EXPECT_NE(ScratchFolder::read("FOR012").find("SUMMARY OF"), std::string::npos);
}

TEST_F(PropertiesRun, HydrogenMoleculeHasBondOrderOneAndOppositeOrbitalShares) {
  run("1SCF BONDS GEO-OK", " H\n H 0.74 1\n");
  const auto shares = after("BONDING CONTRIBUTION OF EACH M.O.", 2);
  ASSERT_EQ(shares.size(), 2u);
  EXPECT_EQ(shares[1], "  2.0000 -2.0000");
  const Full b = testing::printedTriangle(listing_, "                    BOND ORDERS AND VALENCIES", 2);
  EXPECT_EQ(b(2, 1), 1.0);
  EXPECT_EQ(b(1, 1), 1.0);
  EXPECT_EQ(b(2, 2), 1.0);
}

TEST_F(PropertiesRun, UnrestrictedJobListsAlphaAndBetaShares) {
  run("1SCF UHF BONDS", " O\n H 0.97 1\n");
  const auto alpha = after("BONDING CONTRIBUTION OF EACH ALPHA M.O.", 2);
  const auto beta = after("BONDING CONTRIBUTION OF EACH BETA  M.O.", 2);
  ASSERT_EQ(alpha.size(), 2u);
  ASSERT_EQ(beta.size(), 2u);
  EXPECT_EQ(alpha[1].size(), 40u);  // five orbitals, F8.4 each
  EXPECT_EQ(beta[1].size(), 40u);
  EXPECT_NE(alpha[1], beta[1]);
  const Full b = testing::printedTriangle(listing_, "                    BOND ORDERS AND VALENCIES", 2);
  EXPECT_GT(b(2, 1), 0.5);
  EXPECT_EQ(listing_.end(), std::find_if(listing_.begin(), listing_.end(), [](const std::string& l) {
              return l.find("BONDING CONTRIBUTION OF EACH M.O.") != std::string::npos;
            }));
}

}  // namespace
}  // namespace quelt
