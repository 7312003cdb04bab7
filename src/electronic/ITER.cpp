// ITER - the SCF cycle for one geometry: Fock matrix from the density, energy, convergence test,
// convergence aids, diagonalisation and new density, until density and energy stop changing.
// Starts from the diagonal guess, the previous geometry's density or the density file; returns
// the electronic energy in eV and leaves the converged matrices in shared storage.
// Reads  KEYLINE, CALCNO, MOLSPEC, ORBDIAG.ORBP0, CORENRG, ATPARM.ATHSUM, GRADVEC.GNORM, OPTCTL,
//        PATHCT.PATHAT
// Writes FOCKM, DENSMAT, EIGVEC, SCFOLD, SRCHE.SELCON, ITCOUNT, OPTCTL (PASSFLG, LOWHEAT)
#include <algorithm>
#include <cmath>
#include <string>

#include "control/control.h"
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

// Steps whose routines are not part of the program yet. Until each is, its branch stays out:
// the SCF then diagonalises exactly where it would interpolate (same converged result), and
// refuses the cases that cannot be computed without the missing step.
constexpr bool kHaveOrbitalInterpolation = true;    // INTERP (Camp-King)
constexpr bool kHaveConfigurationInteraction = true;   // MECI
constexpr bool kHaveResultsReport = true;           // WRITMO

constexpr double kEvToKcal = 23.061;
constexpr double kShiftEnergy = 5.76525;       // 23.061 / 4
constexpr double kKcalToEv = 0.043363253978578556;  // 1 / 23.061
constexpr double kSentinelShift = 4.44;        // stored shift that selects the dynamic shift
constexpr double kTrans = 0.1;                 // density change below which DIAG may take over

const char* const kCriterion = "('  SCF CRITERION =',G14.4)";
const char* const kLoopRisk = "(//2X,' THERE IS A RISK OF INFINITE LOOPING WITH',    ' THE SCFCRT LESS THAN 1.D-12')";
const char* const kSelcon = "('  SELCON, PLTEST',3G16.7)";
const char* const kOneElectron = "(//10X,'ONE-ELECTRON MATRIX AT ENTRANCE TO ITER')";
const char* const kForcedOn =
    "(//,' ALL CONVERGERS ARE NOW FORCED ON',/                     ' SHIFT=10, PULAY ON, CAMP-KING ON',/"
    "                           ' AND ITERATION COUNTER RESET',//)";
const char* const kFockLine = "('   FOCK MATRIX ON ITERATION',I3)";
const char* const kIteration = "(' ITERATION',I3,' PLS=',2E10.3,' ENERGY  ',   F14.7,' DELTAE',F13.7)";
const char* const kVectorsAlpha = "(//10X,A,                                             ' EIGENVECTORS AND EIGENVALUES ON ITERATION',I3)";
const char* const kVectorsBeta = "(//10X,A,' EIGENVECTORS AND EIGENVALUES ON ',    'ITERATION',I3)";
const char* const kEigenvalues = "(10X,A,'  EIGENVALUES ON ITERATION',I3,/,10(6G13.6,/))";
const char* const kDensityLine = "(' DENSITY MATRIX ON ITERATION',I4)";
const char* const kDeltas = "(/,/,10X,'DELTAE= ',E12.4,5X,'DELTAP= ',E12.4,/,/,/)";
const char* const kAfterMeci = "(27X,'AFTER MECI, ENERGY  ',F14.7)";
const char* const kIterations = "(' NO. OF ITERATIONS =',I6)";
const char* const kTimeOne = "(A,F7.2)";
const char* const kTimeTwo = "(2(A,F7.2))";

// Pulay history of one spin set: the error vectors and the Fock matrices (each up to the
// packed capacity of the size set), the error matrix and the two counters. The converger's
// history is kept apart from the density history of CNVG, so a fall-back from one converger to
// the other in the same SCF never reads the other's data as a previous density.
struct PulayHistory {
  Array1<double> commut{"ITER.PULAY.COMMUT"};
  Array1<double> fhist{"ITER.PULAY.FHIST"};
  Array1<double> emat{"ITER.PULAY.EMAT", 920};
  int last = 0, nstore = 0;
  bool start = true;
  void size() {
    if (commut.size() != static_cast<int>(SIZES.packed())) {
      commut.resize(static_cast<int>(SIZES.packed()));
      fhist.resize(static_cast<int>(SIZES.packed()));
    }
  }
};

// What the keywords and the molecule fix for the SCF of a job; rebuilt by its first call.
struct JobShape {
  int linear = 0;                // packed length of a matrix
  int nalfel2 = 0, nbetel2 = 0;  // highest occupied alpha and beta levels
  bool halfel = false;           // fractionally occupied open shells
  bool capflag = false;          // capped bonds (code 102) present
  bool ci = false, uhf = false, force = false, saddle = false;
  bool titleFlag = false;        // print the title of a failure
  int fillmo = 0;                // orbital to follow (FILL=), negated until SWAP takes it
  int itry = 200;                // iteration limit
  double scfcrt = 1.0e-4;        // SCF criterion, kcal/mol
  double epsPrime = 0.0;         // smallest energy change the precision resolves, per eV of energy
};

