// POWSQ - the gradient-norm minimiser of SIGMA jobs: a matrix J of gradient derivatives is
// built row by row by forward differences and scaled row by row; then each cycle takes the
// Gauss-Newton step of the scaled linear model (through the eigenvalues of J J'), searches
// along it for the point where the gradient has lost its component along the start gradient,
// and replaces one row of J by what the search saw. Minima and transition states alike are
// points of zero gradient for it. Time is charged row by row and cycle by cycle, the state is
// dumped at intervals, and a time-out in the build ends the run, one in the cycles the job.
// SEARCH - its secant line search.
// Reads  KEYLINE, TIMELIM.TDUMP, OPTCTL.TSTART, ITCOUNT.NSCF, OPTVAR.VARLOC
// Writes HESS1 (J), HESS2 (K), HESS3 (J J' or its inverse), SRCHV (GNEXT1, GMIN1), REACTW
//        (AMIN, ANEXT), GRADVEC (GRAD, GNORM), TIMELIM.TLEFT, OPTCTL.PASSFLG, ITCOUNT (NSCF on
//        restart, TERMCODE); the listing, the log, the console, the geometry log, and through
//        POWSAV the restart files
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr double kStep = 0.00529167;      // finite-difference step of the matrix build
constexpr double kRowShift = 0.00001;     // keeps every row of the matrix non-zero
constexpr double kSmallEigenvalue = 0.0001;
constexpr double kBohrPerAngstrom = 1.889762589125928;  // scale of a replaced column of K
constexpr int kDuringCycles = -99;        // the row counter once the matrix is complete

struct PowsqState {
  bool ready = false;  // the job's set-up is done
  bool restart = false, log = true, oneScf = false, timePrint = false, debug = false, glog = true;
  double clock = 0.0, previousClock = 0.0, lastCharge = 0.0;
  int cycle = 0;
  double lastDump = 0.0;
  bool dumped = false;
  int row = 1;  // next row of the matrix build; kDuringCycles once it is complete
  double G = 0.4;
  double gmin = 0.0;    // smallest gradient norm so far
  double alpha = 0.0;   // step factor carried from search to search
  int ipow[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  double rowTime = 0.0, cycleTime = 0.0;
  std::vector<double> scale, c, s, d, r, eig, vecs;
};
PowsqState ps;
const StateReset powsqReset("POWSQ", Lifetime::Job, [] { ps = PowsqState{}; });

struct SearchState {
  bool ready = false;
  bool debug = false;
  int evaluations = 0;  // of the job
};
SearchState sr;
const StateReset searchReset("SEARCH", Lifetime::Job, [] { sr = SearchState{}; });

double norm(const double* v, int n) { return std::sqrt(DOT(v, v, n)); }

void printVector(const char* fmt, const double* v, int n) {
  FItems items;
  for (int i = 0; i < n; ++i) items.emplace_back(v[i]);
  WRITEF(6, fmt, items);
}

void setUpJob(double* x, int n);
void buildMatrix(double* x, int n, double& heat);
void scaleMatrix(int n);
void addOuterProduct(double* P, const double* v, double w, int n);
void cycleStep(double* x, int n, double& heat);
bool updateRow(int n);
void reportCycle(double heat);
bool dumpAndTimeOut(double* x);
void finalStep(double* x, int n, double& heat);

}  // namespace

