// QUELT - the main routine: has the data file copied, opens the listing and runs the jobs of the
// data file one after another. Each job is read, then exactly one calculation is chosen by its
// keywords (the first match in a fixed order wins), then the steps that follow it, and every
// job ends with the two end-of-job lines.
// Reads  KEYLINE, ZMCONN.NATALL, OPTVAR, PATHCT.PATHAT, ITCOUNT.TERMCODE
// Writes CALCNO, RSTFLG.JOBLOOP, OPTCTL (TSTART, LOWHEAT, PASSFLG, RAPIDOK),
//        ITCOUNT (TERMCODE, SCFSTAT on the single-point route), GRADVEC.GRAD
#include "program/program.h"

#include <string>
#include <unistd.h>

#include "control/control.h"
#include "drivers/drivers.h"
#include "electronic/electronic.h"
#include "properties/properties.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

// Heat of formation (kcal/mol) that the chosen driver or the single point leaves for the
// results report; it carries over from job to job.
double HFORM = 0.0;

// The same credit lines as the keyword check's, with the line on the electrostatic-potential
// extension after them.
void writeCredits() {
  WRITEF(6, kBannerLines);
  WRITEF(6, kCreditLines);
  WRITEF(6, "(10X,'   ELECTROSTATIC-POTENTIAL EXTENSION BY TWO OF THE QUELT DEVELOPERS, 2025')");
}

// The calculation of a job with atoms, once the molecule is set up. Returns whether the report
// route follows it (the other drivers print their own results).
bool runCalculation() {
  const Route route = chooseCalculation(KEYLINE, PATHCT.PATHAT);
  switch (route) {
    case Route::RefusedSinglePoint:
      WRITEF(6, "(//,10X,A)", "1SCF SPECIFIED WITH PATH.  THIS PAIR OF");
      WRITEF(6, "(   10X,A)", "OPTIONS IS NOT ALLOWED");
      return false;
    case Route::SinglePoint: {
      ITCOUNT.TERMCODE = 1;
      ITCOUNT.SCFSTAT = 1;
      OPTCTL.PASSFLG = 1;
      const bool gradientRequest = hasKey(KEYLINE, "GRAD");
      for (int i = 1; i <= OPTVAR.NVAR; ++i) GRADVEC.GRAD(i) = 0.0;
      COMPFG(OPTVAR.XPARAM.raw(), true, HFORM, true, GRADVEC.GRAD.raw(), gradientRequest);
      return true;
    }
    case Route::Saddle:
      REACT1(HFORM);
      return false;
    case Route::Grid:
      GRID();
      return false;
    case Route::PathK:
      PATHK();
      return false;
    case Route::PathS:
      PATHS();
      return false;
    case Route::Force:
      // Force constants and vibrations; the job ends with them, no results report follows.
      FORCE();
      return false;
    case Route::Drc:
      // The trajectory, from the VELO velocities or from rest; it prints its own results.
      DRC(nullptr, nullptr);
      return false;
    case Route::Nllsq:
      // The least-squares minimiser leaves the heat and gradient of its final point to this
      // evaluation.
      NLLSQ(OPTVAR.XPARAM.raw(), OPTVAR.NVAR);
      COMPFG(OPTVAR.XPARAM.raw(), true, HFORM, true, GRADVEC.GRAD.raw(), true);
      return true;
    case Route::Sigma:
      POWSQ(OPTVAR.XPARAM.raw(), OPTVAR.NVAR, HFORM);
      return true;
    case Route::Ef:
      // Dummy atoms count as atoms in this test.
      if (!hasKey(KEYLINE, "GEO-OK") && 3 * ZMCONN.NATALL - 6 < OPTVAR.NVAR) {
        WRITEF(6, "(A)", " EIGENVECTOR FOLLOWING IS NOT RECOMMENDED WHEN");
        WRITEF(6, "(A)", " MORE THAN 3N-6 COORDINATES ARE TO BE OPTIMIZED");
        WRITEF(6, "(A)", " TO CONTINUE, SPECIFY 'GEO-OK'");
        STOP("eigenvector following with more than 3N-6 variables");
      }
      EF(OPTVAR.XPARAM.raw(), OPTVAR.NVAR, HFORM);
      return true;
    case Route::Flepo:
      FLEPO(OPTVAR.XPARAM.raw(), OPTVAR.NVAR, HFORM);
      return true;
  }
  return false;
}