// The job's print switches.
struct PrintSwitches {
  bool debug = false, eigs = false, plPrint = false, oneElec = false, densPrint = false;
  bool fockPrint = false, vectPrint = false, iterPrint = false, times = false;
};

// The convergers of the job: the keywords set them, and an SCF that runs long forces them on.
struct Convergers {
  bool ckswitch = false;   // Camp-King orbital interpolation
  bool pulswitch = false;  // Pulay extrapolation
  bool allonflag = false;  // every converger is on
  bool pdiagok = false;    // the fast pseudo-diagonalisation may be used
  bool pdsafe = false;     // the density has once been close enough for it
  double shift = 0.0;      // requested level shift (SHIFT=, negated), or the dynamic-shift sentinel
  double ceiling = 20.0;   // upper bound of the alpha shift
};

struct IterJob {
  int myCalcno = -1;
  JobShape shape;
  PrintSwitches print;
  Convergers conv;
};

// The level shift, carried from call to call and from job to job: the alpha shift 1.0 is also
// what every completed call leaves for the next.
struct LevelShift {
  double shiftTerm = 0.0, prevTerm = 0.0;  // dynamic term of this and of the previous iteration
  double shiftEnergy = 0.0;                // what the shift adds to the heat of open shells
  double shiftA = 1.0, shiftB = 0.0;       // alpha and beta shifts, eV
  double savedA = 0.0, savedB = 0.0;       // the shifts of the last iteration that moved the density
};

// The latest iteration's convergence measures, carried over like the shift.
struct Progress {
  double pl = 0.0, plbeta = 0.0;  // largest density change, alpha (or total) and beta
  double eseltol = 0.0;           // energy tolerance, kcal/mol
  double heat = 0.0;              // heat of formation, kcal/mol
  double deltae = 0.0;            // its change over the iteration
  double lastTime = 0.0;          // clock at the start of the call's timing
};

// The heats of the last iterations, for the rapid exit of an optimisation.
struct RapidExitHistory {
  int lowerCount = 0, higherCount = 0;
  double history[5] = {0, 0, 0, 0, 0};
};

struct IterCarried {
  LevelShift lvl;
  Progress prog;
  RapidExitHistory rapid;
  PulayHistory pulayA, pulayB;
};

IterJob job;
const StateReset jobReset("ITER", Lifetime::Job, [] { job = IterJob{}; });
IterCarried carried;
const StateReset carriedReset("ITER.carried", Lifetime::Run, [] { carried = IterCarried{}; });

long diag(int i) { return packedIndex(i, i); }

// F = H (perturbed by alternating -0.001, +0.001, ... over the packed elements when asked),
// or F = H + shift P with the shift subtracted on the diagonal.
void startFock(double* F, const double* H, const double* P, double shift, bool shifted, bool perturbed, int n,
               long linear) {
  if (!shifted) {
    for (long k = 0; k < linear; ++k) F[k] = H[k];
    if (perturbed)
      for (long k = 0; k < linear; ++k) F[k] += (k % 2 == 0) ? -0.001 : 0.001;
    return;
  }
  for (long k = 0; k < linear; ++k) F[k] = H[k] + shift * P[k];
  for (int i = 1; i <= n; ++i) F[diag(i) - 1] -= shift;
}

void addTwoElectron(double* F, const double* P, const double* PO, const Array1<double>& W, const Array1<double>& WJ,
                    const Array1<double>& WK) {
  const auto& mol = MOLSPEC;
  const auto& den = DENSMAT;
  FOCK2(F, den.PTOT.raw(), P, W.raw(), WJ.raw(), WK.raw(), mol.NATREAL, mol.ORBFST.raw(), mol.ORBMID.raw(),
        mol.ORBLST.raw());
  FOCK1(F, den.PTOT.raw(), P, PO);
}

// Gap between the lowest empty and the highest occupied level; an orbital set with no empty
// level has none, and the shift then follows the dynamic term alone.
double levelGap(const Array1<double>& e, int homo, int n) { return homo < n ? e(homo + 1) - e(homo) : 0.0; }

void printEigen(const char* vectorsFormat, const char* label, int itnum, Array1<double>& C, Array1<double>& E, int n) {
  if (job.print.vectPrint && job.print.debug) {
    WRITEF(6, vectorsFormat, label, itnum);
    int rows = n;
    MATOUT(C.raw(), E.raw(), n, rows, n);
  } else if (job.print.eigs) {
    FItems items{FItem(label), FItem(itnum)};
    for (int i = 1; i <= n; ++i) items.emplace_back(E(i));
    WRITEF(6, kEigenvalues, items);
  }
}

