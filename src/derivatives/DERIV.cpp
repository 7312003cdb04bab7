// DERIV - the gradient driver: the derivatives of the heat of formation with respect to the
// optimisation variables (kcal/mol per angstrom or per radian). Cartesian derivatives of all real
// atoms are turned into variable derivatives through the Jacobian of the coordinates; then the
// full-SCF error function and, under AIDER, the correction towards externally supplied
// derivatives are added.
// Reads  KEYLINE, CALCNO, MOLSPEC, ZMCONN.NATALL, OPTVAR, SYMDEP, SOLIDS, PATHCT.PATHAT
// Writes GRAD, DERIVX, DERIVW.SCFERR, DERIVS.AIDCOR, LSTEP, RSTFLG.JOBLOOP (AIDER);
//        SCFOLD (borrowed for the Jacobian)
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

constexpr double kJacobianStep = 1.0e-7;  // angstrom or radian
constexpr int kAiderScanLines = 1000;

struct DerivJob {
  int calcno = -1;
  bool debug = false;      // DERIV
  bool prec = false;       // central differences in the Jacobian
  bool noXyz = false;      // " XYZ" absent
  bool geoOk = false;      // GEO-OK
  bool oneScf = false;     // 1SCF
  bool aider = false;      // AIDER
  bool noRestart = false;  // RESTART absent
  bool aiderFirst = false;  // the AIDER correction is still to be set at this job's first call
  int aiderCount = -1;      // how many variables the AIDER correction is for
  bool nonVariational = false;
  double fullScfLimit = 0.01;  // entering gradient norm below which the error function is renewed
  std::vector<double> aidval;  // external derivatives, one per variable
};
DerivJob job;
const StateReset jobReset("DERIV", Lifetime::Job, [] { job = DerivJob{}; });

void setUpJob();
void readExternalDerivatives();
void checkAngles(const double* GRAD);

}  // namespace

void DERIV(Array2<double>& GEO, double* GRAD) {
  const auto& mol = MOLSPEC;
  const auto& var = OPTVAR;
  auto& dx = DERIVX;
  auto& scferr = DERIVW.SCFERR;
  if (newJob(job.calcno)) setUpJob();
  const int nvar = var.NVAR;
  if (nvar == 0) return;

  if (job.debug) {
    WRITEF(6, "(' GEO AT START OF DERIV')");
    FItems items;
    for (int i = 1; i <= ZMCONN.NATALL; ++i)
      for (int m = 1; m <= 3; ++m) items.emplace_back(GEO(m, i));
    WRITEF(6, "(F19.5,2F12.5)", items);
  }

  double gin = 0.0;
  for (int i = 1; i <= nvar; ++i) {
    dx.GPREV(i) = GRAD[i - 1];
    dx.VARVAL(i) = GEO(var.VARLOC(2, i), var.VARLOC(1, i));
    gin += GRAD[i - 1] * GRAD[i - 1];
  }
  gin = std::sqrt(gin);

  // Route. A non-variational wavefunction takes the analytical C.I. route unless NOANCI is
  // given or every orbital is occupied; then the frozen-density gradient is corrected by the
  // full-SCF error function, renewed near convergence or on every call of a single point.
  bool refresh = false, analytical = false;
  if (job.nonVariational) {
    analytical = !hasKey(KEYLINE, "NOANCI") && mol.NORBTOT != mol.NOPENHI;
    refresh = !analytical && (gin < job.fullScfLimit || job.oneScf);
  }

  if (SYMDEP.NDEP != 0) SYMTRY();
  GMETRY(GEO, dx.CARTXYZ);
  if (analytical) {
    // Before the Jacobian below: the relaxation reads the C.I.'s table in SCFOLD, which the
    // Jacobian then overwrites.
    if (job.debug) WRITELIST(6, {"DOING ANALYTICAL C.I. DERIVATIVES"});
    DERNVO(dx.CARTXYZ, dx.CARTDER);
  } else {
    if (job.debug) WRITELIST(6, {"DOING VARIATIONALLY OPIMIZED DERIVATIVES"});
    DCART(dx.CARTXYZ, dx.CARTDER);
  }

  int ncol = 0;
  auto& b = SCFOLD.RAW;
  JCARIN(dx.CARTXYZ, dx.VARVAL, kJacobianStep, job.prec, b.raw(), b.size(), ncol);
  MXM(b.raw(), nvar, dx.CARTDER.raw(), ncol, GRAD, 1);
  const double scale = job.prec ? 0.5 / kJacobianStep : 1.0 / kJacobianStep;
  for (int i = 0; i < nvar; ++i) GRAD[i] *= scale;

  if (job.noXyz && !job.geoOk && nvar >= 3 * mol.NATREAL - 6 && SOLIDS.NTVEC == 0) checkAngles(GRAD);

  if (refresh) {
    if (job.debug) WRITELIST(6, {"DOING FULL SCF DERIVATIVES"});
    DERITR(scferr.raw(), GEO);
    for (int i = 1; i <= nvar; ++i) scferr(i) -= GRAD[i - 1];
  }

  const double gg = DOT(GRAD, GRAD, nvar), pp = DOT(dx.GPREV.raw(), dx.GPREV.raw(), nvar);
  LSTEP = DOT(GRAD, dx.GPREV.raw(), nvar) / std::sqrt(gg * pp + 1.0e-20);

  for (int i = 1; i <= nvar; ++i) GRAD[i - 1] += scferr(i);

  if (job.aider) {
    auto& cor = DERIVS.AIDCOR;
    if (job.aiderFirst) {
      for (int i = 1; i <= nvar; ++i) cor(i) = -(job.aidval[i - 1] + GRAD[i - 1]);
      job.aiderFirst = false;
    }
    // The correction belongs to the variables it was made for, not to the Cartesian coordinates
    // a later driver of the job may work in.
    if (nvar == job.aiderCount)
      for (int i = 1; i <= nvar; ++i) GRAD[i - 1] += cor(i);
  }

  if (job.debug) {
    FItems g, e;
    for (int i = 1; i <= nvar; ++i) {
      g.emplace_back(GRAD[i - 1]);
      e.emplace_back(scferr(i));
    }
    WRITEF(6, "(' GRADIENTS')");
    WRITEF(6, "(10F8.3)", g);
    if (refresh) {
      WRITEF(6, "(' ERROR FUNCTION')");
      WRITEF(6, "(10F8.3)", e);
    }
    WRITEF(6, "(' COSINE OF SEARCH DIRECTION =',F30.6)", LSTEP);
  }
}