void POWSQ(double* XPARAM, int& NVAR, double& FUNCT) {
  NVAR = std::abs(NVAR);
  const int n = NVAR;
  if (!ps.ready) setUpJob(XPARAM, n);
  // RESTART with 1SCF only evaluates the restored point; so does a job with nothing to vary.
  if ((ps.restart && ps.oneScf) || n == 0) {
    finalStep(XPARAM, n, FUNCT);
    return;
  }
  double* grad = GRADVEC.GRAD.raw();
  if (ps.debug) {
    WRITEF(6, "(' XPARAM')");
    FItems items;
    for (int i = 1; i <= n; ++i) {
      items.emplace_back(OPTVAR.VARLOC(1, i));
      items.emplace_back(OPTVAR.VARLOC(2, i));
      items.emplace_back(XPARAM[i - 1]);
    }
    WRITEF(6, "(5(2I3,F10.4))", items);
  }
  if (!ps.restart) {
    for (int i = 0; i < n; ++i) grad[i] = 0.0;
    driverEnergy(XPARAM, true, FUNCT, true, grad, true);
    if (ps.debug) {
      WRITEF(6, "(' STARTING GRADIENTS')");
      printVector("(3X,8F9.4)", grad, n);
    }
  }
  ps.gmin = norm(grad, n);
  for (int i = 1; i <= n; ++i) SRCHV.GNEXT1(i) = SRCHV.GMIN1(i) = GRADVEC.GRAD(i);

  if (ps.row >= 0) {
    buildMatrix(XPARAM, n, FUNCT);
    scaleMatrix(n);
    ps.row = kDuringCycles;
    // The first cycle's time is not known yet: four rows of the build stand for it.
    ps.cycleTime = 4.0 * ps.rowTime;
    if (dumpAndTimeOut(XPARAM)) return;
  }
  for (;;) {
    cycleStep(XPARAM, n, FUNCT);
    if (n == 1) break;
    double largest = 0.0;
    for (int i = 1; i <= n; ++i) largest = std::max(largest, std::fabs(SRCHV.GMIN1(i)));
    if (largest < ps.G) break;
    updateRow(n);
    ps.previousClock = ps.clock;
    ps.clock = SECOND();
    ++ps.cycle;
    TIMELIM.TLEFT -= ps.clock - ps.lastCharge;
    ps.lastCharge = ps.clock;
    ps.cycleTime = ps.clock - ps.previousClock;
    reportCycle(FUNCT);
    if (dumpAndTimeOut(XPARAM)) return;
  }
  finalStep(XPARAM, n, FUNCT);
}

void SEARCH(double* XPARAM, double& ALPHA, const double* D, int N, double& GMIN, double& FUNCT) {
  constexpr double kRatio = 0.1, kAbsolute = 0.02;
  const int n = N;
  auto& sv = SRCHV;
  auto& rw = REACTW;
  if (!sr.ready) {
    sr.ready = true;
    sr.debug = hasKey(KEYLINE, "LINMIN");
    ALPHA = 0.1;
    sr.evaluations = 0;
  }
  const std::size_t nv = static_cast<std::size_t>(std::max(n, 1));
  std::vector<double> g0(nv), x0(XPARAM, XPARAM + n), xbest(XPARAM, XPARAM + n), g(nv, 0.0);
  for (int i = 1; i <= n; ++i) g0[static_cast<std::size_t>(i - 1)] = sv.GNEXT1(i) = sv.GMIN1(i);
  if (std::fabs(ALPHA) > f32(0.2)) ALPHA = std::copysign(f32(0.2), ALPHA);
  if (sr.debug) {
    WRITEF(6, "(' SEARCH DIRECTION VECTOR')");
    printVector("(6F12.6)", D, n);
    WRITEF(6, "(' INITIAL GRADIENT VECTOR')");
    printVector("(6F12.6)", g0.data(), n);
  }
  const double G0 = DOT(g0.data(), g0.data(), n);
  if (sr.debug) WRITEF(6, "(' GRADIENT AT START OF SEARCH:',F16.6)", std::sqrt(G0));
  double tA = 0.0, GA = 1.0e9, tB = 0.0, GB = G0;
  rw.AMIN = 0.0;
  double smallest = 1.0e9;
  for (int index = 0;; ++index) {
    for (int i = 0; i < n; ++i) XPARAM[i] = x0[static_cast<std::size_t>(i)] + ALPHA * D[i];
    if (index == 1) std::fill(g.begin(), g.end(), 0.0);
    driverEnergy(XPARAM, true, FUNCT, true, g.data(), true);
    ++sr.evaluations;
    const double G = DOT(g0.data(), g.data(), n);
    const double gnorm = norm(g.data(), n);
    if (sr.debug)
      WRITEF(6, "(' LOOKS',I3,' ALPHA =',F12.6,' GRADIENT',F12.3,   ' G  =',F16.6)", sr.evaluations, ALPHA, gnorm, G);
    if (gnorm < smallest) {
      smallest = gnorm;
      if (std::fabs(rw.AMIN - ALPHA) > 0.01) {
        rw.ANEXT = rw.AMIN;
        for (int i = 1; i <= n; ++i) sv.GNEXT1(i) = sv.GMIN1(i);
      }
      rw.AMIN = ALPHA;
      for (int i = 1; i <= n; ++i) sv.GMIN1(i) = g[static_cast<std::size_t>(i - 1)];
      if (gnorm < GMIN) {
        xbest.assign(XPARAM, XPARAM + n);
        GMIN = gnorm;
      }
    }
    const bool small = std::fabs(G) < kAbsolute || (G0 != 0.0 && std::fabs(G / G0) < kRatio);
    const bool bracketLost =
        std::fabs(G) >= std::max(std::fabs(GA), std::fabs(GB)) && (GA * GB <= 0.0 || GB * G >= 0.0);
    if (index >= 9 || small || bracketLost) break;
    if (std::fabs(GA) >= std::fabs(GB)) {
      tA = ALPHA;
      GA = G;
    } else {
      tB = ALPHA;
      GB = G;
    }
    // Two equal values give no secant; the search ends at what it has.
    if (GB == GA) break;
    double f = GB / (GB - GA);
    if (std::fabs(f) > 3.0) f = std::copysign(3.0, f);
    ALPHA = tB + f * (tA - tB);
  }
  for (int i = 0; i < n; ++i) XPARAM[i] = xbest[static_cast<std::size_t>(i)];
  if (sr.debug) {
    WRITEF(6, "(' AT EXIT FROM SEARCH')");
    printVector("(' XPARAM',6F12.6)", XPARAM, n);
    printVector("(' GNEXT1',6F12.6)", sv.GNEXT1.raw(), n);
    printVector("(' GMIN1 ',6F12.6)", sv.GMIN1.raw(), n);
    WRITEF(6, "(' AMIN, ANEXT,GMIN',4F12.6)", rw.AMIN, rw.ANEXT, GMIN);
  }
  if (GMIN < norm(sv.GMIN1.raw(), n))
    for (int i = 0; i < n; ++i) XPARAM[i] = x0[static_cast<std::size_t>(i)];
}

