// FORCE - a force-constant job: the gradient at the input geometry (optimised first when it is
// too large), the Cartesian force-constant matrix by finite differences (FMAT), the block norms
// and, on request, the full matrix and its eigenvalues; then the vibrational analysis.
// The job's geometry, atom list and connectivity are saved before the molecule is rebuilt in
// Cartesian-derived internal coordinates and are put back on every exit except the out-of-time
// exit of the preliminary optimisation, so a following job that reuses the geometry sees the
// molecule it defined.
// Reads  KEYLINE, GEOARR, ZMCONN, OPTVAR, SYMDEP, GRADVEC, SOLIDS.NTVEC, ELEMTAB.ELSYM, ITCOUNT
// Writes XYZREF, GRADVEC, OPTHESS.HPACKED (the half-scale force-constant matrix), PARSYMB,
//        OPTCTL (PASSFLG, RAPIDOK), OPTVAR.NVAR (0 on return), the listing
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "electronic/electronic.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

// Values the routine keeps from one call to the next, over the whole run: a call with "RC="
// skips the principal axes and uses those of the call before.
struct ForceKept {
  double A = 0.0, B = 0.0, C = 0.0, molwt = 0.0;  // rotational constants (cm-1), weight (amu)
  double timscf = -1.0, timder = -1.0;            // times of one SCF and one gradient, s
};
ForceKept kept;
const StateReset keptReset("FORCE", Lifetime::Run, [] { kept = ForceKept{}; });

// Each translation vector as a point one vector beyond the real atom lying farthest along it:
// that atom is then the point's nearest earlier atom, so the conversion to internal coordinates
// takes it as the reference and the vector (point minus reference) comes back unchanged.
// Returns each vector's atom; the vectors' codes already follow the real atoms in ATLAB.
std::vector<int> appendTranslationPoints(int natreal) {
  const auto& sol = SOLIDS;
  std::vector<int> anchors(static_cast<std::size_t>(sol.NTVEC), 0);
  for (int t = 1; t <= sol.NTVEC; ++t) {
    int far = 1;
    double best = 0.0;
    for (int a = 1; a <= natreal; ++a) {
      double along = 0.0;
      for (int m = 1; m <= 3; ++m) along += XYZREF(m, a) * sol.TVEC(m, t);
      if (a == 1 || along > best) far = a, best = along;
    }
    anchors[static_cast<std::size_t>(t - 1)] = far;
    for (int m = 1; m <= 3; ++m) XYZREF(m, natreal + t) = XYZREF(m, far) + sol.TVEC(m, t);
  }
  return anchors;
}

// With two or three vectors a later vector's point can lie nearer another vector's point than its
// atom; the cell would then come back changed, so the job stops instead.
void checkTranslationReferences(int natreal, const std::vector<int>& anchors) {
  for (std::size_t t = 1; t <= anchors.size(); ++t)
    if (ZMCONN.NA(natreal + static_cast<int>(t)) != anchors[t - 1]) {
      WRITEF(6, "(/,A,/,A)", " THE TRANSLATION VECTORS OF THIS CELL CANNOT BE KEPT FOR THE FORCE CALCULATION",
             " (A VECTOR POINT LIES NEARER ANOTHER VECTOR THAN ITS ATOM)");
      STOP("translation vectors cannot be kept for FORCE");
    }
}

// What the rebuild of the molecule changes in the job's geometry definition.
struct SavedGeometry {
  int natall = 0;
  std::vector<int> atlab, na, nb, nc;
  std::vector<double> geo;  // 3 per atom
  void take() {
    const auto& zm = ZMCONN;
    natall = zm.NATALL;
    atlab.clear(), na.clear(), nb.clear(), nc.clear(), geo.clear();
    for (int i = 1; i <= natall; ++i) {
      atlab.push_back(zm.ATLAB(i));
      na.push_back(zm.NA(i));
      nb.push_back(zm.NB(i));
      nc.push_back(zm.NC(i));
      for (int m = 1; m <= 3; ++m) geo.push_back(GEOARR.GEO(m, i));
    }
  }
  void restore() const {
    auto& zm = ZMCONN;
    zm.NATALL = natall;
    for (int i = 1; i <= natall; ++i) {
      const std::size_t k = static_cast<std::size_t>(i - 1);
      zm.ATLAB(i) = atlab[k];
      zm.NA(i) = na[k];
      zm.NB(i) = nb[k];
      zm.NC(i) = nc[k];
      for (int m = 1; m <= 3; ++m) GEOARR.GEO(m, i) = geo[3 * k + static_cast<std::size_t>(m - 1)];
    }
  }
};

