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
#include "shared/constants.h"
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

constexpr double kShiftEnergy = kEvToKcal / 4.0;  // the level shift's heat per eV of shift and open level
constexpr double kKcalToEv = 1.0 / kEvToKcal;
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

// The job's shape, print switches and convergers from the keywords and the molecule.
void readJobSettings() {
  const std::string& keys = KEYLINE;
  const auto& mol = MOLSPEC;
  auto& sh = job.shape;
  auto& pr = job.print;
  auto& cv = job.conv;
  const int n = mol.NORBTOT;
  double eps = 0.0, eta = 0.0;
  EPSETA(eps, eta);
  sh.epsPrime = 230.61 * eps;
  sh.linear = n * (n + 1) / 2;
  sh.nalfel2 = mol.NELALF + mol.NOPENHI;
  sh.nbetel2 = mol.NELBET + mol.NOPENHI;
  sh.halfel = mol.NCLOSED != mol.NOPENHI && mol.OCCOPEN != 2.0 && mol.OCCOPEN != 0.0;
  sh.capflag = false;
  for (int a = 1; a <= mol.NATREAL; ++a) sh.capflag = sh.capflag || mol.ATNUM(a) == 102;

  pr.debug = hasKey(keys, "DEBUG");
  sh.saddle = hasKey(keys, "SADDLE");
  pr.eigs = hasKey(keys, "EIGS");
  pr.plPrint = hasKey(keys, " PL ");
  pr.oneElec = hasKey(keys, "1ELE");
  pr.densPrint = hasKey(keys, " DENS");
  pr.fockPrint = hasKey(keys, "FOCK");
  pr.vectPrint = hasKey(keys, "VECT");
  pr.iterPrint = hasKey(keys, "ITER");
  pr.times = hasKey(keys, "TIMES");
  sh.force = hasKey(keys, "FORCE");
  sh.ci = hasKey(keys, "MICROS") || hasKey(keys, "C.I.");
  sh.uhf = hasKey(keys, "UHF");
  sh.titleFlag = (PATHCT.PATHAT == 0 && !sh.saddle) || pr.debug;
  sh.fillmo = hasKey(keys, "FILL") ? -static_cast<int>(READA(keys, INDEX(keys, "FILL"))) : 0;
  cv.shift = hasKey(keys, "SHIFT") ? -READA(keys, INDEX(keys, "SHIFT")) : 0.0;
  sh.itry = hasKey(keys, "ITRY") ? static_cast<int>(READA(keys, INDEX(keys, "ITRY"))) : 200;
  cv.ceiling = 20.0;
  if (cv.shift != 0.0) carried.lvl.shiftTerm = cv.shift;
  cv.ckswitch = hasKey(keys, "KING") || hasKey(keys, "CAMP");
  cv.pulswitch = hasKey(keys, "PULAY");
  cv.allonflag = cv.pulswitch || cv.ckswitch;
  cv.pdiagok = false;
  cv.pdsafe = std::fabs(cv.shift) < 0.001;
  if (cv.ckswitch && std::fabs(cv.shift) > 1.0e-5) cv.shift = kSentinelShift;
}

// The diagonal guess: each orbital's starting population, split between the spins by their
// electron counts.
void guessDensity() {
  const auto& sh = job.shape;
  auto& den = DENSMAT;
  const int n = MOLSPEC.NORBTOT;
  ITCOUNT.NSCF = 0;
  for (int k = 1; k <= sh.linear; ++k) den.PTOT(k) = den.PALPHA(k) = den.PBETA(k) = 0.0;
  double ya = sh.nalfel2 / (sh.nalfel2 + sh.nbetel2 + 1.0e-6), yb = 1.0 - ya;
  if (ya < 1.0e-6) ya = 0.5;
  if (yb < 1.0e-6) yb = 0.5;
  // A UHF singlet starts with alpha and beta diagonals made unequal orbital by orbital, so
  // the solution may break the spin symmetry.
  double rndfac = (sh.uhf && sh.nalfel2 == sh.nbetel2) ? 1.1 : 1.0;
  for (int i = 1; i <= n; ++i) {
    const double d = ORBDIAG.ORBP0(i);
    den.PTOT(diag(i)) = d;
    den.PALPHA(diag(i)) = d * rndfac * ya;
    rndfac = 1.0 / rndfac;
    den.PBETA(diag(i)) = d * rndfac * yb;
  }
  for (int k = 1; k <= sh.linear; ++k) {
    SCFOLD.ARR(1, k) = den.PALPHA(k);
    SCFOLD.ARR(3, k) = den.PBETA(k);
  }
}