// Everything of a job between its reading and its end-of-job lines.
void runJob() {
  if (ZMCONN.NATALL == 0) return;
  if (hasKey(KEYLINE, "AUTHOR")) writeCredits();
  if (hasKey(KEYLINE, "0SCF")) {
    WRITEF(6, "(A)", " GEOMETRY IN QUELT Z-MATRIX FORMAT");
    GEOUT(6);
    if (hasKey(KEYLINE, " AIGOUT")) {
      WRITEF(6, "(//,A)", "  GEOMETRY IN GAUSSIAN Z-MATRIX FORMAT");
      WRTTXT(6);
      GEOUTG(6);
    }
    return;  // the molecule is not set up
  }
  MOLDAT(0);
  if (hasKey(KEYLINE, "EXTERNAL")) {
    DATIN();
    // The atom-heat sum from the parameters now in force: the atoms' heats of formation plus
    // their isolated-atom energies in kcal/mol.
    double heats = 0.0, eisol = 0.0;
    for (int i = 1; i <= MOLSPEC.NATREAL; ++i) {
      heats += CURTWO.ATHEAT(MOLSPEC.ATNUM(i));
      eisol += CURTWO.ATEISOL(MOLSPEC.ATNUM(i));
    }
    ATPARM.ATHSUM = heats - kEvToKcal * eisol;
  }
  if (!runCalculation()) return;

  // The report route. The termination code is the one this job's driver left: a job that ran
  // out of time (-1) gets no results report, but POLAR and ESP still run.
  OPTCTL.PASSFLG = 1;
  if (ITCOUNT.TERMCODE >= 0) WRITMO(OPTCTL.TSTART, HFORM);
  if (hasKey(KEYLINE, "POLAR")) {
    POLAR();
  }
  if (hasKey(KEYLINE, " ESP")) {
    ESP();
  }
}

}  // namespace

void GETDA1() {
  OPEN(2, GETNAM("FOR005"), FileStatus::Unknown);  // a missing data file is created empty
  CLOSE(5);
  OPEN(5, GETNAM("quelt6.tmp"), FileStatus::Unknown);
  REWIND(5);
  REWIND(2);
  // The first 80 columns of each line; the copy ends at the end of the file or a read error.
  int lines = 0;
  std::string line;
  while (readLine(2, line) == ReadResult::Ok) {
    WRITEF(5, "(A80)", padded(line, 80));
    ++lines;
  }
  REWIND(5);
  if (lines < 3) {
    WRITEF(6, "(A)", " INPUT FILE MISSING OR EMPTY");  // still the console
    STOP("data file missing or empty");
  }
  CLOSE(2);
}

int QUELT() {
  GETDA1();
  CLOSE(6);
  const std::string listing = GETNAM("FOR006");
  // A listing left by an earlier run is replaced, also when this run writes nothing to it.
  unlink(trimRight(listing).c_str());
  OPEN(6, listing, FileStatus::Unknown);
  REWIND(6);
  CALCNO = 0;
  resetRunState();
  RSTFLG.JOBLOOP = 1;
  do {
    ++CALCNO;
    resetJobState();
    OPTCTL.TSTART = SECOND();
    READMO();  // ends the run when the data file holds no further job
    OPTCTL.LOWHEAT = 0.0;
    runJob();
    const double elapsed = SECOND() - OPTCTL.TSTART;
    OPTCTL.RAPIDOK = 0;
    WRITEF(6, "(///,' TOTAL CPU TIME: ',F16.2,' SECONDS')", elapsed);
    WRITEF(6, "(/,' == QUELT DONE ==')");
    flushProgress();  // a finished job keeps its listing whatever happens to the next
  } while (RSTFLG.JOBLOOP != 0);
  return 0;
}

}  // namespace quelt
