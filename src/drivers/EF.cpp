// EF - the eigenvector follower: optimises the geometry on an explicit Hessian of the heat of
// formation (diagonal guess, finite differences, from the restart file or from a text stream),
// updated after every step and diagonalised at every step; the step is a rational-function step
// towards a minimum or, for a transition state, a partitioned one that climbs along one mode,
// limited to a trust length. Time is charged against the budget step by step, the state is
// dumped at intervals, and when time runs out at the end of a step the run is stopped with the
// restart files written.
// Reads  KEYLINE, CALCNO, TIMELIM.TDUMP, OPTVAR.VARLOC, SYMDEP.NDEP, SIZES
// Writes HESS1, OPTHESS (EF members), SRCHV.GNEXT1, GRADVEC (GRAD, GNORM), TIMELIM.TLEFT,
//        OPTCTL (TSTART, PASSFLG, RAPIDOK), ITCOUNT.TERMCODE, GEOARR.GEO; the listing, the log,
//        the console, the geometry log, and through BKRSAV the restart files
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

constexpr double kFiniteStep = 0.00529167;  // finite-difference step of the Hessian
constexpr double kRcut = 10.0;              // gradients below this may take a Newton-Raphson step
constexpr double kSmallest = 0.1;           // least eigenvalue magnitude
constexpr double kTimeFactor = 2.0;         // time left must cover this many cycles
constexpr int kHessianUnit = 8;

// Per-job state: set at the first call of a job, carried over to later calls of the same job.
struct EfJob {
  int calcno = -1;
  bool restart = false, log = true, oneScf = false, oride = false, nr = true, eiginv = false, glog = true;
  int igthes = 0;  // start-Hessian option
  int iupd = 2;    // update option
  int recalc = 999999;
  double dmax = 0.0;
  double limit = 0.4;      // convergence limit on the gradient
  int sinceHessian = 0;    // steps since the Hessian was last built
  int kh = 1;              // coordinate from which the finite-difference Hessian continues
  double dumps = 0;        // dump intervals passed when the last dump was written
  bool dumped = false;     // the last step wrote a dump
  double clock = 0.0;      // time of the last charge
  double cycleTime = 0.0;
  std::vector<double> eigval, fx;
  bool eigenvaluesKnown = false;
  int negative = 0;
};
EfJob job;
const StateReset jobReset("EF", Lifetime::Job, [] { job = EfJob{}; });

// A progress line goes to the log and the console too, unless "NOLOG".
void toLog(const char* fmt, const FItems& items) {
  if (!job.log) return;
  WRITEF(11, fmt, items);
  writeConsole(fmt, items);
}

