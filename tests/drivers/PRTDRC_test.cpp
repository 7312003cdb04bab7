// The trajectory reporter driven by synthetic trajectories (no SCF): which points each print
// mode chooses, the turning points with the half-cycle time, the layouts of the LARGE
// variants, and the parabola it fits and solves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../control/listing_capture.h"
#include "trajectory_testing.h"

namespace quelt {
namespace {

using testing::captureListing;
using testing::newDiatomicJob;
using testing::reportLines;
using testing::reportNumbers;
using testing::ScratchFolder;

constexpr double kPi = 3.14159265358979;

// One synthetic step: the bond length, potential and kinetic energy at the time of a call.
struct Point {
  double r, ep, ek;
};

// Feeds the reporter one call per time step of dt fs; point(k, t) gives call k (1-based) at
// time t. Returns the listing written by each call.
class Feeder {
 public:
  explicit Feeder(std::function<Point(int, double)> point) : point_(std::move(point)) {}
  // The velocities at time t, in place of the oxygen's steady 1000 cm/s along x.
  std::function<void(double, double*)> velocity;
  std::vector<std::vector<std::string>> run(int calls, double dtfs) {
    std::vector<std::vector<std::string>> out;
    for (int k = 1; k <= calls; ++k) {
      const Point p = point_(k, t_);
      const double x[6] = {0.0, 0.0, 0.0, p.r, 0.0, 0.0};
      double v[6] = {0.0, 0.0, 0.0, 1000.0, 0.0, 0.0};
      if (velocity) velocity(t_, v);
      out.push_back(captureListing("FOR006", [&] {
                      PRTDRC(p.ep, dtfs * 1.0e-15, x, x0_, p.ek, 0.0, etot_, v, 6);
                    }).lines);
      t_ += dtfs;
    }
    return out;
  }
  double etot() const { return etot_; }

