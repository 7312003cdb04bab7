// The ESP sampling points: the ring generator's counts, the four default surfaces of lone atoms
// (whose counts follow from the ring rule alone), the removal of points buried in a
// neighbour's sphere, the Williams grid, and every stop with its message.
#include "properties/properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../electronic/report_fixture.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"

namespace quelt {
namespace {

using testing::Atom;
using testing::ReportTest;

class ESPTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    keywords("1SCF ESP");
  }
  void atoms(const std::vector<Atom>& a) {
    geometry(a, true);
    ESPGEO.NESPPT = 0;
  }
  // The number of points each of the four default surfaces adds.
  std::vector<int> defaultSurfaces() {
    std::vector<int> counts;
    double scale = 1.4;
    for (int layer = 1; layer <= 4; ++layer) {
      const int before = ESPGEO.NESPPT;
      SURFAC(scale, 1.0, layer);
      counts.push_back(ESPGEO.NESPPT - before);
      scale += 0.2;
    }
    return counts;
  }
  // Runs f, which must stop the run; returns the listing lines written meanwhile.
  template <class F>
  std::vector<std::string> stops(F f) {
    bool stopped = false;
    try {
      f();
    } catch (const StopRun&) {
      stopped = true;
    }
    EXPECT_TRUE(stopped);
    return lines("FOR006");
  }
};

TEST(GENUN, RingCountsFollowFromTheLatitudeRule) {
  struct Case {
    int asked, made;
  } cases[] = {{100, 85}, {55, 49}, {1000, 984}, {35, 30}, {1, 1}};
  for (const Case& c : cases) {
    std::vector<double> u(3 * static_cast<std::size_t>(c.asked));
    int n = c.asked;
    GENUN(u.data(), n);
    EXPECT_EQ(n, c.made) << "asked " << c.asked;
    for (int k = 0; k < n; ++k)
      EXPECT_NEAR(std::hypot(u[3 * k], u[3 * k + 1], u[3 * k + 2]), 1.0, 1e-14) << "asked " << c.asked;
  }
  // N = 100: NEQPT 17, nine rings 1, 6, 12, 15, 17, 15, 12, 6, 1 from pole to pole.
  std::vector<double> u(300);
  int n = 100;
  GENUN(u.data(), n);
  std::vector<int> rings;
  double z = 2.0;
  for (int k = 0; k < n; ++k) {
    if (u[3 * k + 2] != z) rings.push_back(0), z = u[3 * k + 2];
    ++rings.back();
  }
  EXPECT_EQ(rings, (std::vector<int>{1, 6, 12, 15, 17, 15, 12, 6, 1}));
  EXPECT_DOUBLE_EQ(u[2], 1.0);
  EXPECT_NEAR(u[3 * 84 + 2], -1.0, 1e-15);
}

TEST_F(ESPTest, LoneAtomsGiveTheFullRingSetsOnEachDefaultSurface) {
  struct Case {
    int z;
    std::vector<int> counts;
  } cases[] = {{1, {30, 44, 49, 64}}, {6, {49, 64, 80, 100}}, {8, {44, 60, 64, 85}}};
  for (const Case& c : cases) {
    atoms({{c.z, 0.3, -0.2, 0.1, 0, 0, 0}});
    EXPECT_EQ(defaultSurfaces(), c.counts) << "element " << c.z;
  }
  atoms({{1, 0, 0, 0, 0, 0, 0}});
  defaultSurfaces();
  EXPECT_EQ(ESPGEO.NESPPT, 187);
}

TEST_F(ESPTest, PointsInsideANeighbourAreDroppedAndTheRestLieOnTheirSphere) {
  atoms({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 0, 0, 0}, {1, -0.2404, 0.9294, 0, 0, 0, 0}});
  SURFAC(1.4, 1.0, 1);
  const double radius[3] = {1.4 * 1.40, 1.4 * 1.20, 1.4 * 1.20};
  const double lone[3] = {4.0 * M_PI * radius[0] * radius[0], 4.0 * M_PI * radius[1] * radius[1], 0.0};
  int onSphere[3] = {0, 0, 0};
  for (int k = 1; k <= ESPGEO.NESPPT; ++k) {
    int own = 0;
    for (int a = 1; a <= 3; ++a) {
      const double d = std::hypot(ESPWORK.PTXYZ(1, k) - ESPGEO.ESPXYZ(1, a), ESPWORK.PTXYZ(2, k) - ESPGEO.ESPXYZ(2, a),
                                  ESPWORK.PTXYZ(3, k) - ESPGEO.ESPXYZ(3, a));
      EXPECT_GE(d, radius[a - 1] - 1e-12) << "point " << k << " inside atom " << a;
      if (std::fabs(d - radius[a - 1]) < 1e-12) own = a;
    }
    ASSERT_NE(own, 0) << "point " << k;
    ++onSphere[own - 1];
  }
  // Fewer points than the lone spheres would have, and some on every atom.
  EXPECT_LT(onSphere[0], static_cast<int>(lone[0]));
  EXPECT_LT(onSphere[1], static_cast<int>(lone[1]));
  EXPECT_GT(onSphere[1], 0);
  EXPECT_GT(onSphere[2], 0);
}

