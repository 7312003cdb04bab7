// GRID - the heat of formation over a rectangular grid of two geometric coordinates, all other
// variables optimised at every point. The grid is walked row by row in serpentine order, each
// row running the other way, so every point starts from a neighbour's optimum. At the end the
// grid is printed and archived as a table in ascending order of both coordinates and written
// to the plot file. The grid state lives in GRIDW, so the optimiser's restart dumps carry it
// and RESTART resumes at the point that was running.
// Reads  KEYLINE, GRIDDM, OPTVAR    Writes GRIDW, GEOARR.GEO, OPTVAR.XPARAM; the listing, the
//        archive (unit 12), the plot file UMP (unit 20), through FLEPO the restart files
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

constexpr int kDefaultSide = 11;  // points along each coordinate
constexpr int kMaxSide = 23;      // with " MAX"

struct Grid {
  int n1 = kDefaultSide, n2 = kDefaultSide;  // rows (first coordinate), columns (second)
  double step1 = 0.0, step2 = 0.0;           // internal units
  double start1 = 0.0, start2 = 0.0;         // the coordinates' values in the geometry
  double shown1 = 1.0, shown2 = 1.0;         // print factors
};

double& first() { return GEOARR.GEO(GRIDDM.GRIDTYP1, GRIDDM.GRIDAT1); }
double& second() { return GEOARR.GEO(GRIDDM.GRIDTYP2, GRIDDM.GRIDAT2); }

Grid readGrid();
bool walkGrid(const Grid& g, bool restart, double& cpuTotal);
void printGrid(const Grid& g, double cpuTotal);

}  // namespace

void GRID() {
  const Grid g = readGrid();
  const bool restart = hasKey(KEYLINE, "RESTART");
  auto& w = GRIDW;
  // A negative step starts at the far end, so that every grid covers its coordinate upward
  // from the value in the geometry.
  w.GWVAL1 = g.step1 > 0.0 ? g.start1 : g.start1 - g.step1 * (g.n1 - 1);
  w.GWVAL2 = g.step2 > 0.0 ? g.start2 : g.start2 - g.step2 * (g.n2 - 1);
  w.GWDIR = -1;
  w.GWROW = w.GWCOL = 1;
  w.GWDONE = 0;
  w.GWPOS = 1;
  double cpuTotal = 0.0;  // the CPU time of the grid's optimisations
  if (restart) restorePathState();
  if (!walkGrid(g, restart, cpuTotal)) return;
  printGrid(g, cpuTotal);
}