// The density of an earlier run from the density file (RESTART, OLDENS).
void readDensityFile() {
  const auto& sh = job.shape;
  auto& den = DENSMAT;
  if (hasKey(KEYLINE, "OLDENS")) OPEN(10, trimRight(GETNAM("FOR010")), FileStatus::Unknown, FileForm::Unformatted);
  REWIND(10);
  // The density file was written for this molecule: each record holds at least the packed
  // matrix; a record of a UHF file read by an RHF job is read for its first record only.
  auto readPacked = [&](Array1<double>& p) {
    RecordReader r;
    if (r.readFrom(10, "the density file") != ReadResult::Ok)
      runtimeError("The density file FOR010 ended or could not be read before its density matrix");
    r.get(p.raw(), sh.linear);
  };
  readPacked(den.PALPHA);
  if (sh.uhf) {
    readPacked(den.PBETA);
    for (int k = 1; k <= sh.linear; ++k) {
      den.PTOT(k) = den.PALPHA(k) + den.PBETA(k);
      SCFOLD.ARR(1, k) = den.PALPHA(k);
      SCFOLD.ARR(3, k) = den.PBETA(k);
    }
  } else {
    for (int k = 1; k <= sh.linear; ++k) {
      den.PBETA(k) = den.PALPHA(k);
      den.PTOT(k) = 2.0 * den.PALPHA(k);
      SCFOLD.ARR(1, k) = SCFOLD.ARR(3, k) = den.PALPHA(k);
    }
  }
}

// The SCF criterion: SCFCRT=, or the default tightened for the jobs that need more precision.
void setCriterion() {
  const std::string& keys = KEYLINE;
  const auto& mol = MOLSPEC;
  auto& sh = job.shape;
  if (hasKey(keys, "SCFCRT")) {
    sh.scfcrt = READA(keys, INDEX(keys, "SCFCRT"));
    // A negative criterion has no meaning and its square root cannot be taken.
    if (sh.scfcrt < 0.0) {
      WRITEF(6, "(A)", " SCFCRT MUST NOT BE NEGATIVE");
      STOP("negative SCFCRT");
    }
    WRITEF(6, kCriterion, sh.scfcrt);
    if (sh.scfcrt < 1.0e-12) WRITEF(6, kLoopRisk);
    return;
  }
  double c = 1.0e-4;
  if (hasKey(keys, "PREC")) c *= 0.01;
  if (hasKey(keys, "POLAR") || hasKey(keys, "NLLSQ") || hasKey(keys, "SIGMA")) c *= 0.001;
  if (sh.force) c *= 1.0e-4;
  if (mol.NOPENHI - mol.NCLOSED > 4) c *= 0.1;
  if (c <= 1.0e-12) c = 1.0e-12;
  if (hasKey(keys, "POLAR")) c = 1.0e-11;
  sh.scfcrt = c;
  if (job.print.iterPrint) WRITEF(6, kCriterion, sh.scfcrt);
}

