// FLEPO - the default optimiser: a quasi-Newton minimisation of the heat of formation on the
// inverse Hessian (BFGS, or DFP with "DFP"), one line search along every direction, a GDIIS
// extrapolation after it, termination tests that each say why they end the run, the time
// budget charged cycle by cycle, periodic restart dumps and a final dump when time runs out.
// Reads  KEYLINE, CALCNO, TIMELIM.TDUMP, ITCOUNT.NSCF
// Writes OPTHESS.HPACKED, GRADVEC (GRAD, GNORM), TIMELIM.TLEFT, OPTCTL (TSTART, PASSFLG,
//        LOWHEAT, RAPIDOK), ITCOUNT (NSCF on restart, TERMCODE), LSTEP; the listing, the log,
//        the console, the geometry log, and through DFPSAV the restart files
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {

DriverEnergy driverEnergyForTests;

namespace {

// A stand-in energy never outlives the test that set it.
const StateReset energyReset("driverEnergyForTests", Lifetime::Run, [] { driverEnergyForTests = nullptr; });

constexpr double kResetCosine = 0.05;   // a direction this close to orthogonal resets the Hessian
constexpr int kDfpResetCycles = 30;     // the DFP Hessian is renewed this often
constexpr double kTimeOutFactor = 1.5;  // time left must cover this many longest cycles
constexpr int kPetersAttempts = 3;      // attempts to reduce a large gradient component
constexpr double kPetersDrop = 0.3;     // an energy drop that renews the attempts, kcal/mol

// Per-job state: set at the first call of a job, carried over to later calls of the same job.
struct FlepoJob {
  int calcno = -1;
  bool restart = false, reuse = true, geoOk = false, log = true, diis = true, saddle = false, dfp = false;
  bool debug = false, glog = true;
  double G = 1.0;       // gradient criterion
  double keptG = 1.0;   // its value before any transition-state scaling
  double TX = 0, TH = 0, TF = 0;  // tests on the step, Herbert's drop and the heat change
  double s = 1.0;       // gradient-norm scale of the gradient test
  double R = 0.15;      // cosine above which a direction is always accepted
  double lastDump = 0;  // TLEFT at the last dump
  double clockMark = 0;
  double predictedDrop = 1.0e15;
  double petersHeat = 1.0e15;  // reference heat of the gradient-component test
  double trialStep = 0.01;     // step of the Hessian reset's trial point
};
FlepoJob job;
const StateReset jobReset("FLEPO", Lifetime::Job, [] { job = FlepoJob{}; });

// The state of one call, shared by the phases of the search.
struct Search {
  Search(double* x, int nvar, double& f)
      : n(nvar), x(x), heat(f), grad(GRADVEC.GRAD.raw()), hess(nvar > 0 ? &OPTHESS.HPACKED(1) : nullptr) {
    const std::size_t nv = static_cast<std::size_t>(std::max(n, 1));
    for (std::vector<double>* v : {&pvect, &xlast, &glast, &xtrial, &gtrial, &sdiff, &ydiff, &hy, &xdiis, &gdiis})
      v->assign(nv, 0.0);
  }
  const int n;
  double* x;     // the variables, n
  double& heat;  // the heat at x
  double* grad;  // GRADVEC.GRAD, the gradient at x
  double* hess;  // OPTHESS.HPACKED, the packed inverse Hessian
  const bool gradKey = hasKey(KEYLINE, "GRAD");
  std::vector<double> pvect;           // the search direction
  std::vector<double> xlast, glast;    // point and gradient at the start of the line search
  std::vector<double> xtrial, gtrial;  // trial point of a Hessian reset and its gradient
  std::vector<double> sdiff, ydiff, hy;  // step, gradient change and H times it, of the update
  std::vector<double> xdiis, gdiis;    // the GDIIS point and its gradient
  bool resumed = false;    // this call carries on from a restart file
  bool gdiisStep = false;  // the last point came from GDIIS
  bool skipToLineSearch = false;
  int cycle = 0, sinceReset = 0, evaluations = 1, resetRequest = 1;
  int refResets = 0;       // cycles since the gradient driver's reference was renewed
  int stationary = 0;      // cycles with no heat drop
  int firstDiis = 1, attempts = 1;
  double longest = 0.0, cosine = 0.0;
  double alpha = 1.0, dirNorm = 1.0, prevNorm = 1.0;  // step, direction length, the one before
  double stationaryHeat = 1.0e6;
  double refNorm = 0.0;    // gradient norm of the gradient driver's reference
  double slope = 0.0;      // directional derivative along pvect
  double cycleClock = 0.0;
  double heatStart = 0.0, alphaStart = 0.0;  // of the current line search
  int success = 0, mode = 2;                 // LINMIN's outcome
};

double norm(const double* v, int n) { return std::sqrt(DOT(v, v, n)); }
double norm(const std::vector<double>& v) { return norm(v.data(), static_cast<int>(v.size())); }

void setUpJob(int nvar);
bool readRestart(Search& s);
void scaleSaddleCriterion(Search& s);
bool evaluateStart(Search& s);
bool chooseDirection(Search& s);
void searchLine(Search& s);
bool evaluateNewPoint(Search& s);
bool testConvergence(Search& s);
bool chargeCycle(Search& s);
FlepoRestart restartRecords(const Search& s, int mode);
void resumeFrom(const FlepoRestart& r, Search& s);

}  // namespace

void FLEPO(double* XPARAM, int NVAR, double& FUNCT) {
  OPTCTL.LOWHEAT = 0.0;
  Search s(XPARAM, NVAR, FUNCT);
  if (newJob(job.calcno)) {
    setUpJob(NVAR);
    if (job.restart && readRestart(s)) return;
  }
  OPTCTL.RAPIDOK = 1;
  if (job.saddle) scaleSaddleCriterion(s);
  if (!evaluateStart(s)) return;  // the start already meets the gradient criterion
  // One cycle per direction; a phase that returns true has ended the search with its code.
  for (;;) {
    ++s.cycle;
    ++s.sinceReset;
    if (!s.skipToLineSearch && chooseDirection(s)) return;  // reset or update the Hessian
    s.skipToLineSearch = false;
    searchLine(s);
    if (evaluateNewPoint(s)) return;  // gradient and GDIIS at the new point
    if (testConvergence(s)) return;
    if (chargeCycle(s)) return;  // time, dumps, the cycle line; the time-out
  }
}

namespace {

// The restart records from the state of the search and back: the only place that knows which
// of the search's values a restart file carries.
FlepoRestart restartRecords(const Search& s, int mode) {
  FlepoRestart r;
  r.mode = mode;
  r.cycle = s.cycle;
  r.sinceReset = s.sinceReset;
  r.evaluations = s.evaluations;
  r.resetRequest = s.resetRequest;
  r.nscf = ITCOUNT.NSCF;
  r.alpha = s.alpha;
  r.cosine = s.cosine;
  r.dirNorm = s.dirNorm;
  r.predictedDrop = job.predictedDrop;
  r.trialStep = job.trialStep;
  r.petersHeat = job.petersHeat;
  r.longest = s.longest;
  r.timeUsed = SECOND() - OPTCTL.TSTART;
  return r;
}

// The resumed optimisation goes on with the inverse Hessian, step and counters it was stopped
// with. Starting a fresh Hessian instead probes it anew near the minimum, where the diagonal
// guess can give directions so poor that the resumed job ends early, well above the heat the
// uninterrupted job reaches. The cycle count, the evaluations and the longest cycle start
// afresh.
void resumeFrom(const FlepoRestart& r, Search& s) {
  ITCOUNT.NSCF = r.nscf;
  job.predictedDrop = r.predictedDrop;
  job.trialStep = r.trialStep;
  job.petersHeat = r.petersHeat;
  s.sinceReset = r.sinceReset;
  s.resetRequest = r.resetRequest;
  s.alpha = r.alpha;
  s.cosine = r.cosine;
  s.dirNorm = r.dirNorm;
  s.resumed = true;
}

void setUpJob(int nvar) {
  const std::string& k = KEYLINE;
  job.restart = hasKey(k, "RESTAR");
  job.reuse = !hasKey(k, "NOTHIE");
  job.geoOk = hasKey(k, "GEO-OK");
  job.log = !hasKey(k, "NOLOG");
  job.diis = !hasKey(k, "NODIIS");
  job.saddle = hasKey(k, "SADDLE");
  job.dfp = hasKey(k, "DFP");
  job.debug = hasKey(k, "FLEPO");
  job.glog = !hasKey(k, "NOGLOG");

  double G = 1.0, m = 1.0;
  job.s = std::sqrt(nvar + 0.00001);
  if (hasKey(k, "PREC")) G = 0.2;
  if (hasKey(k, "FORCE")) G = 0.1;
  if (hasKey(k, "GNORM=")) {
    G = READA(k, INDEX(k, "GNORM="));
    m = 1.0e-20;
    job.s = 1.0;
    if (G < 0.01 && !hasKey(k, " LET")) {
      WRITEF(6, "(/,A)", "  GNORM HAS BEEN SET TOO LOW, RESET TO 0.01");
      G = 0.01;
    }
  }
  job.G = job.keptG = G;
  job.TX = 0.0001 * m;
  job.TH = 0.001 * m;
  job.TF = 0.002 * m;
  job.R = std::min(1.0 / job.s, 0.15);

  job.lastDump = TIMELIM.TLEFT;
  job.clockMark = SECOND();
  TIMELIM.TLEFT -= job.clockMark - OPTCTL.TSTART;
  job.predictedDrop = 1.0e15;
  job.petersHeat = 1.0e15;
  job.trialStep = 0.01;
}

// The final evaluation at the point reached, with the termination code.
void finish(Search& s, int code, bool wantGradient) {
  OPTCTL.PASSFLG = 1;
  double scratch = 0.0;
  driverEnergy(s.x, true, scratch, true, s.grad, wantGradient);
  OPTCTL.LOWHEAT = 0.0;
  ITCOUNT.TERMCODE = code;
}

// The restart files and the record of the run's clock; true when the job ends here ("1SCF":
// only the restored point is evaluated).
bool readRestart(Search& s) {
  FlepoRestart saved;
  saved.mode = 0;
  double used = 0.0;
  DFPSAV(used, s.x, s.gtrial.data(), s.xlast.data(), s.heat, saved);
  // Whole millions are the operator-stop offset of the run that wrote the file.
  used -= 1.0e6 * std::trunc(used / 1.0e6);
  resumeFrom(saved, s);
  OPTCTL.TSTART -= used;
  WRITEF(6, "(//10X,'TOTAL TIME USED SO FAR:',                 F13.2,' SECONDS')", used);
  if (!hasKey(KEYLINE, "1SCF")) return false;
  OPTCTL.PASSFLG = 1;
  driverEnergy(s.x, true, s.heat, true, s.grad, s.gradKey);
  OPTCTL.LOWHEAT = 0.0;
  ITCOUNT.TERMCODE = 13;
  return true;
}

// A transition-state search loosens the criterion while the gradient is large.
void scaleSaddleCriterion(Search& s) {
  double& gnorm = GRADVEC.GNORM;
  if (s.n > 0) {
    gnorm = norm(s.grad, s.n) - 3.0;
    if (gnorm > 10.0) gnorm = 10.0;
    if (gnorm > 1.0) job.G = gnorm * job.keptG;
  }
  WRITEF(6, "(' GRADIENT CRITERION IN FLEPO =',F12.5)", job.G);
}

// The heat and gradient at the start, and the first charge of the clock; false when the start
// already meets the gradient criterion. One variable goes straight to a line search.
bool evaluateStart(Search& s) {
  double& gnorm = GRADVEC.GNORM;
  const int n = s.n;
  if (n == 1) {
    s.pvect[0] = 0.01;
    s.alpha = 1.0;
    s.skipToLineSearch = true;
    return true;
  }
  driverEnergy(s.x, true, s.heat, true, s.grad, true);
  for (int i = 0; i < n; ++i) s.gtrial[i] = s.grad[i];
  if (n != 0) {
    gnorm = norm(s.grad, n);
    s.refNorm = gnorm;
    for (int i = 0; i < n; ++i) s.glast[i] = s.grad[i];
  }
  if (gnorm < job.G || n == 0) {
    ITCOUNT.TERMCODE = 2;
    driverEnergy(s.x, true, s.heat, true, s.grad, job.restart);
    OPTCTL.LOWHEAT = 0.0;
    return false;
  }
  s.cycleClock = SECOND();
  TIMELIM.TLEFT -= s.cycleClock - job.clockMark;
  gnorm = norm(s.grad, n);
  if (s.refNorm < 1.0e-10) s.refNorm = gnorm;
  return true;
}

// The gradients at both ends of the reset's trial step differ so much that the internal
// coordinates cannot be trusted: the run stops with both gradients shown.
[[noreturn]] void abandonAtGradientJump(const Search& s, double trialNorm) {
  FItems g, t;
  for (int i = 0; i < s.n; ++i) {
    g.emplace_back(s.grad[i]);
    t.emplace_back(s.gtrial[i]);
  }
  WRITEF(6, "(' GRADIENTS OF OLD GEOMETRY, GNORM=',F13.6)", GRADVEC.GNORM);
  WRITEF(6, "(6F12.6)", g);
  WRITEF(6, "(' GRADIENTS OF NEW GEOMETRY, GNORM=',F13.6)", trialNorm);
  WRITEF(6, "(6F12.6)", t);
  WRITEF(6, "(///20X,'CALCULATION ABANDONED AT THIS POINT!')");
  WRITEF(6, "(//10X,' SMALL CHANGES IN INTERNAL COORDINATES ARE   ',/10X,' CAUSING A LARGE CHANGE IN "
            "THE DISTANCE BETWEEN',/   10X,' CHEMICALLY-BOUND ATOMS. THE GEOMETRY OPTIMIZATION',/     "
            "10X,' PROCEDURE WOULD LIKELY PRODUCE INCORRECT RESULTS')");
  GEOUT(1);
  STOP("gradient jump in the Hessian reset");
}

// A fresh diagonal inverse Hessian from a trial step against the gradient; the trial point
// replaces the current one when it is lower.
void resetHessian(Search& s) {
  const int n = s.n;
  double& gnorm = GRADVEC.GNORM;
  for (int i = 0; i < n; ++i) s.xtrial[i] = s.x[i] - std::copysign(job.trialStep, s.grad[i]);
  double trialHeat = 0.0;
  driverEnergy(s.xtrial.data(), true, trialHeat, true, s.gtrial.data(), true);
  const double trialNorm = norm(s.gtrial);
  if (!job.geoOk && gnorm > 20.0 && s.cycle > 2 && trialNorm / gnorm > 10.0) abandonAtGradientJump(s, trialNorm);
  ++s.evaluations;
  const long packed = static_cast<long>(n) * (n + 1) / 2;
  for (long k = 1; k <= packed; ++k) OPTHESS.HPACKED(k) = 0.0;
  const bool trialLower = trialHeat < s.heat;
  for (int i = 0; i < n; ++i) {
    const double dx = s.x[i] - s.xtrial[i];
    const double dg = s.grad[i] - s.gtrial[i];
    double r = trialLower ? std::fabs(s.gtrial[i]) : std::fabs(s.grad[i]);
    double h = 0.0;
    if (std::fabs(dg) < 1.0e-12) {
      h = 0.01;
    } else {
      h = dx / dg;
      if (h < 0.0) h = r < 1.0e-12 ? 0.01 : 0.06 / r;
    }
    if (r < 1.0e-12) r = 1.0e-12;
    OPTHESS.HPACKED(packedIndex(i + 1, i + 1)) = std::min(h, 0.1 / r);
  }
  s.sinceReset = 0;
  if (s.cycle < 2) LSTEP = 1.0;
  if (trialLower) {
    if (job.debug)
      WRITEF(6, "(' FUNCTION VALUE=',F13.7,' IS BEING REPLACED BY VALUE=',F13.7,/,10X,' FOUND IN RESTART "
                "PROCEDURE',/,6X,'THE CORRESPONDING',' X VALUES AND GRADIENTS ARE ALSO BEING REPLACED',/)",
             s.heat, trialHeat);
    s.heat = trialHeat;
    for (int i = 0; i < n; ++i) {
      s.x[i] = s.xtrial[i];
      s.grad[i] = s.gtrial[i];
    }
    gnorm = norm(s.grad, n);
    if (s.refNorm < 1.0e-10) s.refNorm = gnorm;
  } else {
    if (job.debug)
      WRITEF(6, "(' FUNCTION VALUE=',F13.7,'  WILL NOT BE REPLACED BY VALUE=',F13.7,/,10X,'CALCULATED BY "
                "RESTART PROCEDURE',/)",
             s.heat, trialHeat);
    LSTEP = 1.0;
  }
}

// The BFGS (or DFP) update of the inverse Hessian from the last step and gradient change.
void updateHessian(Search& s) {
  const int n = s.n;
  if (s.resumed && s.cycle == 1) {
    // The restart file holds the start of the interrupted line search but not its gradient,
    // which the first update needs.
    double scratch = 0.0;
    driverEnergy(s.xlast.data(), true, scratch, true, s.glast.data(), true);
  }
  for (int i = 0; i < n; ++i) {
    s.sdiff[i] = s.x[i] - s.xlast[i];
    s.ydiff[i] = s.grad[i] - s.glast[i];
  }
  SUPDOT(s.hy.data(), s.hess, s.ydiff.data(), n, 0);
  const double yhy = DOT(s.hy.data(), s.ydiff.data(), n);
  const double sy = DOT(s.sdiff.data(), s.ydiff.data(), n);
  long k = 0;
  if (job.dfp) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) OPTHESS.HPACKED(++k) += s.sdiff[i] * s.sdiff[j] / sy - s.hy[i] * s.hy[j] / yhy;
  } else {
    const double factor = (1.0 + yhy / sy) / sy;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j)
        OPTHESS.HPACKED(++k) += factor * s.sdiff[i] * s.sdiff[j] - (s.sdiff[i] * s.hy[j] + s.hy[i] * s.sdiff[j]) / sy;
  }
}