// The state of one force-constant job, shared by its phases.
struct ForceRun {
  // keywords
  bool quiet = false;    // "RC=": the reaction-coordinate caller wants no printout
  bool dforce = false, large = false, nllsq = false, restart = false;
  // the job's own definition, put back at the end
  int savedNvar = 0;
  std::vector<int> savedLoc;  // VARLOC of the job's variables, two per variable
  int savedNdep = 0;
  SavedGeometry saved;
  // the molecule of the calculation
  int natreal = 0;
  int nvibr = 0;              // vibrations: 3N-6, 3N-5 linear, 3N-3 with translation vectors
  int nvar = 0;               // 3N Cartesian variables
  std::vector<double> x;      // the variables
  double heat = 0.0;
  double tstart = 0.0;
  double axes[9] = {};
  // the force constants and the modes
  double* fc = nullptr;       // OPTHESS.HPACKED: the packed half-scale force-constant matrix
  std::vector<double> dipder; // dipole derivatives, 3 per variable
  std::vector<double> freq, modes, rmass, travel;  // 3N modes of 3N each, one per column
  std::vector<double> tdip, tdipt;  // transition dipoles (3 per mode) and their lengths
  double mode(int j, int i) const {
    const std::size_t un = static_cast<std::size_t>(nvar);
    return modes[static_cast<std::size_t>(i - 1) * un + static_cast<std::size_t>(j - 1)];
  }
};

void printHeat(double heat) {
  WRITEF(6, "(//10X,'HEAT OF FORMATION =',F12.6,            ' KCALS/MOLE')", heat);
}

void takeCartesianVariables(ForceRun& f);
void readKeywords(ForceRun& f);
bool startGradientTooLarge(ForceRun& f);
bool optimiseFirst(ForceRun& f);
void rebuildWithoutDummies(ForceRun& f);
void printWarnings(const ForceRun& f);
void orientMolecule(ForceRun& f);
bool computeForceMatrix(ForceRun& f);
void printForceMatrix(ForceRun& f);
void analyseNormalModes(ForceRun& f);
void followReactionPath(ForceRun& f);
void describeVibrations(ForceRun& f);
void restoreJobGeometry(const ForceRun& f);

}  // namespace

void FORCE() {
  ForceRun f;
  takeCartesianVariables(f);
  readKeywords(f);
  const bool optimise = f.restart ? f.nllsq : startGradientTooLarge(f);
  if (optimise && !optimiseFirst(f)) return;  // out of time: the optimiser wrote its restart files
  rebuildWithoutDummies(f);
  printWarnings(f);
  orientMolecule(f);
  if (!computeForceMatrix(f)) {  // out of time: the force-constant restart files are written
    restoreJobGeometry(f);
    OPTVAR.NVAR = 0;
    return;
  }
  printForceMatrix(f);
  analyseNormalModes(f);
  if (hasKey(KEYLINE, "IRC") || hasKey(KEYLINE, "DRC"))
    followReactionPath(f);
  else
    describeVibrations(f);
  restoreJobGeometry(f);
  OPTVAR.NVAR = 0;
}

