// NLLSQ - the least-squares gradient-norm minimiser: the gradient components are residuals of
// the variables and their sum of squares SSQ is driven to zero, so minima and transition states
// are found alike. The Jacobian J of the gradient is kept as J = Q R (Q orthogonal in HESS1, R
// upper triangular in HESS2); each cycle takes the damped least-squares step of the linear
// model, searches along it, and updates J by Broyden's formula. Every fourth cycle, and after a
// line search that failed, the direction is instead one orthogonal to the previous one.
// LOCMIN - its line search on SSQ, parabolas through three points.
// Reads  KEYLINE, TIMELIM.TDUMP, OPTCTL.TSTART, ITCOUNT.NSCF
// Writes NLLSQS, HESS1, HESS2, PATHSV.PSVARS (row 3: the direction for the restart file),
//        TIMELIM.TLEFT, OPTCTL (NCALLS, PASSFLG), ITCOUNT (NSCF on restart, TERMCODE); the
//        listing, the log, the console, the geometry log, and through PARSAV the restart files
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr int kOrthogonalPeriod = 4;   // a normal step this many cycles in a row, then an orthogonal one
constexpr double kXRelative = 1.0e-12;  // the X test: relative and absolute step limits
constexpr double kXAbsolute = 1.0e-10;

// Per-job state of NLLSQ; the counters that a restart file carries live in NLLSQS.
struct NllsqState {
  bool restart = false, log = true, glog = true;
  double G = 0.4;             // every gradient component must fall below this
  int orthogonalLimit = 0;    // orthogonal searches in a row that end the job
  int orthogonalCount = 0;    // orthogonal searches since the last normal step
  double lastDump = 0.0;      // TLEFT at the last dump
  bool dumped = false;        // the next cycle line says that a dump was written
  double clock = 0.0;         // start of the current cycle
  double cycleTime = 0.0;
  double heat = 0.0;          // heat of the point LOCMIN returned
  std::vector<double> p, xSaved, gSaved, gNew, work;
};
NllsqState nl;
const StateReset nllsqReset("NLLSQ", Lifetime::Job, [] { nl = NllsqState{}; });

struct LocminState {
  bool ready = false;
  bool debug = false;
};
LocminState lm;
const StateReset locminReset("LOCMIN", Lifetime::Job, [] { lm = LocminState{}; });

// The Givens pair that turns (a, b) into (r, 0): r = hypot(a, b) without overflow.
struct Givens {
  double c = 1.0, s = 0.0, r = 0.0;
};
Givens givens(double a, double b) {
  const double big = std::max(std::fabs(a), std::fabs(b));
  if (big == 0.0) return {};
  const double small = std::min(std::fabs(a), std::fabs(b));
  const double q = small / big;
  const double r = big * std::sqrt(1.0 + q * q);
  return {a / r, b / r, r};
}
// Rotates the pair (x, y) by g: x' = c x + s y, y' = c y - s x.
inline void rotate(const Givens& g, double& x, double& y) {
  const double t = g.c * x + g.s * y;
  y = g.c * y - g.s * x;
  x = t;
}

// Column-major views of the factors, leading dimension the variable capacity.
struct Factors {
  double* Q;
  double* R;
  long ld;
  double& q(int i, int j) const { return Q[(j - 1) * ld + (i - 1)]; }
  double& r(int i, int j) const { return R[(j - 1) * ld + (i - 1)]; }
};
Factors factors() { return {HESS1.raw(), HESS2.raw(), HESS1.rows()}; }

void rotateRowsOfR(const Factors& f, const Givens& g, int k, int first, int n) {
  for (int j = first; j <= n; ++j) rotate(g, f.r(k, j), f.r(k + 1, j));
}
void rotateColumnsOfQ(const Factors& f, const Givens& g, int k, int n) {
  double* a = &f.q(1, k);
  double* b = &f.q(1, k + 1);
  for (int i = 0; i < n; ++i) rotate(g, a[i], b[i]);
}