// The direction -H g, no more than half again as long as the last; true when it is accepted.
bool directionAccepted(Search& s) {
  const int n = s.n;
  s.prevNorm = s.dirNorm;
  SUPDOT(s.pvect.data(), s.hess, s.grad, n, 0);
  s.dirNorm = norm(s.pvect);
  if (s.dirNorm > 1.5 * s.prevNorm) {
    const double f = 1.5 * s.prevNorm / s.dirNorm;
    for (int i = 0; i < n; ++i) s.pvect[i] *= f;
    s.dirNorm = 1.5 * s.prevNorm;
  }
  s.slope = -DOT(s.pvect.data(), s.grad, n);
  for (int i = 0; i < n; ++i) s.pvect[i] = -s.pvect[i];
  s.cosine = -s.slope / (s.dirNorm * GRADVEC.GNORM);
  if (s.sinceReset == 0 || ((s.cosine > job.R || job.predictedDrop <= 1.0) && s.cosine > kResetCosine)) return true;
  s.dirNorm = s.prevNorm;
  if (job.debug) WRITEF(6, "(/,/,5X,'SINCE COS=',F9.3,5X,'THE PROGRAM WILL GO TO RE','START SECTION',/)", s.cosine);
  return false;
}

void printVectorBlocks(const double* x, const double* g, const double* p, int n);