namespace {

// Cartesian coordinates; every coordinate of every atom that has a meaning becomes a variable.
// The job's own variables are kept for the reaction path, which runs over them.
void takeCartesianVariables(ForceRun& f) {
  auto& zm = ZMCONN;
  auto& var = OPTVAR;
  GMETRY(GEOARR.GEO, XYZREF);
  f.savedNvar = var.NVAR;
  f.savedLoc.assign(static_cast<std::size_t>(2 * std::max(f.savedNvar, 1)), 0);
  for (int v = 1; v <= f.savedNvar; ++v) {
    f.savedLoc[static_cast<std::size_t>(2 * (v - 1))] = var.VARLOC(1, v);
    f.savedLoc[static_cast<std::size_t>(2 * (v - 1) + 1)] = var.VARLOC(2, v);
  }
  f.savedNdep = SYMDEP.NDEP;
  SYMDEP.NDEP = 0;
  var.NVAR = 0;
  f.x.assign(static_cast<std::size_t>(3 * std::max(zm.NATALL, 1) + 3), 0.0);
  for (int i = 1; i <= zm.NATALL; ++i) {
    const int code = zm.ATLAB(i);
    if (code == kDummyAtom) continue;
    if (i == 1 || code != kTranslationVector) ++f.natreal;
    const int count = code == kTranslationVector ? 1 : std::min(i - 1, 3);
    for (int m = 1; m <= count; ++m) {
      ++var.NVAR;
      var.VARLOC(1, var.NVAR) = i;
      var.VARLOC(2, var.NVAR) = m;
      f.x[static_cast<std::size_t>(var.NVAR - 1)] = GEOARR.GEO(m, i);
    }
  }
}

void readKeywords(ForceRun& f) {
  const std::string& k = KEYLINE;
  f.quiet = hasKey(k, "RC=");
  f.dforce = hasKey(k, "DFORCE");
  f.large = hasKey(k, "LARGE");
  f.nllsq = hasKey(k, "NLLSQ");
  f.restart = hasKey(k, "RESTART");
  f.tstart = SECOND();
  kept.timscf = kept.timder = -1.0;
}

// The heat and the gradient at the input geometry, timed for the force-constant budget, with the
// internal-coordinate derivatives; true when the gradient is too large for force constants.
bool startGradientTooLarge(ForceRun& f) {
  const auto& zm = ZMCONN;
  const auto& var = OPTVAR;
  auto& gv = GRADVEC;
  double t0 = SECOND();
  driverEnergy(f.x.data(), true, f.heat, true, gv.GRAD.raw(), false);
  if (!f.quiet) printHeat(f.heat);
  kept.timscf = SECOND() - t0;
  t0 = SECOND();
  driverEnergy(f.x.data(), true, f.heat, true, gv.GRAD.raw(), true);
  kept.timder = SECOND() - t0;
  if (!f.quiet) {
    WRITEF(6,
           "(//10X,'INTERNAL COORDINATE DERIVATIVES',//3X, 'NUMBER  ATOM',2X,'BOND',9X,'  ANGLE',10X,"
           "'DIHEDRAL',/)");
    int number = 0, v = 0;
    for (int i = 1; i <= zm.NATALL; ++i) {
      const int code = zm.ATLAB(i);
      if (code == kDummyAtom) continue;
      ++number;
      FItems items{FItem(number), FItem(ELEMTAB.ELSYM(code))};
      while (v < var.NVAR && var.VARLOC(1, v + 1) == i) items.push_back(FItem(gv.GRAD(++v)));
      WRITEF(6, "(I6,4X,A2,F13.6,2F13.6)", items);
    }
  }
  gv.GNORM = std::sqrt(DOT(gv.GRAD.raw(), gv.GRAD.raw(), var.NVAR));
  if (!f.quiet) WRITEF(6, "(//10X,'GRADIENT NORM =',F10.5)", gv.GNORM);
  if (gv.GNORM < 10.0) return false;
  if (hasKey(KEYLINE, " LET ")) {
    WRITEF(6, "(///1X,'** GRADIENT IS VERY LARGE, BUT SINCE \"LET\"',' IS USED, CALCULATION WILL CONTINUE')");
    return false;
  }
  WRITEF(6,
         "(///1X,'** GRADIENT IS TOO LARGE TO ALLOW ',               'FORCE MATRIX TO BE CALCULATED, "
         "(LIMIT=10) **',//)");
  return true;
}

// The least-squares gradient minimisation, the optimiser "NLLSQ" asks for.
void optimiseByLeastSquares(ForceRun& f) {
  WRITEF(6, "(15X,'USING NLLSQ')");
  NLLSQ(f.x.data(), OPTVAR.NVAR);
}

// The preliminary optimisation in Cartesian coordinates and the report of its result; false
// when the optimiser ran out of time.
bool optimiseFirst(ForceRun& f) {
  for (int v = 1; v <= OPTVAR.NVAR; ++v) PARSYMB(v) = padded("---", 10);
  WRITEF(6, "(//10X,' GEOMETRY WILL BE OPTIMIZED FIRST')");
  if (f.nllsq) {
    optimiseByLeastSquares(f);
  } else {
    WRITEF(6, "(15X,'USING FLEPO')");
    FLEPO(f.x.data(), OPTVAR.NVAR, f.heat);
  }
  // Out of time: the optimiser's restart file must survive for the job that resumes it.
  if (ITCOUNT.TERMCODE == -1) return false;
  OPTCTL.RAPIDOK = 0;
  driverEnergy(f.x.data(), true, f.heat, true, GRADVEC.GRAD.raw(), true);
  WRITMO(f.tstart, f.heat);
  WRITEF(6, "(//10X,'GRADIENT NORM =',F10.7)", GRADVEC.GNORM);
  GMETRY(GEOARR.GEO, XYZREF);
  return true;
}

// The molecule without dummy atoms, in internal coordinates of its own choice; the job's
// definition is kept to be put back.
void rebuildWithoutDummies(ForceRun& f) {
  auto& zm = ZMCONN;
  f.saved.take();
  int n = 0;
  for (int i = 1; i <= zm.NATALL; ++i)
    if (zm.ATLAB(i) != kDummyAtom) zm.ATLAB(++n) = zm.ATLAB(i);
  // A polymer keeps its translation vectors after the real atoms: without them the matrix
  // would be that of an open cluster.
  const std::vector<int> anchors = appendTranslationPoints(f.natreal);
  const int ntvec = static_cast<int>(anchors.size());
  zm.NATALL = f.natreal + ntvec;
  XYZINT(XYZREF, f.natreal + ntvec, zm.NA, zm.NB, zm.NC, 1.0, GEOARR.GEO);
  checkTranslationReferences(f.natreal, anchors);
  GMETRY(GEOARR.GEO, XYZREF);
}

// The warnings on the gradient for THERMO and on symmetry, and the times of one SCF and one
// gradient.
void printWarnings(const ForceRun& f) {
  if (hasKey(KEYLINE, "THERMO") && GRADVEC.GNORM > 1.0) {
    WRITEF(6,
           "(//30X,'**** WARNING ****',//                       10X,' GRADIENT IS VERY LARGE FOR A THERMO "
           "CALCULATION',/        10X,' RESULTS ARE LIKELY TO BE INACCURATE IF THERE ARE')");
    WRITEF(6, "(10X,' ANY LOW-LYING VIBRATIONS (LESS THAN ABOUT '  ,'400CM-1)')");
    WRITEF(6,
           "(10X,' GRADIENT NORM SHOULD BE LESS THAN ABOUT ',   '0.2 FOR THERMO',/10X,' TO GIVE ACCURATE "
           "RESULTS')");
  }
  if (kept.timscf > 0.0) {
    WRITEF(6, "(//10X,'TIME FOR SCF CALCULATION =',F8.2)", kept.timscf);
    WRITEF(6, "(//10X,'TIME FOR DERIVATIVES     =',F8.2)", kept.timder);
  }
  if (f.savedNdep > 0) WRITEF(6, "(//10X,'SYMMETRY WAS SPECIFIED, BUT ',              'CANNOT BE USED HERE')");
}

// The principal axes and the number of vibrations: 3N-6, 3N-5 for a linear molecule, 3N-3 with
// translation vectors; the orientation of the molecule is printed.
void orientMolecule(ForceRun& f) {
  const auto& zm = ZMCONN;
  const int natreal = f.natreal;
  if (!f.quiet) AXIS(XYZREF.raw(), natreal, kept.A, kept.B, kept.C, kept.molwt, 2, f.axes);
  f.nvibr = 3 * natreal - 6;
  if (std::abs(kept.C) < 1.0e-20) f.nvibr = 3 * natreal - 5;
  if (SOLIDS.NTVEC != 0) f.nvibr = 3 * natreal - 3;
  if (f.quiet) return;
  WRITEF(6, "(/9X,'ORIENTATION OF MOLECULE IN FORCE CALCULATION')");
  WRITEF(6, "(/,4X,'NO.',7X,'ATOM',9X,'X',                   9X,'Y',9X,'Z',/)");
  int number = 0;
  for (int i = 1; i <= natreal; ++i) {
    if (zm.ATLAB(i) == kDummyAtom) continue;
    ++number;
    WRITEF(6, "(I6,7X,I3,4X,3F10.4)", number, zm.ATLAB(i), XYZREF(1, i), XYZREF(2, i), XYZREF(3, i));
  }
}

// The force-constant matrix by finite differences; false when time ran out.
bool computeForceMatrix(ForceRun& f) {
  const int n3 = 3 * f.natreal;
  f.dipder.assign(static_cast<std::size_t>(3 * std::max(n3, 1)), 0.0);
  f.fc = &OPTHESS.HPACKED(1);
  FMAT(f.fc, f.nvibr, kept.timscf, kept.timder, f.dipder.data(), f.heat);
  if (f.nvibr < 0) return false;
  f.nvar = OPTVAR.NVAR;
  return true;
}

// With "LARGE": the eigenvalues of the plain matrix with the translations and rotations
// shifted out, the force constants and their eigenvectors.
void printPlainEigenvalues(ForceRun& f, std::vector<double>& copy) {
  const int nvar = f.nvar, nvibr = f.nvibr;
  std::vector<double> e(static_cast<std::size_t>(nvar)), vecs(static_cast<std::size_t>(nvar) * nvar);
  double shifts[6];
  FRAME(copy.data(), f.natreal, 0, shifts);
  RSP(copy.data(), nvar, 1, e.data(), vecs.data());
  for (int i = nvibr + 1; i <= nvar; ++i) {
    double& v = e[static_cast<std::size_t>(i - 1)];
    const int kk = static_cast<int>((v + 50.0) * 0.01);
    v -= 100.0 * kk;
  }
  if (f.quiet) return;
  WRITEF(6, "(//10X,'TRIVIAL VIBRATIONS, SHOULD BE ZERO')");
  FItems trivial;
  for (int i = nvibr + 1; i <= nvar; ++i) trivial.push_back(FItem(e[static_cast<std::size_t>(i - 1)]));
  WRITEF(6, "(/, F9.4,'=TX',F9.4,'=TY',F9.4,'=TZ',                     F9.4,'=RX',F9.4,'=RY',F9.4,'=RZ')",
         trivial);
  WRITEF(6, "(//10X,'FORCE CONSTANTS IN MILLIDYNES/ANGSTROM'  ,' (= 10**5 DYNES/CM)',/)");
  FItems fcs;
  for (int i = 1; i <= nvibr; ++i) fcs.push_back(FItem(e[static_cast<std::size_t>(i - 1)]));
  WRITEF(6, "(8F10.5)", fcs);
  WRITEF(6, "(//10X,' ASSOCIATED EIGENVECTORS')");
  int rows = nvar;
  MATOUT(vecs.data(), e.data(), nvibr, rows, nvar);
}

// The norms of the atom-pair blocks, the full matrix with "DFORCE", the heat, and with "LARGE"
// the eigenvalues of the plain matrix.
void printForceMatrix(ForceRun& f) {
  const int natreal = f.natreal, nvar = f.nvar;
  const double* fc = f.fc;
  std::vector<double> norms(static_cast<std::size_t>(natreal) * (natreal + 1) / 2 + 1, 0.0);
  for (int i = 1; i <= natreal; ++i)
    for (int j = 1; j <= i; ++j) {
      double s = 0.0;
      for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) {
          const int r = 3 * (i - 1) + a, c = 3 * (j - 1) + b;
          if (i == j && b > a) continue;
          const double v = fc[packedIndex(std::max(r, c), std::min(r, c)) - 1];
          s += (i == j && a != b ? 2.0 : 1.0) * v * v;
        }
      norms[static_cast<std::size_t>(packedIndex(i, j) - 1)] = std::sqrt(s);
    }
  if (f.dforce) {
    WRITEF(6, "(//10X,' FULL FORCE MATRIX, INVOKED BY \"DFORCE\"')");
    VECPRT(f.fc, -nvar);
  }
  if (!f.quiet) {
    WRITEF(6, "(//10X,' FORCE MATRIX IN MILLIDYNES/ANGSTROM')");
    VECPRT(norms.data(), natreal);
  }
  const long packed = static_cast<long>(nvar) * (nvar + 1) / 2;
  std::vector<double> copy(fc, fc + packed);
  if (!f.quiet) {
    double a = 0.0, b = 0.0, c = 0.0, wt = 0.0;  // a plain recentring: nothing new comes back
    AXIS(XYZREF.raw(), natreal, a, b, c, wt, 0, f.axes);
    printHeat(f.heat);
  }
  if (f.large) printPlainEigenvalues(f, copy);
}