// Per-job set-up: keyword flags, tolerances and the start density.
void setUpJob() {
  readJobSettings();
  ITCOUNT.SCFSTAT = 1;
  if (!hasKey(KEYLINE, "RESTART") && !hasKey(KEYLINE, "OLDENS"))
    guessDensity();
  else
    readDensityFile();
  setCriterion();
  if (!hasKey(KEYLINE, "1SCF")) OPTCTL.PASSFLG = 0;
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

// What the phases of one call's SCF share: the call's matrices and switches, its tests, and
// where the cycle stands.
struct Cycle {
  const Array1<double>& H;  // one-electron matrix, packed
  const Array1<double>& W;  // two-electron integrals
  const Array1<double>& WJ;
  const Array1<double>& WK;
  bool fullSCF = true;  // false: one Fock build, no iterations
  bool perturb = false;  // perturb the first Fock matrix of a new job
  int n = 0;             // orbitals
  long linear = 0;       // packed length
  double* F = nullptr;   // alpha (or RHF) Fock matrix
  double* FB = nullptr;  // beta Fock matrix
  // tests
  double selcon = 0.0;  // energy criterion of this call
  double pltest = 0.0;  // density criterion of this call
  // where the cycle stands
  double eold = 100.0;  // heat of the previous counted iteration
  bool ready = false;   // the energy is near enough for the convergence test
  bool fresha = true, freshb = true;  // the spin set's orbitals were just diagonalised
  int readyfl = 1;      // counted iterations since the convergers were last reset
  int itnum = 0;        // iteration number
  int modealf = 0, modebet = 0;  // orbital interpolation step of each spin set
  bool itinc = true;             // this pass counts as an iteration
  bool restartLoop = true;       // the count starts again
  bool unshiftedPass = false;    // repeat one Fock build and diagonalisation without shift
};

// The outcome of the convergence test of an iteration.
enum class Verdict { Going, Converged, UnshiftedPass };

void prepareCall(const Array1<double>& H);
void startCall(Cycle& c);
void restartCount(Cycle& c);
bool startIteration(Cycle& c);
bool forceConvergersOn(Cycle& c);
void startFockMatrix(Cycle& c);
void buildFockMatrices(Cycle& c);
void endWithoutConvergence();
double scfEnergy(const Cycle& c);
Verdict testConvergence(Cycle& c, double EE);
void reportIteration(Cycle& c);
void newAlphaDensity(Cycle& c);
void newBetaDensity(Cycle& c);
void halveRhfDensity(const Cycle& c);
void updateDiagonalisationSwitches(const Cycle& c);
double finalEnergy(const Cycle& c);
void finalOrbitals(const Cycle& c, double& EE);
void endCall(const Cycle& c);

}  // namespace

void ITER(const Array1<double>& H, const Array1<double>& W, const Array1<double>& WJ, const Array1<double>& WK,
          double& EE, bool fullSCF, bool perturb) {
  prepareCall(H);
  Cycle c{H, W, WJ, WK};
  c.fullSCF = fullSCF;
  c.perturb = perturb;
  startCall(c);

  for (;;) {
    if (c.restartLoop) restartCount(c);
    // The unshifted pass after convergence goes on from the one-electron matrix already in F.
    if (!c.unshiftedPass && !startIteration(c)) continue;
    c.unshiftedPass = false;
    buildFockMatrices(c);
    if (!c.fullSCF) break;
    if (c.itnum >= job.shape.itry) {
      endWithoutConvergence();  // returns only when the job goes on unconverged
      break;
    }
    EE = scfEnergy(c);
    if (c.itinc) {
      const Verdict v = testConvergence(c, EE);
      if (v == Verdict::Converged) break;
      if (v == Verdict::UnshiftedPass) continue;
    }
    reportIteration(c);
    newAlphaDensity(c);
    if (job.shape.uhf)
      newBetaDensity(c);
    else
      halveRhfDensity(c);
    updateDiagonalisationSwitches(c);
  }

  EE = finalEnergy(c);
  finalOrbitals(c, EE);
  endCall(c);
}