// The new direction and the start of its line search: the Hessian is updated, or reset when
// asked, when the last direction was nearly orthogonal to the gradient or when a direction is
// rejected. True when Herbert's test (a tiny predicted drop) ends the search here.
bool chooseDirection(Search& s) {
  const int n = s.n;
  bool reject = false;
  do {
    if (reject || s.resetRequest == 1 || s.cosine <= kResetCosine || (job.dfp && s.sinceReset >= kDfpResetCycles))
      resetHessian(s);
    else
      updateHessian(s);
    reject = true;
  } while (!directionAccepted(s));

  if (job.debug) {
    WRITEF(6, "(' ','AT THE BEGINNING OF CYCLE',I5,'  THE FUNCTION VA   LUE IS ',F13.6,/,'  THE CURRENT POINT "
              "IS ...')",
           s.cycle, s.heat);
    WRITEF(6, "('  GRADIENT NORM = ',F10.4,/,'  ANGLE COSINE =',F10.4)", GRADVEC.GNORM, s.cosine);
    WRITEF(6, "('  THE CURRENT POINT IS ...')");
    printVectorBlocks(s.x, s.grad, s.pvect.data(), n);
  }

  s.alpha = s.alpha * s.prevNorm / s.dirNorm;
  s.resetRequest = 0;
  for (int i = 0; i < n; ++i) {
    s.xlast[i] = s.x[i];
    s.glast[i] = s.grad[i];
  }
  if (s.sinceReset == 0) s.alpha = 1.0;
  job.predictedDrop = std::fabs(s.alpha * s.slope);
  if (job.debug) WRITEF(6, "(' ',' -ALPHA.P.G =',F18.6,/)", job.predictedDrop);

  if (s.sinceReset != 0 && job.predictedDrop < job.TH) {
    if (!job.saddle) WRITEF(6, "(/,/,10X,'HERBERTS TEST SATISFIED - GEOMETRY OPTIMIZED')");
    finish(s, 3, false);
    return true;
  }
  return false;
}