// The frequencies, reduced masses and vibrational dipoles, six modes to a block ("LARGE").
void printModeProperties(const ForceRun& f) {
  const int nvar = f.nvar;
  WRITEF(6, "(//10X,' FREQUENCIES, REDUCED MASSES AND ',         'VIBRATIONAL DIPOLES'/)");
  for (int j0 = 1; j0 <= nvar; j0 += 6) {
    const int j1 = std::min(j0 + 5, nvar);
    const bool full = j1 - j0 == 5;
    FItems numbers, fr, m, dx, dy, dz, dt;
    for (int j = j0; j <= j1; ++j) {
      const std::size_t q = static_cast<std::size_t>(j - 1);
      numbers.push_back(FItem(j));
      fr.push_back(FItem(f.freq[q]));
      m.push_back(FItem(f.rmass[q]));
      dx.push_back(FItem(f.tdip[3 * q]));
      dy.push_back(FItem(f.tdip[3 * q + 1]));
      dz.push_back(FItem(f.tdip[3 * q + 2]));
      dt.push_back(FItem(f.tdipt[q]));
    }
    WRITEF(6, "(A)", std::string());
    WRITEF(6, "(3X,'I',10I10)", numbers);
    if (full) {
      WRITEF(6, "(' FREQ(I)',6F10.4,/)", fr);
      WRITEF(6, "(' MASS(I)',6F10.5,/)", m);
      WRITEF(6, "(' DIPX(I)',6F10.5)", dx);
      WRITEF(6, "(' DIPY(I)',6F10.5)", dy);
      WRITEF(6, "(' DIPZ(I)',6F10.5,/)", dz);
      WRITEF(6, "(' DIPT(I)',6F10.5)", dt);
    } else {
      WRITEF(6, "(' FREQ(I)',6F10.4)", fr);
      WRITEF(6, "(/' MASS(I)',6F10.5)", m);
      WRITEF(6, "(/' DIPX(I)',6F10.5)", dx);
      WRITEF(6, "(' DIPY(I)',6F10.5)", dy);
      WRITEF(6, "(' DIPZ(I)',6F10.5)", dz);
      WRITEF(6, "(/' DIPT(I)',6F10.5)", dt);
    }
  }
}

