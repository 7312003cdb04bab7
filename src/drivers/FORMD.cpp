// FORMD - the step of the eigenvector follower from the eigenvalues of the Hessian and the
// gradient in its eigenvector basis: a rational-function step for a minimum, a partitioned one
// for a transition state (uphill along one mode, downhill along the others). The shift of the
// minimised modes comes from a Newton iteration with a bisection fallback; OVERLP picks the mode
// to follow from one step to the next by its overlap with the previous one.
// Reads  OPTHESS (EFVECS, EFMODV, EFCYCL, EFTSFL, EFPRLV)
// Writes OPTHESS (EFSTEP, EFMODE, EFMODV)
#include <algorithm>
#include <cmath>
#include <string>

#include "drivers/drivers.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"

namespace quelt {
namespace {

constexpr double kBelowNegative = 0.05;  // the shift starts this far below a negative eigenvalue
constexpr double kConverged = 1.0e-8;
constexpr int kNewtonLimit = 999;
constexpr double kBisectDivisor = 1000.0;
constexpr double kBisectLeastStep = 1.0;
constexpr int kBisectLimit = 9999;

// S = sum over the minimised modes of F_i^2 / (lambda - b_i) and its derivative dS in lambda.
// A mode without a gradient component adds nothing, and one whose eigenvalue equals lambda
// exactly is left out rather than divided by zero.
void secular(const double* b, const double* F, int n, int it, double lambda, double& S, double& dS) {
  S = 0.0;
  dS = 0.0;
  for (int i = 1; i <= n; ++i) {
    if (i == it || F[i - 1] == 0.0) continue;
    const double d = lambda - b[i - 1];
    if (d == 0.0) continue;
    S += F[i - 1] * F[i - 1] / d;
    dS -= F[i - 1] * F[i - 1] / (d * d);
  }
}

double g(const double* b, const double* F, int n, int it, double l) {
  double S = 0.0, dS = 0.0;
  secular(b, F, n, it, l, S, dS);
  return S - l;
}

}  // namespace

void OVERLP(int& NEWMOD, int NVAR) {
  auto& o = OPTHESS;
  if (o.EFCYCL == 1) {
    if (o.EFMODE > NVAR) {
      WRITELIST(6, {FItem("ERROR!! MODE IS LARGER THAN NVAR"), FItem(o.EFMODE)});
      STOP("the mode to follow does not exist");
    }
    WRITEF(6, "(5X,'HESSIAN MODE FOLLOWING SWITCHED ON',/,'     FOLLOWING MODE ',I3)", o.EFMODE);
    NEWMOD = o.EFMODE;
  } else {
    double best = -1.0;
    NEWMOD = 1;
    for (int i = 1; i <= NVAR; ++i) {
      double s = 0.0;
      for (int j = 1; j <= NVAR; ++j) s += o.EFVECS(j, i) * o.EFMODV(j);
      if (std::fabs(s) > best) {
        best = std::fabs(s);
        NEWMOD = i;
      }
    }
    WRITEF(6, "(5X,'OVERLAP OF CURRENT MODE WITH PREVIOUS MODE IS ',F12.6)", best);
  }
  for (int j = 1; j <= NVAR; ++j) o.EFMODV(j) = o.EFVECS(j, NEWMOD);
}

namespace {

// The transition-state mode, the one followed (OVERLP) or the lowest, and the shift that
// maximises along it; sets it to the mode's number.
double maximisingShift(const double* b, const double* F, int n, int& it) {
  auto& o = OPTHESS;
  if (o.EFMODE != 0) {
    int newmod = 0;
    OVERLP(newmod, n);
    o.EFMODE = newmod;
    it = o.EFMODE;
    if (it == 1) {
      o.EFMODE = 0;
      if (o.EFPRLV > 1) WRITEF(6, "(5X,'MODE FOLLOWING SWITCHED OFF')");
    }
  }
  if (o.EFMODE == 0) it = 1;
  const double bt = b[it - 1], ft = F[it - 1];
  if (o.EFPRLV > 0) {
    WRITEF(6, "(/,5X,'TS MODE IS NUMBER',I3,' WITH EIGENVALUE',F9.1,/,5X,'AND COMPONENTS',/)", it, bt);
    FItems u;
    for (int j = 1; j <= n; ++j) u.emplace_back(o.EFVECS(j, it));
    WRITEF(6, "(5X,8F9.4)", u);
  }
  const double lambdaP = 0.5 * (bt + std::sqrt(bt * bt + 4.0 * ft * ft));
  if (o.EFPRLV > 1) WRITEF(6, "(5X,'LAMDA THAT MAXIMIZES ALONG TS MODE =           ',F13.7)", lambdaP);
  return lambdaP;
}

// Bisection: walk down from the start until g changes sign, then halve the bracket; false when
// no root is found.
bool bisect(const double* b, const double* F, int n, int it, double start, double& lambda) {
  const int level = OPTHESS.EFPRLV;
  const double l1 = start;
  const double h = std::max(std::fabs(l1) / kBisectDivisor, kBisectLeastStep);
  const double g1 = g(b, F, n, it, l1);
  for (int k = 1; k <= kBisectLimit; ++k) {
    double lo = l1, hi = l1 - k * h;
    double glo = g1;
    const double ghi = g(b, F, n, it, hi);
    if (!((ghi < 0.0 && glo > 0.0) || (ghi > 0.0 && glo < 0.0))) continue;
    if (level > 0) WRITELIST(6, {FItem("BISECT FOUND BOUNDARIES")});
    for (int m = 1; m <= kBisectLimit; ++m) {
      const double mid = 0.5 * (lo + hi);
      if (std::fabs(mid - hi) < kConverged) {
        lambda = mid;
        if (level > 0) WRITELIST(6, {FItem("LAMDA FOUND BY BISECT")});
        return true;
      }
      const double gm = g(b, F, n, it, mid);
      if ((gm < 0.0) == (glo < 0.0)) {
        lo = mid;
        glo = gm;
      } else {
        hi = mid;
      }
    }
    return false;
  }
  return false;
}

// The shift that minimises along all modes but the transition-state one: Newton's method on
// the secular equation from below the lowest other eigenvalue, bisection when Newton fails or
// lands where the shift is not acceptable. False when no acceptable shift is found (with
// ORIDE the Newton shift is used anyway).
bool minimisingShift(const double* b, const double* F, int n, int it, bool oride, double& lambda) {
  const int level = OPTHESS.EFPRLV;
  int jt = it + 1;
  if (jt > 2) jt = 1;
  const double bj = b[jt - 1];
  const double start = bj < 0.0 ? bj - kBelowNegative : 0.0;
  auto acceptable = [&](double l) { return l <= bj && !(bj > 0.0 && l > 0.0); };

  bool found = false;
  lambda = start;
  for (int iter = 1; iter <= kNewtonLimit; ++iter) {
    double S = 0.0, dS = 0.0;
    secular(b, F, n, it, lambda, S, dS);
    const double d = (S - lambda) / (dS - 1.0);
    lambda -= d;
    if (std::fabs(d) < kConverged) {
      found = true;
      break;
    }
  }
  const double newtonLambda = lambda;
  if (found && level > 1) WRITEF(6, "(5X,'LAMDA THAT MINIMIZES ALONG ALL (OTHER) MODES = ',F13.7)", lambda);
  if (found && acceptable(lambda)) return true;

  if (!bisect(b, F, n, it, start, lambda)) {
    WRITEF(6, "(' *** UNABLE TO DETERMINE LAMDA IN FORMD ***')");
    if (!oride) return false;
    writeConsole("(5X,'** OVERIDE IS TURNED ON, USING LAMDA(S) ANYWAY **')");
    lambda = newtonLambda;
    return true;
  }
  if (acceptable(lambda)) return true;
  WRITEF(6, "(/,/,' *****************************************',/,' ** ERROR IN DETERMINING LAMDA IN "
            "FORMD **',/,' *****************************************',/,/)");
  return false;
}

// The step along each mode. A mode without a gradient component contributes nothing, even where
// its shift equals its eigenvalue (the followed mode at a symmetric point). False when a mode's
// shift equals its eigenvalue.
bool assembleStep(const double* b, const double* F, int n, int it, double lambdaP, double lambda) {
  auto& o = OPTHESS;
  for (int j = 1; j <= n; ++j) o.EFSTEP(j) = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double fi = F[i - 1];
    if (fi == 0.0) continue;
    const double denom = (i == it ? lambdaP : lambda) - b[i - 1];
    if (denom == 0.0) return false;
    const double t = fi / denom;
    for (int j = 1; j <= n; ++j) o.EFSTEP(j) += t * o.EFVECS(j, i);
  }
  return true;
}

}  // namespace

void FORMD(const double* EIGVAL, const double* FX, int NVAR, int& IERR, bool ORIDE) {
  const int n = NVAR;
  int it = 0;  // the transition-state mode, 0 for a minimum
  double lambdaP = 0.0;
  if (OPTHESS.EFTSFL == 1) lambdaP = maximisingShift(EIGVAL, FX, n, it);
  // With a single variable that is followed uphill there are no other modes: their shift is
  // irrelevant and there is no second eigenvalue to bracket it with.
  double lambda = 0.0;
  const bool onlyTheTsMode = it == 1 && n == 1;
  if (!onlyTheTsMode && !minimisingShift(EIGVAL, FX, n, it, ORIDE, lambda)) {
    IERR = 1;
    return;
  }
  if (!assembleStep(EIGVAL, FX, n, it, lambdaP, lambda)) IERR = 1;
}

}  // namespace quelt
