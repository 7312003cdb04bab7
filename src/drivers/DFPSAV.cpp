// DFPSAV - the restart file of the default optimiser and of the path drivers that run it: the
// optimiser's state, the inverse Hessian, the path or grid state and the full-SCF error
// function go to FOR009, the density matrices to FOR010; a RESTART job reads them back. At a
// time-out the listing also gets a geometry to start again from. Every record is checked for
// its size when read, so a file written by another saver or for another molecule or variable
// count is refused, never misread.
// Reads  OPTVAR.NVAR, OPTHESS.HPACKED, GRADVEC.GRAD, DERIVW.SCFERR, PATHCT.PATHAT, PATHSV,
//        PATHKS, GRIDW, DENSMAT, MOLSPEC (NORBTOT, NELALF, NATREAL), ZMCONN, REACTW, KEYLINE,
//        JOBTEXT
// Writes (reading) the same areas; (time-out) GEOARR.GEO and ZMCONN.NA, NB, NC of the printout
#include <algorithm>
#include <string>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

constexpr int kIntegers = 9, kReals = 9;
constexpr std::size_t kFirstRecordBytes = 4 * kIntegers + 8 * kReals + 8 + 8;

// The records that depend on the path keywords, evaluated on the calling job's keywords.
struct Layout {
  long nvar;
  bool pathPoints;  // a path over a list of points
  bool pathSteps;   // a path of constant steps
  bool grid;        // a two-dimensional grid
  long packed;      // elements of a density matrix
  bool uhf;
};

Layout layout() {
  Layout l{};
  l.nvar = OPTVAR.NVAR;
  l.pathPoints = PATHCT.PATHAT != 0 && !hasKey(KEYLINE, "STEP");
  l.pathSteps = PATHCT.PATHAT != 0 && hasKey(KEYLINE, "STEP");
  l.grid = hasKey(KEYLINE, "STEP1");
  const long o = MOLSPEC.NORBTOT;
  l.packed = o * (o + 1) / 2;
  l.uhf = MOLSPEC.NELALF != 0;
  return l;
}

// Reads one record of the expected size or refuses the file with a sentence that says why.
void readChecked(RecordReader& r, int unit, const char* what, std::size_t bytes, const std::string& mismatch) {
  if (r.readFrom(unit, what) != ReadResult::Ok)
    runtimeError(std::string("The ") + what + " ended before all its records were read");
  if (r.size() != bytes) runtimeError(mismatch);
}

void zeroUnusedCoordinates() {
  auto& geo = GEOARR.GEO;
  const int natall = ZMCONN.NATALL;
  if (natall >= 1) geo(1, 1) = geo(2, 1) = geo(3, 1) = 0.0;
  if (natall >= 2) geo(2, 2) = geo(3, 2) = 0.0;
  if (natall >= 3) geo(3, 3) = 0.0;
}

void printTimeUp(double heat);
void writeFiles(double time, const double* x, const double* gd, const double* xlast, double heat,
                const FlepoRestart& state);
void readFiles(double& time, double* x, double* gd, double* xlast, double& heat, FlepoRestart& state);

}  // namespace

void DFPSAV(double& TOTIME, double* XPARAM, double* GD, double* XLAST, double& FUNCT, FlepoRestart& STATE) {
  OPEN(9, trimRight(GETNAM("FOR009")), FileStatus::Unknown, FileForm::Unformatted);
  OPEN(10, trimRight(GETNAM("FOR010")), FileStatus::Unknown, FileForm::Unformatted);
  REWIND(9);
  REWIND(10);
  if (STATE.mode == 0) {
    readFiles(TOTIME, XPARAM, GD, XLAST, FUNCT, STATE);
    return;  // both units stay open: the SCF cycle reads the density file again
  }
  if (STATE.mode == 1) printTimeUp(FUNCT);
  writeFiles(TOTIME, XPARAM, GD, XLAST, FUNCT, STATE);
  CLOSE(9);
  CLOSE(10);
}