// Frequencies and Cartesian normal modes, the zero-point energy over every mode (the trivial
// ones included), the transition dipoles of the modes and the normal-coordinate table.
void analyseNormalModes(ForceRun& f) {
  const int nvar = f.nvar;
  const std::size_t un = static_cast<std::size_t>(nvar);
  f.freq.assign(un, 0.0);
  f.modes.assign(un * un, 0.0);
  f.rmass.assign(un, 0.0);
  f.travel.assign(un, 0.0);
  FREQCY(f.fc, f.freq.data(), f.modes.data(), f.rmass.data(), f.travel.data(), true);

  double sum = 0.0;
  for (double v : f.freq) sum += v;
  if (!f.quiet)
    WRITEF(6, "(//10X,' ZERO POINT ENERGY'                            , F12.3,' KILOCALORIES PER MOLE')",
           0.0014295718 * sum);

  f.tdip.assign(3 * un, 0.0);
  f.tdipt.assign(un, 0.0);
  for (int i = 1; i <= nvar; ++i) {
    double ss = 1.0e-20;
    for (int j = 1; j <= nvar; ++j) ss += f.mode(j, i) * f.mode(j, i);
    const double sc = 1.0 / std::sqrt(ss);
    double t = 0.0;
    for (int kk = 0; kk < 3; ++kk) {
      double d = 0.0;
      for (int j = 1; j <= nvar; ++j) d += f.dipder[static_cast<std::size_t>(3 * (j - 1) + kk)] * f.mode(j, i);
      f.tdip[static_cast<std::size_t>(3 * (i - 1) + kk)] = sc * d;
      t += sc * d * sc * d;
    }
    f.tdipt[static_cast<std::size_t>(i - 1)] = std::sqrt(t);
  }

  if (f.quiet) return;
  WRITEF(6, "(//3X,' THE LAST',I2,' VIBRATIONS ARE THE',       ' TRANSLATION AND ROTATION MODES')", nvar - f.nvibr);
  WRITEF(6, "(3X,' THE FIRST THREE OF THESE BEING TRANSLATIONS', ' IN X, Y, AND Z, RESPECTIVELY')");
  if (f.large) printModeProperties(f);
  WRITEF(6, "(//10X,' NORMAL COORDINATE ANALYSIS')");
  int rows = nvar;
  MATOUT(f.modes.data(), f.freq.data(), nvar, rows, nvar);
}

