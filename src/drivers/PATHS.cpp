// PATHS - a reaction path over the list of values given for the path coordinate: at every
// value all other variables are optimised, starting from a quadratic extrapolation through
// the optima of the last three points, and the results report follows every point. The path
// state lives in PATHSV, so the optimiser's restart dumps carry it and RESTART resumes at the
// point that was running.
// Reads  KEYLINE, PATHCT    Writes PATHSV, GEOARR.GEO, OPTVAR.XPARAM, OPTCTL.TSTART; the
//        listing, through WRITMO the archive, through FLEPO the restart files
#include <algorithm>
#include <cmath>
#include <string>

#include "control/control.h"
#include "drivers/drivers.h"
#include "electronic/electronic.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr int kMostPoints = 100;
constexpr double kNoValue = -100.0;          // list values below this mark the end of the list
constexpr double kFlatCurve = 1.0e-8;        // a determinant this small gives a linear prediction
const double kLargestMove = double(0.2f);   // a predicted move beyond this is not trusted

double& pathCoordinate() { return GEOARR.GEO(PATHCT.PATHTYP, PATHCT.PATHAT); }

void keepPoint(int k) {
  for (int i = 1; i <= OPTVAR.NVAR; ++i) PATHSV.PSVARS(k, i) = OPTVAR.XPARAM(i);
}

// Optimises the current point; false when it ran out of time, which ends the job with that
// point's dump, so no later point overwrites it and none is reported unconverged.
bool optimise(double& heat) {
  FLEPO(OPTVAR.XPARAM.raw(), OPTVAR.NVAR, heat);
  return ITCOUNT.TERMCODE != -1;
}

void report(double& heat) {
  WRITMO(OPTCTL.TSTART, heat);
  OPTCTL.TSTART = SECOND();
}

void banner(const char* fmt) {
  const bool bond = PATHCT.PATHTYP == 1;
  const double value = pathCoordinate() * (bond ? 1.0 : kPathDegreesPerRadian);
  WRITEF(6, fmt, value, bond ? "ANGSTROMS " : "DEGREES   ");
}

bool firstPoints(double& heat);

}  // namespace

// Per variable the parabola through (C1, x1), (C2, x2), (C3, x3), evaluated at R.
void extrapolatePath(double R) {
  auto& ps = PATHSV;
  const double C1 = ps.PSC1, C2 = ps.PSC2, C3 = ps.PSC3;
  const double D = (C1 * C1 - C2 * C2) * (C2 - C3) - (C2 * C2 - C3 * C3) * (C1 - C2);
  double a = 0.0, b = 0.0;
  if (std::fabs(D) >= kFlatCurve) {
    a = (C2 - C3) / D;
    b = (C1 - C2) / D;
  }
  const double c = 1.0 / (C2 - C3);
  const double d = c * (C2 * C2 - C3 * C3);
  bool unstable = false;
  for (int i = 1; i <= OPTVAR.NVAR; ++i) {
    const double x1 = ps.PSVARS(1, i), x2 = ps.PSVARS(2, i), x3 = ps.PSVARS(3, i);
    const double d1 = x1 - x2, d2 = x2 - x3;
    const double A = a * d1 - b * d2;
    const double B = c * d2 - A * d;
    const double C = x3 - (C3 * A + B) * C3;
    OPTVAR.XPARAM(i) = (R * A + B) * R + C;
    ps.PSVARS(1, i) = x2;
    ps.PSVARS(2, i) = x3;
    if (std::fabs(OPTVAR.XPARAM(i) - x3) > kLargestMove) unstable = true;
  }
  if (unstable) {
    WRITEF(6, "(' GEOMETRY TOO UNSTABLE FOR EXTRAPOLATION TO BE USED'/ ,' - THE LAST GEOMETRY IS BEING USED TO "
              "START THE NEXT'     ,' CALCULATION')");
    for (int i = 1; i <= OPTVAR.NVAR; ++i) OPTVAR.XPARAM(i) = ps.PSVARS(3, i);
  }
  ps.PSC1 = C2;
  ps.PSC2 = C3;
  ps.PSC3 = R;
}

void PATHS() {
  auto& ps = PATHSV;
  const auto& value = PATHCT.PATHVAL;
  // With STEP or POINT alone the job reader took the path for one of constant steps and read
  // no list of values; the list holds nothing of this job.
  if (hasKey(KEYLINE, "STEP") || hasKey(KEYLINE, "POINT")) {
    WRITEF(6, "(//10X,A)", " A PATH OF CONSTANT STEPS NEEDS BOTH STEP AND POINT");
    STOP("constant-step path without STEP or POINT");
  }
  ps.PSNEXT = 1;
  bool resumed = hasKey(KEYLINE, "RESTAR");
  if (resumed) {
    restorePathState();
    WRITEF(6, "(//10X,' RESTARTING AT POINT',I3)", ps.PSNEXT);
  }
  double heat = 0.0;
  if (ps.PSNEXT < 3) {
    resumed = false;  // the first two points start from the geometry or the dump as they are
    if (!firstPoints(heat)) return;
  }
  while (ps.PSNEXT <= kMostPoints && value(ps.PSNEXT) >= kNoValue) {
    const double R = value(ps.PSNEXT);
    pathCoordinate() = R;
    banner("(1X,16('*****')//19X,'REACTION COORDINATE = '     ,F12.4,2X,A10,19X//1X,16('*****'))");
    // A resumed point has had its prediction and its move down the history already.
    if (!resumed) extrapolatePath(R);
    resumed = false;
    if (!optimise(heat)) return;
    report(heat);
    keepPoint(3);
    ++ps.PSNEXT;
  }
}

namespace {

// The first point at the geometry's own value, the second at the list's second value.
bool firstPoints(double& heat) {
  auto& ps = PATHSV;
  const auto& value = PATHCT.PATHVAL;
  if (ps.PSNEXT == 1) {
    WRITEF(6, "('  ABOUT TO ENTER FLEPO FROM PATH')");
    OPTCTL.TSTART = SECOND();
    if (!optimise(heat)) return false;
    WRITEF(6, "('  OPTIMIZED VALUES OF PARAMETERS, INITIAL POINT')");
    report(heat);
  }
  pathCoordinate() = value(2);
  if (ps.PSNEXT == 1) {
    ps.PSC1 = ps.PSC2 = value(1);
    ps.PSC3 = value(2);
    if (value(2) < kNoValue) STOP("reaction path with one point");
    keepPoint(1);
    keepPoint(2);
    ps.PSNEXT = 2;
  }
  if (!optimise(heat)) return false;
  banner("(1X,16('*****')//17X,'REACTION COORDINATE = '        ,F12.4,2X,A10,19X//1X,16('*****'))");
  report(heat);
  keepPoint(3);
  ps.PSNEXT = 3;
  return true;
}

}  // namespace
}  // namespace quelt