void setUpJob(int n);
bool startFromRestart(double* x, int n);
void startFresh(double* x, int n);
bool orthogonalDirection(int n);
void dampedStep(int n);
void checkDirection(int n, double& length2);
void setStepFactor(double length2);
void broydenUpdate(int n);
bool converged(const double* x, int n);
void chargeCycle();
void reportCycle();
void dumpIfDue(const double* x, int n);
bool outOfTime(const double* x, int n);

}  // namespace

void NLLSQ(double* XPARAM, int NVAR) {
  const int n = NVAR;
  auto& s = NLLSQS;
  setUpJob(n);
  if (nl.restart) {
    if (!startFromRestart(XPARAM, n)) return;
  } else {
    startFresh(XPARAM, n);
  }
  for (;;) {
    ++s.NLINT(2);
    ++s.NLINT(3);
    if (s.NLINT(3) < kOrthogonalPeriod) {
      nl.orthogonalCount = 0;
      dampedStep(n);
    } else if (!orthogonalDirection(n)) {
      return;
    }
    double length2 = 0.0;
    checkDirection(n, length2);
    setStepFactor(length2);

    for (int i = 0; i < n; ++i) {
      nl.xSaved[i] = XPARAM[i];
      nl.gSaved[i] = s.NLRESID(i + 1);
    }
    const double savedSsq = s.NLREAL(3);
    int flag = 0;
    LOCMIN(n, XPARAM, n, nl.p.data(), s.NLREAL(3), s.NLREAL(2), nl.gNew.data(), flag, nl.heat);

    if (s.NLREAL(3) > savedSsq) {
      // Nothing better along this line: back to where it started, and an orthogonal search
      // next. The gradient there is still the one of the saved point.
      for (int i = 0; i < n; ++i) XPARAM[i] = nl.xSaved[i];
      if (flag == 0) s.NLREAL(3) = savedSsq;
      s.NLINT(3) = kOrthogonalPeriod;
      chargeCycle();
      // The time-out test runs here too: a run of failed searches must not overrun the budget.
      if (outOfTime(XPARAM, n)) return;
      continue;
    }
    broydenUpdate(n);
    if (converged(XPARAM, n)) return;
    chargeCycle();
    reportCycle();
    dumpIfDue(XPARAM, n);
    if (outOfTime(XPARAM, n)) return;
  }
}