// The line search along the direction; after a GDIIS step it takes a single trial step.
void searchLine(Search& s) {
  s.heatStart = s.heat;
  s.alphaStart = s.alpha;
  const double expectedSlope = -std::fabs(job.predictedDrop / s.alpha);
  s.success = s.gdiisStep ? 1 : 0;
  s.mode = s.gdiisStep ? 1 : 2;
  LINMIN(s.x, s.alpha, s.pvect.data(), s.n, s.heat, s.success, s.mode, expectedSlope);
}

// The gradient at the line search's point, then the GDIIS extrapolation; true when there is
// only one variable, whose line search ends the job.
bool evaluateNewPoint(Search& s) {
  const int n = s.n;
  double& gnorm = GRADVEC.GNORM;
  if (n == 1) {
    WRITEF(6, "(' ONLY ONE VARIABLE, THEREFORE ENERGY A MINIMUM')");
    finish(s, 14, s.gradKey);
    return true;
  }

  // A fresh reference lets the gradient driver treat the next gradient as converging and
  // renew its full-SCF correction; it sees a zero previous gradient.
  if (s.refResets > 10 || (gnorm < 40.0 && gnorm / s.refNorm < 0.33)) {
    s.refResets = 0;
    s.refNorm = 0.0;
    for (int i = 0; i < n; ++i) s.grad[i] = 0.0;
  }
  ++s.refResets;

  if (job.reuse) {
    double scratch = 0.0;
    driverEnergy(s.x, s.mode != 1, scratch, true, s.grad, true);
  } else {
    driverEnergy(s.x, true, s.heat, true, s.grad, true);
  }

  if (job.diis) {
    for (int i = 0; i < n; ++i) {
      s.xdiis[i] = s.x[i];
      s.gdiis[i] = s.grad[i];
    }
    double estimated = 0.0;
    DIIS(s.xdiis.data(), s.x, s.gdiis.data(), s.grad, estimated, s.heat, s.hess, n, s.firstDiis);
    s.gdiisStep = s.heat > estimated && norm(s.gdiis) < norm(s.grad, n);
    if (s.gdiisStep)
      for (int i = 0; i < n; ++i) {
        s.x[i] = s.xdiis[i];
        s.grad[i] = s.gdiis[i];
      }
  }

  gnorm = norm(s.grad, n);
  if (s.refNorm < 1.0e-10) s.refNorm = gnorm;
  ++s.evaluations;
  return false;
}

