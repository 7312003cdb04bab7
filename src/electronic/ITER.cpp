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

// State kept from call to call. Per-job members are rebuilt by the first call of each job; the
// others carry over from call to call and job to job. The values below are those of program
// start: the current alpha shift 1.0 is also what every completed call leaves for the next.
struct State {
  int myCalcno = -1;
  // per job
  int linear = 0, nalfel2 = 0, nbetel2 = 0;
  bool debug = false, saddle = false, eigs = false, plPrint = false, oneElec = false, densPrint = false;
  bool fockPrint = false, vectPrint = false, iterPrint = false, times = false, force = false;
  bool ci = false, uhf = false, halfel = false, capflag = false, titleFlag = false;
  bool ckswitch = false, pulswitch = false, allonflag = false, pdiagok = false, pdsafe = false;
  int fillmo = 0, itry = 200;
  double scfcrt = 1.0e-4, shift = 0.0, ceiling = 20.0, epsPrime = 0.0;
  // carried over
  double shiftTerm = 0.0, prevTerm = 0.0, shiftEnergy = 0.0;
  double shiftA = 1.0, shiftB = 0.0, savedA = 0.0, savedB = 0.0;
  double pl = 0.0, plbeta = 0.0, eseltol = 0.0, heat = 0.0, deltae = 0.0;
  double lastTime = 0.0;
  int lowerCount = 0, higherCount = 0;
  double history[5] = {0, 0, 0, 0, 0};
  PulayHistory pulayA, pulayB;
};
State st;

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
  if (st.vectPrint && st.debug) {
    WRITEF(6, vectorsFormat, label, itnum);
    int rows = n;
    MATOUT(C.raw(), E.raw(), n, rows, n);
  } else if (st.eigs) {
    FItems items{FItem(label), FItem(itnum)};
    for (int i = 1; i <= n; ++i) items.emplace_back(E(i));
    WRITEF(6, kEigenvalues, items);
  }
}