 private:
  std::function<Point(int, double)> point_;
  double t_ = 0.0, etot_ = 0.0;
  double x0_[6] = {0.0, 0.0, 0.0, 1.2, 0.0, 0.0};
};

std::vector<double> column(const std::vector<std::string>& lines, std::size_t c) {
  std::vector<double> r;
  for (const auto& l : reportLines(lines)) r.push_back(reportNumbers(l).at(c));
  return r;
}

TEST(PRTDRC, WithoutAPriorityEveryCallFromTheThirdPrintsTheOldestPoint) {
  ScratchFolder folder;
  newDiatomicJob(" DRC");
  Feeder f([](int k, double) { return Point{1.2 + 0.001 * k, -10.0 - 0.01 * k, 0.01 * k}; });
  const auto calls = f.run(6, 0.1);
  EXPECT_TRUE(reportLines(calls[0]).empty());
  EXPECT_TRUE(reportLines(calls[1]).empty());
  for (int k = 3; k <= 6; ++k) {
    const auto lines = reportLines(calls[static_cast<std::size_t>(k - 1)]);
    ASSERT_EQ(lines.size(), 1u) << "call " << k;
    const auto n = reportNumbers(lines[0]);
    EXPECT_NEAR(n[0], 0.1 * (k - 3), 1e-9);  // the time of the oldest point of the window
    EXPECT_EQ(n[1], k - 2);                  // the point number
    EXPECT_NEAR(n[2], -10.0 - 0.01 * (k - 2), 1e-9);
  }
}

TEST(PRTDRC, TimePriorityPrintsEachMultipleOfItsIntervalOnce) {
  ScratchFolder folder;
  newDiatomicJob(" DRC T-PRIO");
  Feeder f([](int k, double) { return Point{1.2 + 0.001 * k, -10.0 - 0.01 * k, 0.01 * k}; });
  const auto calls = f.run(7, 0.1);
  std::vector<std::vector<double>> times;
  for (const auto& c : calls) times.push_back(column(c, 0));
  EXPECT_TRUE(times[0].empty());
  EXPECT_TRUE(times[1].empty());
  ASSERT_EQ(times[2].size(), 2u);
  EXPECT_NEAR(times[2][0], 0.1, 1e-9);
  EXPECT_NEAR(times[2][1], 0.2, 1e-9);
  EXPECT_TRUE(times[3].empty());
  for (int k = 5; k <= 7; ++k) {
    ASSERT_EQ(times[static_cast<std::size_t>(k - 1)].size(), 1u) << "call " << k;
    EXPECT_NEAR(times[static_cast<std::size_t>(k - 1)][0], 0.1 * (k - 2), 1e-9);
  }
}

TEST(PRTDRC, EnergyPriorityInterpolatesEveryStepPassedAndKeepsTheDirection) {
  ScratchFolder folder;
  newDiatomicJob(" DRC H-PRIO");
  // The potential falls by 0.35 kcal/mol per call: the middle point of the third call lies
  // 0.35 below the reference 0, so three points are interpolated and the step turns negative.
  Feeder f([](int k, double) { return Point{1.2 + 0.001 * k, -0.35 * (k - 1), 0.35 * (k - 1)}; });
  const auto calls = f.run(4, 0.1);
  const std::vector<double> third = column(calls[2], 2), fourth = column(calls[3], 2);
  ASSERT_EQ(third.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(third[static_cast<std::size_t>(i)], -0.1 * (i + 1), 1e-9);
  // The reference moved down to -0.3 and the steps go on downwards towards the fourth call's
  // middle point at -0.7; the quotient 0.4 / 0.1 rounds just below 4, so the last step is left
  // for the next call.
  ASSERT_EQ(fourth.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(fourth[static_cast<std::size_t>(i)], -0.4 - 0.1 * i, 1e-9);
}

TEST(PRTDRC, GeometryPriorityPrintsEqualIncrementsOfThePathLength) {
  ScratchFolder folder;
  newDiatomicJob(" DRC X-PRIO");
  // The bond grows by 0.012 angstrom per call; every 0.05 angstrom of path gives a point.
  Feeder f([](int k, double) { return Point{1.2 + 0.012 * (k - 1), -10.0, 0.0}; });
  const auto calls = f.run(30, 0.1);
  std::vector<double> moves;
  for (const auto& c : calls)
    for (double m : column(c, 7)) moves.push_back(m);
  ASSERT_GE(moves.size(), 5u);
  for (std::size_t i = 0; i < moves.size(); ++i) EXPECT_NEAR(moves[i], 0.05 * static_cast<double>(i + 1), 1e-9);
}

TEST(PRTDRC, ACallDueMoreThanAHundredPointsPrintsThemAll) {
  ScratchFolder folder;
  newDiatomicJob(" DRC T-PRIORITY=0.01");
  Feeder f([](int k, double) { return Point{1.2 + 0.001 * k, -10.0 - 0.01 * k, 0.01 * k}; });
  const auto calls = f.run(3, 2.0);
  const std::vector<double> times = column(calls[2], 0);
  // 2 / 0.01 rounds to just below 200: 199 intervals and the first-print point, 0.01 to 2.00 fs.
  ASSERT_EQ(times.size(), 200u);
  EXPECT_NEAR(times.back(), 2.0, 1e-9);
}

TEST(PRTDRC, ReportsTheHalfCycleTimeOfAHarmonicBond) {
  ScratchFolder folder;
  newDiatomicJob(" DRC");
  DRCKEEP.DKFLAG = 1;
  DRCKEEP.DKCOUNT = 1;
  DRCKEEP.DKVARS(1, 1) = 2;
  DRCKEEP.DKVARS(2, 1) = 1;
  const double period = 20.0, w = 2.0 * kPi / period;  // fs
  Feeder f([&](int, double t) {
    const double s = std::sin(w * (t + 1.3));
    return Point{1.13 + 0.02 * s, -20.0 + 5.0 * s * s, 5.0 - 5.0 * s * s};
  });
  std::vector<std::string> all;
  for (const auto& c : f.run(200, 0.25)) all.insert(all.end(), c.begin(), c.end());
  std::vector<double> half;
  int minBL = 0, maxBL = 0;
  for (const auto& l : all) {
    if (l.find("HALF-CYCLE TIME =") != std::string::npos) half.push_back(std::stod(l.substr(19)));
    if (l.find("%MINBL  2") != std::string::npos) ++minBL;
    if (l.find("%MAXBL  2") != std::string::npos) ++maxBL;
  }
  ASSERT_GE(half.size(), 4u);
  for (std::size_t i = 1; i < half.size(); ++i) EXPECT_NEAR(half[i], period / 2.0, 0.005 * period) << i;
  // The bond reaches a maximum and a minimum once in every period.
  EXPECT_NEAR(minBL, 200 * 0.25 / period, 1.0);
  EXPECT_NEAR(maxBL, 200 * 0.25 / period, 1.0);
}

TEST(PRTDRC, TheHalfLifeOfTheVelocityCorrelationIsThatOfItsDecay) {
  ScratchFolder folder;
  newDiatomicJob(" DRC");
  DRCKEEP.DKFLAG = 1;
  const double period = 20.0, w = 2.0 * kPi / period, lambda = 0.02;  // fs, per fs
  Feeder f([&](int, double t) {
    const double s = std::sin(w * (t + 1.3));
    return Point{1.13 + 0.02 * s, -20.0 + 5.0 * s * s, 5.0 - 5.0 * s * s};
  });
  // The velocity turns away from its start so that its squared cosine decays as exp(-lambda t).
  f.velocity = [&](double t, double* v) {
    const double c = std::exp(-0.5 * lambda * t);
    v[3] = 1000.0 * c;
    v[4] = 1000.0 * std::sqrt(1.0 - c * c);
  };
  std::vector<std::string> all;
  for (const auto& c : f.run(400, 0.05)) all.insert(all.end(), c.begin(), c.end());
  std::vector<double> halfLives;
  for (const auto& l : all)
    if (l.find(" COEF. OF V(0)") == 0) halfLives.push_back(std::stod(l.substr(l.find("HALF-LIFE =") + 11)));
  ASSERT_GE(halfLives.size(), 1u);
  for (double h : halfLives) EXPECT_NEAR(h, 0.6931472 / lambda, 0.03 * 0.6931472 / lambda);
}

TEST(PRTDRC, LargeSetsTheHeaderAndGeometryIntervals) {
  struct Case {
    const char* keys;
    int headers, cartesian, geometries;  // over four report lines
  };
  const Case cases[] = {
      {" DRC", 1, 0, 0},
      {" DRC LARGE", 4, 4, 4},
      {" DRC LARGE=2", 2, 0, 2},
      {" DRC LARGE=-2", 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ScratchFolder folder;
    newDiatomicJob(c.keys);
    Feeder f([](int k, double) { return Point{1.2 + 0.001 * k, -10.0 - 0.01 * k, 0.01 * k}; });
    std::vector<std::string> all;
    for (const auto& l : f.run(6, 0.1)) all.insert(all.end(), l.begin(), l.end());
    EXPECT_EQ(testing::countLines(all, " FEMTOSECONDS  POINT  POTENTIAL + KINETIC  =  TOTAL"), c.headers);
    EXPECT_EQ(testing::countLines(all, "CARTESIAN GEOMETRY           VELOCITY (IN CM/SEC)"), c.cartesian);
    EXPECT_EQ(testing::countLines(all, "FINAL GEOMETRY OBTAINED"), c.geometries);
  }
}

TEST(PRTDRC, TheFinalGeometryBlockCanBeRunAgain) {
  ScratchFolder folder;
  newDiatomicJob(" DRC LARGE=1");
  JOBTEXT.JOBCOMMENT = padded(" CARBON MONOXIDE", 81);
  Feeder f([](int k, double) { return Point{1.2 + 0.001 * k, -10.0, 0.0}; });
  const auto calls = f.run(3, 0.1);
  const std::vector<std::string> want = {
      "          FINAL GEOMETRY OBTAINED                                 CHARGE",
      " DRC LARGE=1",
      " CARBON MONOXIDE",
      " OF THE DRIVERS",
      "   C    0.000000  0    0.000000  0    0.000000  0   0  0  0       4.0000    1*AA",
      "   O    1.201000  1    0.000000  0    0.000000  0   1  0  0       6.0000    1*AB",
  };
  const auto& l = calls[2];
  std::size_t at = 0;
  while (at < l.size() && l[at].find("FINAL GEOMETRY") == std::string::npos) ++at;
  ASSERT_LT(at + want.size(), l.size() + 1);
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(l[at + i], want[i]);
}

TEST(PRTDRC, AnEnergyErrorBeyondItsFieldIsHeldAtTheFieldsLimits) {
  ScratchFolder folder;
  newDiatomicJob(" DRC");
  Feeder f([](int k, double) {
    const double ep = k == 3 ? 30000.0 : k == 4 ? -30000.0 : -10.0;
    return Point{1.2, ep, 0.0};
  });
  const auto calls = f.run(6, 0.1);
  ASSERT_EQ(reportLines(calls[4]).size(), 1u);
  ASSERT_EQ(reportLines(calls[5]).size(), 1u);
  EXPECT_NE(reportLines(calls[4])[0].find("9999.99999     3"), std::string::npos) << reportLines(calls[4])[0];
  EXPECT_NE(reportLines(calls[5])[0].find("-999.99999     4"), std::string::npos) << reportLines(calls[5])[0];
}

TEST(PRTDRC, ASecondTrajectoryOfTheRunStartsItsTimeAndPathAgain) {
  ScratchFolder folder;
  newDiatomicJob(" DRC X-PRIO");
  Feeder first([](int k, double) { return Point{1.2 + 0.012 * (k - 1), -10.0, 0.0}; });
  first.run(20, 0.7);
  newDiatomicJob(" DRC X-PRIO");
  Feeder second([](int k, double) { return Point{1.2 + 0.012 * (k - 1), -10.0, 0.0}; });
  std::vector<std::string> lines;
  for (const auto& c : second.run(10, 0.1)) lines.insert(lines.end(), c.begin(), c.end());
  const std::vector<double> times = column(lines, 0), moves = column(lines, 7);
  ASSERT_FALSE(times.empty());
  EXPECT_LT(times[0], 0.5);
  EXPECT_NEAR(moves[0], 0.05, 1e-9);
}

TEST(QUADR, FitsTheParabolaThroughThreePoints) {
  const double X1 = 0.7, X2 = 1.9;
  auto f = [](double t) { return 2.5 - 1.25 * t + 0.75 * t * t; };
  double A = 0, B = 0, C = 0;
  QUADR(f(0.0), f(X1), f(X2), X1, X2, A, B, C);
  EXPECT_NEAR(A, 2.5, 1e-12);
  EXPECT_NEAR(B, -1.25, 1e-12);
  EXPECT_NEAR(C, 0.75, 1e-12);
}

TEST(QUADR, TheTimeOfAValueFallsBackToTheLineWhereTheParabolaCannotServe) {
  struct Case {
    const char* name;
    double A, B, C, y;
    bool found;
    double t;
  };
  const Case cases[] = {
      {"quadratic root on the side of B", 0.0, 1.0, 0.1, 1.0, true, (std::sqrt(1.4) - 1.0) / 0.2},
      {"nearly straight", 0.0, 1.0, 0.01, 1.0, true, 1.0},
      {"straight fit", 1.0, -2.0, 0.0, 0.0, true, 0.5},
      {"target beyond the vertex", 0.0, -1.0, 1.0, -1.0, true, 1.0},
      {"constant", 3.0, 0.0, 0.0, 1.0, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double t = -99.0;
    EXPECT_EQ(parabolaTime(c.A, c.B, c.C, c.y, t), c.found);
    if (c.found) {
      EXPECT_NEAR(t, c.t, 1e-12);
    }
  }
}

}  // namespace
}  // namespace quelt