// A line search that found nothing lower: the search goes back to its start and resets the
// Hessian, unless it was just reset; true when the search ends.
bool retreatFromFailedSearch(Search& s) {
  s.resetRequest = 1;
  if (!job.saddle)
    WRITEF(6, "(/,20X, 'NO POINT LOWER IN ENERGY ',      'THAN THE STARTING POINT ',/,20X,'COULD BE FOUND ',   "
              "        'IN THE LINE MINIMIZATION')");
  s.heat = s.heatStart;
  s.alpha = s.alphaStart;
  for (int i = 0; i < s.n; ++i) {
    s.x[i] = s.xlast[i];
    s.grad[i] = s.glast[i];
  }
  if (s.sinceReset == 0) {
    WRITEF(6, "(' ',/,/,20X,'SINCE COS WAS JUST RESET,THE SEARCH',' IS BEING ENDED')");
    finish(s, 4, false);
    return true;
  }
  if (job.debug) WRITEF(6, "(' ',20X,'COS WILL BE RESET AND ANOTHER ','ATTEMPT MADE')");
  s.cosine = 0.0;
  return false;
}

// Once a test on the step, the heat or the gradient norm is met, no gradient component may be
// larger than the criterion (Peters' test); a few attempts are made to reduce one that is.
// True when the search ends.
bool testGradientComponents(Search& s) {
  bool large = false;
  for (int i = 0; i < s.n && !large; ++i) large = std::fabs(s.grad[i]) > job.G;
  if (!large) {
    if (!job.saddle) WRITEF(6, "(' PETERS TEST SATISFIED ')");
    finish(s, 6, false);
    return true;
  }
  if (++s.attempts <= 1) {
    job.petersHeat = s.heat;
    s.cosine = 0.0;
  }
  if (!job.saddle) WRITEF(6, "(20X,'HOWEVER, A COMPONENT OF GRADIENT IS ','LARGER THAN',F6.2,/)", job.G);
  if (std::fabs(s.heat - job.petersHeat) > kPetersDrop) s.attempts = 0;
  if (s.attempts <= kPetersAttempts) return false;
  WRITEF(6, "(10X,' THERE HAVE BEEN',I2,' ATTEMPTS TO REDUCE THE ',' GRADIENT.',/,10X,' DURING THESE "
            "ATTEMPTS THE ENERGY DROPPED',' BY LESS THAN',F4.1,' KCAL/MOLE',/,10X,' FURTHER CALCULATION "
            "IS NOT JUSTIFIED AT THIS TIME.',/,10X,' TO CONTINUE, START AGAIN WITH THE WORD \"PRECISE\"')",
         kPetersAttempts, kPetersDrop);
  finish(s, 8, false);
  return true;
}