double elapsed() {
  const double now = SECOND();
  const double d = now - st.lastTime;
  st.lastTime = now;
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
  st.epsPrime = 230.61 * eps;
  st.linear = n * (n + 1) / 2;
  st.nalfel2 = mol.NELALF + mol.NOPENHI;
  st.nbetel2 = mol.NELBET + mol.NOPENHI;
  st.halfel = mol.NCLOSED != mol.NOPENHI && mol.OCCOPEN != 2.0 && mol.OCCOPEN != 0.0;
  st.capflag = false;
  for (int a = 1; a <= mol.NATREAL; ++a) st.capflag = st.capflag || mol.ATNUM(a) == 102;

  st.debug = hasKey(keys, "DEBUG");
  st.saddle = hasKey(keys, "SADDLE");
  st.eigs = hasKey(keys, "EIGS");
  st.plPrint = hasKey(keys, " PL ");
  st.oneElec = hasKey(keys, "1ELE");
  st.densPrint = hasKey(keys, " DENS");
  st.fockPrint = hasKey(keys, "FOCK");
  st.vectPrint = hasKey(keys, "VECT");
  st.iterPrint = hasKey(keys, "ITER");
  st.times = hasKey(keys, "TIMES");
  st.force = hasKey(keys, "FORCE");
  st.ci = hasKey(keys, "MICROS") || hasKey(keys, "C.I.");
  st.uhf = hasKey(keys, "UHF");
  st.titleFlag = (PATHCT.PATHAT == 0 && !st.saddle) || st.debug;
  st.fillmo = hasKey(keys, "FILL") ? -static_cast<int>(READA(keys, INDEX(keys, "FILL"))) : 0;
  st.shift = hasKey(keys, "SHIFT") ? -READA(keys, INDEX(keys, "SHIFT")) : 0.0;
  st.itry = hasKey(keys, "ITRY") ? static_cast<int>(READA(keys, INDEX(keys, "ITRY"))) : 200;
  st.ceiling = 20.0;
  if (st.shift != 0.0) st.shiftTerm = st.shift;
  st.ckswitch = hasKey(keys, "KING") || hasKey(keys, "CAMP");
  st.pulswitch = hasKey(keys, "PULAY");
  st.allonflag = st.pulswitch || st.ckswitch;
  st.pdiagok = false;
  st.pdsafe = std::fabs(st.shift) < 0.001;
  if (st.ckswitch && std::fabs(st.shift) > 1.0e-5) st.shift = kSentinelShift;
  ITCOUNT.SCFSTAT = 1;

  if (!hasKey(keys, "RESTART") && !hasKey(keys, "OLDENS")) {
    ITCOUNT.NSCF = 0;
    for (int k = 1; k <= st.linear; ++k) den.PTOT(k) = den.PALPHA(k) = den.PBETA(k) = 0.0;
    double ya = st.nalfel2 / (st.nalfel2 + st.nbetel2 + 1.0e-6), yb = 1.0 - ya;
    if (ya < 1.0e-6) ya = 0.5;
    if (yb < 1.0e-6) yb = 0.5;
    // A UHF singlet starts with alpha and beta diagonals made unequal orbital by orbital, so
    // the solution may break the spin symmetry.
    double rndfac = (st.uhf && st.nalfel2 == st.nbetel2) ? 1.1 : 1.0;
    for (int i = 1; i <= n; ++i) {
      const double d = ORBDIAG.ORBP0(i);
      den.PTOT(diag(i)) = d;
      den.PALPHA(diag(i)) = d * rndfac * ya;
      rndfac = 1.0 / rndfac;
      den.PBETA(diag(i)) = d * rndfac * yb;
    }
    for (int k = 1; k <= st.linear; ++k) {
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
      r.get(p.raw(), st.linear);
    };
    readPacked(den.PALPHA);
    if (st.uhf) {
      readPacked(den.PBETA);
      for (int k = 1; k <= st.linear; ++k) {
        den.PTOT(k) = den.PALPHA(k) + den.PBETA(k);
        SCFOLD.ARR(1, k) = den.PALPHA(k);
        SCFOLD.ARR(3, k) = den.PBETA(k);
      }
    } else {
      for (int k = 1; k <= st.linear; ++k) {
        den.PBETA(k) = den.PALPHA(k);
        den.PTOT(k) = 2.0 * den.PALPHA(k);
        SCFOLD.ARR(1, k) = SCFOLD.ARR(3, k) = den.PALPHA(k);
      }
    }
  }

  if (hasKey(keys, "SCFCRT")) {
    st.scfcrt = READA(keys, INDEX(keys, "SCFCRT"));
    // A negative criterion has no meaning and its square root cannot be taken.
    if (st.scfcrt < 0.0) {
      WRITEF(6, "(A)", " SCFCRT MUST NOT BE NEGATIVE");
      STOP("negative SCFCRT");
    }
    WRITEF(6, kCriterion, st.scfcrt);
    if (st.scfcrt < 1.0e-12) WRITEF(6, kLoopRisk);
  } else {
    double c = 1.0e-4;
    if (hasKey(keys, "PREC")) c *= 0.01;
    if (hasKey(keys, "POLAR") || hasKey(keys, "NLLSQ") || hasKey(keys, "SIGMA")) c *= 0.001;
    if (st.force) c *= 1.0e-4;
    if (mol.NOPENHI - mol.NCLOSED > 4) c *= 0.1;
    if (c <= 1.0e-12) c = 1.0e-12;
    if (hasKey(keys, "POLAR")) c = 1.0e-11;
    st.scfcrt = c;
    if (st.iterPrint) WRITEF(6, kCriterion, st.scfcrt);
  }
  if (!hasKey(keys, "1SCF")) OPTCTL.PASSFLG = 0;
}