namespace {

void setUpJob(double* x, int n) {
  const std::string& k = KEYLINE;
  ps.ready = true;
  ps.restart = hasKey(k, "RESTART");
  ps.log = !hasKey(k, "NOLOG");
  ps.oneScf = hasKey(k, "1SCF");
  ps.timePrint = hasKey(k, "TIME");
  ps.debug = hasKey(k, "POWSQ");
  ps.glog = !hasKey(k, "NOGLOG");
  ps.clock = ps.previousClock = SECOND();
  ps.lastCharge = OPTCTL.TSTART;
  ps.cycle = 0;
  ps.lastDump = TIMELIM.TLEFT;
  ps.dumped = false;
  OPTCTL.PASSFLG = 0;
  ps.row = 1;
  ps.G = hasKey(k, "PREC") ? 0.01 : 0.4;
  if (hasKey(k, "GNORM")) {
    ps.G = READA(k, INDEX(k, "GNORM"));
    if (ps.G < f32(0.01) && !hasKey(k, " LET")) {
      WRITEF(6, "(/,A)", "  GNORM HAS BEEN SET TOO LOW, RESET TO 0.01");
      ps.G = 0.01;
    }
  }
  const std::size_t nv = static_cast<std::size_t>(std::max(n, 1));
  for (auto* v : {&ps.scale, &ps.c, &ps.s, &ps.d, &ps.r, &ps.eig}) v->assign(nv, 0.0);
  ps.vecs.assign(nv * nv, 0.0);
  if (!ps.restart) return;
  POWSAV(HESS1, SRCHV.GMIN1.raw(), x, HESS3.raw(), ps.row, HESS2, ps.ipow);
  if (ps.oneScf) return;
  ITCOUNT.NSCF = ps.ipow[7];
  for (int i = 1; i <= n; ++i) GRADVEC.GRAD(i) = SRCHV.GNEXT1(i) = SRCHV.GMIN1(i);
  printVector("(' XPARAM',6F10.6)", x, n);
  if (ps.row < 1)
    WRITEF(6, "(//10X,'RESTARTING IN OPTIMISATION',                   ' ROUTINES')");
  else
    WRITEF(6, "(//10X,' RESTARTING AT POINT',I3)", ps.row);
}

void chargeTime(double now) {
  TIMELIM.TLEFT -= now - ps.lastCharge;
  ps.lastCharge = now;
}

void dump(double* x, int mode, int row) {
  ps.ipow[7] = ITCOUNT.NSCF;
  ps.ipow[8] = mode;
  int counter = row;
  POWSAV(HESS1, SRCHV.GMIN1.raw(), x, HESS3.raw(), counter, HESS2, ps.ipow);
}

// Rows from the row counter on, each from the gradient one step along its variable; a time-out
// here writes the restart files and ends the run.
void buildMatrix(double* x, int n, double& heat) {
  double* grad = GRADVEC.GRAD.raw();
  for (int k = ps.row; k <= n; ++k) {
    const double rowStart = SECOND();
    x[k - 1] += kStep;
    driverEnergy(x, true, heat, true, grad, true);
    if (ps.debug) {
      FItems items{FItem(k)};
      for (int i = 0; i < n; ++i) items.emplace_back(grad[i]);
      WRITEF(6, "(I3,12(8F9.4,/3X))", items);
    }
    grad[k - 1] += kRowShift;
    x[k - 1] -= kStep;
    for (int i = 1; i <= n; ++i) HESS1(k, i) = -(GRADVEC.GRAD(i) - SRCHV.GNEXT1(i)) / kStep;
    const double now = SECOND();
    ps.rowTime = now - rowStart;
    ps.clock = now;
    chargeTime(now);
    if (ps.timePrint) WRITEF(6, "(' TIME FOR STEP:',F8.2,' LEFT',F8.2)", ps.rowTime, TIMELIM.TLEFT);
    if (ps.lastDump - TIMELIM.TLEFT > TIMELIM.TDUMP) {
      ps.lastDump = TIMELIM.TLEFT;
      ps.dumped = true;
      dump(x, 2, k);
    }
    if (2.0 * ps.rowTime > TIMELIM.TLEFT) {
      dump(x, 1, k);
      STOP("time up while the SIGMA matrix was built");
    }
    ps.row = k + 1;
  }
}

// P += w v v' on the packed lower triangle of order n.
void addOuterProduct(double* P, const double* v, double w, int n) {
  double* row = P;
  for (int i = 0; i < n; ++i) {
    const double vi = w * v[i];
    for (int j = 0; j <= i; ++j) row[j] += vi * v[j];
    row += i + 1;
  }
}

void printMatrix(const char* title, int n) {
  WRITEF(6, title);
  for (int j = 1; j <= n; ++j) {
    FItems items;
    for (int i = 1; i <= n; ++i) items.emplace_back(HESS1(i, j));
    WRITEF(6, "(8F10.4)", items);
  }
}

// Every row to unit length; K starts as twice the scale factors on its diagonal.
void scaleMatrix(int n) {
  if (ps.debug) printMatrix("(//10X,'UN-NORMALIZED HESSIAN MATRIX')", n);
  for (int i = 1; i <= n; ++i) {
    double sum = 0.0;
    for (int k = 1; k <= n; ++k) sum += HESS1(i, k) * HESS1(i, k);
    const double s = 1.0 / std::sqrt(sum);
    ps.scale[static_cast<std::size_t>(i - 1)] = s;
    for (int k = 1; k <= n; ++k) HESS1(i, k) *= s;
  }
  if (ps.debug) printMatrix("(//10X,'HESSIAN MATRIX')", n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) HESS2(i, j) = i == j ? 2.0 * ps.scale[static_cast<std::size_t>(i - 1)] : 0.0;
}

// One Gauss-Newton step of the scaled model and the search along it: P = J J', c = J g, the
// step s = P^-1 c (the lowest eigenvector when P is near singular), the direction d = K s.
void cycleStep(double* x, int n, double& heat) {
  const long ld = HESS1.rows();
  const double* J = HESS1.raw();
  double* P = HESS3.raw();
  const long packed = static_cast<long>(n) * (n + 1) / 2;
  std::fill(P, P + packed, 0.0);
  for (int k = 0; k < n; ++k) addOuterProduct(P, J + k * ld, 1.0, n);
  for (int i = 1; i <= n; ++i) {
    double sum = 0.0;
    for (int k = 1; k <= n; ++k) sum += HESS1(i, k) * SRCHV.GMIN1(k);
    ps.c[static_cast<std::size_t>(i - 1)] = sum;
  }
  if (ps.debug) {
    WRITEF(6, "(/10X,'P MATRIX IN POWSQ')");
    VECPRT(P, n);
  }
  double* vecs = ps.vecs.data();
  RSP(P, n, 1, ps.eig.data(), vecs);
  if (ps.eig[0] < kSmallEigenvalue) {
    for (int i = 0; i < n; ++i) ps.s[static_cast<std::size_t>(i)] = vecs[i];
  } else {
    std::fill(P, P + packed, 0.0);
    for (int m = 1; m <= n; ++m) addOuterProduct(P, &vecs[static_cast<std::size_t>(m - 1) * n], 1.0 / ps.eig[static_cast<std::size_t>(m - 1)], n);
    SUPDOT(ps.s.data(), P, ps.c.data(), n, 0);
  }
  for (int i = 1; i <= n; ++i) {
    double sum = 0.0;
    for (int k = 1; k <= n; ++k) sum += HESS2(i, k) * ps.s[static_cast<std::size_t>(k - 1)];
    ps.d[static_cast<std::size_t>(i - 1)] = sum;
  }
  if (ps.debug) {
    WRITEF(6, "(' SEARCH VECTOR')");
    printVector("(8F10.5)", ps.d.data(), n);
  }
  SEARCH(x, ps.alpha, ps.d.data(), n, ps.gmin, heat);
}

// Replaces the row of J that carried most of the step by what the search saw along the line;
// false, with nothing changed, when the search gives no line to learn from.
bool updateRow(int n) {
  auto& sv = SRCHV;
  const double span = REACTW.AMIN - REACTW.ANEXT;
  const double gg = DOT(sv.GMIN1.raw(), sv.GMIN1.raw(), n);
  // A search whose two best points share one step, or a zero gradient, would divide by zero.
  if (span == 0.0 || gg == 0.0) return false;
  std::vector<double>& r = ps.r;
  double yg = 0.0;
  for (int i = 1; i <= n; ++i) {
    r[static_cast<std::size_t>(i - 1)] = (sv.GMIN1(i) - sv.GNEXT1(i)) / span;
    yg += r[static_cast<std::size_t>(i - 1)] * sv.GMIN1(i);
  }
  for (int i = 1; i <= n; ++i) r[static_cast<std::size_t>(i - 1)] -= sv.GMIN1(i) * yg / gg;
  const double length = norm(r.data(), n);
  if (length == 0.0) return false;
  int k = 1;
  double largest = -1.0e20;
  for (int i = 1; i <= n; ++i) {
    const double v = std::fabs(ps.c[static_cast<std::size_t>(i - 1)] * ps.s[static_cast<std::size_t>(i - 1)]);
    if (v > largest) {
      largest = v;
      k = i;
    }
  }
  for (int i = 1; i <= n; ++i) {
    HESS1(k, i) = -r[static_cast<std::size_t>(i - 1)] / length;
    HESS2(i, k) = kBohrPerAngstrom * ps.d[static_cast<std::size_t>(i - 1)] / length;
  }
  for (int i = 1; i <= n; ++i) sv.GNEXT1(i) = sv.GMIN1(i);
  return true;
}

void reportCycle(double heat) {
  const double shownLeft = std::min(TIMELIM.TLEFT, 9999999.9);
  const double shownNorm = std::min(ps.gmin, 999999.999);
  if (ps.dumped) {
    const char* fmt = "('  RESTART FILE WRITTEN,  TIME LEFT:',F9.1,' GRAD.:',F10.3,' HEAT:',G14.7)";
    const FItems items{FItem(shownLeft), FItem(shownNorm), FItem(heat)};
    WRITEF(6, fmt, items);
    if (ps.log) writeLogAndConsole(fmt, items);
    ps.dumped = false;
  } else {
    const char* fmt = "(' CYCLE:',I5,' TIME:',F6.1,' TIME LEFT:',F9.1,' GRAD.:',F10.3,' HEAT:',G14.7)";
    const FItems items{FItem(ps.cycle), FItem(std::min(ps.cycleTime, 9999.99)), FItem(shownLeft),
                       FItem(shownNorm), FItem(heat)};
    WRITEF(6, fmt, items);
    if (ps.log) writeLogAndConsole(fmt, items);
    if (ps.glog) GEOLOG(ps.cycle, ps.cycleTime, TIMELIM.TLEFT, ps.gmin, heat);
  }
  if (ps.timePrint) WRITEF(6, "(' TIME FOR STEP:',F8.2,' LEFT',F8.2)", ps.cycleTime, TIMELIM.TLEFT);
}

// The periodic dump and the time test of the cycles; true when the job ends out of time.
bool dumpAndTimeOut(double* x) {
  if (ps.lastDump - TIMELIM.TLEFT > TIMELIM.TDUMP) {
    ps.lastDump = TIMELIM.TLEFT;
    ps.dumped = true;
    dump(x, 2, kDuringCycles);
  }
  if (2.0 * ps.cycleTime <= TIMELIM.TLEFT) return false;
  dump(x, 1, kDuringCycles);
  ITCOUNT.TERMCODE = -1;
  return true;
}

// The final point is evaluated for the report, which shows the gradient of the best point of
// the last search.
void finalStep(double* x, int n, double& heat) {
  auto& gv = GRADVEC;
  for (int i = 1; i <= n; ++i) gv.GRAD(i) = 0.0;
  OPTCTL.PASSFLG = 1;
  driverEnergy(x, true, heat, true, gv.GRAD.raw(), true);
  for (int i = 1; i <= n; ++i) gv.GRAD(i) = SRCHV.GMIN1(i);
  gv.GNORM = norm(gv.GRAD.raw(), n);
  ITCOUNT.TERMCODE = hasKey(KEYLINE, "1SCF") ? 13 : 11;
}

}  // namespace
}  // namespace quelt