// The thermodynamic quantities over the vibrations that count: a ground state uses all, a
// transition state ("TRANS") drops the first, "TRANS=n" the lowest n.
void computeThermodynamics(ForceRun& f) {
  const std::string& k = KEYLINE;
  GMETRY(GEOARR.GEO, XYZREF);
  const int rot = INDEX(k, " ROT");
  const double sym = rot > 0 ? READA(k, rot) : 1.0;
  const int linear = std::abs(kept.A * kept.B * kept.C) < 1.0e-10 ? 1 : 0;
  int firstUsed = 1;
  if (!hasKey(k, " TRANS")) {
    WRITEF(6, "(//10X,'SYSTEM IS A GROUND STATE')");
  } else if (!hasKey(k, " TRANS=")) {
    WRITEF(6, "(//10X,'SYSTEM IS A TRANSITION STATE')");
    firstUsed = 2;
  } else {
    const double lowest = READA(k, INDEX(k, " TRANS="));
    firstUsed = static_cast<int>(lowest + 1.0);
    WRITEF(6, "(//1X,'THE LOWEST',I3,' VIBRATIONS ARE NOT',/,' TO BE USED IN THE THERMO CALCULATION')",
           static_cast<int>(lowest));
  }
  // A count that leaves no vibration at all gives an empty range rather than one past the end.
  firstUsed = std::max(firstUsed, 1);
  const int used = std::max(f.nvibr - firstUsed + 1, 0);
  THERMO(kept.A, kept.B, kept.C, linear, sym, kept.molwt, f.freq.data() + std::min(firstUsed - 1, f.nvar), used,
         f.heat);
}