// Rapid exit of an optimisation: the heats of the last iterations stay in a narrow band above
// (or below) the lowest heat of the job, so this geometry will not be chosen anyway.
bool rapidExit(double heat) {
  const double low = OPTCTL.LOWHEAT;
  if (OPTCTL.RAPIDOK != 1 || low == 0.0 || st.ci || st.halfel) return false;
  const bool higher = heat >= low;
  int& count = higher ? st.higherCount : st.lowerCount;
  (higher ? st.lowerCount : st.higherCount) = 0;
  count = std::min(count + 1, 5);
  for (int k = 4; k > 0; --k) st.history[k] = st.history[k - 1];
  st.history[0] = heat;
  if (count < 4) return false;
  const double band = 0.05 * std::fabs(heat - low);
  for (int k = 0; k + 1 < count; ++k)
    if (std::fabs(st.history[k] - st.history[k + 1]) > band) return false;
  if (st.iterPrint)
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
  const bool sentinel = std::fabs(st.shift - kSentinelShift) < 1.0e-5;
  if (itnum > 1) {
    if (!st.pdiagok || st.halfel || st.ckswitch) {
      st.shiftA = levelGap(eig.EALPHA, nalfel1, n) + st.shiftTerm + st.shiftA;
    } else {
      st.shiftA = st.deltae > 0.0 ? 1.0 : -0.1;
      if (st.deltae > 1.0) st.pdiagok = false;
    }
    if (st.deltae > 0.0) {
      if (st.shiftA > 4.0) st.ceiling = 4.5;
      if (st.ceiling < st.shiftA) st.ceiling = std::max(st.ceiling - 0.5, 0.0);
    }
    st.shiftA = std::max(std::min(st.shiftA, st.ceiling), -20.0);
    if (std::fabs(st.shiftA - st.ceiling) < 1.0e-5) st.ceiling += 0.01;
    if (st.pulswitch || sentinel) st.shiftA = st.pdiagok ? 0.0 : -8.0;
    if (st.uhf) {
      if (!st.pdiagok || st.halfel || st.ckswitch)
        st.shiftB = levelGap(eig.EBETAV, nbetel1, n) + st.shiftTerm + st.shiftB;
      else
        st.shiftB = st.shiftTerm - st.prevTerm;
      if (st.deltae > 0.0) st.shiftB = std::min(st.shiftB, 4.0);
      st.shiftB = std::max(std::min(st.shiftB, st.ceiling), -20.0);
      if (st.pulswitch || sentinel) st.shiftB = st.pdiagok ? 0.0 : -8.0;
      for (int i = nbetel1 + 1; i <= n; ++i) eig.EBETAV(i) += st.shiftB;
    }
  }
  st.prevTerm = st.shiftTerm;
  // Close to convergence the shifts stay at the values of the last iteration that moved the
  // density noticeably. The first iteration of a call has no density change of its own yet
  // (what PL holds was left by an earlier call), so it takes the shift it starts with; otherwise
  // a shift that was never saved would replace it by zero and turn the level shift off for good.
  if (itnum > 1 && st.pl <= 0.005) {
    st.shiftA = st.savedA;
    st.shiftB = st.savedB;
  } else {
    st.savedA = st.shiftA;
    st.savedB = st.shiftB;
  }
  for (int i = nalfel1 + 1; i <= n; ++i) eig.EALPHA(i) += st.shiftA;
}