namespace {

// The three labelled points of LOCMIN's parabola (indices 0..2) and the best point seen.
struct Line {
  double t[3] = {0, 0, 0};  // step factors
  double f[3] = {0, 0, 0};  // sums of squares
  int L = 0, M = 1, R = 2;
  double bestT = 0.0, bestF = 0.0, bestHeat = 0.0;
  std::vector<double> x0, bestX, bestG, g;
  bool success = false;
};

void printLine(const char* fmt, const Line& ln, const double* extra) {
  FItems items;
  for (int k : {ln.L, ln.M, ln.R}) {
    items.emplace_back(ln.t[k]);
    items.emplace_back(ln.f[k]);
  }
  if (extra) {
    items.emplace_back(extra[0]);
    items.emplace_back(extra[1]);
  }
  WRITEF(6, fmt, items);
}

// The minimum of the parabola through the three points, or, when it curves down, a step
// beyond the lower outer point; limit bounds a minimum to that far beyond the outer points.
double nextStep(const Line& ln, double limit, bool& parabolic) {
  const double* t = ln.t;
  const double* f = ln.f;
  auto nonzero = [](double d) { return d == 0.0 ? 1.0e-20 : d; };
  const double d01 = (f[1] - f[0]) / nonzero(t[1] - t[0]);
  const double d12 = (f[2] - f[1]) / nonzero(t[2] - t[1]);
  const double curvature = (d12 - d01) / nonzero(t[2] - t[0]);
  parabolic = curvature > 0.0;
  if (!parabolic) {
    const int e = f[ln.L] < f[ln.R] ? ln.L : ln.R;
    return 3.0 * t[e] - 2.0 * t[ln.M];
  }
  double step = 0.5 * (t[0] + t[1]) - d01 / (2.0 * curvature);
  step = std::min(step, t[ln.R] + limit);
  return std::max(step, t[ln.L] - limit);
}

// Puts the new point in place of the left or the right one, then restores the order L < M < R.
void replacePoint(Line& ln, double t, double f) {
  const double tL = ln.t[ln.L], tM = ln.t[ln.M], tR = ln.t[ln.R], fM = ln.f[ln.M];
  const bool left = t > tR || (tM < t && t <= tR && fM > f) || (tL < t && t < tM && fM < f);
  const int k = left ? ln.L : ln.R;
  ln.t[k] = t;
  ln.f[k] = f;
  if (ln.t[ln.M] >= ln.t[ln.R]) std::swap(ln.M, ln.R);
  if (ln.t[ln.M] <= ln.t[ln.L]) std::swap(ln.L, ln.M);
  if (ln.t[ln.R] <= ln.t[ln.M]) std::swap(ln.M, ln.R);
}

// True when the search has ended after the new point (t, f), with the reason printed under
// the debug flag; IFLAG is set when the start is the bottom of the line.
bool searchEnds(const Line& ln, double t, double f, double tLast, double fLast, double ssq0, int& IFLAG) {
  if (std::fabs(ln.t[ln.M]) <= 1.0e-10 && std::fabs(t) / (std::fabs(ln.t[ln.L]) + 1.0e-15) <= f32(0.3333) &&
      0.5 * ln.f[ln.M] <= 2.5 * f - ln.f[ln.R] - ln.f[ln.L]) {
    IFLAG = 1;
    return true;
  }
  if (!ln.success || f <= 0.995 * fLast) return false;
  if (std::fabs(t - tLast) <= std::fabs(t + tLast) * 0.00001 + 0.01) {
    if (lm.debug) WRITEF(6, "(' EXIT AS STEP IS ABSOLUTELY SMALL ')");
    return true;
  }
  double nearest = std::fabs(f - ln.f[0]);
  for (int k = 1; k < 3; ++k) nearest = std::min(nearest, std::fabs(f - ln.f[k]));
  if (0.05 * (ssq0 - ln.bestF) > nearest) {
    if (lm.debug) WRITEF(6, "(' EXIT DUE TO HAVING REACHED BOTTOM')");
    return true;
  }
  return false;
}

}  // namespace

