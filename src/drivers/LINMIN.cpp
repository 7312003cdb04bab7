// LINMIN - the line search of the default optimiser: energies at trial step factors along the
// direction, parabolas through three points, and the lowest point seen is returned. No
// gradients are computed here.
// EXCHNG - the copy of a point record that the line searches use.
// Reads  KEYLINE, CALCNO    Writes  LSTEP (per job); through COMPFG the geometry and SCF areas
#include <algorithm>
#include <cmath>
#include <vector>

#include "drivers/drivers.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr double kStepScale = 0.4;  // no variable moves further than this at alpha = AMAX
// The step cap's widening term, a single-precision constant.
constexpr double kCapWidening = 0.009999999776482582;

struct LinminJob {
  int calcno = -1;
  double tolf = 0.001;  // energy change that ends the refinement, kcal/mol
  double tol = 0.5;     // closeness of a new step factor to an old one
  int points = 15;      // energies of one search at most
  bool debug = false;
};
LinminJob job;
const StateReset jobReset("LINMIN", Lifetime::Job, [] { job = LinminJob{}; });

// The three points of the parabola and their labels left, centre, right (indices 0..2).
struct Points {
  double alpha[3] = {0, 0, 0};
  double heat[3] = {0, 0, 0};
  int L = 0, M = 1, R = 2;
};

void printPoints(const char* fmt, const Points& p, double f0, const double* extra = nullptr);

}  // namespace

void EXCHNG(double A, double& B, double C, double& D, const double* X, double* Y, double T, double& Q, int N) {
  B = A;
  D = C;
  for (int i = 0; i < N; ++i) Y[i] = X[i];
  Q = T;
}