// Mass-weighted normal coordinates, which bonds carry each vibration, and with "THERMO" the
// thermodynamics.
void describeVibrations(ForceRun& f) {
  const int nvar = f.nvar;
  const std::size_t un = static_cast<std::size_t>(nvar);
  std::vector<double> unusedMass(un), unusedTravel(un);
  FREQCY(f.fc, f.freq.data(), f.modes.data(), unusedMass.data(), unusedTravel.data(), false);
  WRITEF(6, "(//10X,' MASS-WEIGHTED COORDINATE ANALYSIS')");
  int rows = nvar;
  MATOUT(f.modes.data(), f.freq.data(), nvar, rows, nvar);
  std::vector<double> distances(static_cast<std::size_t>(f.natreal) * (f.natreal + 1) / 2 + 1, 0.0);
  int order = nvar;
  ANAVIB(XYZREF.raw(), f.freq.data(), f.tdipt.data(), order, f.modes.data(), distances.data(), f.fc,
         f.travel.data(), f.rmass.data());
  if (hasKey(KEYLINE, "THERMO")) computeThermodynamics(f);
}

// "IRC" or "DRC": the trajectory from the normal modes, over the job's own variables, from the
// molecule as the force constants saw it; FORCE puts the job's geometry back afterwards.
void followReactionPath(ForceRun& f) {
  auto& var = OPTVAR;
  var.NVAR = f.savedNvar;
  for (int v = 1; v <= f.savedNvar; ++v) {
    var.VARLOC(1, v) = f.savedLoc[static_cast<std::size_t>(2 * (v - 1))];
    var.VARLOC(2, v) = f.savedLoc[static_cast<std::size_t>(2 * (v - 1) + 1)];
  }
  XYZINT(XYZREF, f.natreal, ZMCONN.NA, ZMCONN.NB, ZMCONN.NC, 1.0, GEOARR.GEO);
  OPTCTL.PASSFLG = 1;
  DRC(f.modes.data(), f.freq.data());
}

// The job's geometry, atom list, connectivity and symmetry as the job defined them.
void restoreJobGeometry(const ForceRun& f) {
  f.saved.restore();
  ZMCONN.NA(1) = 0;
  SYMDEP.NDEP = f.savedNdep;
}

}  // namespace
}  // namespace quelt