namespace {

// The job's set-up at its first call; later FORCE calls refresh the total density from the
// alpha one. Every matrix is checked once for the packed length.
void prepareCall(const Array1<double>& H) {
  auto& den = DENSMAT;
  job.shape.fillmo = 0;
  if (newJob(job.myCalcno)) {
    setUpJob();
  } else if (job.shape.force && ITCOUNT.NSCF > 0 && !job.shape.uhf) {
    for (int k = 1; k <= job.shape.linear; ++k) den.PTOT(k) = 2.0 * den.PALPHA(k);
  }
  const int linear = job.shape.linear;
  H.check(1, linear);
  for (Array1<double>* a : {&den.PTOT, &den.PALPHA, &den.PBETA, &FOCKM.FALPHA, &FOCKM.FBETA}) a->check(1, linear);
  if ((job.shape.ci || job.shape.halfel) && !kHaveConfigurationInteraction)
    runtimeError("Open shells with fractional occupancy and C.I. need the C.I. step, which this build lacks");
}

// The call's criteria (looser while the gradient is large) and the convergers' state at entry.
void startCall(Cycle& c) {
  const auto& mol = MOLSPEC;
  const auto& sh = job.shape;
  auto& cv = job.conv;
  c.n = mol.NORBTOT;
  c.linear = sh.linear;
  c.F = FOCKM.FALPHA.raw();
  c.FB = FOCKM.FBETA.raw();
  carried.rapid.lowerCount = carried.rapid.higherCount = 0;
  if (!c.fullSCF) carried.lvl.shiftA = 0.0;
  if (cv.pdiagok) cv.pdiagok = std::fabs(cv.shift) < 0.001;
  if (OPTCTL.PASSFLG == 1) cv.pdiagok = false;

  c.selcon = sh.scfcrt;
  if (!sh.force && !sh.halfel) {
    if (GRADVEC.GNORM > 5.0) c.selcon = sh.scfcrt * GRADVEC.GNORM * 0.2;
    if (GRADVEC.GNORM > 200.0) c.selcon = sh.scfcrt * 40.0;
  }
  SRCHE.SELCON = c.selcon;
  c.pltest = 0.05 * std::sqrt(c.selcon);
  if (sh.uhf && mol.NELALF != mol.NELBET) c.pltest = 0.001;
  if (job.print.iterPrint) WRITEF(6, kSelcon, c.selcon, c.pltest);
  if (job.print.oneElec && job.print.debug) {
    WRITEF(6, kOneElectron);
    VECPRT(c.H, c.n);
  }
  carried.prog.lastTime = SECOND();
}

void restartCount(Cycle& c) {
  c.restartLoop = false;
  c.itnum = 0;
  carried.pulayA.start = carried.pulayB.start = true;
  c.modealf = c.modebet = job.conv.ckswitch ? 1 : 0;
}

// The count and timing of a new iteration and the one-electron part of its Fock matrix; false
// when the convergers were forced on and the count starts again.
bool startIteration(Cycle& c) {
  c.itinc = c.modealf != 3 && c.modebet != 3;
  if (c.itinc) ++c.itnum;
  if (job.print.times && job.print.iterPrint) {
    WRITELIST(6, {});
    WRITEF(6, kTimeOne, "     TIME FOR ITERATION:", elapsed());
  }
  if (forceConvergersOn(c)) return false;
  startFockMatrix(c);
  return true;
}

// Close to the iteration limit every converger is forced on and the count starts again; true
// when that happened.
bool forceConvergersOn(Cycle& c) {
  auto& cv = job.conv;
  if (c.itnum <= job.shape.itry - 10 || cv.allonflag) return false;
  WRITEF(6, kForcedOn);
  cv.allonflag = true;
  cv.shift = kSentinelShift;
  c.readyfl = -4;
  c.eold = 100.0;
  cv.pulswitch = true;
  cv.pdiagok = false;
  cv.ckswitch = !job.shape.halfel;
  c.restartLoop = true;
  return true;
}

// The one-electron part of the alpha Fock matrix, with the level shift of this iteration.
void startFockMatrix(Cycle& c) {
  const bool perturbed = c.perturb && OPTCTL.PASSFLG == 0 && c.itnum < 2 && c.fullSCF;
  const bool shifted = !(std::fabs(carried.lvl.shiftA) <= 1.0e-10 || job.conv.shift == 0.0);
  if (shifted) levelShift(c.itnum);
  startFock(c.F, c.H.raw(), DENSMAT.PALPHA.raw(), carried.lvl.shiftA, shifted, perturbed, c.n, c.linear);
}

// The two-electron part of the alpha Fock matrix, then the whole beta one under UHF.
void buildFockMatrices(Cycle& c) {
  const auto& den = DENSMAT;
  const double tFock = SECOND();
  addTwoElectron(c.F, den.PALPHA.raw(), den.PBETA.raw(), c.W, c.WJ, c.WK);
  if (job.print.times && job.print.iterPrint) {
    const double now = SECOND();
    WRITEF(6, kTimeOne, " LOAD FOCK MAT. INTEGRAL", now - carried.prog.lastTime);
    WRITEF(6, kTimeTwo, "  FOCK1:", now - tFock, "INTEGRAL:", now - carried.prog.lastTime);
  }
  if (job.shape.uhf) {
    const bool perturbed = c.perturb && OPTCTL.PASSFLG == 0 && c.itnum < 2 && c.fullSCF;
    startFock(c.FB, c.H.raw(), den.PBETA.raw(), carried.lvl.shiftB, carried.lvl.shiftB != 0.0, perturbed, c.n,
              c.linear);
    addTwoElectron(c.FB, den.PBETA.raw(), den.PALPHA.raw(), c.W, c.WJ, c.WK);
  }
  if (c.fullSCF && job.print.fockPrint && job.print.debug) {
    WRITEF(6, kFockLine, c.itnum);
    VECPRT(c.F, c.n);
  }
}

// The iteration limit: a nearly converged SCF lets the job go on; any other ends the run with
// the failure report.
void endWithoutConvergence() {
  const auto& pg = carried.prog;
  if (pg.deltae < 0.001 && pg.pl < 0.0001 && !job.shape.force) {
    WRITEF(6, "(A)", " \"\"\"\"\"\"\"\"\"\"\"\"\"\"\"UNABLE TO ACHIEVE SELF-CONSISTENCE, JOB CONTINUING");
    return;
  }
  if (job.shape.titleFlag) {
    writeLine(6, "");
    writeLine(6, "");
    WRITEF(6, "(A)", "          \"\"\"\"\"\"\"\"\"\"\"\"\"UNABLE TO ACHIEVE SELF-CONSISTENCE");
    writeLine(6, "");
  }
  WRITEF(6, kDeltas, pg.deltae, pg.pl);
  ITCOUNT.TERMCODE = 9;
  ITCOUNT.SCFSTAT = 2;
  if constexpr (kHaveResultsReport) WRITMO(OPTCTL.TSTART, carried.prog.heat);
  STOP("SCF failed");
}

// The electronic energy of the iteration (eV) and the heat of formation it gives.
double scfEnergy(const Cycle& c) {
  const auto& mol = MOLSPEC;
  const auto& den = DENSMAT;
  double EE = HELECT(c.n, den.PALPHA.raw(), c.H.raw(), c.F);
  if (job.shape.uhf)
    EE += HELECT(c.n, den.PBETA.raw(), c.H.raw(), c.FB);
  else
    EE *= 2.0;
  if (job.shape.capflag)
    EE += CAPCOR(mol.ATNUM.raw(), mol.ORBFST.raw(), mol.ORBLST.raw(), mol.NATREAL, den.PTOT.raw(), c.H.raw());
  auto& lv = carried.lvl;
  if (job.conv.shift != 0.0)
    lv.shiftEnergy = (2.0 - mol.OCCOPEN) * mol.OCCOPEN * (mol.NOPENHI - mol.NCLOSED) * lv.shiftA * kShiftEnergy;
  carried.prog.heat = (EE + CORENRG.ECORE) * kEvToKcal + lv.shiftEnergy + ATPARM.ATHSUM;
  return EE;
}

// Energy and density tests of a counted iteration. Converged with a shift on, the SCF makes one
// more pass without it.
Verdict testConvergence(Cycle& c, double EE) {
  auto& pg = carried.prog;
  auto& lv = carried.lvl;
  pg.deltae = pg.heat - c.eold;
  lv.shiftTerm = pg.deltae > 0.0 ? lv.shiftTerm - 1.0 : lv.shiftTerm * 0.975 + 0.05;
  pg.eseltol = std::max(job.shape.epsPrime * std::max(std::fabs(EE), 1.0), c.selcon);
  bool converged = c.itnum >= 5 && c.ready && (pg.pl == 0.0 || (pg.pl < c.pltest && std::fabs(pg.deltae) < pg.eseltol));
  if (!converged) converged = rapidExit(pg.heat);
  if (converged) {
    if (std::fabs(lv.shiftA) < 1.0e-10) return Verdict::Converged;
    lv.shiftA = lv.shiftB = 0.0;
    for (long k = 0; k < c.linear; ++k) c.F[k] = c.H(static_cast<int>(k + 1));
    c.fresha = c.freshb = true;
    c.unshiftedPass = true;
    return Verdict::UnshiftedPass;
  }
  c.ready = c.readyfl >= 1 && (std::fabs(pg.deltae) < 10.0 * pg.eseltol || pg.pl == 0.0);
  ++c.readyfl;
  return Verdict::Going;
}

// The iteration line (PL, or ITER near the limit), whose out-of-range values are clipped in
// place; the heat becomes the reference of the next iteration.
void reportIteration(Cycle& c) {
  auto& pg = carried.prog;
  if (job.print.plPrint || (job.print.iterPrint && c.itnum > job.shape.itry - 20)) {
    if (std::fabs(pg.heat) > 99999.0) pg.heat = std::copysign(9999.0, pg.heat);
    if (std::fabs(pg.deltae) > 9999.0) pg.deltae = 0.0;
    if (c.itinc) WRITEF(6, kIteration, c.itnum, pg.pl, pg.plbeta, pg.heat, pg.deltae);
  }
  if (c.itinc) c.eold = pg.heat;
}

// Alpha (or RHF) orbitals by interpolation or diagonalisation, the orbital followed, the new
// density and its extrapolation.
void newAlphaDensity(Cycle& c) {
  const auto& mol = MOLSPEC;
  auto& den = DENSMAT;
  auto& eig = EIGVEC;
  const int n = c.n;
  if constexpr (kHaveOrbitalInterpolation) {
    if (c.itnum > 2 && job.conv.ckswitch && c.fresha)
      INTERP(n, job.shape.nalfel2, n - job.shape.nalfel2, c.modealf, carried.prog.heat * kKcalToEv, c.F,
             eig.CALPHA.raw(), SCFOLD1.start(1), SCFSCR.start(1), SCFSCR.start(2), SCFSCR.start(3), SCFOLD1.start(1));
  }
  c.freshb = false;
  if (c.modealf != 3) {
    c.freshb = true;
    if (job.print.times && job.print.iterPrint)
      WRITEF(6, kTimeTwo, " ADJUST DAMPER  INTEGRAL", SECOND() - carried.prog.lastTime);
    diagonalise(c.F, den.PALPHA.raw(), eig.CALPHA, eig.EALPHA, job.shape.nalfel2, c.fresha, c.readyfl, carried.pulayA,
                carried.prog.pl);
    printEigen(kVectorsAlpha, job.shape.uhf ? "ALPHA" : "     ", c.itnum, eig.CALPHA, eig.EALPHA, n);
  }
  if (job.shape.fillmo != 0) SWAP(eig.CALPHA.raw(), n, n, mol.NCLOSED, job.shape.fillmo);
  double* pa = job.shape.uhf ? den.PALPHA.raw() : den.PTOT.raw();
  DENSIT(eig.CALPHA.raw(), n, n, mol.NCLOSED, job.shape.nalfel2, mol.OCCOPEN, pa, 1);
  if (c.modealf != 3 && !(job.conv.pdiagok && job.conv.pulswitch))
    CNVG(pa, SCFOLD.start(1), SCFOLD.start(2), n, c.itnum, carried.prog.pl);
}

// The beta orbitals and density of UHF, and the total density.
void newBetaDensity(Cycle& c) {
  auto& den = DENSMAT;
  auto& eig = EIGVEC;
  const int n = c.n;
  if constexpr (kHaveOrbitalInterpolation) {
    if (c.itnum > 2 && job.conv.ckswitch && c.freshb)
      INTERP(n, job.shape.nbetel2, n - job.shape.nbetel2, c.modebet, carried.prog.heat * kKcalToEv, c.FB,
             eig.CBETAV.raw(), SCFOLD1.start(1), SCFSCR.start(1), SCFSCR.start(2), SCFSCR.start(3), SCFOLD1.start(1));
  }
  c.fresha = false;
  if (c.modebet != 3) {
    c.fresha = true;
    diagonalise(c.FB, den.PBETA.raw(), eig.CBETAV, eig.EBETAV, job.shape.nbetel2, c.freshb, c.readyfl,
                carried.pulayB, carried.prog.plbeta);
    printEigen(kVectorsBeta, " BETA", c.itnum, eig.CBETAV, eig.EBETAV, n);
  }
  DENSIT(eig.CBETAV.raw(), n, n, 0, job.shape.nbetel2, MOLSPEC.OCCOPEN, den.PBETA.raw(), 1);
  if (!(job.conv.pdiagok && job.conv.pulswitch))
    CNVG(den.PBETA.raw(), SCFOLD.start(3), SCFOLD.start(4), n, c.itnum, carried.prog.plbeta);
  for (long k = 0; k < c.linear; ++k) den.PTOT.raw()[k] = den.PALPHA.raw()[k] + den.PBETA.raw()[k];
}

// RHF: each spin carries half the total density.
void halveRhfDensity(const Cycle& c) {
  auto& den = DENSMAT;
  for (long k = 0; k < c.linear; ++k) den.PALPHA.raw()[k] = den.PBETA.raw()[k] = 0.5 * den.PTOT.raw()[k];
}

// The density print, then whether the fast pseudo-diagonalisation may take over: once the
// density has settled it stays allowed.
void updateDiagonalisationSwitches(const Cycle& c) {
  if (job.print.densPrint && job.print.debug) {
    WRITEF(6, kDensityLine, c.itnum);
    VECPRT(DENSMAT.PTOT, c.n);
  }
  auto& cv = job.conv;
  const double pl = carried.prog.pl;
  cv.pdsafe = pl < carried.prog.eseltol || cv.pdsafe;
  cv.pdiagok = (pl < kTrans && cv.pdsafe) || cv.pdiagok;
  if (pl < kTrans * 0.3333) cv.pdsafe = true;
}

// The electronic energy of the final Fock matrices, with the shift's share for RHF.
double finalEnergy(const Cycle& c) {
  const auto& mol = MOLSPEC;
  const auto& den = DENSMAT;
  double EE = HELECT(c.n, den.PALPHA.raw(), c.H.raw(), c.F);
  if (job.shape.uhf) {
    EE += HELECT(c.n, den.PBETA.raw(), c.H.raw(), c.FB);
  } else {
    EE = 2.0 * EE + (2.0 - mol.OCCOPEN) * mol.OCCOPEN * (mol.NOPENHI - mol.NCLOSED) * carried.lvl.shiftA * kShiftEnergy;
  }
  if (job.shape.capflag)
    EE += CAPCOR(mol.ATNUM.raw(), mol.ORBFST.raw(), mol.ORBLST.raw(), mol.NATREAL, den.PTOT.raw(), c.H.raw());
  return EE;
}

// Exact orbitals of the final Fock matrices (the matrices themselves stay intact) where the
// caller needs them, and the C.I. energy of open shells and C.I. jobs.
void finalOrbitals(const Cycle& c, double& EE) {
  const auto& sh = job.shape;
  if (!(ITCOUNT.NSCF == 0 || OPTCTL.PASSFLG == 1 || sh.ci || sh.halfel)) return;
  auto& eig = EIGVEC;
  const auto& den = DENSMAT;
  double* work = SCFOLD.start(1);
  for (long k = 0; k < c.linear; ++k) work[k] = c.F[k];
  HQRII(work, c.n, c.n, eig.EALPHA.raw(), eig.CALPHA.raw());
  if (sh.uhf) {
    for (long k = 0; k < c.linear; ++k) work[k] = c.FB[k];
    HQRII(work, c.n, c.n, eig.EBETAV.raw(), eig.CBETAV.raw());
  }
  const double* keep = sh.uhf ? den.PALPHA.raw() : den.PTOT.raw();
  for (long k = 0; k < c.linear; ++k) work[k] = keep[k];
  if constexpr (kHaveConfigurationInteraction) {
    if (sh.ci || sh.halfel) {
      EE += MECI(eig.EALPHA.raw(), eig.CALPHA.raw());
      carried.prog.heat = (EE + CORENRG.ECORE) * kEvToKcal + ATPARM.ATHSUM;
      if (job.print.plPrint) WRITEF(6, kAfterMeci, carried.prog.heat);
    }
  }
}

// The SCF count, the convergers forced on by this call switched off again, the shift for the
// next call and the lowest heat of the job.
void endCall(const Cycle& c) {
  auto& cv = job.conv;
  ++ITCOUNT.NSCF;
  if (job.print.iterPrint) WRITEF(6, kIterations, c.itnum);
  if (cv.allonflag && std::fabs(cv.shift - kSentinelShift) < 1.0e-7) {
    cv.ckswitch = cv.allonflag = cv.pdiagok = cv.pulswitch = false;
    cv.shift = -10.0;
  }
  carried.lvl.shiftA = 1.0;
  auto& opt = OPTCTL;
  opt.LOWHEAT = opt.LOWHEAT == 0.0 ? carried.prog.heat : std::min(opt.LOWHEAT, carried.prog.heat);
}

}  // namespace

}  // namespace quelt