void LINMIN(double* XPARAM, double& ALPHA, double* PVECT, int NVAR, double& FUNCT, int& OKF, int& IC, double DOTT) {
  const int n = NVAR;
  if (newJob(job.calcno)) {
    job.debug = hasKey(KEYLINE, "LINMIN");
    if (n == 1) {
      job.tolf = 0.00001;
      job.tol = hasKey(KEYLINE, "PREC") ? f32(0.0000005) : 0.00005;
      job.points = 30;
      PVECT[0] = 0.01;
    } else {
      job.tolf = 0.001;
      job.tol = hasKey(KEYLINE, "NOTH") ? 0.1 : 0.5;
      job.points = 15;
    }
    LSTEP = 99.99;
  }
  ALPHA = 1.0;

  std::vector<double> x0(XPARAM, XPARAM + n);
  std::vector<double> scratchGrad(std::max(n, 1));
  std::vector<double> bestX(XPARAM, XPARAM + n);
  double bestHeat = FUNCT, bestAlpha = 0.0, unused = 0.0;
  bool lastIsBest = false;  // the SCF arrays hold the best point

  double pmax = 0.0;
  for (int i = 0; i < n; ++i) pmax = std::max(pmax, std::fabs(PVECT[i]));
  // A zero direction leaves nowhere to go: the start point is returned and nothing lower found.
  if (pmax == 0.0) {
    OKF = (IC == 1 && n >= 2) ? 1 : 0;
    IC = 2;
    ALPHA = 0.0;
    return;
  }
  const double amax = kStepScale / pmax;

  auto evaluateAt = [&](double a) {
    for (int i = 0; i < n; ++i) XPARAM[i] = x0[i] + a * PVECT[i];
    double heat = 0.0;
    driverEnergy(XPARAM, true, heat, true, scratchGrad.data(), false);
    return heat;
  };
  auto keepIfBest = [&](double heat, double a, bool always) {
    if (always || heat < bestHeat) {
      EXCHNG(heat, bestHeat, 0.0, unused, XPARAM, bestX.data(), a, bestAlpha, n);
      lastIsBest = true;
    } else {
      lastIsBest = false;
    }
  };

  // With one variable the optimiser has not evaluated the start point.
  if (n == 1) driverEnergy(XPARAM, true, FUNCT, true, scratchGrad.data(), false);
  const double f0 = FUNCT;
  const bool gdiis = IC == 1 && n >= 2;
  auto successWith = [&](double heat) {
    if (OKF != 1) OKF = heat < f0 ? 1 : 0;
  };

  Points p;
  p.alpha[0] = 0.0;
  p.heat[0] = f0;
  p.alpha[1] = amax < 1.0 ? amax : 1.0;
  p.heat[1] = evaluateAt(p.alpha[1]);
  keepIfBest(p.heat[1], p.alpha[1], true);

  if (!gdiis) {
    double a = 0.0;
    const double a2 = p.alpha[1], f2 = p.heat[1];
    if (n == 1) {
      a = f2 < p.heat[0] ? 2.0 * a2 : -a2;
    } else {
      // The minimum of the parabola through F0 with the expected slope at 0 and F2 at a2. The
      // numerator is never negative (the slope is), so a zero denominator is the unbounded
      // case and takes the cap.
      const double denominator = 2.0 * (f2 - a2 * DOTT - f0);
      a = denominator == 0.0 ? 2.0 : -(a2 * a2 * DOTT) / denominator;
      if (a > 2.0) a = 2.0;
    }
    successWith(f2);

    if (!(job.tol > 0.3 && OKF == 1 && a < 2.0)) {
      p.alpha[2] = a;
      // Labels in ascending order of the step factors, as the refinement expects them.
      if (a > p.alpha[1]) {
        p.L = 0, p.M = 1, p.R = 2;
      } else if (a > p.alpha[0]) {
        p.L = 0, p.M = 2, p.R = 1;
      } else {
        p.L = 2, p.M = 0, p.R = 1;
      }
      p.heat[2] = evaluateAt(a);
      keepIfBest(p.heat[2], a, false);
      successWith(p.heat[2]);
      double alast = a;
      if (job.debug)
        WRITEF(6, "(' ---QLINMN ',/,5X,'LEFT   ...',F17.8,2F17.11,/,5X,'CENTER ...',F17.8,2F17.11,/,5X,"
                  "'RIGHT  ...',F17.8,2F17.11,/)",
               p.alpha[0], p.heat[0], p.heat[0] - f0, p.alpha[1], p.heat[1], p.heat[1] - f0, p.alpha[2],
               p.heat[2], p.heat[2] - f0);

      double previous = p.heat[2];
      for (int iter = 1; iter <= job.points - 2; ++iter) {
        const double s23 = p.alpha[1] - p.alpha[2], s31 = p.alpha[2] - p.alpha[0], s12 = p.alpha[0] - p.alpha[1];
        const double d3 = s12 * s23 * s31;
        if (std::fabs(d3) <= 0.0001) break;
        const double A = -(s23 * p.heat[0] + s12 * p.heat[2] + s31 * p.heat[1]) / d3;
        const double B = (p.heat[0] - p.heat[1]) / s12 - (p.alpha[1] + p.alpha[0]) * A;
        double anew = 0.0, limit = 0.0;
        if (A > 0.0) {
          anew = -B / (2.0 * A);
          limit = 2.0 * amax;
        } else {
          const int e = p.heat[p.R] <= p.heat[p.L] ? p.R : p.L;
          anew = 3.0 * p.alpha[e] - 2.0 * p.alpha[p.M];
          limit = amax;
        }
        double d = anew - alast;
        if (std::fabs(d) > limit) d = std::copysign(limit, d) * (1.0 + kCapWidening * limit / d);
        anew = alast + d;

        bool close = false;
        for (int k = 0; k < 3; ++k)
          if (std::fabs(anew - p.alpha[k]) < (1.0 + p.alpha[k]) * job.tol && OKF == 1) close = true;
        if (close) break;

        const double heat = evaluateAt(anew);
        keepIfBest(heat, anew, false);
        successWith(heat);
        if (job.debug) {
          const double extra[3] = {anew, heat, heat - f0};
          printPoints("(5X,'LEFT    ...',F17.8,2F17.11,/,5X,'CENTER  ...',F17.8,2F17.11,/,5X,'RIGHT   ...',"
                      "F17.8,2F17.11,/,5X,'NEW     ...',F17.8,2F17.11,/)",
                      p, f0, extra);
        }
        if (std::fabs(previous - heat) < job.tolf && OKF == 1) break;
        previous = heat;
        alast = anew;

        const double aL = p.alpha[p.L], aM = p.alpha[p.M], aR = p.alpha[p.R], fM = p.heat[p.M];
        const bool replaceLeft =
            anew > aR || (aM < anew && anew <= aR && fM > heat) || (aL < anew && anew < aM && fM < heat);
        const int replaced = replaceLeft ? p.L : p.R;
        p.alpha[replaced] = anew;
        p.heat[replaced] = heat;
        if (p.alpha[p.M] >= p.alpha[p.R]) std::swap(p.M, p.R);
        if (p.alpha[p.M] <= p.alpha[p.L]) std::swap(p.L, p.M);
        if (p.alpha[p.R] <= p.alpha[p.M]) std::swap(p.M, p.R);
      }
    }
  }

  double alpha = 0.0;
  EXCHNG(bestHeat, FUNCT, 0.0, unused, bestX.data(), XPARAM, bestAlpha, alpha, n);
  ALPHA = alpha;
  OKF = (FUNCT < f0 || gdiis) ? 1 : 0;
  if (FUNCT < f0 && ALPHA < 0.0) {
    ALPHA = -ALPHA;
    for (int i = 0; i < n; ++i) PVECT[i] = -PVECT[i];
  }
  IC = lastIsBest ? 1 : 2;
}

namespace {

void printPoints(const char* fmt, const Points& p, double f0, const double* extra) {
  FItems items;
  for (int k : {p.L, p.M, p.R}) {
    items.emplace_back(p.alpha[k]);
    items.emplace_back(p.heat[k]);
    items.emplace_back(p.heat[k] - f0);
  }
  if (extra)
    for (int k = 0; k < 3; ++k) items.emplace_back(extra[k]);
  WRITEF(6, fmt, items);
}

}  // namespace
}  // namespace quelt