double elapsed() {
  const double now = SECOND();
  const double d = now - carried.prog.lastTime;
  carried.prog.lastTime = now;
  return d;
}

// Per-job set-up: keyword flags, tolerances and the start density.
void setUpJob() {
  const std::string& keys = KEYLINE;
  const auto& mol = MOLSPEC;
  auto& den = DENSMAT;
  const int n = mol.NORBTOT;
  double eps = 0.0, eta = 0.0;
  EPSETA(eps, eta);
  job.shape.epsPrime = 230.61 * eps;
  job.shape.linear = n * (n + 1) / 2;
  job.shape.nalfel2 = mol.NELALF + mol.NOPENHI;
  job.shape.nbetel2 = mol.NELBET + mol.NOPENHI;
  job.shape.halfel = mol.NCLOSED != mol.NOPENHI && mol.OCCOPEN != 2.0 && mol.OCCOPEN != 0.0;
  job.shape.capflag = false;
  for (int a = 1; a <= mol.NATREAL; ++a) job.shape.capflag = job.shape.capflag || mol.ATNUM(a) == 102;

  job.print.debug = hasKey(keys, "DEBUG");
  job.shape.saddle = hasKey(keys, "SADDLE");
  job.print.eigs = hasKey(keys, "EIGS");
  job.print.plPrint = hasKey(keys, " PL ");
  job.print.oneElec = hasKey(keys, "1ELE");
  job.print.densPrint = hasKey(keys, " DENS");
  job.print.fockPrint = hasKey(keys, "FOCK");
  job.print.vectPrint = hasKey(keys, "VECT");
  job.print.iterPrint = hasKey(keys, "ITER");
  job.print.times = hasKey(keys, "TIMES");
  job.shape.force = hasKey(keys, "FORCE");
  job.shape.ci = hasKey(keys, "MICROS") || hasKey(keys, "C.I.");
  job.shape.uhf = hasKey(keys, "UHF");
  job.shape.titleFlag = (PATHCT.PATHAT == 0 && !job.shape.saddle) || job.print.debug;
  job.shape.fillmo = hasKey(keys, "FILL") ? -static_cast<int>(READA(keys, INDEX(keys, "FILL"))) : 0;
  job.conv.shift = hasKey(keys, "SHIFT") ? -READA(keys, INDEX(keys, "SHIFT")) : 0.0;
  job.shape.itry = hasKey(keys, "ITRY") ? static_cast<int>(READA(keys, INDEX(keys, "ITRY"))) : 200;
  job.conv.ceiling = 20.0;
  if (job.conv.shift != 0.0) carried.lvl.shiftTerm = job.conv.shift;
  job.conv.ckswitch = hasKey(keys, "KING") || hasKey(keys, "CAMP");
  job.conv.pulswitch = hasKey(keys, "PULAY");
  job.conv.allonflag = job.conv.pulswitch || job.conv.ckswitch;
  job.conv.pdiagok = false;
  job.conv.pdsafe = std::fabs(job.conv.shift) < 0.001;
  if (job.conv.ckswitch && std::fabs(job.conv.shift) > 1.0e-5) job.conv.shift = kSentinelShift;
  ITCOUNT.SCFSTAT = 1;

  if (!hasKey(keys, "RESTART") && !hasKey(keys, "OLDENS")) {
    ITCOUNT.NSCF = 0;
    for (int k = 1; k <= job.shape.linear; ++k) den.PTOT(k) = den.PALPHA(k) = den.PBETA(k) = 0.0;
    double ya = job.shape.nalfel2 / (job.shape.nalfel2 + job.shape.nbetel2 + 1.0e-6), yb = 1.0 - ya;
    if (ya < 1.0e-6) ya = 0.5;
    if (yb < 1.0e-6) yb = 0.5;
    // A UHF singlet starts with alpha and beta diagonals made unequal orbital by orbital, so
    // the solution may break the spin symmetry.
    double rndfac = (job.shape.uhf && job.shape.nalfel2 == job.shape.nbetel2) ? 1.1 : 1.0;
    for (int i = 1; i <= n; ++i) {
      const double d = ORBDIAG.ORBP0(i);
      den.PTOT(diag(i)) = d;
      den.PALPHA(diag(i)) = d * rndfac * ya;
      rndfac = 1.0 / rndfac;
      den.PBETA(diag(i)) = d * rndfac * yb;
    }
    for (int k = 1; k <= job.shape.linear; ++k) {
      SCFOLD.ARR(1, k) = den.PALPHA(k);
      SCFOLD.ARR(3, k) = den.PBETA(k);
    }
  } else {
    if (hasKey(keys, "OLDENS")) OPEN(10, trimRight(GETNAM("FOR010")), FileStatus::Unknown, FileForm::Unformatted);
    REWIND(10);
    // The density file was written for this molecule: each record holds at least the packed
    // matrix; a record of a UHF file read by an RHF job is read for its first record only.
    auto readPacked = [&](Array1<double>& p) {
      RecordReader r;
      if (r.readFrom(10, "the density file") != ReadResult::Ok)
        runtimeError("The density file FOR010 ended or could not be read before its density matrix");
      r.get(p.raw(), job.shape.linear);
    };
    readPacked(den.PALPHA);
    if (job.shape.uhf) {
      readPacked(den.PBETA);
      for (int k = 1; k <= job.shape.linear; ++k) {
        den.PTOT(k) = den.PALPHA(k) + den.PBETA(k);
        SCFOLD.ARR(1, k) = den.PALPHA(k);
        SCFOLD.ARR(3, k) = den.PBETA(k);
      }
    } else {
      for (int k = 1; k <= job.shape.linear; ++k) {
        den.PBETA(k) = den.PALPHA(k);
        den.PTOT(k) = 2.0 * den.PALPHA(k);
        SCFOLD.ARR(1, k) = SCFOLD.ARR(3, k) = den.PALPHA(k);
      }
    }
  }

  if (hasKey(keys, "SCFCRT")) {
    job.shape.scfcrt = READA(keys, INDEX(keys, "SCFCRT"));
    // A negative criterion has no meaning and its square root cannot be taken.
    if (job.shape.scfcrt < 0.0) {
      WRITEF(6, "(A)", " SCFCRT MUST NOT BE NEGATIVE");
      STOP("negative SCFCRT");
    }
    WRITEF(6, kCriterion, job.shape.scfcrt);
    if (job.shape.scfcrt < 1.0e-12) WRITEF(6, kLoopRisk);
  } else {
    double c = 1.0e-4;
    if (hasKey(keys, "PREC")) c *= 0.01;
    if (hasKey(keys, "POLAR") || hasKey(keys, "NLLSQ") || hasKey(keys, "SIGMA")) c *= 0.001;
    if (job.shape.force) c *= 1.0e-4;
    if (mol.NOPENHI - mol.NCLOSED > 4) c *= 0.1;
    if (c <= 1.0e-12) c = 1.0e-12;
    if (hasKey(keys, "POLAR")) c = 1.0e-11;
    job.shape.scfcrt = c;
    if (job.print.iterPrint) WRITEF(6, kCriterion, job.shape.scfcrt);
  }
  if (!hasKey(keys, "1SCF")) OPTCTL.PASSFLG = 0;
}

