// AXIS - centre and principal axes of inertia of a set of atoms: moves the atoms so that their
// centre (of mass, or plain centroid) lies at the origin and returns the axes and, on the first
// weighted call of a job, the rotational constants it prints.
// Reads  ISOMASS, KEYLINE, CALCNO    Writes  the listing (once per job)
#include <algorithm>
#include <cmath>

#include "drivers/drivers.h"
#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr double kRotConst = 16.8576522;  // cm-1 times amu angstrom^2
constexpr double kMomentCgs = 1.66053;    // 1.0E-40 g cm^2 per amu angstrom^2
constexpr double kSmallestMoment = 0.0003;
constexpr double kLargestWeight = 99999.99;

// Per-job state: whether the weighted call that prints has been made.
struct AxisJob {
  int calcno = -1;
  bool firstCall = true;  // no weighted call yet in this job
};
AxisJob job;
const StateReset jobReset("AXIS", Lifetime::Job, [] { job = AxisJob{}; });

double determinant3(const double* e) {
  return e[0] * (e[4] * e[8] - e[7] * e[5]) - e[3] * (e[1] * e[8] - e[7] * e[2]) +
         e[6] * (e[1] * e[5] - e[4] * e[2]);
}

}  // namespace

void AXIS(double* CARTXYZ, int NATREAL, double& A, double& B, double& C, double& MOLWT, int MODE, double* EVEC) {
  if (newJob(job.calcno)) job.firstCall = true;
  const bool weighted = MODE >= 1;
  auto xyz = [&](int k, int a) -> double& { return CARTXYZ[3 * (a - 1) + (k - 1)]; };
  auto weight = [&](int a) { return weighted ? ISOMASS(a) : 1.0; };

  // The 1.0E-20 start keeps the quotient finite for an empty or massless set.
  MOLWT = 1.0E-20;
  double centre[3] = {0.0, 0.0, 0.0};
  for (int a = 1; a <= NATREAL; ++a) {
    MOLWT += weight(a);
    for (int k = 1; k <= 3; ++k) centre[k - 1] += weight(a) * xyz(k, a);
  }
  for (double& c : centre) c /= MOLWT;
  const bool printing = weighted && job.firstCall;
  if (printing) WRITEF(6, "(/10X,'MOLECULAR WEIGHT =',F8.2,/)", std::min(MOLWT, kLargestWeight));

  // Inertia tensor, packed; the tiny distinct start values lift exact degeneracies.
  double t[6];
  for (int k = 1; k <= 6; ++k) t[k - 1] = k * 1.0E-10;
  for (int a = 1; a <= NATREAL; ++a) {
    const double w = weight(a);
    const double x = xyz(1, a) - centre[0], y = xyz(2, a) - centre[1], z = xyz(3, a) - centre[2];
    t[0] += w * (y * y + z * z);
    t[1] -= w * x * y;
    t[2] += w * (x * x + z * z);
    t[3] -= w * x * z;
    t[4] -= w * y * z;
    t[5] += w * (x * x + y * y);
  }
  double moment[3];
  RSP(t, 3, 3, moment, EVEC);

  if (printing && !hasKey(KEYLINE, "RC=")) {
    double constant[3];
    for (int i = 0; i < 3; ++i) {
      if (moment[i] < kSmallestMoment) {
        moment[i] = 0.0;
        constant[i] = 0.0;
      } else {
        constant[i] = kRotConst / moment[i];
      }
    }
    constexpr const char* abc = "(10X,'A =',F12.6,'   B =',F12.6,                  '   C =',F12.6,/)";
    WRITEF(6, "(//10X,' PRINCIPAL MOMENTS OF INERTIA IN CM(-1)',/)");
    WRITEF(6, abc, constant[0], constant[1], constant[2]);
    WRITEF(6, "(//10X,' PRINCIPAL MOMENTS OF INERTIA IN ',            'UNITS OF 10**(-40)*GRAM-CM**2',/)");
    WRITEF(6, abc, moment[0] * kMomentCgs, moment[1] * kMomentCgs, moment[2] * kMomentCgs);
    C = constant[0];
    B = constant[1];
    A = constant[2];
  }

  if (determinant3(EVEC) < 0.0)
    for (int k = 0; k < 3; ++k) EVEC[k] = -EVEC[k];
  for (int a = 1; a <= NATREAL; ++a)
    for (int k = 1; k <= 3; ++k) xyz(k, a) -= centre[k - 1];
  if (weighted) job.firstCall = false;
}

}  // namespace quelt
