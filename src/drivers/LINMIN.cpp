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

namespace {

// The state of one line search, shared by its phases.
struct LineSearch {
  LineSearch(double* x, double* p, int nvar, int& okf)
      : n(nvar), x(x), pvect(p), okf(okf), x0(x, x + nvar), scratchGrad(std::max(nvar, 1)), bestX(x, x + nvar) {}
  const int n;
  double* x;      // the variables, moved along the line
  double* pvect;  // the direction
  int& okf;       // LINMIN's OKF
  std::vector<double> x0;           // the start point
  std::vector<double> scratchGrad;  // the gradient the evaluator is not asked for
  std::vector<double> bestX;        // the lowest point seen
  double bestHeat = 0.0, bestAlpha = 0.0, unused = 0.0;
  bool lastIsBest = false;  // the SCF arrays hold the best point
  double f0 = 0.0;          // the heat at the start
  double amax = 0.0;        // the step factor that moves no variable further than kStepScale

  double evaluateAt(double a) {
    for (int i = 0; i < n; ++i) x[i] = x0[i] + a * pvect[i];
    double heat = 0.0;
    driverEnergy(x, true, heat, true, scratchGrad.data(), false);
    return heat;
  }
  void keepIfBest(double heat, double a, bool always) {
    lastIsBest = always || heat < bestHeat;
    if (lastIsBest) EXCHNG(heat, bestHeat, 0.0, unused, x, bestX.data(), a, bestAlpha, n);
  }
  void successWith(double heat) {
    if (okf != 1) okf = heat < f0 ? 1 : 0;
  }
};

void setUpJob(int n, double* pvect);
double predictedStep(LineSearch& s, const Points& p, double slope);
void refineParabola(LineSearch& s, Points& p, double a);

}  // namespace

void LINMIN(double* XPARAM, double& ALPHA, double* PVECT, int NVAR, double& FUNCT, int& OKF, int& IC, double DOTT) {
  const int n = NVAR;
  if (newJob(job.calcno)) setUpJob(n, PVECT);
  ALPHA = 1.0;
  LineSearch s(XPARAM, PVECT, n, OKF);
  s.bestHeat = FUNCT;

  double pmax = 0.0;
  for (int i = 0; i < n; ++i) pmax = std::max(pmax, std::fabs(PVECT[i]));
  // A zero direction leaves nowhere to go: the start point is returned and nothing lower found.
  if (pmax == 0.0) {
    OKF = (IC == 1 && n >= 2) ? 1 : 0;
    IC = 2;
    ALPHA = 0.0;
    return;
  }
  s.amax = kStepScale / pmax;

  // With one variable the optimiser has not evaluated the start point.
  if (n == 1) driverEnergy(XPARAM, true, FUNCT, true, s.scratchGrad.data(), false);
  s.f0 = FUNCT;
  const bool gdiis = IC == 1 && n >= 2;  // after a GDIIS step only one trial step is taken

  // The first trial step, then unless GDIIS the step the slope predicts and the refinement.
  Points p;
  p.alpha[0] = 0.0;
  p.heat[0] = s.f0;
  p.alpha[1] = s.amax < 1.0 ? s.amax : 1.0;
  p.heat[1] = s.evaluateAt(p.alpha[1]);
  s.keepIfBest(p.heat[1], p.alpha[1], true);
  if (!gdiis) {
    const double a = predictedStep(s, p, DOTT);
    s.successWith(p.heat[1]);
    // A long search accepts a good first step as it is.
    if (!(job.tol > 0.3 && OKF == 1 && a < 2.0)) refineParabola(s, p, a);
  }

  // The lowest point seen is returned, the direction turned round if it lies behind the start.
  double alpha = 0.0;
  EXCHNG(s.bestHeat, FUNCT, 0.0, s.unused, s.bestX.data(), XPARAM, s.bestAlpha, alpha, n);
  ALPHA = alpha;
  OKF = (FUNCT < s.f0 || gdiis) ? 1 : 0;
  if (FUNCT < s.f0 && ALPHA < 0.0) {
    ALPHA = -ALPHA;
    for (int i = 0; i < n; ++i) PVECT[i] = -PVECT[i];
  }
  IC = s.lastIsBest ? 1 : 2;
}

namespace {

void setUpJob(int n, double* pvect) {
  job.debug = hasKey(KEYLINE, "LINMIN");
  if (n == 1) {
    job.tolf = 0.00001;
    job.tol = hasKey(KEYLINE, "PREC") ? f32(0.0000005) : 0.00005;
    job.points = 30;
    pvect[0] = 0.01;
  } else {
    job.tolf = 0.001;
    job.tol = hasKey(KEYLINE, "NOTH") ? 0.1 : 0.5;
    job.points = 15;
  }
  LSTEP = 99.99;
}

// The step factor of the second point: for one variable double or reverse the first step, else
// the minimum of the parabola through the start heat with the expected slope at 0 and the heat
// of the first trial step.
double predictedStep(LineSearch& s, const Points& p, double slope) {
  const double a2 = p.alpha[1], f2 = p.heat[1];
  if (s.n == 1) return f2 < p.heat[0] ? 2.0 * a2 : -a2;
  // The numerator is never negative (the slope is), so a zero denominator is the unbounded case
  // and takes the cap.
  const double denominator = 2.0 * (f2 - a2 * slope - s.f0);
  const double a = denominator == 0.0 ? 2.0 : -(a2 * a2 * slope) / denominator;
  return a > 2.0 ? 2.0 : a;
}

// The second point at a, then parabolas through the three best points until the step factor or
// the heat settles, the points run out or the parabola degenerates.
void refineParabola(LineSearch& s, Points& p, double a) {
  const double f0 = s.f0, amax = s.amax;
  p.alpha[2] = a;
  // Labels in ascending order of the step factors, as the refinement expects them.
  if (a > p.alpha[1]) {
    p.L = 0, p.M = 1, p.R = 2;
  } else if (a > p.alpha[0]) {
    p.L = 0, p.M = 2, p.R = 1;
  } else {
    p.L = 2, p.M = 0, p.R = 1;
  }
  p.heat[2] = s.evaluateAt(a);
  s.keepIfBest(p.heat[2], a, false);
  s.successWith(p.heat[2]);
  double alast = a;
  if (job.debug)
    WRITEF(6, "(' ---QLINMN ',/,5X,'LEFT   ...',F17.8,2F17.11,/,5X,'CENTER ...',F17.8,2F17.11,/,5X,"
              "'RIGHT  ...',F17.8,2F17.11,/)",
           p.alpha[0], p.heat[0], p.heat[0] - f0, p.alpha[1], p.heat[1], p.heat[1] - f0, p.alpha[2], p.heat[2],
           p.heat[2] - f0);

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
      if (std::fabs(anew - p.alpha[k]) < (1.0 + p.alpha[k]) * job.tol && s.okf == 1) close = true;
    if (close) break;

    const double heat = s.evaluateAt(anew);
    s.keepIfBest(heat, anew, false);
    s.successWith(heat);
    if (job.debug) {
      const double extra[3] = {anew, heat, heat - f0};
      printPoints("(5X,'LEFT    ...',F17.8,2F17.11,/,5X,'CENTER  ...',F17.8,2F17.11,/,5X,'RIGHT   ...',"
                  "F17.8,2F17.11,/,5X,'NEW     ...',F17.8,2F17.11,/)",
                  p, f0, extra);
    }
    if (std::fabs(previous - heat) < job.tolf && s.okf == 1) break;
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

}  // namespace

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