// The termination tests of a cycle; true when the search ends.
bool testConvergence(Search& s) {
  if (s.success == 0) return retreatFromFailedSearch(s);
  const double gnorm = GRADVEC.GNORM;
  const double xnorm = norm(s.x, s.n);
  const double step = std::fabs(s.alpha * s.dirNorm);
  const double changeX = xnorm != 0.0 ? step / xnorm : step;
  const double changeHeat = std::fabs(s.heatStart - s.heat);
  if (s.stationaryHeat - s.heatStart >= 1.0e-7) {
    s.stationaryHeat = s.heatStart;
    s.stationary = 0;
  } else if (++s.stationary > 10) {
    WRITEF(6, "(//,' HEAT OF FORMATION IS ESSENTIALLY STATIONARY')");
    finish(s, 6, false);
    return true;
  }
  if (job.debug)
    WRITEF(6, "(/,'           NUMBER OF COUNTS =',I6,'         COS    =',F11.4,/,'  ABSOLUTE  CHANGE IN X     "
              "=',F13.6,'  ALPHA  =',F11.4,/,'  PREDICTED CHANGE IN F     =  ',G11.4,'  ACTUAL =  ',G11.4,/,'  "
              "GRADIENT NORM             =  ',G11.4,/,/)",
           s.evaluations, s.cosine, step, s.alpha, -job.predictedDrop, -changeHeat, gnorm);

  const char* passed = nullptr;
  if (changeX <= job.TX)
    passed = "(' TEST ON X SATISFIED')";
  else if (changeHeat <= job.TF)
    passed = "(' HEAT OF FORMATION TEST SATISFIED')";
  else if (gnorm <= job.s * job.G)
    passed = "(' TEST ON GRADIENT SATISFIED')";
  if (!passed) return false;
  if (!job.saddle) WRITEF(6, passed);
  return testGradientComponents(s);
}