void LOCMIN(int /*M*/, double* X, int N, double* P, double& SSQ, double& ALF, double* G, int& IFLAG, double& HEAT) {
  constexpr int kPointLimit = 30;
  if (!lm.ready) {
    lm.ready = true;
    lm.debug = hasKey(KEYLINE, "LINMIN");
  }
  const int n = N;
  const std::size_t nv = static_cast<std::size_t>(std::max(n, 1));
  Line ln;
  ln.x0.assign(X, X + n);
  ln.bestX.assign(nv, 0.0);
  ln.bestG.assign(nv, 0.0);
  ln.g.assign(nv, 0.0);
  const double ssq0 = SSQ;
  IFLAG = 0;
  double pmax = 1.0e-11;
  for (int i = 0; i < n; ++i) pmax = std::max(pmax, std::fabs(P[i]));
  double limit = 0.005 / pmax;

  auto evaluate = [&](double t) {
    for (int i = 0; i < n; ++i) X[i] = ln.x0[static_cast<std::size_t>(i)] + t * P[i];
    double heat = 0.0;
    driverEnergy(X, true, heat, true, ln.g.data(), true);
    ++OPTCTL.NCALLS;
    const double f = DOT(ln.g.data(), ln.g.data(), n);
    if (f < ssq0) ln.success = true;
    return std::make_pair(f, heat);
  };
  auto keepBest = [&](double t, double f, double heat, bool always) {
    if (!always && f >= ln.bestF) return;
    EXCHNG(f, ln.bestF, heat, ln.bestHeat, X, ln.bestX.data(), t, ln.bestT, n);
    for (int i = 0; i < n; ++i) ln.bestG[static_cast<std::size_t>(i)] = ln.g[static_cast<std::size_t>(i)];
  };

  ln.t[0] = 0.0;
  ln.f[0] = ssq0;
  ln.t[1] = std::min(ALF / 4.0, limit);
  auto [f2, h2] = evaluate(ln.t[1]);
  ln.f[1] = f2;
  keepBest(ln.t[1], f2, h2, true);
  if (ln.f[1] >= ln.f[0]) {
    ln.t[2] = -ln.t[1];
    ln.L = 2, ln.M = 0, ln.R = 1;
  } else {
    ln.t[2] = 2.0 * ln.t[1];
    ln.L = 0, ln.M = 1, ln.R = 2;
  }
  auto [f3, h3] = evaluate(ln.t[2]);
  ln.f[2] = f3;
  keepBest(ln.t[2], f3, h3, false);
  if (lm.debug)
    printLine("(' ---LOCMIN',/,5X,'LEFT   ...',2F19.6,/,5X,'CENTER ...',2F19.6,/,5X,'RIGHT  ...',2F19.6,/,' ')", ln,
              nullptr);

  double tLast = ln.t[2], fLast = f3;
  for (int points = 3, refinement = 1; points < kPointLimit; ++points, ++refinement) {
    limit *= 3.0;
    bool parabolic = false;
    const double t = nextStep(ln, limit, parabolic);
    if (parabolic && t == tLast) break;
    if (refinement >= 2 && std::fabs(t - tLast) * pmax < 0.0002) {
      if (lm.debug) WRITEF(6, "(' EXIT DUE TO SMALL PROJECTED STEP')");
      break;
    }
    auto [f, heat] = evaluate(t);
    keepBest(t, f, heat, false);
    if (lm.debug) {
      const double extra[2] = {t, f};
      printLine("(5X,'LEFT   ...',2F19.6,/,5X,'CENTER ...',2F19.6,/,5X,'RIGHT  ...',2F19.6,/,5X,'NEW    ...',"
                "2F19.6,/,' ')",
                ln, extra);
      if (fLast != 0.0) WRITEF(6, "(' F/FLAST',F13.6)", f / fLast);
    }
    if (searchEnds(ln, t, f, tLast, fLast, ssq0, IFLAG)) break;
    replacePoint(ln, t, f);
    tLast = t;
    fLast = f;
  }

  SSQ = ln.bestF;
  ALF = ln.bestT;
  HEAT = ln.bestHeat;
  for (int i = 0; i < n; ++i) {
    X[i] = ln.bestX[static_cast<std::size_t>(i)];
    G[i] = ln.bestG[static_cast<std::size_t>(i)];
  }
  if (ALF < 0.0) {
    ALF = -ALF;
    for (int i = 0; i < n; ++i) P[i] = -P[i];
  }
}

