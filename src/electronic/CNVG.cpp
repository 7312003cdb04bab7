// CNVG - damps and, every third iteration, extrapolates the density just built from the new
// orbitals against the previous two; keeps each diagonal element within its physical range and
// renormalises the diagonal to the electron count. Returns PL, the largest change of a diagonal
// element, the density measure of the SCF convergence test.
// Reads  KEYLINE ("UHF", per job), CALCNO    Writes  PNEXT, P (previous density), P1 (the
// diagonal before that), PL
#include <algorithm>
#include <cmath>

#include "electronic/electronic.h"
#include "shared/array.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

// The occupancy ceiling of this job.
struct CnvgState {
  int myCalcno = -1;
  double pmax = 2.0;  // largest occupancy of an orbital: 1 for UHF, 2 otherwise
};
CnvgState cnvg;
const StateReset cnvgReset("CNVG", Lifetime::Job, [] { cnvg = CnvgState{}; });

}  // namespace

void CNVG(double* PNEXT, double* P, double* P1, int NORBTOT, int ITNUM, double& PL) {
  if (newJob(cnvg.myCalcno)) cnvg.pmax = hasKey(KEYLINE, "UHF") ? 1.0 : 2.0;
  const double pmax = cnvg.pmax;

  const double damp = ITNUM <= 3 ? 1.0e10 : 0.05;
  const bool extrap = ITNUM % 3 == 0;
  PL = 0.0;
  double sum1 = 0.0, sum2 = 0.0, sum = 0.0;
  for (int i = 1; i <= NORBTOT; ++i) {
    const long ii = packedIndex(i, i) - 1;
    const double a = PNEXT[ii];
    const double sa = std::fabs(a - P[ii]);
    PL = std::max(PL, sa);
    if (extrap) {
      sum1 += sa * sa;
      const double c = a - 2.0 * P[ii] + P1[i - 1];
      sum2 += c * c;
    }
    P1[i - 1] = P[ii];
    P[ii] = a;
    sum += a;
  }
  const double fac = (sum2 > 0.0 && 100.0 * sum2 > sum1) ? std::sqrt(sum1 / sum2) : 0.0;

  double sum3 = 0.0;
  long ij = 0;
  for (int i = 1; i <= NORBTOT; ++i) {
    for (int j = 1; j < i; ++j, ++ij) {
      PNEXT[ij] += fac * (PNEXT[ij] - P[ij]);
      P[ij] = PNEXT[ij];
    }
    const double dd = P[ij] - P1[i - 1];
    double v = std::fabs(dd) > damp ? P1[i - 1] + std::copysign(damp, dd) : P[ij] + fac * dd;
    v = std::clamp(v, 0.0, pmax);
    P[ij] = v;
    PNEXT[ij] = v;
    sum3 += v;
    ++ij;
  }

  // Renormalise the diagonal to the electron count. An element held at its ceiling keeps it, so
  // the next pass scales the others towards the count left for them.
  const double target = sum;
  double targetLeft = target;
  for (;;) {
    if (!(sum3 > 0.001)) break;
    const double ratio = targetLeft / sum3;
    if (std::fabs(ratio - 1.0) <= 1.0e-5) break;
    targetLeft = target;
    sum3 = 0.0;
    for (int i = 1; i <= NORBTOT; ++i) {
      const long ii = packedIndex(i, i) - 1;
      double v = std::max(P[ii] * ratio + 1.0e-20, 0.0);
      if (v > pmax) {
        v = pmax;
        targetLeft -= pmax;
      } else {
        sum3 += v;
      }
      P[ii] = v;
      PNEXT[ii] = v;
    }
  }
}

}  // namespace quelt
