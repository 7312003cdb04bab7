// Whole band-structure jobs of polyethylene, three CH2-CH2 units in the translation vector and
// one unit in the band cell: the bands at k = 0 are the eigenvalues of the printed Fock matrix
// folded onto the cell, the density of states holds one state per band, UHF prints alpha and beta
// bands (the same for a closed shell), and the phonon bands from FORCE have acoustic branches at
// zero frequency at k = 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "electronic/electronic.h"

namespace quelt {
namespace {

using testing::ScratchFolder;

constexpr double kPi = 3.14159265358979323846;

// A planar zigzag of 1.54 angstrom C-C bonds at 112 degrees along x, two hydrogens on each carbon
// at +-0.89 in z; the translation vector is given as the point one vector beyond the last carbon,
// from which the job's conversion takes it.
std::string polyethylene() {
  const double dx = 1.54 * std::sin(56.0 * kPi / 180), dy = 1.54 * std::cos(56.0 * kPi / 180);
  std::ostringstream g;
  g.precision(10);
  for (int u = 0; u < 6; ++u) {
    const double x = u * dx, y = (u % 2) * dy, hy = u % 2 == 0 ? y - 0.63 : y + 0.63;
    g << " C " << x << " 1 " << y << " 1 0 1\n";
    g << " H " << x << " 1 " << hy << " 1 0.89 1\n";
    g << " H " << x << " 1 " << hy << " 1 -0.89 1\n";
  }
  g << " Tv " << 5 * dx + 6 * dx << " 0 " << dy << " 0 0 0\n";
  return g.str();
}

class PolyethyleneBands : public ::testing::Test {
 protected:
  void run(const std::string& keys) {
    ScratchFolder::write("FOR005", " " + keys + "\n POLYETHYLENE\n \n" + polyethylene() + "\n");
    ASSERT_EQ(std::system((std::string(QUELT_PROGRAM) + " > stdout.txt 2> stderr.txt").c_str()), 0)
        << ScratchFolder::read("stderr.txt");
    listing_ = ScratchFolder::lines("FOR006");
  }
  std::size_t find(const std::string& text, std::size_t from = 0) const {
    for (std::size_t i = from; i < listing_.size(); ++i)
      if (listing_[i].find(text) != std::string::npos) return i;
    ADD_FAILURE() << "no line " << text;
    return listing_.size();
  }
  // The printed packed matrix of order n after the anchor, blocks of six columns, as rows.
  std::vector<std::vector<double>> printedMatrix(const std::string& anchor, int n) const {
    std::vector<std::vector<double>> m(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n)));
    int first = 1, row = 1;
    for (std::size_t i = find(anchor) + 1; i < listing_.size() && first <= n; ++i) {
      const std::string& l = listing_[i];
      if (l.size() < 12 || l.find("---") != std::string::npos || l.compare(0, 11, std::string(11, ' ')) == 0) continue;
      std::istringstream in(l.substr(11));
      for (int c = first; c <= std::min(row, first + 5); ++c) {
        double v = 0.0;
        in >> v;
        m[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(c - 1)] = v;
        m[static_cast<std::size_t>(c - 1)][static_cast<std::size_t>(row - 1)] = v;
      }
      if (++row > n) first += 6, row = first;
    }
    return m;
  }
  // (k, value) pairs of every printed band after the anchor line, band by band.
  std::vector<std::vector<std::pair<double, double>>> printedBands(std::size_t from, const std::string& title,
                                                                    int bands) const {
    std::vector<std::vector<std::pair<double, double>>> b;
    std::size_t i = from;
    for (int n = 1; n <= bands; ++n) {
      i = find(title + std::string(n < 10 ? "   " : "  ") + std::to_string(n), i);
      while (i < listing_.size() && listing_[i].find(" 0.000") != 0) ++i;
      std::vector<std::pair<double, double>> curve;
      const std::string& l = listing_.at(i);
      for (std::size_t p = 0; p + 13 <= l.size(); p += 13) curve.emplace_back(std::stod(l.substr(p, 6)), std::stod(l.substr(p + 6, 7)));
      b.push_back(curve);
    }
    return b;
  }
  ScratchFolder folder_;
  std::vector<std::string> listing_;
};