// Rapid exit of an optimisation: the heats of the last iterations stay in a narrow band above
// (or below) the lowest heat of the job, so this geometry will not be chosen anyway.
bool rapidExit(double heat) {
  const double low = OPTCTL.LOWHEAT;
  if (OPTCTL.RAPIDOK != 1 || low == 0.0 || job.shape.ci || job.shape.halfel) return false;
  const bool higher = heat >= low;
  int& count = higher ? carried.rapid.higherCount : carried.rapid.lowerCount;
  (higher ? carried.rapid.lowerCount : carried.rapid.higherCount) = 0;
  count = std::min(count + 1, 5);
  for (int k = 4; k > 0; --k) carried.rapid.history[k] = carried.rapid.history[k - 1];
  carried.rapid.history[0] = heat;
  if (count < 4) return false;
  const double band = 0.05 * std::fabs(heat - low);
  for (int k = 0; k + 1 < count; ++k)
    if (std::fabs(carried.rapid.history[k] - carried.rapid.history[k + 1]) > band) return false;
  if (job.print.iterPrint)
    WRITELIST(6, {FItem(higher ? " RAPID EXIT BECAUSE ENERGY IS CONSISTENTLY HIGHER"
                               : " RAPID EXIT BECAUSE ENERGY IS CONSISTENTLY LOWER")});
  return true;
}