double norm(const double* v, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

// Charges the time since the last charge against the budget.
void chargeTime() {
  const double now = SECOND();
  job.cycleTime = std::max(now - job.clock, 0.0);
  TIMELIM.TLEFT -= job.cycleTime;
  job.clock = now;
}

void readKeywords(int& nvar) {
  const std::string& k = KEYLINE;
  auto& o = OPTHESS;
  nvar = std::abs(nvar);
  job.dumped = false;
  job.restart = hasKey(k, "RESTART");
  job.log = !hasKey(k, "NOLOG");
  job.oneScf = hasKey(k, "1SCF");
  job.oride = hasKey(k, "ORIDE");
  job.nr = !hasKey(k, "NONR");
  job.eiginv = hasKey(k, "EIGINV");
  job.glog = !hasKey(k, "NOGLOG");
  job.igthes = 0;
  job.iupd = 2;
  o.EFTSFL = 0;
  if (hasKey(k, " TS")) {
    job.igthes = 1;
    job.iupd = 1;
    o.EFTSFL = 1;
  }
  o.EFPRLV = hasKey(k, " DEBUG") && hasKey(k, " BAKER") ? 2 : 0;
  job.recalc = hasKey(k, " RECALC=") ? static_cast<int>(READA(k, INDEX(k, " RECALC="))) : 999999;
  if (hasKey(k, " IUPD=")) job.iupd = static_cast<int>(READA(k, INDEX(k, " IUPD=")));
  o.EFCYCL = 0;
  o.EFMODE = hasKey(k, " MODE=") ? static_cast<int>(READA(k, INDEX(k, " MODE="))) : 0;
  if (o.EFMODE < 0) {
    // Modes are numbered from 1; a larger number than the modes that exist is refused when
    // following starts.
    WRITEF(6, "(/5X,'MODE=',I6,' IS NOT A MODE: MODES ARE NUMBERED FROM 1')", o.EFMODE);
    STOP("the mode to follow does not exist");
  }
  job.dmax = hasKey(k, " DMAX=") ? READA(k, INDEX(k, " DMAX=")) : f32(0.2);
  job.limit = hasKey(k, " PREC") ? 0.01 : 0.4;
  if (hasKey(k, " GNORM=")) {
    job.limit = READA(k, INDEX(k, " GNORM="));
    if (job.limit < 0.01 && !hasKey(k, " LET")) {
      WRITEF(6, "(/,A)", "  GNORM HAS BEEN SET TOO LOW, RESET TO 0   .01");
      job.limit = 0.01;
    }
  }
  if (hasKey(k, " HESS=")) job.igthes = static_cast<int>(READA(k, INDEX(k, " HESS=")));
  job.sinceHessian = 0;
  job.dumps = 0;
  job.kh = 1;
  OPTCTL.PASSFLG = 0;
  OPTCTL.RAPIDOK = 1;
  job.clock = OPTCTL.TSTART;
  job.cycleTime = 0.0;
  // A new job starts without eigenvalues: those of an earlier job must not pass for its own.
  job.eigval.assign(static_cast<std::size_t>(std::max(nvar, 1)), 0.0);
  job.fx.assign(static_cast<std::size_t>(std::max(nvar, 1)), 0.0);
  job.eigenvaluesKnown = false;
  job.negative = 0;

  if (job.eiginv && o.EFPRLV == 2) {
    WRITEF(6, "(A)", "");
    WRITELIST(6, {FItem("    HESSIAN EIGENVALUE INVERSION TURNED ON")});
  }
  if (nvar > 3 * SIZES.atoms - 6) WRITEF(6, "(/,'*** WARNING! MORE VARIABLES THAN DEGREES OF FREEDOM',/)");
  auto refuse = [](const FItems& items) {
    WRITELIST(6, items);
    STOP("inconsistent eigenvector-following keywords");
  };
  if (o.EFTSFL == 1 && job.iupd == 2) refuse({FItem(" TS SEARCH AND BFGS UPDATE WILL NOT WORK")});
  if (o.EFTSFL == 1 && job.igthes == 0) refuse({FItem(" TS SEARCH REQUIRE BETTER THAN DIAGONAL HESSIAN")});
  if (o.EFTSFL == 0 && job.eiginv) refuse({FItem(" MIN SEARCH AND EIGINV WILL NOT WORK")});
  if (job.igthes < -1 || job.igthes > 3) refuse({FItem(" UNRECOGNIZED HESS OPTION"), FItem(job.igthes)});
}

// The restart files, written at a dump or when the run ends, or read back.
void saveState(int mode, double* x, double& heat, int ihess) {
  int state[9] = {job.sinceHessian, 0, 0, 0, 0, 0, 0, ITCOUNT.NSCF, mode};
  double used = SECOND() - OPTCTL.TSTART;
  int nstep = OPTHESS.EFCYCL;
  BKRSAV(used, HESS1, heat, GRADVEC.GRAD.raw(), x, HESS3.raw(), ihess, nstep, HESS2, state);
}

// The name of the Hessian text stream: the first argument of the command line, else asked for
// at the console.
std::string hessianStreamName() {
  const std::string first = trimRight(programArgument(1));
  if (!first.empty()) return first;
  writeConsoleRecord("File name missing or blank - please enter file name");
  std::fputs("UNIT ", stdout);
  std::fputs(std::to_string(kHessianUnit).c_str(), stdout);
  std::fputs("? ", stdout);
  std::fflush(stdout);
  std::string name;
  std::getline(std::cin, name);
  return trimRight(name);
}

[[noreturn]] void hessianStreamUnreadable() {
  WRITELIST(6, {FItem("     ERROR DURING READ OF HESSIAN FROM INPUT")});
  STOP("the Hessian could not be read");
}

void readHessianStream(int n) {
  if (!unitIsOpen(kHessianUnit)) {
    const std::string name = hessianStreamName();
    // The stream is only read: a missing file is reported, never created.
    if (name.empty() || !openForReading(kHessianUnit, name)) hessianStreamUnreadable();
  }
  REWIND(kHessianUnit);
  for (;;) {
    std::string head(7, ' ');
    if (READF(kHessianUnit, "(A7)", FRefs{FRef(head, 7)}) != ReadResult::Ok) hessianStreamUnreadable();
    if (head.substr(0, 7) == "HESSIAN") break;
  }
  std::vector<double> row(static_cast<std::size_t>(n), 0.0);
  for (int k = 1; k <= n; ++k) {
    FRefs refs;
    for (auto& v : row) refs.emplace_back(v);
    if (READF(kHessianUnit, "(8F10.2)", refs) != ReadResult::Ok) hessianStreamUnreadable();
    for (int j = 1; j <= n; ++j) HESS1(k, j) = row[static_cast<std::size_t>(j - 1)];
  }
}

// Builds the start Hessian with the option given; false when time ran out in the finite
// differences (the restart files are written and the job ends).
bool buildHessian(int option, double* x, double& heat, int n) {
  auto& p = OPTHESS;
  if (option == -1 || option == 0) {
    if (p.EFPRLV == 2) {
      if (option == -1) WRITEF(6, "(/,10X,'HESSIAN PARTLY CALCULATED',/)");
      else WRITEF(6, "(/,10X,'DIAGONAL MATRIX USED AS START HESSIAN',/)");
    }
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) HESS1(i, j) = 0.0;
    const double diagonal[3] = {2500.0, 900.0, 1000.0};
    int ij = 0;
    for (int atom = 1; atom <= SIZES.atoms && ij < n; ++atom)
      for (int c = 1; c <= 3 && ij < n; ++c)
        if (OPTVAR.VARLOC(1, ij + 1) == atom && OPTVAR.VARLOC(2, ij + 1) == c) {
          ++ij;
          HESS1(ij, ij) = diagonal[c - 1];
        }
    if (ij != n) writeConsoleRecord(listRecord({FItem("ERROR IN IGTHES=-1,IJ,NVAR"), FItem(ij), FItem(n)}));
  } else if (option == 3) {
    WRITEF(6, "(/,10X,'HESSIAN READ FROM INPUT',/)");
    readHessianStream(n);
  } else {
    if (option == 1) WRITEF(6, "(/,10X,'HESSIAN CALCULATED NUMERICALLY',/)");
    double* shifted = SRCHV.GNEXT1.raw();
    for (int k = job.kh; k <= n; ++k) {
      double scratch = 0.0;
      x[k - 1] += kFiniteStep;
      driverEnergy(x, true, scratch, true, shifted, true);
      x[k - 1] -= kFiniteStep;
      for (int j = 1; j <= n; ++j) HESS1(k, j) = (shifted[j - 1] - GRADVEC.GRAD(j)) / kFiniteStep;
      chargeTime();
      if (TIMELIM.TLEFT < kTimeFactor * job.cycleTime) {
        WRITEF(6, "(A)", " NOT ENOUGH TIME TO COMPLETE HESSIAN");
        WRITEF(6, "(A,I4)", " STOPPING IN HESSIAN AT COORDINATE:", k);
        saveState(1, x, heat, k);
        ITCOUNT.TERMCODE = -1;
        return false;
      }
    }
  }
  for (int i = 2; i <= n; ++i)
    for (int j = 1; j < i; ++j) {
      const double v = (HESS1(i, j) + HESS1(j, i)) / 2.0;
      HESS1(i, j) = v;
      HESS1(j, i) = v;
    }
  return true;
}

