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
#include <cstdio>
#include <string>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {

DriverEnergy driverEnergyForTests;

namespace {

constexpr double kResetCosine = 0.05;   // a direction this close to orthogonal resets the Hessian
constexpr int kDfpResetCycles = 30;     // the DFP Hessian is renewed this often
constexpr double kTimeOutFactor = 1.5;  // time left must cover this many longest cycles
constexpr int kPetersAttempts = 3;      // attempts to reduce a large gradient component
constexpr double kPetersDrop = 0.3;     // an energy drop that renews the attempts, kcal/mol

// Per-job state: set at the first call of a job, carried over to later calls of the same job.
struct JobState {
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
JobState job;

double norm(const double* v, int n) { return std::sqrt(DOT(v, v, n)); }
double norm(const std::vector<double>& v) { return norm(v.data(), static_cast<int>(v.size())); }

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

void toConsole(const std::string& record) {
  std::fwrite(record.data(), 1, record.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void printVectorBlocks(const double* x, const double* g, const double* p, int n);

}  // namespace

void FLEPO(double* XPARAM, int NVAR, double& FUNCT) {
  const int n = NVAR;
  double* grad = GRADVEC.GRAD.raw();
  double& gnorm = GRADVEC.GNORM;
  auto& tl = TIMELIM;
  OPTCTL.LOWHEAT = 0.0;

  const std::size_t nv = static_cast<std::size_t>(std::max(n, 1));
  std::vector<double> pvect(nv, 0.0), xlast(nv, 0.0), glast(nv, 0.0), xtrial(nv, 0.0), gtrial(nv, 0.0);
  std::vector<double> sdiff(nv, 0.0), ydiff(nv, 0.0), hy(nv, 0.0), xdiis(nv, 0.0), gdiis(nv, 0.0);
  std::vector<double> scratchGrad(nv, 0.0);
  int mdfp[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  double xdfp[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  const bool gradKey = hasKey(KEYLINE, "GRAD");
  auto H = [](long i, long j) -> double& { return OPTHESS.HPACKED(i >= j ? i * (i - 1) / 2 + j : j * (j - 1) / 2 + i); };
  double* hess = n > 0 ? &OPTHESS.HPACKED(1) : nullptr;

  bool resumed = false;  // this call carries on from a restart file
  if (newJob(job.calcno)) {
    setUpJob(n);
    if (job.restart) {
      mdfp[1] = 1;
      mdfp[8] = 0;
      double used = 0.0;
      DFPSAV(used, XPARAM, gtrial.data(), xlast.data(), FUNCT, mdfp, xdfp);
      // Whole millions are the operator-stop offset of the run that wrote the file.
      used -= 1.0e6 * std::trunc(used / 1.0e6);
      ITCOUNT.NSCF = mdfp[4];
      // The reals that run on from cycle to cycle resume where the interrupted job left them.
      job.predictedDrop = xdfp[3];
      job.trialStep = xdfp[4];
      job.petersHeat = xdfp[5];
      resumed = true;
      OPTCTL.TSTART -= used;
      WRITEF(6, "(//10X,'TOTAL TIME USED SO FAR:',                 F13.2,' SECONDS')", used);
      if (hasKey(KEYLINE, "1SCF")) {
        OPTCTL.PASSFLG = 1;
        driverEnergy(XPARAM, true, FUNCT, true, grad, gradKey);
        OPTCTL.LOWHEAT = 0.0;
        ITCOUNT.TERMCODE = 13;
        return;
      }
    }
  }

  // Per-call state.
  bool gdiisStep = false;
  int refResets = 0, stationary = 0, cycle = 0, sinceReset = 0;
  double longest = 0.0, cosine = 0.0, timeUsed = 0.0;
  int firstDiis = 1, resetRequest = 1, attempts = 1, evaluations = 1;
  OPTCTL.RAPIDOK = 1;
  double alpha = 1.0, dirNorm = 1.0, stationaryHeat = 1.0e6;
  double refNorm = 0.0, slope = 0.0;
  if (resumed) {
    // The optimisation goes on with the inverse Hessian, step and counters it was stopped
    // with. Starting a fresh Hessian instead probes it anew near the minimum, where the
    // diagonal guess can give directions so poor that the resumed job ends early, well above
    // the heat the uninterrupted job reaches.
    sinceReset = mdfp[1];
    resetRequest = mdfp[3];
    alpha = xdfp[0];
    cosine = xdfp[1];
    dirNorm = xdfp[2];
  }

  auto finish = [&](int code, bool wantGradient) {
    OPTCTL.PASSFLG = 1;
    double scratch = 0.0;
    driverEnergy(XPARAM, true, scratch, true, grad, wantGradient);
    OPTCTL.LOWHEAT = 0.0;
    ITCOUNT.TERMCODE = code;
  };
  auto fillRecords = [&](int mode) {
    mdfp[0] = cycle;
    mdfp[1] = sinceReset;
    mdfp[2] = evaluations;
    mdfp[3] = resetRequest;
    mdfp[4] = ITCOUNT.NSCF;
    mdfp[8] = mode;
    xdfp[0] = alpha;
    xdfp[1] = cosine;
    xdfp[2] = dirNorm;
    xdfp[3] = job.predictedDrop;
    xdfp[4] = job.trialStep;
    xdfp[5] = job.petersHeat;
    xdfp[6] = longest;
    timeUsed = SECOND() - OPTCTL.TSTART;
    xdfp[7] = timeUsed;
  };

  if (job.saddle) {
    if (n > 0) {
      gnorm = norm(grad, n) - 3.0;
      if (gnorm > 10.0) gnorm = 10.0;
      if (gnorm > 1.0) job.G = gnorm * job.keptG;
    }
    WRITEF(6, "(' GRADIENT CRITERION IN FLEPO =',F12.5)", job.G);
  }

  double cycleClock = 0.0;
  bool skipToLineSearch = false;
  if (n == 1) {
    pvect[0] = 0.01;
    alpha = 1.0;
    skipToLineSearch = true;
  } else {
    driverEnergy(XPARAM, true, FUNCT, true, grad, true);
    for (int i = 0; i < n; ++i) gtrial[i] = grad[i];
    if (n != 0) {
      gnorm = norm(grad, n);
      refNorm = gnorm;
      for (int i = 0; i < n; ++i) glast[i] = grad[i];
    }
    if (gnorm < job.G || n == 0) {
      ITCOUNT.TERMCODE = 2;
      driverEnergy(XPARAM, true, FUNCT, true, grad, job.restart);
      OPTCTL.LOWHEAT = 0.0;
      return;
    }
  }
  if (!skipToLineSearch) {
    cycleClock = SECOND();
    tl.TLEFT -= cycleClock - job.clockMark;
    gnorm = norm(grad, n);
    if (refNorm < 1.0e-10) refNorm = gnorm;
  }

  for (;;) {
    ++cycle;
    ++sinceReset;
    double heatStart = 0.0, alphaStart = 0.0;
    int success = 0, mode = 2;
    if (!skipToLineSearch) {
      bool reject = false;
      double prevNorm = dirNorm;
      for (;;) {
        if (reject || resetRequest == 1 || cosine <= kResetCosine || (job.dfp && sinceReset >= kDfpResetCycles)) {
          for (int i = 0; i < n; ++i) xtrial[i] = XPARAM[i] - std::copysign(job.trialStep, grad[i]);
          double trialHeat = 0.0;
          driverEnergy(xtrial.data(), true, trialHeat, true, gtrial.data(), true);
          const double trialNorm = norm(gtrial);
          if (!job.geoOk && gnorm > 20.0 && cycle > 2 && trialNorm / gnorm > 10.0) {
            FItems g, t;
            for (int i = 0; i < n; ++i) {
              g.emplace_back(grad[i]);
              t.emplace_back(gtrial[i]);
            }
            WRITEF(6, "(' GRADIENTS OF OLD GEOMETRY, GNORM=',F13.6)", gnorm);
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
          ++evaluations;
          const long packed = static_cast<long>(n) * (n + 1) / 2;
          for (long k = 1; k <= packed; ++k) OPTHESS.HPACKED(k) = 0.0;
          const bool trialLower = trialHeat < FUNCT;
          for (int i = 0; i < n; ++i) {
            const double dx = XPARAM[i] - xtrial[i];
            const double dg = grad[i] - gtrial[i];
            double r = trialLower ? std::fabs(gtrial[i]) : std::fabs(grad[i]);
            double h = 0.0;
            if (std::fabs(dg) < 1.0e-12) {
              h = 0.01;
            } else {
              h = dx / dg;
              if (h < 0.0) h = r < 1.0e-12 ? 0.01 : 0.06 / r;
            }
            if (r < 1.0e-12) r = 1.0e-12;
            H(i + 1, i + 1) = std::min(h, 0.1 / r);
          }
          sinceReset = 0;
          if (cycle < 2) LSTEP = 1.0;
          if (trialLower) {
            if (job.debug)
              WRITEF(6, "(' FUNCTION VALUE=',F13.7,' IS BEING REPLACED BY VALUE=',F13.7,/,10X,' FOUND IN RESTART "
                        "PROCEDURE',/,6X,'THE CORRESPONDING',' X VALUES AND GRADIENTS ARE ALSO BEING REPLACED',/)",
                     FUNCT, trialHeat);
            FUNCT = trialHeat;
            for (int i = 0; i < n; ++i) {
              XPARAM[i] = xtrial[i];
              grad[i] = gtrial[i];
            }
            gnorm = norm(grad, n);
            if (refNorm < 1.0e-10) refNorm = gnorm;
          } else {
            if (job.debug)
              WRITEF(6, "(' FUNCTION VALUE=',F13.7,'  WILL NOT BE REPLACED BY VALUE=',F13.7,/,10X,'CALCULATED BY "
                        "RESTART PROCEDURE',/)",
                     FUNCT, trialHeat);
            LSTEP = 1.0;
          }
        } else {
          if (resumed && cycle == 1) {
            // The restart file holds the start of the interrupted line search but not its
            // gradient, which the first update needs.
            double scratch = 0.0;
            driverEnergy(xlast.data(), true, scratch, true, glast.data(), true);
          }
          for (int i = 0; i < n; ++i) {
            sdiff[i] = XPARAM[i] - xlast[i];
            ydiff[i] = grad[i] - glast[i];
          }
          SUPDOT(hy.data(), hess, ydiff.data(), n, 0);
          const double yhy = DOT(hy.data(), ydiff.data(), n);
          const double sy = DOT(sdiff.data(), ydiff.data(), n);
          long k = 0;
          if (job.dfp) {
            for (int i = 0; i < n; ++i)
              for (int j = 0; j <= i; ++j) OPTHESS.HPACKED(++k) += sdiff[i] * sdiff[j] / sy - hy[i] * hy[j] / yhy;
          } else {
            const double factor = (1.0 + yhy / sy) / sy;
            for (int i = 0; i < n; ++i)
              for (int j = 0; j <= i; ++j)
                OPTHESS.HPACKED(++k) += factor * sdiff[i] * sdiff[j] - (sdiff[i] * hy[j] + hy[i] * sdiff[j]) / sy;
          }
        }

        prevNorm = dirNorm;
        SUPDOT(pvect.data(), hess, grad, n, 0);
        dirNorm = norm(pvect);
        if (dirNorm > 1.5 * prevNorm) {
          const double f = 1.5 * prevNorm / dirNorm;
          for (int i = 0; i < n; ++i) pvect[i] *= f;
          dirNorm = 1.5 * prevNorm;
        }
        slope = -DOT(pvect.data(), grad, n);
        for (int i = 0; i < n; ++i) pvect[i] = -pvect[i];
        cosine = -slope / (dirNorm * gnorm);
        if (sinceReset == 0 || ((cosine > job.R || job.predictedDrop <= 1.0) && cosine > kResetCosine)) break;
        dirNorm = prevNorm;
        if (job.debug)
          WRITEF(6, "(/,/,5X,'SINCE COS=',F9.3,5X,'THE PROGRAM WILL GO TO RE','START SECTION',/)", cosine);
        reject = true;
      }

      if (job.debug) {
        WRITEF(6, "(' ','AT THE BEGINNING OF CYCLE',I5,'  THE FUNCTION VA   LUE IS ',F13.6,/,'  THE CURRENT POINT "
                  "IS ...')",
               cycle, FUNCT);
        WRITEF(6, "('  GRADIENT NORM = ',F10.4,/,'  ANGLE COSINE =',F10.4)", gnorm, cosine);
        WRITEF(6, "('  THE CURRENT POINT IS ...')");
        printVectorBlocks(XPARAM, grad, pvect.data(), n);
      }

      alpha = alpha * prevNorm / dirNorm;
      resetRequest = 0;
      for (int i = 0; i < n; ++i) {
        xlast[i] = XPARAM[i];
        glast[i] = grad[i];
      }
      if (sinceReset == 0) alpha = 1.0;
      job.predictedDrop = std::fabs(alpha * slope);
      if (job.debug) WRITEF(6, "(' ',' -ALPHA.P.G =',F18.6,/)", job.predictedDrop);

      if (sinceReset != 0 && job.predictedDrop < job.TH) {
        if (!job.saddle) WRITEF(6, "(/,/,10X,'HERBERTS TEST SATISFIED - GEOMETRY OPTIMIZED')");
        finish(3, false);
        return;
      }
    }
    skipToLineSearch = false;

    heatStart = FUNCT;
    alphaStart = alpha;
    const double expectedSlope = -std::fabs(job.predictedDrop / alpha);
    success = gdiisStep ? 1 : 0;
    mode = gdiisStep ? 1 : 2;
    LINMIN(XPARAM, alpha, pvect.data(), n, FUNCT, success, mode, expectedSlope);

    if (n == 1) {
      WRITEF(6, "(' ONLY ONE VARIABLE, THEREFORE ENERGY A MINIMUM')");
      finish(14, gradKey);
      return;
    }

    // A fresh reference lets the gradient driver treat the next gradient as converging and
    // renew its full-SCF correction; it sees a zero previous gradient.
    if (refResets > 10 || (gnorm < 40.0 && gnorm / refNorm < 0.33)) {
      refResets = 0;
      refNorm = 0.0;
      for (int i = 0; i < n; ++i) grad[i] = 0.0;
    }
    ++refResets;

    if (job.reuse) {
      double scratch = 0.0;
      driverEnergy(XPARAM, mode != 1, scratch, true, grad, true);
    } else {
      driverEnergy(XPARAM, true, FUNCT, true, grad, true);
    }

    if (job.diis) {
      for (int i = 0; i < n; ++i) {
        xdiis[i] = XPARAM[i];
        gdiis[i] = grad[i];
      }
      double estimated = 0.0;
      DIIS(xdiis.data(), XPARAM, gdiis.data(), grad, estimated, FUNCT, hess, n, firstDiis);
      if (FUNCT > estimated && norm(gdiis) < norm(grad, n)) {
        for (int i = 0; i < n; ++i) {
          XPARAM[i] = xdiis[i];
          grad[i] = gdiis[i];
        }
        gdiisStep = true;
      } else {
        gdiisStep = false;
      }
    }

    gnorm = norm(grad, n);
    if (refNorm < 1.0e-10) refNorm = gnorm;
    ++evaluations;

    bool toEndOfCycle = false;
    if (success == 0) {
      resetRequest = 1;
      if (!job.saddle)
        WRITEF(6, "(/,20X, 'NO POINT LOWER IN ENERGY ',      'THAN THE STARTING POINT ',/,20X,'COULD BE FOUND ',   "
                  "        'IN THE LINE MINIMIZATION')");
      FUNCT = heatStart;
      alpha = alphaStart;
      for (int i = 0; i < n; ++i) {
        XPARAM[i] = xlast[i];
        grad[i] = glast[i];
      }
      if (sinceReset == 0) {
        WRITEF(6, "(' ',/,/,20X,'SINCE COS WAS JUST RESET,THE SEARCH',' IS BEING ENDED')");
        finish(4, false);
        return;
      }
      if (job.debug) WRITEF(6, "(' ',20X,'COS WILL BE RESET AND ANOTHER ','ATTEMPT MADE')");
      cosine = 0.0;
      toEndOfCycle = true;
    }

    if (!toEndOfCycle) {
      const double xnorm = norm(XPARAM, n);
      const double step = std::fabs(alpha * dirNorm);
      const double changeX = xnorm != 0.0 ? step / xnorm : step;
      const double changeHeat = std::fabs(heatStart - FUNCT);
      if (stationaryHeat - heatStart >= 1.0e-7) {
        stationaryHeat = heatStart;
        stationary = 0;
      } else if (++stationary > 10) {
        WRITEF(6, "(//,' HEAT OF FORMATION IS ESSENTIALLY STATIONARY')");
        finish(6, false);
        return;
      }
      if (job.debug)
        WRITEF(6, "(/,'           NUMBER OF COUNTS =',I6,'         COS    =',F11.4,/,'  ABSOLUTE  CHANGE IN X     "
                  "=',F13.6,'  ALPHA  =',F11.4,/,'  PREDICTED CHANGE IN F     =  ',G11.4,'  ACTUAL =  ',G11.4,/,'  "
                  "GRADIENT NORM             =  ',G11.4,/,/)",
               evaluations, cosine, step, alpha, -job.predictedDrop, -changeHeat, gnorm);

      const char* passed = nullptr;
      if (changeX <= job.TX)
        passed = "(' TEST ON X SATISFIED')";
      else if (changeHeat <= job.TF)
        passed = "(' HEAT OF FORMATION TEST SATISFIED')";
      else if (gnorm <= job.s * job.G)
        passed = "(' TEST ON GRADIENT SATISFIED')";
      if (passed) {
        if (!job.saddle) WRITEF(6, passed);
        bool large = false;
        for (int i = 0; i < n && !large; ++i) large = std::fabs(grad[i]) > job.G;
        if (large) {
          if (++attempts <= 1) {
            job.petersHeat = FUNCT;
            cosine = 0.0;
          }
          if (!job.saddle) WRITEF(6, "(20X,'HOWEVER, A COMPONENT OF GRADIENT IS ','LARGER THAN',F6.2,/)", job.G);
          if (std::fabs(FUNCT - job.petersHeat) > kPetersDrop) attempts = 0;
          if (attempts > kPetersAttempts) {
            WRITEF(6, "(10X,' THERE HAVE BEEN',I2,' ATTEMPTS TO REDUCE THE ',' GRADIENT.',/,10X,' DURING THESE "
                      "ATTEMPTS THE ENERGY DROPPED',' BY LESS THAN',F4.1,' KCAL/MOLE',/,10X,' FURTHER CALCULATION "
                      "IS NOT JUSTIFIED AT THIS TIME.',/,10X,' TO CONTINUE, START AGAIN WITH THE WORD \"PRECISE\"')",
                   kPetersAttempts, kPetersDrop);
            finish(8, false);
            return;
          }
        } else {
          if (!job.saddle) WRITEF(6, "(' PETERS TEST SATISFIED ')");
          finish(6, false);
          return;
        }
      }
    }

    // End of the cycle.
    const double drop = std::fabs(heatStart - FUNCT);
    if (drop > 10.0) cosine = 0.0;
    job.trialStep = drop > 5.0 ? 0.01 : drop > 1.0 ? 0.005 : 0.002;

    const double now = SECOND();
    job.clockMark = now;
    double cycleTime = now - cycleClock;
    cycleClock = now;
    if (cycleTime < 100000.0 && cycleTime >= longest) longest = cycleTime;
    tl.TLEFT -= cycleTime;
    if (tl.TLEFT < 0.0) tl.TLEFT = -0.1;
    if (cycleTime > 100000.0) cycleTime = 0.0;  // the operator-stop jump is no cycle time
    const double shownLeft = std::min(tl.TLEFT, 9999999.9);
    const double shownNorm = std::min(gnorm, 999999.999);

    if (job.lastDump - tl.TLEFT > tl.TDUMP) {
      job.lastDump = tl.TLEFT;
      fillRecords(2);
      DFPSAV(timeUsed, XPARAM, gtrial.data(), xlast.data(), FUNCT, mdfp, xdfp);
      if (!job.saddle)
        WRITEF(6, "(' RESTART FILE WRITTEN,   TIME LEFT:',F9.1,' GRAD.:',F10.3,' HEAT:',G13.7)", shownLeft,
               shownNorm, FUNCT);
    } else {
      const char* fmt = "(' CYCLE:',I4,' TIME:',F7.2,' TIME LEFT:',F9.1,' GRAD.:',F10.3,' HEAT:',G13.7)";
      const FItems items{FItem(cycle), FItem(std::min(cycleTime, 9999.99)), FItem(shownLeft), FItem(shownNorm),
                         FItem(FUNCT)};
      if (!job.saddle) WRITEF(6, fmt, items);
      if (job.log) {
        WRITEF(11, fmt, items);
        for (const std::string& r : formatRecords(fmt, items)) toConsole(r);
      }
      if (job.glog) GEOLOG(cycle, cycleTime, tl.TLEFT, gnorm, FUNCT);
    }

    if (tl.TLEFT <= kTimeOutFactor * longest) {
      WRITEF(6, "(20X,'THERE IS NOT ENOUGH TIME FOR ANOTHER CYCLE',/,30X,'NOW GOING TO FINAL')");
      fillRecords(1);
      DFPSAV(timeUsed, XPARAM, gtrial.data(), xlast.data(), FUNCT, mdfp, xdfp);
      ITCOUNT.TERMCODE = -1;
      return;
    }
    if (cosine < kResetCosine)
      for (int i = 0; i < n; ++i) gtrial[i] = 0.5;
  }
}

namespace {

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