// The level shift of the coming iteration (alpha and, for UHF, beta), from the previous
// iteration's eigenvalues and energy change.
void levelShift(int itnum) {
  const auto& mol = MOLSPEC;
  auto& eig = EIGVEC;
  const int n = mol.NORBTOT;
  const int nalfel1 = std::max(mol.NELALF + mol.NCLOSED, 1);
  const int nbetel1 = std::max(mol.NELBET + mol.NCLOSED, 1);
  const bool sentinel = std::fabs(job.conv.shift - kSentinelShift) < 1.0e-5;
  if (itnum > 1) {
    if (!job.conv.pdiagok || job.shape.halfel || job.conv.ckswitch) {
      carried.lvl.shiftA = levelGap(eig.EALPHA, nalfel1, n) + carried.lvl.shiftTerm + carried.lvl.shiftA;
    } else {
      carried.lvl.shiftA = carried.prog.deltae > 0.0 ? 1.0 : -0.1;
      if (carried.prog.deltae > 1.0) job.conv.pdiagok = false;
    }
    if (carried.prog.deltae > 0.0) {
      if (carried.lvl.shiftA > 4.0) job.conv.ceiling = 4.5;
      if (job.conv.ceiling < carried.lvl.shiftA) job.conv.ceiling = std::max(job.conv.ceiling - 0.5, 0.0);
    }
    carried.lvl.shiftA = std::max(std::min(carried.lvl.shiftA, job.conv.ceiling), -20.0);
    if (std::fabs(carried.lvl.shiftA - job.conv.ceiling) < 1.0e-5) job.conv.ceiling += 0.01;
    if (job.conv.pulswitch || sentinel) carried.lvl.shiftA = job.conv.pdiagok ? 0.0 : -8.0;
    if (job.shape.uhf) {
      if (!job.conv.pdiagok || job.shape.halfel || job.conv.ckswitch)
        carried.lvl.shiftB = levelGap(eig.EBETAV, nbetel1, n) + carried.lvl.shiftTerm + carried.lvl.shiftB;
      else
        carried.lvl.shiftB = carried.lvl.shiftTerm - carried.lvl.prevTerm;
      if (carried.prog.deltae > 0.0) carried.lvl.shiftB = std::min(carried.lvl.shiftB, 4.0);
      carried.lvl.shiftB = std::max(std::min(carried.lvl.shiftB, job.conv.ceiling), -20.0);
      if (job.conv.pulswitch || sentinel) carried.lvl.shiftB = job.conv.pdiagok ? 0.0 : -8.0;
      for (int i = nbetel1 + 1; i <= n; ++i) eig.EBETAV(i) += carried.lvl.shiftB;
    }
  }
  carried.lvl.prevTerm = carried.lvl.shiftTerm;
  // Close to convergence the shifts stay at the values of the last iteration that moved the
  // density noticeably. The first iteration of a call has no density change of its own yet
  // (what PL holds was left by an earlier call), so it takes the shift it starts with; otherwise
  // a shift that was never saved would replace it by zero and turn the level shift off for good.
  if (itnum > 1 && carried.prog.pl <= 0.005) {
    carried.lvl.shiftA = carried.lvl.savedA;
    carried.lvl.shiftB = carried.lvl.savedB;
  } else {
    carried.lvl.savedA = carried.lvl.shiftA;
    carried.lvl.savedB = carried.lvl.shiftB;
  }
  for (int i = nalfel1 + 1; i <= n; ++i) eig.EALPHA(i) += carried.lvl.shiftA;
}

// Diagonalisation of one spin set: exact, or with the Pulay extrapolation and the fast
// pseudo-diagonalisation once the density has settled.
void diagonalise(double* F, const double* P, Array1<double>& C, Array1<double>& E, int nocc, bool fresh,
                 int readyfl, PulayHistory& pu, double& pl) {
  const int n = MOLSPEC.NORBTOT;
  if (!job.conv.pdiagok) {
    const double t0 = SECOND();
    HQRII(F, n, n, E.raw(), C.raw());
    if (job.print.times && job.print.iterPrint)
      WRITEF(6, kTimeTwo, "  HQRII:", SECOND() - t0, " INTEGRAL", SECOND() - carried.prog.lastTime);
    return;
  }
  if (job.conv.pulswitch && fresh && readyfl > 1) {
    pu.size();
    PULAY(F, P, n, pu.commut.raw(), pu.fhist.raw(), pu.emat.raw(), pu.last, pu.nstore, SIZES.packed(), pu.start, pl);
  }
  if (!job.shape.halfel && !job.conv.ckswitch)
    DIAG(F, C.raw(), nocc, E.raw(), n, n);
  else
    HQRII(F, n, n, E.raw(), C.raw());
}

}  // namespace

