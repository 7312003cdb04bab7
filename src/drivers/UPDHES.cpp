// UPDHES - the update of the eigenvector follower's Hessian after a step: none, the symmetric
// rank-two update of Powell (which keeps negative curvature, so it suits saddle points), or BFGS
// (which keeps the Hessian positive definite, so it suits minima and is skipped when the step
// would break that).
// Reads  OPTHESS (EFSTEP, EFOLDG, EFSTLN, EFPRLV), GRADVEC.GRAD
// Writes HESS1
#include "drivers/drivers.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/storage.h"

namespace quelt {
namespace {

// The update method is announced once per run.
struct UpdhesRun {
  bool announced = false;
};
UpdhesRun run;
const StateReset runReset("UPDHES", Lifetime::Run, [] { run = UpdhesRun{}; });

}  // namespace

void UPDHES(double* SVEC, double* TVEC, int NVAR, int IUPD) {
  auto& o = OPTHESS;
  const int n = NVAR;
  if (!run.announced) {
    run.announced = true;
    if (o.EFPRLV > 1) {
      if (IUPD == 0) WRITEF(6, "(/,5X,'HESSIAN IS NOT BEING UPDATED',/)");
      if (IUPD == 1) WRITEF(6, "(/,5X,'HESSIAN IS BEING UPDATED USING THE POWELL UPDATE',/)");
      if (IUPD == 2) WRITEF(6, "(/,5X,'HESSIAN IS BEING UPDATED USING THE BFGS UPDATE',/)");
    }
  }
  if (IUPD != 1 && IUPD != 2) return;
  // SVEC: the change of the gradient y; TVEC: H d, d the last step.
  double* y = SVEC;
  double* t = TVEC;
  for (int i = 1; i <= n; ++i) {
    y[i - 1] = GRADVEC.GRAD(i) - o.EFOLDG(i);
    double s = 0.0;
    for (int j = 1; j <= n; ++j) s += HESS1(i, j) * o.EFSTEP(j);
    t[i - 1] = s;
  }
  auto d = [&](int i) { return o.EFSTEP(i); };

  if (IUPD == 1) {
    const double dd = o.EFSTLN * o.EFSTLN;
    if (dd == 0.0) return;  // no step, nothing learnt
    // r = y - H d, kept in TVEC
    for (int i = 1; i <= n; ++i) t[i - 1] = y[i - 1] - t[i - 1];
    double rd = 0.0;
    for (int i = 1; i <= n; ++i) rd += t[i - 1] * d(i);
    const double c = rd / dd;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) {
        const double v = HESS1(i, j) + ((t[j - 1] - d(j) * c) * d(i) + d(j) * t[i - 1]) / dd;
        HESS1(i, j) = v;
        HESS1(j, i) = v;
      }
    return;
  }

  double s = 0.0, q = 0.0;
  for (int i = 1; i <= n; ++i) {
    s += y[i - 1] * d(i);
    q += d(i) * t[i - 1];
  }
  if (s < 0.0) {
    WRITEF(6, "(5X,'WARNING! HEREDITARY POSITIVE DEFINITENESS ENDANGERED')");
    WRITEF(6, "(5X,'UPDATE SKIPPED THIS CYCLE')");
    return;
  }
  if (s == 0.0 || q == 0.0) return;  // the update would divide by zero
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) {
      const double v = HESS1(i, j) + y[i - 1] * y[j - 1] / s - t[i - 1] * t[j - 1] / q;
      HESS1(i, j) = v;
      HESS1(j, i) = v;
    }
}

}  // namespace quelt