namespace {

[[noreturn]] void refuse(const char* line, const char* why) {
  WRITEF(6, "(//10X,A)", line);
  STOP(why);
}

// The integer part of a point count's absolute value, held at the largest count the refusal
// prints, so that a huge one is refused as too large rather than overflowing the integer.
int pointCount(double value) { return static_cast<int>(std::min(std::fabs(value), 9999.0)); }

// The grid's coordinates, steps and sizes from the geometry and the keywords.
Grid readGrid() {
  const std::string& k = KEYLINE;
  Grid g;
  if (GRIDDM.GRIDAT1 == 0 || GRIDDM.GRIDAT2 == 0)
    refuse("A GRID NEEDS TWO COORDINATES MARKED -1 IN THE GEOMETRY", "grid without two coordinates");
  if (!hasKey(k, "STEP2")) refuse("A GRID NEEDS BOTH STEP1 AND STEP2", "grid without its second step");
  g.step1 = READA(k, INDEX(k, "STEP1") + 6);
  g.step2 = READA(k, INDEX(k, "STEP2") + 6);
  // A zero step would lay every point of a row or column on one value.
  if (g.step1 == 0.0 || g.step2 == 0.0) refuse("THE GRID STEPS STEP1 AND STEP2 MUST NOT BE ZERO", "zero grid step");
  if (hasKey(k, " MAX")) {
    g.n1 = g.n2 = kMaxSide;
  } else {
    if (hasKey(k, "POINT1")) g.n1 = pointCount(READA(k, INDEX(k, "POINT1") + 7));
    if (hasKey(k, "POINT2")) g.n2 = pointCount(READA(k, INDEX(k, "POINT2") + 7));
  }
  // The heats of the whole grid are kept, and dumped, in one area of fixed size.
  if (static_cast<long>(g.n1) * g.n2 > kGridPoints) {
    WRITEF(6, "(//10X,' A GRID OF',I4,' BY',I4,' POINTS IS TOO LARGE;',/10X,' AT MOST',I4,' POINTS ARE ALLOWED')",
           g.n1, g.n2, kGridPoints);
    STOP("grid too large");
  }
  g.start1 = first();
  g.start2 = second();
  if (GRIDDM.GRIDTYP1 != 1) {
    g.step1 *= kStepRadiansPerDegree;
    g.shown1 = kPathDegreesPerRadian;
  }
  if (GRIDDM.GRIDTYP2 != 1) {
    g.step2 *= kStepRadiansPerDegree;
    g.shown2 = kPathDegreesPerRadian;
  }
  return g;
}

// Optimises every point not yet done, row after row, each row the other way. False when a
// point ran out of time: the job ends with that point's dump.
bool walkGrid(const Grid& g, bool restart, double& cpuTotal) {
  auto& w = GRIDW;
  first() = w.GWVAL1;
  second() = w.GWVAL2;
  double heat = 0.0;
  bool keepDirection = restart;  // a resumed row goes on the way it was running
  for (; w.GWROW <= g.n1; ++w.GWROW) {
    if (!keepDirection) w.GWDIR = -w.GWDIR;
    keepDirection = false;
    for (; w.GWCOL <= g.n2; ++w.GWCOL) {
      w.GWVAL1 = first();
      w.GWVAL2 = second();
      w.GWPOS = w.GWCOL;
      const double clock = SECOND();
      FLEPO(OPTVAR.XPARAM.raw(), OPTVAR.NVAR, heat);
      // A point cut short by the time limit ends the job: its dump is the one to resume from,
      // and no later point may overwrite it or enter the grid unconverged.
      if (ITCOUNT.TERMCODE == -1) return false;
      w.GWHEAT(++w.GWDONE) = heat;
      cpuTotal += SECOND() - clock;
      WRITEF(6, "(/'       FIRST VARIABLE   SECOND VARIABLE         FUNCTION')");
      WRITEF(6, "(' :',F16.5,F16.5,F16.6)", first() * g.shown1, second() * g.shown2, heat);
      GEOUT(6);
      second() += w.GWDIR * g.step2;
    }
    first() += g.step1;
    w.GWCOL = 1;
    second() -= w.GWDIR * g.step2;
  }
  return true;
}

// The heat of row i, column j in ascending order of both coordinates, from the order walked.
double heatAt(const Grid& g, int i, int j) {
  const int row = g.step1 > 0.0 ? i : g.n1 + 1 - i;
  const int column = g.step2 > 0.0 ? j : g.n2 + 1 - j;
  // The first row runs against the sense of STEP2 only after the first flip: it starts at +1.
  const int along = row % 2 == 1 ? column : g.n2 + 1 - column;
  return GRIDW.GWHEAT((row - 1) * g.n2 + along);
}

void printGrid(const Grid& g, double total) {
  WRITEF(6, "(/10X,'HORIZONTAL: VARYING SECOND PARAMETER,',                   /10X,'VERTICAL:   VARYING FIRST "
            "PARAMETER')");
  WRITEF(6, "(/10X,'WHOLE OF GRID, SUITABLE FOR PLOTTING',//)");
  openJobArchive();
  OPEN(20, trimRight(GETNAM("UMP")), FileStatus::New, FileForm::Formatted);
  WRITEF(12, "(' ARCHIVE FILE FOR GRID CALCULATION',/,'GRID OF HEATS',/)");
  WRTTXT(12);
  WRITEF(12, "(/' TOTAL CPU TIME IN FLEPO : ',F10.3/)", total);
  for (int i = 1; i <= g.n1; ++i) {
    FItems row;
    for (int j = 1; j <= g.n2; ++j) row.emplace_back(heatAt(g, i, j));
    WRITEF(6, "(11F7.2)", row);
    WRITEF(12, "(11F7.2)", row);
  }
  const double s1 = std::fabs(g.step1), s2 = std::fabs(g.step2);
  for (int i = 1; i <= g.n1; ++i)
    for (int j = 1; j <= g.n2; ++j)
      WRITEF(20, "(3(1X,F8.3))", g.start2 + (j - 1) * s2, g.start1 + (i - 1) * s1, heatAt(g, i, j));
  CLOSE(20);
}

}  // namespace
}  // namespace quelt