void ITER(const Array1<double>& H, const Array1<double>& W, const Array1<double>& WJ, const Array1<double>& WK,
          double& EE, bool fullSCF, bool perturb) {
  const auto& mol = MOLSPEC;
  auto& den = DENSMAT;
  auto& fock = FOCKM;
  auto& eig = EIGVEC;
  auto& opt = OPTCTL;
  const int n = mol.NORBTOT;

  job.shape.fillmo = 0;
  if (newJob(job.myCalcno)) {
    setUpJob();
  } else if (job.shape.force && ITCOUNT.NSCF > 0 && !job.shape.uhf) {
    for (int k = 1; k <= job.shape.linear; ++k) den.PTOT(k) = 2.0 * den.PALPHA(k);
  }
  const long linear = job.shape.linear;
  H.check(1, static_cast<int>(linear));
  for (Array1<double>* a : {&den.PTOT, &den.PALPHA, &den.PBETA, &fock.FALPHA, &fock.FBETA})
    a->check(1, static_cast<int>(linear));

  if ((job.shape.ci || job.shape.halfel) && !kHaveConfigurationInteraction)
    runtimeError("Open shells with fractional occupancy and C.I. need the C.I. step, which this build lacks");

  double eold = 100.0;
  bool ready = false, fresha = true, freshb = true;
  carried.rapid.lowerCount = carried.rapid.higherCount = 0;
  if (!fullSCF) carried.lvl.shiftA = 0.0;
  if (job.conv.pdiagok) job.conv.pdiagok = std::fabs(job.conv.shift) < 0.001;
  if (opt.PASSFLG == 1) job.conv.pdiagok = false;

  double selcon = job.shape.scfcrt;
  if (!job.shape.force && !job.shape.halfel) {
    if (GRADVEC.GNORM > 5.0) selcon = job.shape.scfcrt * GRADVEC.GNORM * 0.2;
    if (GRADVEC.GNORM > 200.0) selcon = job.shape.scfcrt * 40.0;
  }
  SRCHE.SELCON = selcon;
  double pltest = 0.05 * std::sqrt(selcon);
  if (job.shape.uhf && mol.NELALF != mol.NELBET) pltest = 0.001;
  if (job.print.iterPrint) WRITEF(6, kSelcon, selcon, pltest);
  if (job.print.oneElec && job.print.debug) {
    WRITEF(6, kOneElectron);
    VECPRT(H, n);
  }
  int readyfl = 1;

  double* F = fock.FALPHA.raw();
  double* FB = fock.FBETA.raw();
  int itnum = 0, modealf = 0, modebet = 0;
  bool itinc = true;
  bool restartLoop = true;
  bool unshiftedPass = false;  // repeat one Fock build and diagonalisation without shift
  carried.prog.lastTime = SECOND();

  for (;;) {
    if (restartLoop) {
      restartLoop = false;
      itnum = 0;
      carried.pulayA.start = carried.pulayB.start = true;
      modealf = modebet = job.conv.ckswitch ? 1 : 0;
    }
    if (!unshiftedPass) {
      itinc = modealf != 3 && modebet != 3;
      if (itinc) ++itnum;
      if (job.print.times && job.print.iterPrint) {
        WRITELIST(6, {});
        WRITEF(6, kTimeOne, "     TIME FOR ITERATION:", elapsed());
      }
      if (itnum > job.shape.itry - 10 && !job.conv.allonflag) {
        WRITEF(6, kForcedOn);
        job.conv.allonflag = true;
        job.conv.shift = kSentinelShift;
        readyfl = -4;
        eold = 100.0;
        job.conv.pulswitch = true;
        job.conv.pdiagok = false;
        job.conv.ckswitch = !job.shape.halfel;
        restartLoop = true;
        continue;
      }
      const bool perturbed = perturb && opt.PASSFLG == 0 && itnum < 2 && fullSCF;
      const bool shifted = !(std::fabs(carried.lvl.shiftA) <= 1.0e-10 || job.conv.shift == 0.0);
      if (shifted) levelShift(itnum);
      startFock(F, H.raw(), den.PALPHA.raw(), carried.lvl.shiftA, shifted, perturbed, n, linear);
    }
    unshiftedPass = false;
    const double tFock = SECOND();
    addTwoElectron(F, den.PALPHA.raw(), den.PBETA.raw(), W, WJ, WK);
    if (job.print.times && job.print.iterPrint) {
      const double now = SECOND();
      WRITEF(6, kTimeOne, " LOAD FOCK MAT. INTEGRAL", now - carried.prog.lastTime);
      WRITEF(6, kTimeTwo, "  FOCK1:", now - tFock, "INTEGRAL:", now - carried.prog.lastTime);
    }
    if (job.shape.uhf) {
      const bool perturbed = perturb && opt.PASSFLG == 0 && itnum < 2 && fullSCF;
      startFock(FB, H.raw(), den.PBETA.raw(), carried.lvl.shiftB, carried.lvl.shiftB != 0.0, perturbed, n, linear);
      addTwoElectron(FB, den.PBETA.raw(), den.PALPHA.raw(), W, WJ, WK);
    }
    if (!fullSCF) break;
    if (job.print.fockPrint && job.print.debug) {
      WRITEF(6, kFockLine, itnum);
      VECPRT(F, n);
    }
    if (itnum >= job.shape.itry) {
      if (carried.prog.deltae < 0.001 && carried.prog.pl < 0.0001 && !job.shape.force) {
        WRITEF(6, "(A)", " \"\"\"\"\"\"\"\"\"\"\"\"\"\"\"UNABLE TO ACHIEVE SELF-CONSISTENCE, JOB CONTINUING");
        break;
      }
      if (job.shape.titleFlag) {
        writeLine(6, "");
        writeLine(6, "");
        WRITEF(6, "(A)", "          \"\"\"\"\"\"\"\"\"\"\"\"\"UNABLE TO ACHIEVE SELF-CONSISTENCE");
        writeLine(6, "");
      }
      WRITEF(6, kDeltas, carried.prog.deltae, carried.prog.pl);
      ITCOUNT.TERMCODE = 9;
      ITCOUNT.SCFSTAT = 2;
      if constexpr (kHaveResultsReport) WRITMO(opt.TSTART, carried.prog.heat);
      STOP("SCF failed");
    }

    EE = HELECT(n, den.PALPHA.raw(), H.raw(), F);
    if (job.shape.uhf)
      EE += HELECT(n, den.PBETA.raw(), H.raw(), FB);
    else
      EE *= 2.0;
    if (job.shape.capflag) EE += CAPCOR(mol.ATNUM.raw(), mol.ORBFST.raw(), mol.ORBLST.raw(), mol.NATREAL, den.PTOT.raw(), H.raw());
    if (job.conv.shift != 0.0)
      carried.lvl.shiftEnergy = (2.0 - mol.OCCOPEN) * mol.OCCOPEN * (mol.NOPENHI - mol.NCLOSED) * carried.lvl.shiftA * kShiftEnergy;
    carried.prog.heat = (EE + CORENRG.ECORE) * kEvToKcal + carried.lvl.shiftEnergy + ATPARM.ATHSUM;

    if (itinc) {
      carried.prog.deltae = carried.prog.heat - eold;
      carried.lvl.shiftTerm = carried.prog.deltae > 0.0 ? carried.lvl.shiftTerm - 1.0 : carried.lvl.shiftTerm * 0.975 + 0.05;
      carried.prog.eseltol = std::max(job.shape.epsPrime * std::max(std::fabs(EE), 1.0), selcon);
      bool converged = itnum >= 5 && ready &&
                       (carried.prog.pl == 0.0 || (carried.prog.pl < pltest && std::fabs(carried.prog.deltae) < carried.prog.eseltol));
      if (!converged) converged = rapidExit(carried.prog.heat);
      if (converged) {
        if (std::fabs(carried.lvl.shiftA) < 1.0e-10) break;
        carried.lvl.shiftA = carried.lvl.shiftB = 0.0;
        for (long k = 0; k < linear; ++k) F[k] = H(static_cast<int>(k + 1));
        fresha = freshb = true;
        unshiftedPass = true;
        continue;
      }
      ready = readyfl >= 1 && (std::fabs(carried.prog.deltae) < 10.0 * carried.prog.eseltol || carried.prog.pl == 0.0);
      ++readyfl;
    }

    if (job.print.plPrint || (job.print.iterPrint && itnum > job.shape.itry - 20)) {
      if (std::fabs(carried.prog.heat) > 99999.0) carried.prog.heat = std::copysign(9999.0, carried.prog.heat);
      if (std::fabs(carried.prog.deltae) > 9999.0) carried.prog.deltae = 0.0;
      if (itinc) WRITEF(6, kIteration, itnum, carried.prog.pl, carried.prog.plbeta, carried.prog.heat, carried.prog.deltae);
    }
    if (itinc) eold = carried.prog.heat;

    // Alpha (or RHF) set.
    if constexpr (kHaveOrbitalInterpolation) {
      if (itnum > 2 && job.conv.ckswitch && fresha)
        INTERP(n, job.shape.nalfel2, n - job.shape.nalfel2, modealf, carried.prog.heat * kKcalToEv, F, eig.CALPHA.raw(), SCFOLD1.start(1),
               SCFSCR.start(1), SCFSCR.start(2), SCFSCR.start(3), SCFOLD1.start(1));
    }
    freshb = false;
    if (modealf != 3) {
      freshb = true;
      if (job.print.times && job.print.iterPrint) WRITEF(6, kTimeTwo, " ADJUST DAMPER  INTEGRAL", SECOND() - carried.prog.lastTime);
      diagonalise(F, den.PALPHA.raw(), eig.CALPHA, eig.EALPHA, job.shape.nalfel2, fresha, readyfl, carried.pulayA, carried.prog.pl);
      printEigen(kVectorsAlpha, job.shape.uhf ? "ALPHA" : "     ", itnum, eig.CALPHA, eig.EALPHA, n);
    }
    if (job.shape.fillmo != 0) SWAP(eig.CALPHA.raw(), n, n, mol.NCLOSED, job.shape.fillmo);
    double* pa = job.shape.uhf ? den.PALPHA.raw() : den.PTOT.raw();
    DENSIT(eig.CALPHA.raw(), n, n, mol.NCLOSED, job.shape.nalfel2, mol.OCCOPEN, pa, 1);
    if (modealf != 3 && !(job.conv.pdiagok && job.conv.pulswitch)) CNVG(pa, SCFOLD.start(1), SCFOLD.start(2), n, itnum, carried.prog.pl);

    if (job.shape.uhf) {
      if constexpr (kHaveOrbitalInterpolation) {
        if (itnum > 2 && job.conv.ckswitch && freshb)
          INTERP(n, job.shape.nbetel2, n - job.shape.nbetel2, modebet, carried.prog.heat * kKcalToEv, FB, eig.CBETAV.raw(), SCFOLD1.start(1),
                 SCFSCR.start(1), SCFSCR.start(2), SCFSCR.start(3), SCFOLD1.start(1));
      }
      fresha = false;
      if (modebet != 3) {
        fresha = true;
        diagonalise(FB, den.PBETA.raw(), eig.CBETAV, eig.EBETAV, job.shape.nbetel2, freshb, readyfl, carried.pulayB, carried.prog.plbeta);
        printEigen(kVectorsBeta, " BETA", itnum, eig.CBETAV, eig.EBETAV, n);
      }
      DENSIT(eig.CBETAV.raw(), n, n, 0, job.shape.nbetel2, mol.OCCOPEN, den.PBETA.raw(), 1);
      if (!(job.conv.pdiagok && job.conv.pulswitch)) CNVG(den.PBETA.raw(), SCFOLD.start(3), SCFOLD.start(4), n, itnum, carried.prog.plbeta);
      for (long k = 0; k < linear; ++k) den.PTOT.raw()[k] = den.PALPHA.raw()[k] + den.PBETA.raw()[k];
    } else {
      for (long k = 0; k < linear; ++k) den.PALPHA.raw()[k] = den.PBETA.raw()[k] = 0.5 * den.PTOT.raw()[k];
    }
    if (job.print.densPrint && job.print.debug) {
      WRITEF(6, kDensityLine, itnum);
      VECPRT(den.PTOT, n);
    }
    job.conv.pdsafe = carried.prog.pl < carried.prog.eseltol || job.conv.pdsafe;
    job.conv.pdiagok = (carried.prog.pl < kTrans && job.conv.pdsafe) || job.conv.pdiagok;
    if (carried.prog.pl < kTrans * 0.3333) job.conv.pdsafe = true;
  }

  // Exit sequence.
  EE = HELECT(n, den.PALPHA.raw(), H.raw(), F);
  if (job.shape.uhf) {
    EE += HELECT(n, den.PBETA.raw(), H.raw(), FB);
  } else {
    EE = 2.0 * EE + (2.0 - mol.OCCOPEN) * mol.OCCOPEN * (mol.NOPENHI - mol.NCLOSED) * carried.lvl.shiftA * kShiftEnergy;
  }
  if (job.shape.capflag) EE += CAPCOR(mol.ATNUM.raw(), mol.ORBFST.raw(), mol.ORBLST.raw(), mol.NATREAL, den.PTOT.raw(), H.raw());
  if (ITCOUNT.NSCF == 0 || opt.PASSFLG == 1 || job.shape.ci || job.shape.halfel) {
    // Exact orbitals of the final Fock matrices; the matrices themselves stay intact.
    double* work = SCFOLD.start(1);
    for (long k = 0; k < linear; ++k) work[k] = F[k];
    HQRII(work, n, n, eig.EALPHA.raw(), eig.CALPHA.raw());
    if (job.shape.uhf) {
      for (long k = 0; k < linear; ++k) work[k] = FB[k];
      HQRII(work, n, n, eig.EBETAV.raw(), eig.CBETAV.raw());
    }
    const double* keep = job.shape.uhf ? den.PALPHA.raw() : den.PTOT.raw();
    for (long k = 0; k < linear; ++k) work[k] = keep[k];
    if constexpr (kHaveConfigurationInteraction) {
      if (job.shape.ci || job.shape.halfel) {
        EE += MECI(eig.EALPHA.raw(), eig.CALPHA.raw());
        carried.prog.heat = (EE + CORENRG.ECORE) * kEvToKcal + ATPARM.ATHSUM;
        if (job.print.plPrint) WRITEF(6, kAfterMeci, carried.prog.heat);
      }
    }
  }
  ++ITCOUNT.NSCF;
  if (job.print.iterPrint) WRITEF(6, kIterations, itnum);
  if (job.conv.allonflag && std::fabs(job.conv.shift - kSentinelShift) < 1.0e-7) {
    job.conv.ckswitch = job.conv.allonflag = job.conv.pdiagok = job.conv.pulswitch = false;
    job.conv.shift = -10.0;
  }
  carried.lvl.shiftA = 1.0;
  opt.LOWHEAT = opt.LOWHEAT == 0.0 ? carried.prog.heat : std::min(opt.LOWHEAT, carried.prog.heat);
}

}  // namespace quelt