// The dump, or the cycle line on the listing, the log, the console and the geometry log.
void reportCycle(Search& s, double cycleTime) {
  const auto& tl = TIMELIM;
  const double shownLeft = std::min(tl.TLEFT, 9999999.9);
  const double shownNorm = std::min(GRADVEC.GNORM, 999999.999);
  if (job.lastDump - tl.TLEFT > tl.TDUMP) {
    job.lastDump = tl.TLEFT;
    FlepoRestart records = restartRecords(s, 2);
    DFPSAV(records.timeUsed, s.x, s.gtrial.data(), s.xlast.data(), s.heat, records);
    if (!job.saddle)
      WRITEF(6, "(' RESTART FILE WRITTEN,   TIME LEFT:',F9.1,' GRAD.:',F10.3,' HEAT:',G13.7)", shownLeft, shownNorm,
             s.heat);
    flushProgress();
    return;
  }
  const char* fmt = "(' CYCLE:',I4,' TIME:',F7.2,' TIME LEFT:',F9.1,' GRAD.:',F10.3,' HEAT:',G13.7)";
  const FItems items{FItem(s.cycle), FItem(std::min(cycleTime, 9999.99)), FItem(shownLeft), FItem(shownNorm),
                     FItem(s.heat)};
  if (!job.saddle) WRITEF(6, fmt, items);
  if (job.log) {
    WRITEF(11, fmt, items);
    writeConsole(fmt, items);
  }
  if (job.glog) GEOLOG(s.cycle, cycleTime, tl.TLEFT, GRADVEC.GNORM, s.heat);
  flushProgress();  // a chemist watching the listing sees each cycle as it ends
}