namespace {

void printTimeUp(double heat) {
  auto& zm = ZMCONN;
  auto& geo = GEOARR.GEO;
  WRITEF(6, "(//10X,'- - - - - - - TIME UP - - - - - - -',//)");
  if (hasKey(KEYLINE, "SADDLE")) {
    WRITEF(6, "(//10X,' NO RESTART EXISTS FOR SADDLE',//       10X,' HERE IS A DATA-FILE FILES THAT MIGHT BE "
              "SUITABLE',/       10X,' FOR RESTARTING THE CALCULATION',///)");
    WRITEF(6, "(A)", padded(KEYLINE, 241));
    WRITEF(6, "(A)", padded(JOBTEXT.JOBCOMMENT, 81));
    WRITEF(6, "(A)", padded(JOBTEXT.JOBTITLE, 81));
    // Both structures of the search, the moving one first. They share one notation, so the
    // other one is printed in the notation of the first; marking it Cartesian would show the
    // internal coordinates of a search without " XYZ" as nonsense.
    const bool internal = zm.NA(1) == 0;
    for (int pass = 1; pass <= 2; ++pass) {
      if (internal) zeroUnusedCoordinates();
      GEOUT(-6);
      for (int i = 1; i <= zm.NATALL; ++i)
        for (int m = 1; m <= 3; ++m) geo(m, i) = REACTW.REFGEO(m, i);
    }
    WRITEF(6, "(///10X,'CALCULATION TERMINATED HERE')");
    STOP("time up in a transition-state search");
  }
  WRITEF(6, "(//10X,' - THE CALCULATION IS BEING DUMPED TO DISK',  /10X,'   RESTART IT USING THE MAGIC WORD "
            "\"RESTART\"')");
  WRITEF(6, "(//10X,'CURRENT VALUE OF HEAT OF FORMATION ='      ,F12.6)", heat);
  if (zm.NA(1) == kCartesianInput) {
    const int n = MOLSPEC.NATREAL;
    Array2<double> cartesian("DFPSAV.cartesian", 3, std::max(n, 1));
    for (int i = 1; i <= n; ++i)
      for (int m = 1; m <= 3; ++m) cartesian(m, i) = geo(m, i);
    XYZINT(cartesian, n, zm.NA, zm.NB, zm.NC, 1.0, geo);
  }
  zeroUnusedCoordinates();
  zm.NA(1) = 0;
  GEOUT(6);
}

// The first record: nine integers, nine reals, the time used and the heat. These two are the
// only functions that know where each value of the state sits in it; the slots they leave
// unused are written as zeros and skipped when read.
void putState(RecordWriter& w, const FlepoRestart& s, double time, double heat) {
  const int integers[kIntegers] = {s.cycle, s.sinceReset, s.evaluations, s.resetRequest, s.nscf, 0, 0, 0, s.mode};
  const double reals[kReals] = {s.alpha,     s.cosine,     s.dirNorm, s.predictedDrop, s.trialStep,
                                s.petersHeat, s.longest,   s.timeUsed, 0.0};
  for (int v : integers) w.put(static_cast<std::int32_t>(v));
  w.put(reals, kReals).put(time).put(heat);
}

void getState(RecordReader& r, FlepoRestart& s, double& time, double& heat) {
  int integers[kIntegers];
  double reals[kReals];
  for (int& v : integers) v = r.getInt();
  r.get(reals, kReals);
  time = r.getReal();
  heat = r.getReal();
  s.cycle = integers[0];
  s.sinceReset = integers[1];
  s.evaluations = integers[2];
  s.resetRequest = integers[3];
  s.nscf = integers[4];
  s.mode = integers[8];
  s.alpha = reals[0];
  s.cosine = reals[1];
  s.dirNorm = reals[2];
  s.predictedDrop = reals[3];
  s.trialStep = reals[4];
  s.petersHeat = reals[5];
  s.longest = reals[6];
  s.timeUsed = reals[7];
}

void writeFiles(double time, const double* x, const double* gd, const double* xlast, double heat,
                const FlepoRestart& state) {
  const Layout l = layout();
  RecordWriter w;
  putState(w, state, time, heat);
  w.writeTo(9);
  w.put(x, l.nvar).put(gd, l.nvar).writeTo(9);
  w.put(xlast, l.nvar).put(GRADVEC.GRAD.raw(), l.nvar).writeTo(9);
  w.put(&OPTHESS.HPACKED(1), l.nvar * (l.nvar + 1) / 2).writeTo(9);
  if (l.pathPoints) {
    for (int i = 1; i <= l.nvar; ++i)
      for (int k = 1; k <= 3; ++k) w.put(PATHSV.PSVARS(k, i));
    w.writeTo(9);
    w.put(static_cast<std::int32_t>(PATHSV.PSNEXT)).put(PATHSV.PSC1).put(PATHSV.PSC2).put(PATHSV.PSC3).writeTo(9);
  }
  if (l.pathSteps) {
    w.put(static_cast<std::int32_t>(PATHKS.PKNEXT)).writeTo(9);
    w.put(PATHKS.PKCURV).writeTo(9);
    for (int k = 1; k <= PATHKS.PKNEXT; ++k) w.put(PATHKS.PKHEAT(k));
    w.writeTo(9);
  }
  if (l.grid) {
    const auto& g = GRIDW;
    for (int v : {g.GWDONE, g.GWROW, g.GWCOL, g.GWPOS, g.GWDIR}) w.put(static_cast<std::int32_t>(v));
    w.writeTo(9);
    w.put(g.GWVAL1).put(g.GWVAL2).writeTo(9);
    for (int k = 1; k <= g.GWDONE; ++k) w.put(g.GWHEAT(k));
    w.writeTo(9);
  }
  w.put(DERIVW.SCFERR.raw(), l.nvar).writeTo(9);

  w.put(DENSMAT.PALPHA.raw(), l.packed).writeTo(10);
  if (l.uhf) w.put(DENSMAT.PBETA.raw(), l.packed).writeTo(10);
}

void readFiles(double& time, double* x, double* gd, double* xlast, double& heat, FlepoRestart& state) {
  const Layout l = layout();
  const std::string nv = std::to_string(l.nvar);
  RecordReader r;
  const ReadResult first = r.readFrom(9, "the restart file FOR009");
  if (first != ReadResult::Ok) {
    WRITEF(6, "(//10X,'NO RESTART FILE EXISTS!')");
    STOP("no restart file");
  }
  if (r.size() != kFirstRecordBytes)
    runtimeError("The restart file FOR009 was not written by the default optimiser or a path driver: its first "
                 "record holds " + std::to_string(r.size()) + " bytes, not " + std::to_string(kFirstRecordBytes));
  getState(r, state, time, heat);

  // The variables' record tells the variable count of the job that wrote the file.
  if (r.readFrom(9, "the restart file FOR009") != ReadResult::Ok)
    runtimeError("The restart file FOR009 ended before all its records were read");
  if (r.size() != static_cast<std::size_t>(16 * l.nvar))
    runtimeError("The restart file FOR009 was written for another job: it holds " + std::to_string(r.size() / 16) +
                 " variables, this job has " + nv);
  r.get(x, l.nvar);
  r.get(gd, l.nvar);
  readChecked(r, 9, "restart file FOR009", 16 * l.nvar,
              "The restart file FOR009 was written for another job: its third record does not hold " + nv +
                  " variables");
  r.get(xlast, l.nvar);
  r.get(GRADVEC.GRAD.raw(), l.nvar);
  const long packed = l.nvar * (l.nvar + 1) / 2;
  readChecked(r, 9, "restart file FOR009", 8 * packed,
              "The restart file FOR009 was written for another job: its Hessian is not of order " + nv);
  r.get(&OPTHESS.HPACKED(1), packed);

  const std::string pathMismatch =
      "The restart file FOR009 does not hold the path or grid records that this job's keywords expect";
  if (l.pathPoints) {
    readChecked(r, 9, "restart file FOR009", 24 * l.nvar, pathMismatch);
    for (int i = 1; i <= l.nvar; ++i)
      for (int k = 1; k <= 3; ++k) PATHSV.PSVARS(k, i) = r.getReal();
    readChecked(r, 9, "restart file FOR009", 4 + 24, pathMismatch);
    PATHSV.PSNEXT = r.getInt();
    PATHSV.PSC1 = r.getReal();
    PATHSV.PSC2 = r.getReal();
    PATHSV.PSC3 = r.getReal();
  }
  if (l.pathSteps) {
    readChecked(r, 9, "restart file FOR009", 4, pathMismatch);
    const int count = r.getInt();
    if (count < 0 || count > PATHKS.PKHEAT.size()) runtimeError(pathMismatch);
    readChecked(r, 9, "restart file FOR009", 8, pathMismatch);
    PATHKS.PKCURV = r.getReal();
    readChecked(r, 9, "restart file FOR009", 8 * static_cast<std::size_t>(count), pathMismatch);
    PATHKS.PKNEXT = count;
    r.get(PATHKS.PKHEAT.raw(), count);
  }
  if (l.grid) {
    auto& g = GRIDW;
    readChecked(r, 9, "restart file FOR009", 20, pathMismatch);
    const int done = r.getInt();
    if (done < 0 || done > g.GWHEAT.size()) runtimeError(pathMismatch);
    g.GWDONE = done;
    g.GWROW = r.getInt();
    g.GWCOL = r.getInt();
    g.GWPOS = r.getInt();
    g.GWDIR = r.getInt();
    readChecked(r, 9, "restart file FOR009", 16, pathMismatch);
    g.GWVAL1 = r.getReal();
    g.GWVAL2 = r.getReal();
    readChecked(r, 9, "restart file FOR009", 8 * static_cast<std::size_t>(done), pathMismatch);
    r.get(g.GWHEAT.raw(), done);
  }
  readChecked(r, 9, "restart file FOR009", 8 * l.nvar,
              "The restart file FOR009 was written for another job: its last record does not hold " + nv +
                  " variables");
  r.get(DERIVW.SCFERR.raw(), l.nvar);

  const std::string densityMismatch = "The density file FOR010 was written for another molecule: it does not hold " +
                                      std::to_string(l.packed) + " density elements a record";
  readChecked(r, 10, "density file FOR010", 8 * l.packed, densityMismatch);
  r.get(DENSMAT.PALPHA.raw(), l.packed);
  if (l.uhf) {
    readChecked(r, 10, "density file FOR010", 8 * l.packed, densityMismatch);
    r.get(DENSMAT.PBETA.raw(), l.packed);
  }
}

}  // namespace

void restorePathState() {
  const std::size_t n = static_cast<std::size_t>(std::max(OPTVAR.NVAR, 1));
  std::vector<double> gd(n), xlast(n);
  FlepoRestart state;
  state.mode = 0;
  double used = 0.0, heat = 0.0;
  DFPSAV(used, OPTVAR.XPARAM.raw(), gd.data(), xlast.data(), heat, state);
}

}  // namespace quelt