namespace {

void setUpJob() {
  const auto& mol = MOLSPEC;
  job.debug = hasKey(KEYLINE, "DERIV");
  job.prec = hasKey(KEYLINE, "PREC");
  job.noXyz = !hasKey(KEYLINE, " XYZ");
  job.geoOk = hasKey(KEYLINE, "GEO-OK");
  const bool ci = hasKey(KEYLINE, "C.I.");
  job.oneScf = hasKey(KEYLINE, "1SCF");
  job.aider = hasKey(KEYLINE, "AIDER");
  job.noRestart = !hasKey(KEYLINE, "RESTART");
  job.aiderFirst = job.aider && job.noRestart;
  job.aidval.assign(static_cast<std::size_t>(std::max(OPTVAR.NVAR, 1)), 0.0);
  job.aiderCount = OPTVAR.NVAR;

  if (job.aider) {
    // An AIDER job is the last of the run whether or not its block is read, so that the block
    // is never taken for the next job's keywords.
    RSTFLG.JOBLOOP = 0;
    if (job.noRestart) {
      readExternalDerivatives();
    } else {
      // Only the least-squares and SIGMA restart files carry the correction; any other
      // calculation would resume on the plain semi-empirical surface without a word.
      const Route r = chooseCalculation(KEYLINE, PATHCT.PATHAT);
      if (r != Route::Nllsq && r != Route::Sigma) {
        WRITEF(6, "(//,A,/,A)", " KEYWORD \"AIDER\" WITH \"RESTART\" NEEDS NLLSQ OR SIGMA:",
               " NO OTHER RESTART FILE HOLDS THE AIDER CORRECTION.  JOB STOPPED");
        STOP("AIDER with RESTART of a calculation whose restart file lacks the correction");
      }
    }
  }
  if (job.noRestart)
    for (int i = 1; i <= OPTVAR.NVAR; ++i) DERIVW.SCFERR(i) = 0.0;
  job.fullScfLimit = hasKey(KEYLINE, "PREC") ? 0.0001 : 0.01;
  job.nonVariational = (mol.NCLOSED < mol.NOPENHI && mol.OCCOPEN != 2.0 && mol.OCCOPEN != 0.0) || ci;
}

[[noreturn]] void aiderMissing() {
  WRITEF(6, "(//,A)", " KEYWORD \"AIDER\" SPECIFIED, BUT NOT");
  WRITEF(6, "(A)", " PRESENT AFTER Z-MATRIX.  JOB STOPPED");
  STOP("AIDER block missing");
}

// Splits a data line into the words a free-format read sees: separated by blanks or commas.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::string cur;
  for (char c : line) {
    if (c == ' ' || c == ',' || c == '\t') {
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) w.push_back(cur);
  return w;
}

void printValues(const char* heading, const std::vector<double>& v, std::size_t n) {
  WRITEF(6, "(/,A,/)", heading);
  FItems items;
  for (std::size_t k = 0; k < n; ++k) items.emplace_back(v[k]);
  WRITEF(6, "(5F12.6)", items);
}

// The externally supplied derivatives: the block after the line holding "AIDER" in the data
// file itself, one value per internal coordinate of the Z-matrix in its order.
void readExternalDerivatives() {
  const auto& var = OPTVAR;
  const auto& sym = SYMDEP;
  const int natall = ZMCONN.NATALL;
  if (!openForReading(5, GETNAM("FOR005"))) aiderMissing();
  REWIND(5);
  std::string line;
  for (int k = 0; k < 3; ++k)
    if (readLine(5, line) != ReadResult::Ok) aiderMissing();
  bool found = false;
  for (int k = 0; k < kAiderScanLines && !found; ++k) {
    if (readLine(5, line) != ReadResult::Ok) aiderMissing();
    found = hasKey(upperCase(padded(line, 80)), "AIDER");
  }
  if (!found) aiderMissing();

  const std::size_t count = natall < 3 ? 1 : static_cast<std::size_t>(3 * natall - 6);
  std::vector<double> values;
  values.reserve(count);
  bool failed = false;
  while (values.size() < count && !failed) {
    if (readLine(5, line) != ReadResult::Ok) {
      failed = true;
      break;
    }
    for (const std::string& w : words(line)) {
      if (values.size() == count) break;
      double v = 0.0;
      if (readListRecords({w}, {FRef(v)}) != ReadResult::Ok) {
        failed = true;
        break;
      }
      values.push_back(v);
    }
  }
  if (failed) {
    WRITEF(6, "(//,A)", "  FAULT IN READ OF AB INITIO DERIVATIVES");
    WRITEF(6, "(A)", "  DERIVATIVES READ IN ARE AS FOLLOWS");
    // Only the values actually read: the slot of the failing value holds nothing.
    FItems items;
    for (double v : values) items.emplace_back(v);
    WRITEF(6, "(6F12.6)", items);
    STOP("AIDER values unreadable");
  }
  printValues(" AB-INITIO DERIVATIVES IN KCAL/MOL/(ANGSTROM OR RADIAN)", values, count);

  const int nvar = var.NVAR;
  std::vector<double>& aid = job.aidval;
  for (int i = 1; i <= nvar; ++i) {
    const int a = var.VARLOC(1, i), c = var.VARLOC(2, i);
    const int pos = a < 4 && a != 3 ? 1 : a == 3 ? c + 1 : 3 * a - 9 + c;
    if (pos > static_cast<int>(count)) {
      WRITEF(6, "(//,A,I3,A,I2,A)", " THE AB-INITIO DERIVATIVES HAVE NO VALUE FOR ATOM", a, ", COORDINATE", c,
             ".  JOB STOPPED");
      STOP("AIDER value missing for a variable");
    }
    aid[i - 1] = values[static_cast<std::size_t>(pos - 1)];
  }
  printValues(" AB-INITIO DERIVATIVES FOR VARIABLES", aid, static_cast<std::size_t>(nvar));

  if (sym.NDEP != 0) {
    for (int i = 1; i <= nvar; ++i) {
      const int a = var.VARLOC(1, i), c = var.VARLOC(2, i);
      const double v = aid[i - 1];
      for (int k = 1; k <= sym.NDEP; ++k)
        if (sym.LOCPAR(k) == a && (sym.IDEPFN(k) == c || (c == 3 && sym.IDEPFN(k) == 14))) aid[i - 1] += v;
    }
    printValues(" AB-INITIO DERIVATIVES AFTER SYMMETRY WEIGHTING", aid, static_cast<std::size_t>(nvar));
  }
}

// A bond angle at 0 or 180 degrees makes the dihedral that hangs on it meaningless, and the
// internal-coordinate gradient then misses what the Cartesian one shows.
void checkAngles(const double* GRAD) {
  const auto& var = OPTVAR;
  const auto& dx = DERIVX;
  const int nvar = var.NVAR;
  const double g2 = DOT(GRAD, GRAD, nvar);
  if (g2 >= 2.0) return;
  const double c2 = DOT(dx.CARTDER.raw(), dx.CARTDER.raw(), 3 * MOLSPEC.NATREAL);
  if (c2 <= std::max(4.0 * g2, 4.0)) return;
  for (int i = 1; i <= nvar; ++i) {
    const int a = var.VARLOC(1, i);
    if (var.VARLOC(2, i) != 2 || a < 4) continue;
    const double value = dx.VARVAL(i);
    // The divisor is 3.141, not pi: the integer part is taken toward zero.
    const int n = static_cast<int>(value / 3.141);
    if (std::abs(value - n * 3.1415926) >= 0.005) continue;
    WRITEF(6, "(//,3(A,/),I3,A)", " INTERNAL COORDINATE DERIVATIVES DO NOT REFLECT", " CARTESIAN COORDINATE DERIVATIVES",
           " TO CORRECT ERROR, INCREASE DIHEDRAL OF ATOM", a, " BY 90 DEGREES");
    WRITEF(6, "(//,A)", "     CURRENT GEOMETRY");
    GEOUT(6);
    STOP("bond angle at 0 or 180 degrees");
  }
}

}  // namespace
}  // namespace quelt
