// FMAT - the Cartesian force-constant matrix by central differences of gradients, one displaced
// pair of evaluations per coordinate (two pairs and a probe with "PREC"), with the dipole
// derivatives from the densities of the half-step points, under the job's time budget; its
// progress goes to the restart file FOR009 (FORSAV), and "RESTART" resumes at the next row.
// The matrix is kept at half scale (0.25 FACT (H(I,K) + H(K,I)), millidyne per angstrom): the
// mass weights of the frequency analysis compensate it.
// Reads  KEYLINE, XYZREF, ISOMASS, DENSMAT (PTOT; PALPHA, PBETA for the density file), TIMELIM,
//        HESS1, MOLSPEC, ELEMTAB.ELCORE
// Writes ZMCONN (NA(1), ATLAB, NATALL), MOLSPEC.NATREAL, OPTVAR (NVAR, VARLOC, XPARAM as
//        scratch), XYZREF (restored), TIMELIM.TLEFT, the listing, log and console, FOR009/FOR010
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "electronic/electronic.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

constexpr double kInitialStep = 1.0 / 120.0;  // angstrom
constexpr double kFact = 0.00695125;          // kcal/mol/A^2 to millidyne/A
constexpr double kMinStep = 0.005, kMaxStep = 0.05;
constexpr double kTimeFloor = 0.1;
constexpr double kTimeMargin = 10.0;
constexpr double kZeroMass = 1.0e-20;
constexpr double kGradientPreset = 100.0;
constexpr double kOperatorOffset = 1.0e6;

// One progress record on the listing and, unless "NOLOG", on the log and the console.
void progress(bool log, const char* fmt, const FItems& items) {
  WRITEF(6, fmt, items);
  if (log) {
    WRITEF(11, fmt, items);
    writeConsole(fmt, items);
  }
  flushProgress();
}

// The gradient at the current XYZREF, into g (NVAR); returns its norm.
double gradientHere(std::vector<double>& g) {
  const int n = OPTVAR.NVAR;
  double heat = 0.0;
  g[0] = kGradientPreset;
  driverEnergy(XYZREF.raw(), true, heat, true, g.data(), true);
  return std::sqrt(DOT(g.data(), g.data(), n));
}

// The dipole of the current density and geometry into dip (3).
void dipoleHere(double* dip) {
  const int nat = MOLSPEC.NATREAL;
  std::vector<double> q(static_cast<std::size_t>(std::max(nat, 1)), 0.0);
  CHRGE(DENSMAT.PTOT.raw(), q.data());
  for (int i = 1; i <= nat; ++i)
    q[static_cast<std::size_t>(i - 1)] =
        ELEMTAB.ELCORE(MOLSPEC.ATNUM(i)) - q[static_cast<std::size_t>(i - 1)];
  DIPOLE(DENSMAT.PTOT.raw(), q.data(), XYZREF, dip, 0);
}

double& coordinate(int i) { return XYZREF.raw()[i - 1]; }

// The state of one force-constant calculation, shared by its phases.
struct FmatRun {
  FmatRun(double* fcmat, double* dipder, double& heat) : FCMAT(fcmat), DIPDER(dipder), HEAT(heat) {}
  double* FCMAT;   // the packed half-scale matrix
  double* DIPDER;  // dipole derivatives, 3 per coordinate
  double& HEAT;
  int n = 0, nat = 0;  // coordinates, real atoms
  // keywords
  bool verbose = true, log = true, prec = false, restart = false, debug = false, table = false;
  // progress
  int first = 1;        // the first row still to do
  bool written = false;  // the last row wrote the restart file
  double tlast = 0.0;   // TLEFT at the last dump
  double ttotal = 0.0;  // time of the rows done, s
  std::vector<double> fconst;
  // gradients at +1, -1, +1/2 and -1/2 step, the step probe, the error estimate per element
  std::vector<double> gp1, gm1, gph, gmh, probe, err;
  double delta = kInitialStep;
  void save(int steps, int startRow) {
    FORSAV(ttotal, DIPDER, steps, n, FCMAT, XYZREF, n, HEAT, HESS1, startRow, fconst.data());
  }
};