// Ends the whole run at a step: time out, or no acceptable step.
[[noreturn]] void endRun(double* x, double& heat) {
  if (TIMELIM.TLEFT < kTimeFactor * job.cycleTime) WRITEF(6, "(/,5X,'NOT ENOUGH TIME FOR ANOTHER CYCLE')");
  saveState(1, x, heat, -OPTHESS.EFCYCL);
  STOP("eigenvector following ended");
}

[[noreturn]] void failedStep(double* x, double& heat, const char* first) {
  WRITEF(6, first);
  WRITEF(6, "(5X,'EF OPTIMIZATION FAILED.... SORRY....')");
  endRun(x, heat);
}

// The state of one call, shared by the phases of the search.
struct Follower {
  Follower(double* x, int nvar, double& f)
      : n(nvar),
        x(x),
        heat(f),
        grad(GRADVEC.GRAD.raw()),
        packed(static_cast<std::size_t>(nvar) * (nvar + 1) / 2 + 1),
        vecs(static_cast<std::size_t>(nvar) * nvar + 1),
        work1(static_cast<std::size_t>(nvar) + 1),
        work2(static_cast<std::size_t>(nvar) + 1) {}
  const int n;
  double* x;     // the variables, n
  double& heat;  // the heat at x
  double* grad;  // GRADVEC.GRAD, the gradient at x
  std::vector<double> packed, vecs;  // the Hessian packed for the eigen-solver, its eigenvectors
  std::vector<double> work1, work2;  // work vectors of the update
};