TEST_F(ESPTest, WilliamsGridKeepsTheShellPointsOfTheOriginAnchoredGrid) {
  atoms({{1, 0, 0, 0, 0, 0, 0}});
  PDGRID();
  // Grid values -4.8, -4.0, ..., 4.0 on each axis; a point counts when 2.4 <= r <= 3.6. The
  // count is recomputed here on the integer lattice: r^2 = 0.64 (i^2 + j^2 + k^2).
  int want = 0;
  for (int i = -6; i <= 5; ++i)
    for (int j = -6; j <= 5; ++j)
      for (int k = -6; k <= 5; ++k) {
        const double x = i * 0.8, y = j * 0.8, z = k * 0.8, r2 = x * x + y * y + z * z;
        if (!(r2 < 2.4 * 2.4) && r2 <= 3.6 * 3.6) ++want;
      }
  EXPECT_EQ(ESPGEO.NESPPT, want);
  // Grid values are whole multiples of 0.8, so the grid is the same wherever the box starts.
  EXPECT_EQ(ESPGEO.NESPPT, 296);
  // z outermost, then y, then x
  EXPECT_LE(ESPWORK.PTXYZ(3, 1), ESPWORK.PTXYZ(3, ESPGEO.NESPPT));
  EXPECT_DOUBLE_EQ(ESPWORK.PTXYZ(3, 1), -3.2);
}

TEST_F(ESPTest, FaultyInputStopsWithItsMessage) {
  const std::string zero = " VECTOR LENGTH OF ZERO IN SURFAC";
  // Iodine has no surface radius: a warning, then the zero-length stop.
  atoms({{1, 0, 0, 0, 0, 0, 0}, {53, 2.0, 0, 0, 0, 0, 0}});
  auto l = stops([] { SURFAC(1.4, 1.0, 1); });
  EXPECT_TRUE(has(l, " VAN DER WAALS' RADIUS FOR ATOM   2 IS ZERO, SUPPLY A VALUE IN SUBROUTINE SURFAC)"));
  EXPECT_TRUE(has(l, zero));
  // A density of zero or below makes no trial points.
  for (double den : {0.0, -1.0}) {
    atoms({{1, 0, 0, 0, 0, 0, 0}});
    EXPECT_TRUE(has(stops([den] { SURFAC(1.4, den, 1); }), zero)) << "DEN " << den;
  }
  // NSURF=0 makes no points: the fit would have no data.
  atoms({{1, 0, 0, 0, 0, 0, 0}});
  keywords("1SCF ESP NSURF=0");
  EXPECT_TRUE(has(stops([] { ESP(); }), " NO ESP SAMPLING POINTS: NSURF MUST BE AT LEAST 1"));
  // Counts beyond any integer: none, or surfaces until the points are full.
  keywords("1SCF ESP NSURF=-1E12");
  EXPECT_TRUE(has(stops([] { ESP(); }), " NO ESP SAMPLING POINTS: NSURF MUST BE AT LEAST 1"));
  keywords("1SCF ESP NSURF=1E12");
  EXPECT_TRUE(has(stops([] { ESP(); }), "ERROR - TO MANY POINTS GENERATED IN SURFAC"));
  // Helium has no Williams radius.
  keywords("1SCF ESP WILLIAMS");
  atoms({{1, 0, 0, 0, 0, 0, 0}, {2, 3.0, 0, 0, 0, 0, 0}});
  l = stops([] { PDGRID(); });
  EXPECT_TRUE(has(l, " VAN DER WAALS' RADIUS NOT DEFINED FOR ATOM 2"));
  EXPECT_TRUE(has(l, " IN WILLIAMS SURFACE ROUTINE PDGRID!"));
}

TEST_F(ESPTest, MorePointsOrNeighboursThanTheAreasHoldStopCleanly) {
  // Sixty surfaces of dense points on water pass the 50,000 points.
  atoms({{8, 0, 0, 0, 0, 0, 0}, {1, 0.96, 0, 0, 0, 0, 0}, {1, -0.2404, 0.9294, 0, 0, 0, 0}});
  auto l = stops([] {
    for (int layer = 1; layer <= 60; ++layer) SURFAC(1.4 + 0.2 * layer, 100.0, layer);
  });
  EXPECT_TRUE(has(l, "ERROR - TO MANY POINTS GENERATED IN SURFAC"));
  EXPECT_TRUE(has(l, "    REDUCE NSURF, SCALE, DEN, OR SCINCR"));
  EXPECT_EQ(ESPGEO.NESPPT, 50000);
  // 200 hydrogens 10 angstrom apart: about 270 grid points each.
  std::vector<Atom> chain;
  for (int i = 0; i < 200; ++i) chain.push_back({1, 10.0 * (i % 20), 10.0 * (i / 20), 0, 0, 0, 0});
  atoms(chain);
  l = stops([] { PDGRID(); });
  EXPECT_TRUE(has(l, " ERROR - MORE THAN 50000 POINTS GENERATED IN PDGRID"));
  // 216 hydrogens packed 0.3 angstrom apart: every atom has 215 neighbours.
  std::vector<Atom> cube;
  for (int i = 0; i < 216; ++i) cube.push_back({1, 0.3 * (i % 6), 0.3 * (i / 6 % 6), 0.3 * (i / 36), 0, 0, 0});
  atoms(cube);
  EXPECT_TRUE(has(stops([] { SURFAC(1.4, 1.0, 1); }), "ERROR  TOO MANY NEIGHBORS:  215"));
}

}  // namespace
}  // namespace quelt