void takeCartesianAtoms(FmatRun& r);
void readKeywords(FmatRun& r);
void startOrResume(FmatRun& r, double timscf, double timder);
void differentiateRow(FmatRun& r, int i);
void addRow(FmatRun& r, int i);
bool chargeRow(FmatRun& r, int i, double stepStart);
void refuseMasslessAtoms(FmatRun& r);

}  // namespace

void FMAT(double* FCMAT, int& NVIBR, double TIMSCF, double TIMDER, double* DIPDER, double& HEAT) {
  FmatRun r(FCMAT, DIPDER, HEAT);
  takeCartesianAtoms(r);
  readKeywords(r);
  startOrResume(r, TIMSCF, TIMDER);
  for (int i = r.first; i <= r.n; ++i) {
    const double stepStart = SECOND();
    differentiateRow(r, i);
    addRow(r, i);
    if (!chargeRow(r, i, stepStart)) {  // out of time: the restart file is written
      NVIBR = -1;
      return;
    }
  }
  refuseMasslessAtoms(r);
  if (r.first <= r.n && hasKey(KEYLINE, "ISOT")) r.save(r.n, 0);
}

namespace {

// Every real atom in input order; the variables are their Cartesian coordinates.
void takeCartesianAtoms(FmatRun& r) {
  auto& zm = ZMCONN;
  auto& var = OPTVAR;
  zm.NA(1) = kCartesianInput;
  int nat = 0;
  for (int i = 1; i <= zm.NATALL; ++i) {
    const int code = zm.ATLAB(i);
    if (code == kDummyAtom || code == kTranslationVector) continue;
    zm.ATLAB(++nat) = code;
  }
  MOLSPEC.NATREAL = nat;
  // The translation vectors follow the real atoms as Cartesian points from the origin, so the
  // cell stays what it is while the atoms move.
  for (int t = 1; t <= SOLIDS.NTVEC; ++t) {
    zm.ATLAB(nat + t) = 107;
    zm.NA(nat + t) = zm.NB(nat + t) = zm.NC(nat + t) = 0;
    for (int m = 1; m <= 3; ++m) GEOARR.GEO(m, nat + t) = SOLIDS.TVEC(m, t);
  }
  zm.NATALL = nat + SOLIDS.NTVEC;
  var.NVAR = 3 * nat;
  r.nat = nat;
  r.n = var.NVAR;
  for (int i = 1; i <= nat; ++i)
    for (int m = 1; m <= 3; ++m) {
      var.VARLOC(1, 3 * (i - 1) + m) = i;
      var.VARLOC(2, 3 * (i - 1) + m) = m;
    }
  const long packed = static_cast<long>(r.n) * (r.n + 1) / 2;
  std::fill(r.FCMAT, r.FCMAT + packed, 0.0);
  const std::size_t un = static_cast<std::size_t>(std::max(r.n, 1));
  for (std::vector<double>* v : {&r.gp1, &r.gm1, &r.gph, &r.gmh, &r.probe, &r.err}) v->assign(un, 0.0);
  r.fconst.assign(un, 0.0);
}

void readKeywords(FmatRun& r) {
  const std::string& k = KEYLINE;
  r.verbose = !hasKey(k, "IRC=");
  r.log = !hasKey(k, "NOLOG");
  r.prec = hasKey(k, "PREC");
  r.restart = hasKey(k, "RESTART") && !hasKey(k, "NLLSQ");
  r.debug = hasKey(k, "FMAT");
  r.table = r.debug && hasKey(k, "LARGE");
  if (r.verbose)
    WRITEF(6, "(//4X,'FIRST DERIVATIVES WILL BE USED IN THE'  ,' CALCULATION OF SECOND DERIVATIVES')");
}

// The budget charged for the start's SCF and gradient, or the rows done read back from the
// restart file; the estimated time of the rows to do.
void startOrResume(FmatRun& r, double timscf, double timder) {
  auto& tl = TIMELIM;
  const int n = r.n;
  r.tlast = tl.TLEFT;
  if (!r.restart) {
    if (timscf > 0.0) tl.TLEFT -= timder + timscf;
  } else {
    int steps = 0;
    int startRow = 0;
    FORSAV(r.ttotal, r.DIPDER, steps, n, r.FCMAT, XYZREF, n, r.HEAT, HESS1, startRow, r.fconst.data());
    r.first = steps + 1;
  }
  double estimate;
  if (r.first == 1) {
    estimate = (timscf + timder) * n * 2.0;
    if (r.prec) estimate *= 2.0;
  } else {
    estimate = static_cast<double>(n - r.first + 1) / (r.first - 1) * r.ttotal;
  }
  if (timscf > 0.0)
    WRITEF(6, "(/10X,'ESTIMATED TIME TO COMPLETE CALCULATION ='       ,F9.2,' SECONDS')", estimate);
  if (r.restart) {
    if (r.first <= n) WRITEF(6, "(/10X,'STARTING AGAIN AT LINE',18X,I4)", r.first);
    WRITEF(6, "(/10X,'TIME USED UP TO RESTART =',F22.2)", r.ttotal);
  }
}

// The gradients on both sides of coordinate i, with "PREC" at two step sizes after a probe that
// sets the step, and the dipole derivative from the half-step points.
void differentiateRow(FmatRun& r, int i) {
  r.delta = kInitialStep;
  double& delta = r.delta;
  if (r.prec) {
    coordinate(i) += kInitialStep;
    const double norm = gradientHere(r.probe);
    coordinate(i) -= delta;
    delta = std::min(std::max(10.0 * delta / norm, kMinStep), kMaxStep);
    if (r.debug) WRITEF(6, "(A,I3,A,F12.5)", " STEP:", i, " DELTA :", delta);
    coordinate(i) += delta;
    const double np = gradientHere(r.gp1);
    if (r.debug) WRITEF(6, "(A,F12.5)", " GNORM +1.0*DELTA", np);
    coordinate(i) -= 2.0 * delta;
    const double nm = gradientHere(r.gm1);
    if (r.debug) WRITEF(6, "(A,F12.5)", " GNORM -1.0*DELTA", nm);
    coordinate(i) += delta;
  } else if (r.debug) {
    WRITEF(6, "(A,I3,A,F12.5)", " STEP:", i, " DELTA :", delta);
  }
  double* dip = &r.DIPDER[3 * (i - 1)];
  double dminus[3] = {0.0, 0.0, 0.0};
  coordinate(i) += 0.5 * delta;
  const double nph = gradientHere(r.gph);
  if (r.debug) WRITEF(6, "(A,F12.5)", " GNORM +0.5*DELTA", nph);
  dipoleHere(dip);
  coordinate(i) -= delta;
  const double nmh = gradientHere(r.gmh);
  if (r.debug) WRITEF(6, "(A,F12.5)", " GNORM -0.5*DELTA", nmh);
  dipoleHere(dminus);
  coordinate(i) += 0.5 * delta;
  for (int m = 0; m < 3; ++m) dip[m] = (dip[m] - dminus[m]) / delta * 0.5;
}

// Row i and column i each receive a quarter of the difference quotient, so the matrix stays
// symmetric and holds half the force constants. "FMAT LARGE" prints the contributions.
void addRow(FmatRun& r, int i) {
  auto& var = OPTVAR;
  const int n = r.n;
  const double c = 0.25 * kFact;
  for (int kk = 1; kk <= n; ++kk) {
    const std::size_t q = static_cast<std::size_t>(kk - 1);
    double d;
    if (r.prec) {
      d = (8.0 * (r.gph[q] - r.gmh[q]) - (r.gp1[q] - r.gm1[q])) / (6.0 * r.delta);
      r.err[q] = (2.0 * (r.gph[q] - r.gmh[q]) - (r.gp1[q] - r.gm1[q])) * kFact / (r.delta * r.delta * r.delta) / 56.0;
    } else {
      d = (r.gph[q] - r.gmh[q]) / r.delta;
    }
    var.XPARAM(kk) = c * d;
  }
  for (int kk = 1; kk <= i; ++kk) r.FCMAT[packedIndex(i, kk) - 1] += var.XPARAM(kk);
  for (int kk = i; kk <= n; ++kk) r.FCMAT[packedIndex(kk, i) - 1] += var.XPARAM(kk);
  if (!r.table) return;
  WRITEF(6, "(A)", " CONTRIBUTIONS TO F-MATRIX");
  WRITEF(6, "(A)", " ELEMENT  +1.0*DELTA  +0.5*DELTA  -0.5*DELTA  -1.0*DELTA   2'ND ORDER 4TH ORDER");
  for (int kk = 1; kk <= n; ++kk) {
    const std::size_t q = static_cast<std::size_t>(kk - 1);
    WRITEF(6, "(I7,6F12.6)", kk, r.gp1[q], r.gph[q], r.gmh[q], r.gm1[q], var.XPARAM(kk), r.err[q]);
  }
}

// The row charged against the budget, its progress line, a dump when the dump interval has
// passed; false when too little time is left for the next row (the restart file is written).
bool chargeRow(FmatRun& r, int i, double stepStart) {
  auto& tl = TIMELIM;
  double t = SECOND() - stepStart;
  tl.TLEFT = std::max(tl.TLEFT - t, kTimeFloor);
  if (t > kOperatorOffset) t -= kOperatorOffset;
  r.ttotal += t;
  if (r.written) {
    progress(r.log, "(' STEP:',I4,' RESTART FILE WRITTEN, INTEGRAL =',F10.2,' TIME LEFT:',F10.2)",
             FItems{FItem(i), FItem(r.ttotal), FItem(tl.TLEFT)});
    r.written = false;
  } else {
    progress(r.log, "(' STEP:',I4,' TIME =',F9.2,' SECS, INTEGRAL =',F10.2,' TIME LEFT:',F10.2)",
             FItems{FItem(i), FItem(t), FItem(r.ttotal), FItem(tl.TLEFT)});
  }
  const double average = r.ttotal / i;
  if (r.tlast - tl.TLEFT > tl.TDUMP) {
    r.tlast = tl.TLEFT;
    r.save(i, 1);
    r.written = true;
  }
  if (i == r.n || tl.TLEFT - kTimeMargin >= average) return true;
  WRITEF(6, "(//10X,'- - - - - - - TIME UP - - - - - - -',//)");
  WRITEF(6, "(/10X,' POINT REACHED =',I4)", i);
  WRITEF(6, "(/10X,' RESTART USING KEY-WORD \"RESTART\"')");
  WRITEF(6, "(10X,'ESTIMATED TIME FOR THE NEXT STEP =',F8.2,  ' SECONDS')", average);
  r.save(i, 1);
  WRITEF(6, "(//10X,'FORCE MATRIX WRITTEN TO DISK')");
  return false;
}

// Every real atom takes part in the vibrations, point charges included, so a massless one
// would make the mass weights infinite: the finished matrix is saved and the run stops.
void refuseMasslessAtoms(FmatRun& r) {
  for (int i = 1; i <= r.nat; ++i) {
    if (ISOMASS(i) < kZeroMass) {
      r.save(r.n, 0);
      WRITEF(6, "(A)", " AT LEAST ONE ATOM HAS A ZERO MASS. A RESTART");
      WRITEF(6, "(A)", " FILE HAS BEEN WRITTEN AND THE JOB STOPPED");
      STOP("an atom without mass in a force-constant calculation");
    }
  }
}

}  // namespace