enum class Start { Fresh, Resumed, Ended };
Start startJob(double* x, int& nvar, double& heat);
bool startBelowLimit(int n);
bool reportCycle(Follower& s);
bool analyseHessian(Follower& s);
void formStep(Follower& s);
void limitStep(int n);
void moveAndEvaluate(Follower& s);
bool acceptConvergence(Follower& s);
bool buildHessianAgain(Follower& s);

}  // namespace

void EF(double* XPARAM, int& NVAR, double& FUNCT) {
  bool resumed = false;
  if (newJob(job.calcno)) {
    const Start start = startJob(XPARAM, NVAR, FUNCT);
    if (start == Start::Ended) return;
    resumed = start == Start::Resumed;
  }
  if (!resumed) {
    if (startBelowLimit(NVAR)) return;
    // False when time ran out in the finite differences: the restart files are written.
    if (job.igthes != 2 && !buildHessian(job.igthes, XPARAM, FUNCT, NVAR)) return;
  }

  ITCOUNT.TERMCODE = 0;
  chargeTime();
  Follower s(XPARAM, NVAR, FUNCT);
  for (;;) {
    // The Hessian is built afresh every RECALC steps.
    while (job.sinceHessian >= job.recalc && ITCOUNT.TERMCODE != 15)
      if (!buildHessianAgain(s)) return;
    // Once converged (code 15), the last pass only completes the eigen-analysis.
    bool converged = ITCOUNT.TERMCODE != 15 && reportCycle(s);
    if (!converged) converged = analyseHessian(s);
    if (!converged) {
      formStep(s);        // may end the run when no acceptable step exists
      limitStep(s.n);
      moveAndEvaluate(s);  // may end the run when time runs out
      continue;
    }
    if (acceptConvergence(s)) return;
  }
}