TEST_F(PolyethyleneBands, BandsAtZeroAreTheFoldedFockMatrixAndTheStatesAddUp) {
  run("1SCF K=(0.1,6) FOCK");
  const int n = 36, cell = 12;
  const auto f = printedMatrix(" FOCK MATRIX IS", n);
  // The cell's matrix at k = 0: the sum of the blocks between the first cell and every cell.
  std::vector<double> folded(cell * (cell + 1) / 2), w(cell), z(cell * cell);
  for (int j = 1; j <= cell; ++j)
    for (int i = 1; i <= j; ++i) {
      double s = 0.0;
      for (int L = 0; L < n / cell; ++L) s += f[static_cast<std::size_t>(L * cell + j - 1)][static_cast<std::size_t>(i - 1)];
      folded[static_cast<std::size_t>(j * (j - 1) / 2 + i - 1)] = s;
    }
  RSP(folded.data(), cell, cell, w.data(), z.data());
  const auto bands = printedBands(find(" ENERGIES (IN EV) OF ELECTRONIC BANDS"), "  CURVE", cell);
  for (int b = 0; b < cell; ++b) {
    ASSERT_EQ(bands[static_cast<std::size_t>(b)].size(), 6u);
    EXPECT_NEAR(bands[static_cast<std::size_t>(b)][0].second, w[static_cast<std::size_t>(b)], 0.006) << "band " << b + 1;
  }
  // One state per band: the bins are a five-hundredth of the band range wide.
  double sum = 0.0, emin = 1e9, emax = -1e9;
  for (const auto& curve : bands)
    for (const auto& [k, e] : curve) emin = std::min(emin, e), emax = std::max(emax, e);
  const std::size_t dos = find(" NORMALIZED DENSITY OF STATES");
  for (std::size_t i = dos + 1; i <= dos + 500 && i < listing_.size(); ++i) {
    std::istringstream in(listing_[i]);
    double e = 0.0, v = 0.0;
    if (in >> e >> v) sum += v * (emax - emin) / 500;
  }
  EXPECT_NEAR(sum, cell, 0.01 * cell);
}

TEST_F(PolyethyleneBands, UhfPrintsAlphaAndBetaBandsTheSameForAClosedShell) {
  run("1SCF UHF K=(0.25,6)");
  const std::size_t alpha = find("  ALPHA BANDS"), beta = find("  BETA BANDS");
  ASSERT_LT(alpha, beta);
  const auto a = printedBands(alpha, "  CURVE", 12), b = printedBands(beta, "  CURVE", 12);
  for (int n = 0; n < 12; ++n) {
    ASSERT_EQ(a[static_cast<std::size_t>(n)].size(), 3u);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(a[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)].second,
                  b[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)].second, 0.011);
  }
}

// The input geometry is exactly periodic in the band cell, so LET keeps it (it is not a
// stationary point: one flat band of a local mode is imaginary). The three translations of the
// chain and its rotation about its axis cost nothing at k = 0. (Before the polymer kept its
// translation vector through the force constants, the lowest of them came out near -100000.)
TEST_F(PolyethyleneBands, PhononBandsFromForceHaveAcousticBranchesAtZeroFrequency) {
  run("FORCE LET K=(0.1,6)");
  const auto bands = printedBands(find(" FREQUENCIES IN CM(-1) FOR PHONON SPECTRUM"), "  BAND:", 18);
  int acoustic = 0;
  std::ostringstream centre;
  for (const auto& curve : bands) {
    centre << ' ' << curve.at(0).second;
    ASSERT_EQ(curve.size(), 6u);
    // The finite-difference force constants leave the zero modes within some 30 cm-1; every
    // other mode lies beyond 300 cm-1.
    if (std::abs(curve[0].second) < 30.0) {
      ++acoustic;
      EXPECT_GT(std::abs(curve[3].second), 40.0);  // and rise away from the zone centre
    } else {
      EXPECT_GT(std::abs(curve[0].second), 300.0);
    }
  }
  EXPECT_GE(acoustic, 3) << "at k = 0:" << centre.str();
  EXPECT_LE(acoustic, 4) << "at k = 0:" << centre.str();
}

}  // namespace
}  // namespace quelt