void FORSAV(double& TIME, double* DIPDER, int& STEPS, int /*unused*/, double* FCMAT, Array2<double>& CARTXYZ,
            int N, double& HEAT, Array2<double>& MODEVECS, int& STARTROW, double* FCONST) {
  OPEN(9, trimRight(GETNAM("FOR009")), FileStatus::Unknown, FileForm::Unformatted);
  OPEN(10, trimRight(GETNAM("FOR010")), FileStatus::Unknown, FileForm::Unformatted);
  REWIND(9);
  REWIND(10);
  const long packed = static_cast<long>(N) * (N + 1) / 2;
  const long o = MOLSPEC.NORBTOT;
  const long density = o * (o + 1) / 2;
  RecordWriter w;
  if (STEPS != 0) {
    if (TIME > kOperatorOffset) TIME -= kOperatorOffset;
    w.put(TIME).put(static_cast<std::int32_t>(STEPS)).put(HEAT).writeTo(9);
    w.put(CARTXYZ.raw(), N).writeTo(9);
    w.put(FCMAT, packed).writeTo(9);
    w.put(DIPDER, 3L * STEPS).writeTo(9);
    for (int j = 1; j <= N; ++j)
      for (int i = 1; i <= N; ++i) w.put(MODEVECS(i, j));
    w.writeTo(9);
    w.put(static_cast<std::int32_t>(STARTROW)).put(FCONST, N).writeTo(9);
    w.put(DENSMAT.PALPHA.raw(), density).writeTo(10);
    if (MOLSPEC.NELALF != 0) w.put(DENSMAT.PBETA.raw(), density).writeTo(10);
    CLOSE(9);
    CLOSE(10);
    return;
  }

  // Reading: both units stay open, the SCF cycle reads the densities itself.
  RecordReader r;
  if (r.readFrom(9, "the restart file FOR009") != ReadResult::Ok) {
    WRITEF(6, "(//10X,'NO RESTART FILE EXISTS!')");
    STOP("no restart file");
  }
  auto insufficient = [] {
    WRITEF(6,
           "(10X,'INSUFFICIENT DATA ON DISK FILES FOR A FORCE ',   'CALCULATION',/10X,'RESTART. PERHAPS THIS "
           "STARTED OF AS A ',  'FORCE CALCULATION ')");
    WRITEF(
        6,
        "(10X,'BUT THE GEOMETRY HAD TO BE OPTIMIZED FIRST, ',   'IN WHICH CASE ',/10X,'REMOVE THE KEY-WORD "
        "\"FORCE\".')");
    STOP("restart file not from a force-constant calculation");
  };
  // A first record of another layout is a file left by another saver.
  if (r.size() != 8 + 4 + 8) insufficient();
  const double time = r.getReal();
  const int steps = r.getInt();
  const double heat = r.getReal();
  if (r.readFrom(9, "the restart file FOR009") != ReadResult::Ok)
    runtimeError("The restart file FOR009 ended before all its records were read");
  if (r.size() != 8u * static_cast<std::size_t>(N))
    runtimeError("The restart file FOR009 was written for another molecule: it holds " +
                 std::to_string(r.size() / 8) + " Cartesian coordinates, this job has " + std::to_string(N));
  if (steps < 0 || steps > N)
    runtimeError("The restart file FOR009 is damaged: it claims " + std::to_string(steps) + " rows done of " +
                 std::to_string(N));
  std::vector<double> xyz(static_cast<std::size_t>(std::max(N, 1)));
  r.get(xyz.data(), N);
  RecordReader f;
  if (f.readFrom(9, "the restart file FOR009") != ReadResult::Ok ||
      f.size() != 8u * static_cast<std::size_t>(packed))
    insufficient();
  auto expect = [&](std::size_t bytes) {
    if (r.readFrom(9, "the restart file FOR009") != ReadResult::Ok)
      runtimeError("The restart file FOR009 ended before all its records were read");
    if (r.size() != bytes)
      runtimeError("The restart file FOR009 was written for another job: a record holds " +
                   std::to_string(r.size()) + " bytes, not " + std::to_string(bytes));
  };
  expect(24u * static_cast<std::size_t>(steps));
  std::vector<double> dip(static_cast<std::size_t>(3 * std::max(steps, 1)));
  r.get(dip.data(), 3L * steps);
  expect(8u * static_cast<std::size_t>(N) * static_cast<std::size_t>(N));
  std::vector<double> modes(static_cast<std::size_t>(N) * static_cast<std::size_t>(N));
  r.get(modes.data(), static_cast<long>(N) * N);
  expect(4u + 8u * static_cast<std::size_t>(N));
  const int startRow = r.getInt();

  // Only a file that passed every check replaces the caller's state.
  TIME = time;
  STEPS = steps;
  HEAT = heat;
  for (int i = 0; i < N; ++i) CARTXYZ.raw()[i] = xyz[static_cast<std::size_t>(i)];
  f.get(FCMAT, packed);
  std::copy(dip.begin(), dip.begin() + 3L * steps, DIPDER);
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= N; ++i) MODEVECS(i, j) = modes[static_cast<std::size_t>((j - 1) * N + (i - 1))];
  STARTROW = startRow;
  r.get(FCONST, N);
}

}  // namespace quelt
