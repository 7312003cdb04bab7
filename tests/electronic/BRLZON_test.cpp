// Band curves against closed forms: a tight-binding ring gives alpha + 2 t cos(2 pi k) whatever
// the number of cells (the cells past the middle fold to the other side), a single cell gives
// flat bands at the eigenvalues of its matrix; the density of states holds one state per band;
// the checks of the K= request stop before anything is written.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "report_fixture.h"
#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/stop.h"

namespace quelt {
namespace {

constexpr double kPi = 3.14159265358979323846;

class BRLZONTest : public testing::ReportTest {
 protected:
  // BRLZON on the packed matrix F of order n with cells of ncell; returns BANDS, which the
  // density of states leaves as positions on its bin axis: [emin, emax] onto [0, 500].
  std::vector<double> bands(const std::vector<double>& F, int n, int ncell, double step, int mode = 2) {
    std::vector<double> fsq(static_cast<std::size_t>(n) * n), out(static_cast<std::size_t>(ncell) * 64);
    std::vector<std::complex<float>> h(static_cast<std::size_t>(ncell) * ncell);
    std::vector<float> w(static_cast<std::size_t>(ncell));
    BRLZON(F.data(), fsq.data(), n, h.data(), w.data(), out.data(), ncell, step, mode);
    return out;
  }
  // A ring of `cells` cells of one orbital: alpha on the diagonal, t between neighbours.
  static std::vector<double> ring(int cells, double alpha, double t) {
    std::vector<double> f(static_cast<std::size_t>(cells) * (cells + 1) / 2, 0.0);
    for (int i = 1; i <= cells; ++i) f[packedIndex(i, i) - 1] = alpha;
    for (int i = 2; i <= cells; ++i) f[packedIndex(i, i - 1) - 1] = t;
    if (cells > 2) f[packedIndex(cells, 1) - 1] += t;
    return f;
  }
  // The printed density of states: (bin centre, value) per line after its title.
  std::vector<std::pair<double, double>> printedDos() {
    const auto l = lines("FOR006");
    std::vector<std::pair<double, double>> d;
    for (int i = find(l, " NORMALIZED DENSITY OF STATES") + 1; i <= static_cast<int>(l.size()); ++i) {
      std::istringstream in(l[static_cast<std::size_t>(i - 1)]);
      double e = 0.0, v = 0.0;
      if (in >> e >> v) d.emplace_back(e, v);
    }
    return d;
  }
};

TEST_F(BRLZONTest, ATightBindingRingGivesTheCosineBandForAnyNumberOfCells) {
  const double alpha = -5.0, t = -1.2;
  for (int cells : {3, 4, 7, 10}) {
    SCOPED_TRACE(cells);
    const auto b = bands(ring(cells, alpha, t), cells, 1, 0.1);
    const double emin = alpha + 2.0 * t, emax = alpha - 2.0 * t;
    for (int ik = 0; ik < 6; ++ik)
      EXPECT_NEAR(emin + b[ik] * (emax - emin) / 500, alpha + 2.0 * t * std::cos(2.0 * kPi * 0.1 * ik), 2e-5);
  }
  // Two cells: the second stays on the near side (index 1), so the bands are alpha + t e^(i 2 pi k).
  const auto b = bands(ring(2, alpha, t), 2, 1, 0.25);
  const double emin = alpha + t, emax = alpha - t;
  for (int ik = 0; ik < 3; ++ik)
    EXPECT_NEAR(emin + b[ik] * (emax - emin) / 500, alpha + t * std::cos(2.0 * kPi * 0.25 * ik), 2e-5);
}

TEST_F(BRLZONTest, OneCellGivesFlatBandsAtTheEigenvaluesOfItsMatrix) {
  const int n = 5;
  std::vector<double> f(15);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) f[packedIndex(i, j) - 1] = i == j ? -3.0 * i : 0.4 * std::sin(i + 2.0 * j);
  std::vector<double> copy = f, w(n), z(n * n);
  RSP(copy.data(), n, n, w.data(), z.data());
  const auto b = bands(f, n, n, 0.1);
  const double emin = w[0], emax = w[n - 1];
  for (int ik = 0; ik < 6; ++ik)
    for (int m = 0; m < n; ++m)
      EXPECT_NEAR(emin + b[ik * n + m] * (emax - emin) / 500, w[m], 2e-5 * std::fabs(w[m])) << ik << " " << m;
  const auto l = lines("FOR006");
  EXPECT_EQ(from(l, " ENERGIES (IN EV)", 1), (std::vector<std::string>{" ENERGIES (IN EV) OF ELECTRONIC BANDS IN BAND STRUCTURE"}));
  EXPECT_EQ(after(l, " ENERGIES (IN EV)", 4),
            (std::vector<std::string>{"  .", "  CURVE   1", "CURVE DATA ARE",
                                      formatText("(6(F6.3,F7.2))", FItems{0.0, w[0], 0.1, w[0], 0.2, w[0], 0.3, w[0], 0.4,
                                                                   w[0], 0.5, w[0]})}));
}

TEST_F(BRLZONTest, TheDensityOfStatesHoldsOneStatePerBand) {
  // Two bands: a ring of 8 cells of two orbitals each, coupled within and between cells.
  const int cells = 8, n = 16;
  std::vector<double> f(static_cast<std::size_t>(n) * (n + 1) / 2, 0.0);
  for (int c = 0; c < cells; ++c) {
    const int a = 2 * c + 1, b = 2 * c + 2, next = (2 * c + 2) % n + 1;
    f[packedIndex(a, a) - 1] = -8.0;
    f[packedIndex(b, b) - 1] = -2.0;
    f[packedIndex(b, a) - 1] = -1.5;
    f[packedIndex(std::max(b, next), std::min(b, next)) - 1] += -0.7;
  }
  bands(f, n, 2, 0.05);
  const auto dos = printedDos();
  ASSERT_EQ(dos.size(), 500u);
  const double width = (dos.back().first - dos.front().first) / 499;
  double sum = 0.0;
  for (const auto& [e, v] : dos) sum += v * width;
  EXPECT_NEAR(sum, 2.0, 0.01);  // the printed bin centres have two decimals
}

TEST_F(BRLZONTest, FlatBandsOfOneValueStillGiveADensityOfStates) {
  const std::vector<double> f = {-4.0};
  bands(f, 1, 1, 0.1);
  double sum = 0.0;
  const auto dos = printedDos();
  ASSERT_EQ(dos.size(), 500u);
  for (const auto& [e, v] : dos) sum += v * (1.0 / 500);
  EXPECT_NEAR(sum, 1.0, 1e-9);
}

TEST_F(BRLZONTest, ARequestOutsideTheZoneOrTheStorageStopsWithAMessage) {
  checkBandRequest(0.5, 10, 20);  // two k-points of ten bands fill the room exactly
  EXPECT_EQ(bandKPoints(0.1), 6);
  EXPECT_EQ(bandKPoints(0.5), 2);
  const struct {
    double step;
    int ncell;
    long capacity;
    const char* first;
  } cases[] = {
      {0.0, 4, 1000, " THE STEP IN K AFTER K= MUST LIE ABOVE 0 AND NOT ABOVE 0.5,"},
      {-0.1, 4, 1000, " THE STEP IN K AFTER K= MUST LIE ABOVE 0 AND NOT ABOVE 0.5,"},
      {0.6, 4, 1000, " THE STEP IN K AFTER K= MUST LIE ABOVE 0 AND NOT ABOVE 0.5,"},
      {1.0E-6, 4, 1000, " THE BAND STRUCTURE NEEDS 2000004 BAND VALUES (BANDS TIMES K-POINTS),"},
      {1.0E-300, 4, 1000, " THE BAND STRUCTURE NEEDS******** BAND VALUES (BANDS TIMES K-POINTS),"},
      {0.01, 20, 1000, " THE BAND STRUCTURE NEEDS    1020 BAND VALUES (BANDS TIMES K-POINTS),"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    CLOSE(6);
    std::remove("FOR006");
    OPEN(6, "FOR006");
    EXPECT_THROW(checkBandRequest(c.step, c.ncell, c.capacity), StopRun);
    EXPECT_EQ(from(lines("FOR006"), " THE ", 1), (std::vector<std::string>{c.first}));
  }
}

}  // namespace
}  // namespace quelt