// Diagonalisation of one spin set: exact, or with the Pulay extrapolation and the fast
// pseudo-diagonalisation once the density has settled.
void diagonalise(double* F, const double* P, Array1<double>& C, Array1<double>& E, int nocc, bool fresh,
                 int readyfl, PulayHistory& pu, double& pl) {
  const int n = MOLSPEC.NORBTOT;
  if (!st.pdiagok) {
    const double t0 = SECOND();
    HQRII(F, n, n, E.raw(), C.raw());
    if (st.times && st.iterPrint)
      WRITEF(6, kTimeTwo, "  HQRII:", SECOND() - t0, " INTEGRAL", SECOND() - st.lastTime);
    return;
  }
  if (st.pulswitch && fresh && readyfl > 1) {
    pu.size();
    PULAY(F, P, n, pu.commut.raw(), pu.fhist.raw(), pu.emat.raw(), pu.last, pu.nstore, SIZES.packed(), pu.start, pl);
  }
  if (!st.halfel && !st.ckswitch)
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

  st.fillmo = 0;
  if (newJob(st.myCalcno)) {
    setUpJob();
  } else if (st.force && ITCOUNT.NSCF > 0 && !st.uhf) {
    for (int k = 1; k <= st.linear; ++k) den.PTOT(k) = 2.0 * den.PALPHA(k);
  }
  const long linear = st.linear;
  H.check(1, static_cast<int>(linear));
  for (Array1<double>* a : {&den.PTOT, &den.PALPHA, &den.PBETA, &fock.FALPHA, &fock.FBETA})
    a->check(1, static_cast<int>(linear));

  if ((st.ci || st.halfel) && !kHaveConfigurationInteraction)
    runtimeError("Open shells with fractional occupancy and C.I. need the C.I. step, which this build lacks");

  double eold = 100.0;
  bool ready = false, fresha = true, freshb = true;
  st.lowerCount = st.higherCount = 0;
  if (!fullSCF) st.shiftA = 0.0;
  if (st.pdiagok) st.pdiagok = std::fabs(st.shift) < 0.001;
  if (opt.PASSFLG == 1) st.pdiagok = false;

  double selcon = st.scfcrt;
  if (!st.force && !st.halfel) {
    if (GRADVEC.GNORM > 5.0) selcon = st.scfcrt * GRADVEC.GNORM * 0.2;
    if (GRADVEC.GNORM > 200.0) selcon = st.scfcrt * 40.0;
  }
  SRCHE.SELCON = selcon;
  double pltest = 0.05 * std::sqrt(selcon);
  if (st.uhf && mol.NELALF != mol.NELBET) pltest = 0.001;
  if (st.iterPrint) WRITEF(6, kSelcon, selcon, pltest);
  if (st.oneElec && st.debug) {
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
  st.lastTime = SECOND();

  for (;;) {
    if (restartLoop) {
      restartLoop = false;
      itnum = 0;
      st.pulayA.start = st.pulayB.start = true;
      modealf = modebet = st.ckswitch ? 1 : 0;
    }
    if (!unshiftedPass) {
      itinc = modealf != 3 && modebet != 3;
      if (itinc) ++itnum;
      if (st.times && st.iterPrint) {
        WRITELIST(6, {});
        WRITEF(6, kTimeOne, "     TIME FOR ITERATION:", elapsed());
      }
      if (itnum > st.itry - 10 && !st.allonflag) {
        WRITEF(6, kForcedOn);
        st.allonflag = true;
        st.shift = kSentinelShift;
        readyfl = -4;
        eold = 100.0;
        st.pulswitch = true;
        st.pdiagok = false;
        st.ckswitch = !st.halfel;
        restartLoop = true;
        continue;
      }
      const bool perturbed = perturb && opt.PASSFLG == 0 && itnum < 2 && fullSCF;
      const bool shifted = !(std::fabs(st.shiftA) <= 1.0e-10 || st.shift == 0.0);
      if (shifted) levelShift(itnum);
      startFock(F, H.raw(), den.PALPHA.raw(), st.shiftA, shifted, perturbed, n, linear);
    }
    unshiftedPass = false;
    const double tFock = SECOND();
    addTwoElectron(F, den.PALPHA.raw(), den.PBETA.raw(), W, WJ, WK);
    if (st.times && st.iterPrint) {
      const double now = SECOND();
      WRITEF(6, kTimeOne, " LOAD FOCK MAT. INTEGRAL", now - st.lastTime);
      WRITEF(6, kTimeTwo, "  FOCK1:", now - tFock, "INTEGRAL:", now - st.lastTime);
    }
    if (st.uhf) {
      const bool perturbed = perturb && opt.PASSFLG == 0 && itnum < 2 && fullSCF;
      startFock(FB, H.raw(), den.PBETA.raw(), st.shiftB, st.shiftB != 0.0, perturbed, n, linear);
      addTwoElectron(FB, den.PBETA.raw(), den.PALPHA.raw(), W, WJ, WK);
    }
    if (!fullSCF) break;
    if (st.fockPrint && st.debug) {
      WRITEF(6, kFockLine, itnum);
      VECPRT(F, n);
    }
    if (itnum >= st.itry) {
      if (st.deltae < 0.001 && st.pl < 0.0001 && !st.force) {
        WRITEF(6, "(A)", " \"\"\"\"\"\"\"\"\"\"\"\"\"\"\"UNABLE TO ACHIEVE SELF-CONSISTENCE, JOB CONTINUING");
        break;
      }
      if (st.titleFlag) {
        writeLine(6, "");
        writeLine(6, "");
        WRITEF(6, "(A)", "          \"\"\"\"\"\"\"\"\"\"\"\"\"UNABLE TO ACHIEVE SELF-CONSISTENCE");
        writeLine(6, "");
      }
      WRITEF(6, kDeltas, st.deltae, st.pl);
      ITCOUNT.TERMCODE = 9;
      ITCOUNT.SCFSTAT = 2;
      if constexpr (kHaveResultsReport) WRITMO(opt.TSTART, st.heat);
      STOP("SCF failed");
    }

    EE = HELECT(n, den.PALPHA.raw(), H.raw(), F);
    if (st.uhf)
      EE += HELECT(n, den.PBETA.raw(), H.raw(), FB);
    else
      EE *= 2.0;
    if (st.capflag) EE += CAPCOR(mol.ATNUM.raw(), mol.ORBFST.raw(), mol.ORBLST.raw(), mol.NATREAL, den.PTOT.raw(), H.raw());
    if (st.shift != 0.0)
      st.shiftEnergy = (2.0 - mol.OCCOPEN) * mol.OCCOPEN * (mol.NOPENHI - mol.NCLOSED) * st.shiftA * kShiftEnergy;
    st.heat = (EE + CORENRG.ECORE) * kEvToKcal + st.shiftEnergy + ATPARM.ATHSUM;

    if (itinc) {
      st.deltae = st.heat - eold;
      st.shiftTerm = st.deltae > 0.0 ? st.shiftTerm - 1.0 : st.shiftTerm * 0.975 + 0.05;
      st.eseltol = std::max(st.epsPrime * std::max(std::fabs(EE), 1.0), selcon);
      bool converged = itnum >= 5 && ready &&
                       (st.pl == 0.0 || (st.pl < pltest && std::fabs(st.deltae) < st.eseltol));
      if (!converged) converged = rapidExit(st.heat);
      if (converged) {
        if (std::fabs(st.shiftA) < 1.0e-10) break;
        st.shiftA = st.shiftB = 0.0;
        for (long k = 0; k < linear; ++k) F[k] = H(static_cast<int>(k + 1));
        fresha = freshb = true;
        unshiftedPass = true;
        continue;
      }
      ready = readyfl >= 1 && (std::fabs(st.deltae) < 10.0 * st.eseltol || st.pl == 0.0);
      ++readyfl;
    }

    if (st.plPrint || (st.iterPrint && itnum > st.itry - 20)) {
      if (std::fabs(st.heat) > 99999.0) st.heat = std::copysign(9999.0, st.heat);
      if (std::fabs(st.deltae) > 9999.0) st.deltae = 0.0;
      if (itinc) WRITEF(6, kIteration, itnum, st.pl, st.plbeta, st.heat, st.deltae);
    }
    if (itinc) eold = st.heat;

    // Alpha (or RHF) set.
    if constexpr (kHaveOrbitalInterpolation) {
      if (itnum > 2 && st.ckswitch && fresha)
        INTERP(n, st.nalfel2, n - st.nalfel2, modealf, st.heat * kKcalToEv, F, eig.CALPHA.raw(), SCFOLD1.start(1),
               SCFSCR.start(1), SCFSCR.start(2), SCFSCR.start(3), SCFOLD1.start(1));
    }
    freshb = false;
    if (modealf != 3) {
      freshb = true;
      if (st.times && st.iterPrint) WRITEF(6, kTimeTwo, " ADJUST DAMPER  INTEGRAL", SECOND() - st.lastTime);
      diagonalise(F, den.PALPHA.raw(), eig.CALPHA, eig.EALPHA, st.nalfel2, fresha, readyfl, st.pulayA, st.pl);
      printEigen(kVectorsAlpha, st.uhf ? "ALPHA" : "     ", itnum, eig.CALPHA, eig.EALPHA, n);
    }
    if (st.fillmo != 0) SWAP(eig.CALPHA.raw(), n, n, mol.NCLOSED, st.fillmo);
    double* pa = st.uhf ? den.PALPHA.raw() : den.PTOT.raw();
    DENSIT(eig.CALPHA.raw(), n, n, mol.NCLOSED, st.nalfel2, mol.OCCOPEN, pa, 1);
    if (modealf != 3 && !(st.pdiagok && st.pulswitch)) CNVG(pa, SCFOLD.start(1), SCFOLD.start(2), n, itnum, st.pl);

    if (st.uhf) {
      if constexpr (kHaveOrbitalInterpolation) {
        if (itnum > 2 && st.ckswitch && freshb)
          INTERP(n, st.nbetel2, n - st.nbetel2, modebet, st.heat * kKcalToEv, FB, eig.CBETAV.raw(), SCFOLD1.start(1),
                 SCFSCR.start(1), SCFSCR.start(2), SCFSCR.start(3), SCFOLD1.start(1));
      }
      fresha = false;
      if (modebet != 3) {
        fresha = true;
        diagonalise(FB, den.PBETA.raw(), eig.CBETAV, eig.EBETAV, st.nbetel2, freshb, readyfl, st.pulayB, st.plbeta);
        printEigen(kVectorsBeta, " BETA", itnum, eig.CBETAV, eig.EBETAV, n);
      }
      DENSIT(eig.CBETAV.raw(), n, n, 0, st.nbetel2, mol.OCCOPEN, den.PBETA.raw(), 1);
      if (!(st.pdiagok && st.pulswitch)) CNVG(den.PBETA.raw(), SCFOLD.start(3), SCFOLD.start(4), n, itnum, st.plbeta);
      for (long k = 0; k < linear; ++k) den.PTOT.raw()[k] = den.PALPHA.raw()[k] + den.PBETA.raw()[k];
    } else {
      for (long k = 0; k < linear; ++k) den.PALPHA.raw()[k] = den.PBETA.raw()[k] = 0.5 * den.PTOT.raw()[k];
    }
    if (st.densPrint && st.debug) {
      WRITEF(6, kDensityLine, itnum);
      VECPRT(den.PTOT, n);
    }
    st.pdsafe = st.pl < st.eseltol || st.pdsafe;
    st.pdiagok = (st.pl < kTrans && st.pdsafe) || st.pdiagok;
    if (st.pl < kTrans * 0.3333) st.pdsafe = true;
  }

  // Exit sequence.
  EE = HELECT(n, den.PALPHA.raw(), H.raw(), F);
  if (st.uhf) {
    EE += HELECT(n, den.PBETA.raw(), H.raw(), FB);
  } else {
    EE = 2.0 * EE + (2.0 - mol.OCCOPEN) * mol.OCCOPEN * (mol.NOPENHI - mol.NCLOSED) * st.shiftA * kShiftEnergy;
  }
  if (st.capflag) EE += CAPCOR(mol.ATNUM.raw(), mol.ORBFST.raw(), mol.ORBLST.raw(), mol.NATREAL, den.PTOT.raw(), H.raw());
  if (ITCOUNT.NSCF == 0 || opt.PASSFLG == 1 || st.ci || st.halfel) {
    // Exact orbitals of the final Fock matrices; the matrices themselves stay intact.
    double* work = SCFOLD.start(1);
    for (long k = 0; k < linear; ++k) work[k] = F[k];
    HQRII(work, n, n, eig.EALPHA.raw(), eig.CALPHA.raw());
    if (st.uhf) {
      for (long k = 0; k < linear; ++k) work[k] = FB[k];
      HQRII(work, n, n, eig.EBETAV.raw(), eig.CBETAV.raw());
    }
    const double* keep = st.uhf ? den.PALPHA.raw() : den.PTOT.raw();
    for (long k = 0; k < linear; ++k) work[k] = keep[k];
    if constexpr (kHaveConfigurationInteraction) {
      if (st.ci || st.halfel) {
        EE += MECI(eig.EALPHA.raw(), eig.CALPHA.raw());
        st.heat = (EE + CORENRG.ECORE) * kEvToKcal + ATPARM.ATHSUM;
        if (st.plPrint) WRITEF(6, kAfterMeci, st.heat);
      }
    }
  }
  ++ITCOUNT.NSCF;
  if (st.iterPrint) WRITEF(6, kIterations, itnum);
  if (st.allonflag && std::fabs(st.shift - kSentinelShift) < 1.0e-7) {
    st.ckswitch = st.allonflag = st.pdiagok = st.pulswitch = false;
    st.shift = -10.0;
  }
  st.shiftA = 1.0;
  opt.LOWHEAT = opt.LOWHEAT == 0.0 ? st.heat : std::min(opt.LOWHEAT, st.heat);
}

}  // namespace quelt