namespace {

// Reads the keywords and builds or restores the start: the gradient at the input point, a
// Hessian from the disk ("HESS=2"), or the state of the restart file; a restart with "1SCF"
// only evaluates the restored point.
Start startJob(double* x, int& nvar, double& heat) {
  auto& o = OPTHESS;
  double* grad = GRADVEC.GRAD.raw();
  readKeywords(nvar);
  const int n = nvar;
  auto evaluateStart = [&] {
    for (int i = 0; i < n; ++i) grad[i] = 0.0;
    driverEnergy(x, true, heat, true, grad, true);
  };
  if (job.igthes == 2) {
    WRITEF(6, "(/,10X,'HESSIAN READ FROM DISK',/)");
    std::vector<double> xs(static_cast<std::size_t>(std::max(n, 1))), g(xs.size());
    double t = 0.0, f = 0.0;
    int ihess = 0, nstep = 0;
    int state[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    BKRSAV(t, HESS1, f, g.data(), xs.data(), HESS3.raw(), ihess, nstep, HESS2, state);
    evaluateStart();
    return Start::Fresh;
  }
  if (!job.restart) {
    evaluateStart();
    return Start::Fresh;
  }
  int state[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  double used = 0.0;
  int ihess = 0, nstep = 0;
  BKRSAV(used, HESS1, heat, grad, x, HESS3.raw(), ihess, nstep, HESS2, state);
  // The budget is charged from the clock of this run; the earlier run's time only moves the
  // start, so that the dumps keep to their interval over the whole optimisation.
  OPTCTL.TSTART -= used;
  job.sinceHessian = state[0];
  if (job.oneScf) {
    // The report that follows needs the SCF of the restored point.
    driverEnergy(x, true, heat, true, grad, true);
    GRADVEC.GNORM = norm(grad, n);
    ITCOUNT.TERMCODE = 1;
    return Start::Ended;
  }
  o.EFCYCL = nstep;
  if (ihess < 1) {
    WRITEF(6, "(//10X,'RESTARTING OPTIMIZATION AT STEP',I4)", nstep);
    evaluateStart();
    return Start::Resumed;
  }
  // A finite-difference Hessian interrupted at coordinate ihess goes on from there.
  job.kh = ihess;
  job.igthes = 4;
  WRITEF(6, "(10X,'RESTARTING HESSIAN AT POINT',I4)", ihess);
  if (nstep != 0) WRITEF(6, "(10X,'IN OPTIMIZATION STEP',I4)", nstep);
  return Start::Fresh;
}

// A minimum search that starts with every gradient component below the limit ends at once.
bool startBelowLimit(int n) {
  if (OPTHESS.EFTSFL != 0) return false;
  double largest = 0.0;
  for (int i = 1; i <= n; ++i) largest = std::max(largest, std::fabs(GRADVEC.GRAD(i)));
  if (largest >= job.limit) return false;
  ITCOUNT.TERMCODE = 2;
  OPTCTL.PASSFLG = 1;
  return true;
}

// The cycle line (or the dump line after a dump) on the listing, the log, the console and the
// geometry log; true when the gradient norm meets the limit. Otherwise the step is counted and
// the Hessian updated from the last step.
bool reportCycle(Follower& s) {
  auto& o = OPTHESS;
  const int n = s.n;
  double& gnorm = GRADVEC.GNORM;
  if (o.EFPRLV == 2) {
    WRITEF(6, "(' XPARAM ')");
    FItems items;
    for (int i = 1; i <= n; ++i) {
      items.emplace_back(OPTVAR.VARLOC(1, i));
      items.emplace_back(OPTVAR.VARLOC(2, i));
      items.emplace_back(s.x[i - 1]);
    }
    WRITEF(6, "(5(2I3,F10.4))", items);
    WRITEF(6, "(' GRADIENTS')");
    FItems g;
    for (int i = 0; i < n; ++i) g.emplace_back(s.grad[i]);
    WRITEF(6, "(3X,8F9.3)", g);
  }
  gnorm = norm(s.grad, n);
  const double shownLeft = std::min(TIMELIM.TLEFT, 9999999.9);
  const double shownNorm = std::min(gnorm, 999999.999);
  if (job.dumped) {
    const char* fmt = "(' RESTART FILE WRITTEN,   TIME LEFT:',F9.1,' GRAD.:',F10.3,' HEAT:',G13.7)";
    const FItems items{FItem(shownLeft), FItem(shownNorm), FItem(s.heat)};
    WRITEF(6, fmt, items);
    toLog(fmt, items);
  } else {
    const char* fmt = "(' CYCLE:',I4,' TIME:',F7.2,' TIME LEFT:',F9.1,' GRAD.:',F10.3,' HEAT:',G13.7)";
    const FItems items{FItem(o.EFCYCL + 1), FItem(std::min(job.cycleTime, 9999.99)), FItem(shownLeft),
                       FItem(shownNorm), FItem(s.heat)};
    WRITEF(6, fmt, items);
    toLog(fmt, items);
    if (job.glog) GEOLOG(o.EFCYCL + 1, job.cycleTime, TIMELIM.TLEFT, gnorm, s.heat);
  }
  flushProgress();  // a chemist watching the listing sees each step as it ends
  if (gnorm < job.limit) return true;
  ++job.sinceHessian;
  ++o.EFCYCL;
  if (job.sinceHessian > 1) UPDHES(s.work1.data(), s.work2.data(), n, job.iupd);
  return false;
}

// The eigenvalues and eigenvectors of the Hessian, no eigenvalue smaller in size than the
// least allowed, and the count of negative ones; true when the gradient norm meets the limit.
bool analyseHessian(Follower& s) {
  auto& o = OPTHESS;
  const int n = s.n;
  double* eig = job.eigval.data();
  for (int i = 1, k = 0; i <= n; ++i)
    for (int j = 1; j <= i; ++j) s.packed[static_cast<std::size_t>(k++)] = HESS1(i, j);
  if (n == 1) {
    eig[0] = s.packed[0];
    s.vecs[0] = 1.0;
  } else {
    HQRII(s.packed.data(), n, n, eig, s.vecs.data());
  }
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) o.EFVECS(i, j) = s.vecs[static_cast<std::size_t>((j - 1) * n + i - 1)];
  job.eigenvaluesKnown = true;
  job.negative = 0;
  for (int i = 1; i <= n; ++i) {
    double& e = eig[i - 1];
    if (std::fabs(e) < kSmallest && e != 0.0) {
      e = e < 0.0 ? -kSmallest : kSmallest;
      WRITEF(6, "(5X,'WARNING! EIGENVALUE',I3,' TOO SMALL, REPLACED BY',F7.3)", i, e);
    }
    if (e < 0.0) ++job.negative;
  }
  return GRADVEC.GNORM < job.limit;
}

// The Newton-Raphson step along the eigenvectors, taken when no acceptable shift exists but
// the gradient is small.
void newtonRaphsonStep(int n) {
  auto& o = OPTHESS;
  const double* eig = job.eigval.data();
  const double* f = job.fx.data();
  WRITEF(6, "(5X,'MAX GRADIENT IS LESS THAN RCUT =',F5.1,' TAKING SIMPLE NR-STEP')", kRcut);
  for (int j = 1; j <= n; ++j) o.EFSTEP(j) = 0.0;
  for (int i = 1; i <= n; ++i) {
    if (eig[i - 1] == 0.0) continue;  // no curvature, no Newton-Raphson step along it
    const double t = -f[i - 1] / eig[i - 1];
    for (int j = 1; j <= n; ++j) o.EFSTEP(j) += t * o.EFVECS(j, i);
  }
}

// No acceptable shift: the Hessian diagonal is raised (at most once) or, with "EIGINV", the
// negative eigenvalues of the modes not followed are reversed; a second failure ends the run.
void repairHessian(Follower& s, int& shifts) {
  auto& o = OPTHESS;
  const int n = s.n;
  double* eig = job.eigval.data();
  if (!job.eiginv) {
    if (++shifts > 1)
      failedStep(s.x, s.heat,
                 "(5X,'HESSIAN DIAGONAL INCREASED TWICE WITHOUT STEP',/,5X,'STILL NO ACCEPTABLE LAMDA "
                 "VALUE. TERMINATING')");
    double shift = 0.0;
    if (o.EFTSFL == 0) shift = std::fabs(eig[0]) + 0.1 * 2.0;
    else shift = std::fabs(eig[std::min(o.EFMODE == 0 ? 2 : o.EFMODE + 1, n) - 1]) + 0.2;
    for (int i = 1; i <= n; ++i) {
      HESS1(i, i) += shift;
      eig[i - 1] += shift;
    }
    WRITEF(6, "(5X,'HESSIAN DIAGONAL INCREASED BY',F8.1)", shift);
    return;
  }
  const int followed = o.EFMODE == 0 ? 1 : o.EFMODE;
  int reversed = 0;
  for (int i = 1; i <= n; ++i)
    if (i != followed && eig[i - 1] < 0.0) {
      eig[i - 1] = -eig[i - 1];
      ++reversed;
      WRITEF(6, "(5X,'HESSIAN EIGENVALUE REVERSED, NEW VALUE =',F8.1)", eig[i - 1]);
    }
  if (reversed == 0)
    failedStep(s.x, s.heat,
               "(5X,'ALL NON-TS MODES HAVE POSITIVE EIGENVALUES',/,5X,'YET FORMD CANNOT FIND "
               "ACCEPTABLE LAMDA. TERMINATING')");
}

// The step from the gradient along the eigenvectors: rational-function or partitioned, with
// the Hessian repaired when no acceptable shift is found.
void formStep(Follower& s) {
  auto& o = OPTHESS;
  const int n = s.n;
  double* eig = job.eigval.data();
  double* f = job.fx.data();
  if (job.sinceHessian == 1 && o.EFPRLV == 2)
    WRITEF(6, "(/,10X,'HESSIAN HAS',I3,' NEGATIVE EIGENVALUE(S)',/)", job.negative);
  for (int i = 1; i <= n; ++i) {
    double sum = 0.0;
    for (int j = 1; j <= n; ++j) sum += o.EFVECS(j, i) * s.grad[j - 1];
    f[i - 1] = sum;
  }
  int ierr = 0, shifts = 0;
  FORMD(eig, f, n, ierr, job.oride);
  while (ierr != 0) {
    ierr = 0;
    if (job.nr && GRADVEC.GNORM < kRcut) {
      newtonRaphsonStep(n);
      return;
    }
    repairHessian(s, shifts);
    FORMD(eig, f, n, ierr, job.oride);
  }
}

// No step longer than the trust length DMAX.
void limitStep(int n) {
  auto& o = OPTHESS;
  double len = 0.0;
  for (int j = 1; j <= n; ++j) len += o.EFSTEP(j) * o.EFSTEP(j);
  o.EFSTLN = std::sqrt(len);
  if (o.EFSTLN > job.dmax) {
    const double scale = job.dmax / o.EFSTLN;
    for (int j = 1; j <= n; ++j) o.EFSTEP(j) *= scale;
    o.EFSTLN = job.dmax;
    if (o.EFPRLV == 2) WRITEF(6, "(5X,'CALCULATED STEP SIZE TOO LARGE, SCALED WITH',F9.5)", scale);
  }
  if (o.EFPRLV == 2) {
    WRITEF(6, "(5X,'STEPSIZE USED IS',F9.5)", o.EFSTLN);
    WRITEF(6, "(' CALCULATED STEP')");
    FItems st;
    for (int j = 1; j <= n; ++j) st.emplace_back(o.EFSTEP(j));
    WRITEF(6, "(3X,8F9.5)", st);
  }
}

// The move to the new point, the step charged against the budget (the run ends when too little
// is left), a dump when the dump interval has passed, and the heat and gradient there.
void moveAndEvaluate(Follower& s) {
  auto& o = OPTHESS;
  for (int j = 1; j <= s.n; ++j) {
    s.x[j - 1] += o.EFSTEP(j);
    o.EFOLDG(j) = s.grad[j - 1];
    GEOARR.GEO(OPTVAR.VARLOC(2, j), OPTVAR.VARLOC(1, j)) = s.x[j - 1];
  }
  if (SYMDEP.NDEP != 0) SYMTRY();

  chargeTime();
  if (TIMELIM.TLEFT < kTimeFactor * job.cycleTime) endRun(s.x, s.heat);

  // The intervals are counted in floating point: a tiny interval would overflow an integer.
  const double now = SECOND();
  const double k = TIMELIM.TDUMP > 0.0 ? std::trunc((now - OPTCTL.TSTART) / TIMELIM.TDUMP) : 0.0;
  job.dumped = k > job.dumps;
  if (job.dumped) {
    job.dumps = k;
    saveState(2, s.x, s.heat, -o.EFCYCL);
  }
  driverEnergy(s.x, true, s.heat, true, s.grad, true);
}

// The end of a converged search: the first pass without eigenvalues of its own goes round once
// more to compute them; then the Hessian's structure is checked (no negative eigenvalue for a
// minimum, one for a transition state) and the final point evaluated. True when the search ends.
bool acceptConvergence(Follower& s) {
  auto& o = OPTHESS;
  const bool firstPass = ITCOUNT.TERMCODE != 15;
  ITCOUNT.TERMCODE = 15;
  if (firstPass && !job.eigenvaluesKnown) return false;
  if (job.negative != o.EFTSFL) {
    ITCOUNT.TERMCODE = 16;
    WRITEF(6, "(/,5X,'WARNING! HESSIAN DOES NOT HAVE THE REQUIRED ','STRUCTURE',/)");
    FItems low;
    for (int i = 1; i <= std::min(s.n, 5); ++i) low.emplace_back(job.eigval[static_cast<std::size_t>(i - 1)]);
    WRITEF(6, "(5X,'LOWEST 5 EIGENVALUES OF HESSIAN',3X,5F8.2)", low);
  }
  OPTCTL.PASSFLG = 1;
  if (o.EFPRLV == 2)
    WRITEF(6, "(/,5X,'MAXIMUM GRADIENT =',F9.5,'  IS LESS THAN CUTOFF =',F9.5,/,/)", GRADVEC.GNORM, job.limit);
  driverEnergy(s.x, true, s.heat, true, s.grad, false);
  return true;
}

// The finite-difference Hessian anew after RECALC steps; false when time ran out in it.
bool buildHessianAgain(Follower& s) {
  job.sinceHessian = 0;
  job.kh = 1;
  job.igthes = 1;
  return buildHessian(1, s.x, s.heat, s.n);
}

}  // namespace
}  // namespace quelt