void writeLogAndConsole(const char* fmt, const FItems& items) {
  WRITEF(11, fmt, items);
  for (const std::string& r : formatRecords(fmt, items)) {
    std::fwrite(r.data(), 1, r.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}

namespace {

void setUpJob(int n) {
  const std::string& k = KEYLINE;
  auto& s = NLLSQS;
  nl.restart = hasKey(k, "RESTART");
  nl.log = !hasKey(k, "NOLOG");
  nl.glog = !hasKey(k, "NOGLOG");
  nl.G = 0.4;
  if (hasKey(k, "GNORM")) {
    nl.G = READA(k, INDEX(k, "GNORM"));
    if (nl.G < 0.01 && !hasKey(k, " LET")) {
      WRITEF(6, "(/,A)", "  GNORM HAS BEEN SET TOO LOW, RESET TO 0   .01");
      nl.G = 0.01;
    }
  }
  // Renewed for every job: a limit from a job of another size would mean nothing here.
  nl.orthogonalLimit = n;
  nl.orthogonalCount = 0;
  ITCOUNT.TERMCODE = 10;
  OPTCTL.PASSFLG = 0;
  nl.lastDump = TIMELIM.TLEFT;
  nl.dumped = false;
  TIMELIM.TLEFT -= SECOND() - OPTCTL.TSTART;
  s.NLINT(2) = 0;
  s.NLINT(3) = 0;
  s.NLINT(4) = 1;
  const std::size_t nv = static_cast<std::size_t>(std::max(n, 1));
  nl.p.assign(nv, 0.0);
  nl.xSaved.assign(nv, 0.0);
  nl.gSaved.assign(nv, 0.0);
  nl.gNew.assign(nv, 0.0);
  nl.work.assign(nv, 0.0);
}

// Resumes from the restart file; false when the job ends at once (RESTART with 1SCF).
bool startFromRestart(double* x, int n) {
  auto& s = NLLSQS;
  PARSAV(0, n, n);
  ITCOUNT.NSCF = s.NLINT(1);
  OPTCTL.NCALLS = s.NLINT(5);
  for (int i = 1; i <= n; ++i) {
    x[i - 1] = s.NLXSAV(i);
    nl.p[static_cast<std::size_t>(i - 1)] = PATHSV.PSVARS(3, i);
  }
  nl.clock = SECOND();
  if (hasKey(KEYLINE, "1SCF")) {
    ITCOUNT.TERMCODE = 13;
    OPTCTL.PASSFLG = 1;
    return false;
  }
  return true;
}

void startFresh(double* x, int n) {
  auto& s = NLLSQS;
  driverEnergy(x, true, nl.heat, true, s.NLRESID.raw(), true);
  s.NLREAL(3) = DOT(s.NLRESID.raw(), s.NLRESID.raw(), n);
  OPTCTL.NCALLS = 1;
  const Factors f = factors();
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) f.q(i, j) = f.r(i, j) = i == j ? 1.0 : 0.0;
  s.NLREAL(2) = 100.0 * (std::sqrt(DOT(x, x, n)) * 1.0e-6 + 0.001);
  nl.clock = SECOND();
}

// The direction orthogonal to the previous one: column P of the Householder reflection that
// maps the previous direction d onto the first axis, as long as d. False when
// too many of them in a row have led nowhere (the job ends).
bool orthogonalDirection(int n) {
  auto& s = NLLSQS;
  int P = s.NLINT(4) + 1;
  if (P > n) P = 2;
  s.NLINT(4) = P;
  if (++nl.orthogonalCount >= nl.orthogonalLimit) {
    WRITEF(6, "(' ',5X,'ATTEMPT TO GO DOWNHILL IS UNSUCCESSFUL AFTER',I5,5X,'ORTHOGONAL SEARCHES')",
           nl.orthogonalLimit);
    OPTCTL.PASSFLG = 1;
    // The gradient was not minimised: the report must not say that it was.
    ITCOUNT.TERMCODE = 12;
    return false;
  }
  s.NLINT(3) = 0;
  double* d = nl.p.data();
  const double L = std::sqrt(DOT(d, d, n));
  const double t = (std::fabs(d[0]) + L) * L;
  const double w = d[P - 1];
  d[0] = (std::copysign(L, d[0]) + d[0]) * w;
  for (int i = 1; i < n; ++i) d[i] *= w;
  d[P - 1] -= t;
  // Brought back to the previous length: the scale t is of order L squared, so a run of these
  // searches on a short direction would shrink it to nothing and end a job that can still go
  // on. The step factor keeps the step length either way.
  if (t > 0.0)
    for (int i = 0; i < n; ++i) d[i] *= L / t;
  return true;
}

// The step p minimising |g + J p|^2 + SSQ |p|^2: the rows |g| I appended below R are rotated
// away one by one, the same rotations applied to -Q'g, then back substitution. Indices here
// run from 0.
void dampedStep(int n) {
  const Factors f = factors();
  const double* g = NLLSQS.NLRESID.raw();
  const double lambda = std::sqrt(NLLSQS.NLREAL(3));
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<double> rows(nn * nn, 0.0), e(nn, 0.0);  // R by rows; one appended row of |g| I
  auto row = [&](std::size_t k) { return rows.data() + k * nn; };
  std::vector<double>& b = nl.work;
  for (std::size_t j = 0; j < nn; ++j) {
    for (std::size_t i = 0; i <= j; ++i) row(i)[j] = f.R[j * f.ld + i];
    b[j] = -DOT(f.Q + j * f.ld, g, n);
  }
  for (std::size_t i = 0; i < nn; ++i) {
    std::fill(e.begin(), e.end(), 0.0);
    e[i] = lambda;
    double rhs = 0.0;
    for (std::size_t k = i; k < nn; ++k) {
      if (e[k] == 0.0) continue;
      double* rk = row(k);
      const Givens r = givens(rk[k], e[k]);
      rk[k] = r.r;
      e[k] = 0.0;
      for (std::size_t j = k + 1; j < nn; ++j) rotate(r, rk[j], e[j]);
      rotate(r, b[k], rhs);
    }
  }
  std::vector<double>& p = nl.p;
  for (std::size_t k = nn; k-- > 0;) {
    const double* rk = row(k);
    double sum = b[k];
    for (std::size_t j = k + 1; j < nn; ++j) sum -= rk[j] * p[j];
    p[k] = rk[k] != 0.0 ? sum / rk[k] : 0.0;
  }
}

void checkDirection(int n, double& length2) {
  double sum = 0.0;
  for (double v : nl.p) sum += std::fabs(v);
  if (sum < 1.0e-20) {
    WRITEF(6, "(' SYSTEM DOES NOT APPEAR TO BE OPTIMIZABLE.',/     ,' THIS CAN HAPPEN IF (A) IT WAS OPTIMIZED TO "
              "BEGIN WITH',/     ,' OR                 (B) IT IS NEITHER A GROUND NOR A',        ' TRANSITION "
              "STATE')");
    GEOUT(1);
    STOP("no direction to optimise along");
  }
  length2 = std::max(DOT(nl.p.data(), nl.p.data(), n), 1.0e-20);
}

// The step factor keeps the step length of the previous cycle, within wide bounds.
void setStepFactor(double length2) {
  auto& s = NLLSQS;
  double& a = s.NLREAL(2);
  const double length = std::sqrt(length2);
  a = std::min(a, 1.0e20);
  if (s.NLINT(2) > 1) a = std::min(a * 1.0e-20 * s.NLREAL(4) / length, 1.0e10) * 1.0e20;
  if (a * length < 0.0001) a = 0.001 / length;
  s.NLREAL(4) = length;
}

// J <- J + (y - J s) s' / (s's) with s = a p and y the change of the gradient, on the factors:
// with w = Q'(y - J s), R + w s'/(s's) is brought back to triangular form by two sweeps of
// rotations, the first turning w into a multiple of the first axis.
void broydenUpdate(int n) {
  auto& st = NLLSQS;
  const Factors f = factors();
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<double> s(nn), Rs(nn, 0.0), u(nn), w(nn + 1);  // w 1-based, as the rotations are
  for (std::size_t i = 0; i < nn; ++i) s[i] = st.NLREAL(2) * nl.p[i];
  const double ss = DOT(s.data(), s.data(), n);
  for (std::size_t j = 0; j < nn; ++j)
    for (std::size_t i = 0; i <= j; ++i) Rs[i] += f.R[j * f.ld + i] * s[j];
  const double* gOld = st.NLRESID.raw();
  for (std::size_t i = 0; i < nn; ++i) u[i] = nl.gNew[i] - gOld[i];
  for (std::size_t j = 0; j < nn; ++j) {
    const double* qj = f.Q + j * f.ld;
    for (std::size_t i = 0; i < nn; ++i) u[i] -= qj[i] * Rs[j];
  }
  for (int j = 1; j <= n; ++j) w[static_cast<std::size_t>(j)] = DOT(&f.q(1, j), u.data(), n);
  for (int i = 1; i <= n; ++i) st.NLRESID(i) = nl.gNew[static_cast<std::size_t>(i - 1)];
  if (ss == 0.0) return;
  for (int k = n - 1; k >= 1; --k) {
    double& wk = w[static_cast<std::size_t>(k)];
    double& wnext = w[static_cast<std::size_t>(k + 1)];
    const Givens g = givens(wk, wnext);
    wk = g.r;
    wnext = 0.0;
    rotateRowsOfR(f, g, k, k, n);
    rotateColumnsOfQ(f, g, k, n);
  }
  for (int j = 1; j <= n; ++j) f.r(1, j) += w[1] * s[static_cast<std::size_t>(j - 1)] / ss;
  for (int k = 1; k < n; ++k) {
    const Givens g = givens(f.r(k, k), f.r(k + 1, k));
    rotateRowsOfR(f, g, k, k, n);
    f.r(k + 1, k) = 0.0;
    rotateColumnsOfQ(f, g, k, n);
  }
}

bool converged(const double* x, int n) {
  const auto& s = NLLSQS;
  const double length2 = s.NLREAL(4) * s.NLREAL(4);
  const double xnorm = std::sqrt(DOT(x, x, n));
  if (std::sqrt(std::fabs(s.NLREAL(2)) * length2) <= xnorm * kXRelative + kXAbsolute) {
    WRITEF(6, "('0TEST ON X SATISFIED, NUMBER OF FUNCTION CALLS = ',I5)", OPTCTL.NCALLS);
    OPTCTL.PASSFLG = 1;
    return true;
  }
  bool small = s.NLREAL(3) < 2.0 * n;
  for (int i = 1; i <= n && small; ++i) small = std::fabs(s.NLRESID(i)) < nl.G;
  if (small) {
    WRITEF(6, "('0TEST ON SSQ SATISFIED, NUMBER OF FUNCTION CALLS = ',I5)", OPTCTL.NCALLS);
    OPTCTL.PASSFLG = 1;
    return true;
  }
  return false;
}

void chargeCycle() {
  const double now = SECOND();
  nl.cycleTime = now - nl.clock;
  nl.clock = now;
  TIMELIM.TLEFT -= nl.cycleTime;
}

void reportCycle() {
  const double gnorm = std::sqrt(NLLSQS.NLREAL(3));
  const double shownLeft = std::min(TIMELIM.TLEFT, 9999999.9);
  const double shownNorm = std::min(gnorm, 999999.999);
  if (nl.dumped) {
    WRITEF(6, "('  RESTART FILE WRITTEN,  TIME LEFT:',F9.1,' GRAD.:',F10.3,' HEAT:',G14.7)", shownLeft, shownNorm,
           nl.heat);
    nl.dumped = false;
    return;
  }
  const char* fmt = "(' CYCLE:',I5,' TIME:',F6.1,' TIME LEFT:',F9.1,' GRAD.:',F10.3,' HEAT:',G14.7)";
  const FItems items{FItem(NLLSQS.NLINT(2)), FItem(std::min(nl.cycleTime, 9999.99)), FItem(shownLeft),
                     FItem(shownNorm), FItem(nl.heat)};
  WRITEF(6, fmt, items);
  if (nl.log) writeLogAndConsole(fmt, items);
  if (nl.glog) GEOLOG(NLLSQS.NLINT(2), nl.cycleTime, TIMELIM.TLEFT, gnorm, nl.heat);
}

// What a restart file needs beyond NLLSQS's running state: the point, the counts and the
// direction.
void keepForRestart(const double* x, int n) {
  auto& s = NLLSQS;
  for (int i = 1; i <= n; ++i) {
    s.NLXSAV(i) = x[i - 1];
    PATHSV.PSVARS(3, i) = nl.p[static_cast<std::size_t>(i - 1)];
  }
  s.NLINT(1) = ITCOUNT.NSCF;
  s.NLINT(5) = OPTCTL.NCALLS;
}

void dumpIfDue(const double* x, int n) {
  if (nl.lastDump - TIMELIM.TLEFT <= TIMELIM.TDUMP) return;
  nl.lastDump = TIMELIM.TLEFT;
  nl.dumped = true;
  keepForRestart(x, n);
  PARSAV(2, n, n);
}

bool outOfTime(const double* x, int n) {
  if (2.0 * nl.cycleTime < TIMELIM.TLEFT) return false;
  keepForRestart(x, n);
  PARSAV(1, n, n);
  ITCOUNT.TERMCODE = -1;
  return true;
}

}  // namespace
}  // namespace quelt