// The end of a cycle: the next trial step from the heat drop, the cycle charged against the
// budget and reported; true when no time is left for another cycle (the restart files are
// written).
bool chargeCycle(Search& s) {
  auto& tl = TIMELIM;
  const double drop = std::fabs(s.heatStart - s.heat);
  if (drop > 10.0) s.cosine = 0.0;
  job.trialStep = drop > 5.0 ? 0.01 : drop > 1.0 ? 0.005 : 0.002;

  const double now = SECOND();
  job.clockMark = now;
  double cycleTime = now - s.cycleClock;
  s.cycleClock = now;
  if (cycleTime < 100000.0 && cycleTime >= s.longest) s.longest = cycleTime;
  tl.TLEFT -= cycleTime;
  if (tl.TLEFT < 0.0) tl.TLEFT = -0.1;
  if (cycleTime > 100000.0) cycleTime = 0.0;  // the operator-stop jump is no cycle time
  reportCycle(s, cycleTime);

  if (tl.TLEFT <= kTimeOutFactor * s.longest) {
    WRITEF(6, "(20X,'THERE IS NOT ENOUGH TIME FOR ANOTHER CYCLE',/,30X,'NOW GOING TO FINAL')");
    FlepoRestart records = restartRecords(s, 1);
    DFPSAV(records.timeUsed, s.x, s.gtrial.data(), s.xlast.data(), s.heat, records);
    ITCOUNT.TERMCODE = -1;
    return true;
  }
  if (s.cosine < kResetCosine)
    for (int i = 0; i < s.n; ++i) s.gtrial[i] = 0.5;
  return false;
}

// The debug printout of the current point, gradient and direction, six variables to a block.
void printVectorBlocks(const double* x, const double* g, const double* p, int n) {
  for (int first = 0; first < n; first += 6) {
    const int last = std::min(n, first + 6);
    FItems idx, xs, gs, ps;
    for (int i = first; i < last; ++i) {
      idx.emplace_back(i + 1);
      xs.emplace_back(x[i]);
      gs.emplace_back(g[i]);
      ps.emplace_back(p[i]);
    }
    WRITEF(6, "(/)");
    WRITEF(6, "(' ',3X,'I',9X,I3,9(8X,I3))", idx);
    WRITEF(6, "(' ',1X,'XPARAM(I)',1X,F9.4,2X,9(F9.4,2X))", xs);
    WRITEF(6, "(' ',1X,'GRAD  (I)',F10.4,1X,9(F10.4,1X))", gs);
    WRITEF(6, "(' ',1X,'PVECT (I)',2X,F10.6,1X,9(F10.6,1X))", ps);
  }
}

}  // namespace
}  // namespace quelt
