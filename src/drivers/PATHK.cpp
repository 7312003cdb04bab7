// PATHK - a reaction path of constant steps: the path coordinate starts at its value in the
// geometry and moves by STEP= for POINT= points; at every point all other variables are
// optimised from the previous point's optimum. The profile of coordinates and heats is printed
// and archived at the end. The path state lives in PATHKS, so the optimiser's restart dumps
// carry it and RESTART resumes at the point that was running.
// Reads  KEYLINE, PATHCT (PATHAT, PATHTYP), OPTVAR    Writes PATHKS, PATHCT.PATHVAL (the stepped
//        values, in printed units), GEOARR.GEO, OPTVAR.XPARAM, OPTCTL.TSTART; the listing, the
//        archive (unit 12), through FLEPO the restart files
#include <algorithm>
#include <string>

#include "control/control.h"
#include "drivers/drivers.h"
#include "electronic/electronic.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

double& pathCoordinate() { return GEOARR.GEO(PATHCT.PATHTYP, PATHCT.PATHAT); }

// The path values and their heats in blocks of eight, on the listing and in the archive.
void printProfile(int points) {
  for (int first = 1; first <= points; first += 8) {
    FItems values, heats;
    for (int k = first; k <= std::min(points, first + 7); ++k) {
      values.emplace_back(PATHCT.PATHVAL(k));
      heats.emplace_back(PATHKS.PKHEAT(k));
    }
    for (int unit : {6, 12}) {
      WRITEF(unit, "(8F7.2)", values);
      WRITEF(unit, "(8F7.2,/)", heats);
    }
  }
}

}  // namespace

void PATHK() {
  auto& pk = PATHKS;
  const std::string& keys = KEYLINE;
  double step = READA(keys, INDEX(keys, "STEP"));
  // The job reader has refused counts above the list's capacity; one below zero makes no points.
  const int points = static_cast<int>(std::max(READA(keys, INDEX(keys, "POINT") + 6), 0.0));
  const bool angle = PATHCT.PATHTYP != 1;
  if (angle) step *= kStepRadiansPerDegree;
  const double shown = angle ? kPathDegreesPerRadian : 1.0;

  pk.PKNEXT = 1;
  double cpuTotal = 0.0;
  pk.PKCURV = pathCoordinate();
  if (hasKey(keys, "RESTART")) {
    restorePathState();
    WRITEF(6, "(//10X,' RESTARTING AT POINT ',I3)", pk.PKNEXT);
  }
  pathCoordinate() = pk.PKCURV;

  double heat = 0.0;
  for (int point = pk.PKNEXT; point <= points; ++point) {
    const double clock = SECOND();
    pk.PKCURV = pathCoordinate();
    FLEPO(OPTVAR.XPARAM.raw(), OPTVAR.NVAR, heat);
    // A point cut short by the time limit ends the job: its dump is the one to resume from,
    // and no later point may overwrite it or enter the profile unconverged.
    if (ITCOUNT.TERMCODE == -1) return;
    pk.PKNEXT = point + 1;
    pk.PKHEAT(point) = heat;
    cpuTotal += SECOND() - clock;
    WRITEF(6, "(/'          VARIABLE        FUNCTION')");
    WRITEF(6, "(' :',F16.5,F16.6)", pathCoordinate() * shown, heat);
    GEOUT(6);
    pathCoordinate() += step;
  }

  // The first value is the start in internal units; the table shows printed units throughout.
  PATHCT.PATHVAL(1) *= shown;
  for (int k = 1; k < points; ++k) PATHCT.PATHVAL(k + 1) = PATHCT.PATHVAL(k) + step * shown;
  WRITEF(6, "(/16X,'POINTS ON REACTION PATH ',                                /16X,'AND CORRESPONDING HEATS',//)");
  openJobArchive();
  WRITEF(12, "(' ARCHIVE FILE FOR PATH CALCULATION',/,'A PROFIL OF COORDINATES - HEATS',/)");
  WRTTXT(12);
  WRITEF(12, "(/' TOTAL CPU TIME IN FLEPO : ',F10.3/)", cpuTotal);
  printProfile(points);
}

}  // namespace quelt
