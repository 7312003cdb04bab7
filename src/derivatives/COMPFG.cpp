// COMPFG - the energy evaluator: puts a vector of optimisation variables into the geometry,
// builds the Cartesian coordinates, the one-electron matrix and the integrals, runs the SCF and
// returns the heat of formation, with its gradient on request. Every driver and the single
// point obtain their energies here; the amide torsion correction and the term towards
// externally supplied derivatives are added here too.
// Reads  OPTVAR, ZMCONN.NATALL, MOLSPEC, SYMDEP.NDEP, ATPARM.ATHSUM, CORENRG, ELENRG, DERIVS,
//        OPTCTL.PASSFLG, METHPEP (METHIDX, NPEPLK, PEPDIH), KEYLINE, CALCNO
// Writes GEOARR.GEO, OPTCTL.LOWHEAT, ELENRG.EELEC, METHPEP (PEPK, ELTYPES, NELTYPE, ELTYPIX);
//        through HCORE and ITER the one-electron matrix, the integral lists, CORENRG and the
//        SCF areas
#include <cmath>
#include <vector>

#include "control/control.h"
#include "derivatives/derivatives.h"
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

constexpr double kDegreesPerRadian = 57.2957795313346;
constexpr int kMaxElementTypes = 30;               // capacity of METHPEP.ELTYPES

// Per-job state, set up at the first call of each job.
struct JobState {
  int calcno = -1;
  bool aider = false;       // add the term towards externally supplied derivatives
  bool times = false;       // timing lines around the steps
  bool analyt = false;      // Gaussian overlaps and analytical integral derivatives
  bool force = false;       // force-constant job
  bool large = false;       // print every atom in the debug prints
  bool print = false;       // "COMPFG": heat and gradient lines
  bool debug = false;       // "DEBUG" with "COMPFG": coordinate prints
  bool nonVariational = false;  // fractionally occupied open shells or C.I.
  double factor[3] = {1.0, 1.0, 1.0};  // print factors of the three internal coordinates
  std::vector<double> reference;       // the variables at the job's first call
};
JobState job;
const StateReset jobReset("COMPFG", Lifetime::Job, [] { job = JobState{}; });

// Cartesian coordinates of the real atoms, angstrom, rebuilt at every call: work space.
Array2<double> coords{"COMPFG.COORD"};

// What MECIP leaves for the derivatives of a non-variational wavefunction: work space.
struct MecipWork {
  std::vector<double> d = std::vector<double>(100);
  std::vector<double> w;
};
MecipWork mecipWork;

void setUpJob(const double* X, bool integrals);
void buildElementTypes();
void printInternalCoordinates();
void printCartesianCoordinates();

}  // namespace

void COMPFG(const double* X, bool integrals, double& heat, bool fullSCF, double* GRAD, bool wantGradient) {
  const auto& mol = MOLSPEC;
  const auto& var = OPTVAR;
  const auto& pep = METHPEP;
  auto& geo = GEOARR.GEO;
  if (coords.size() == 0) coords.resize(3, SIZES.atoms);
  if (newJob(job.calcno)) setUpJob(X, integrals);

  for (int k = 1; k <= var.NVAR; ++k) geo(var.VARLOC(2, k), var.VARLOC(1, k)) = X[k - 1];
  if (SYMDEP.NDEP != 0) SYMTRY();  // dependent coordinates follow their references
  if (job.debug) printInternalCoordinates();
  GMETRY(geo, coords);
  if (job.debug) printCartesianCoordinates();

  // The pair-integral records of this geometry replace those of the previous one.
  if (integrals && job.analyt) REWIND(2);
  if (job.times) TIMER("BEFORE HCORE");
  if (integrals) HCORE(coords, HCOREM, TWOEL, TWOEL, TWOEL2, CORENRG.ECORE);
  if (job.times) TIMER("AFTER HCORE");

  if (mol.NORBTOT > 0 && mol.NELTOT > 0) {
    if (job.times) TIMER("BEFORE ITER");
    // The perturbation flag is always true here: only a job's very first Fock matrix is
    // perturbed, and the SCF cycle decides when that is.
    if (integrals) ITER(HCOREM, TWOEL, TWOEL, TWOEL2, ELENRG.EELEC, fullSCF, true);
    if (job.times) TIMER("AFTER ITER");
  } else {
    ELENRG.EELEC = 0.0;
  }

  heat = (CORENRG.ECORE + ELENRG.EELEC) * kEvToKcal + ATPARM.ATHSUM;
  // The lowest heat is taken before the amide and external-derivative terms, so it never holds
  // them; an exactly zero value means none has been recorded in this job.
  if (heat < OPTCTL.LOWHEAT || OPTCTL.LOWHEAT == 0.0) OPTCTL.LOWHEAT = heat;

  for (int k = 1; k <= pep.NPEPLK; ++k) {
    double phi = 0.0;
    DIHED(coords, pep.PEPDIH(1, k), pep.PEPDIH(2, k), pep.PEPDIH(3, k), pep.PEPDIH(4, k), phi);
    const double s = std::sin(phi);
    heat += pep.PEPK(pep.METHIDX) * s * s;
  }

  if (wantGradient) {
    if (job.times) TIMER("BEFORE DERIV");
    DERIV(GEOARR.GEO, GRAD);  // the amide term included
    if (job.times) TIMER("AFTER DERIV");
  }

  // Linear in the variables and zero at the job's first point, matching the constant gradient
  // correction that the gradient driver adds under AIDER. It belongs to the job's own variables:
  // once a driver works in other ones (the force constants' Cartesian coordinates) it no
  // longer applies.
  if (job.aider && job.reference.size() == static_cast<std::size_t>(var.NVAR))
    for (int k = 1; k <= var.NVAR; ++k) heat += (X[k - 1] - job.reference[k - 1]) * DERIVS.AIDCOR(k);

  if (integrals && job.print) WRITEF(6, "(/10X,' HEAT OF FORMATION',G30.17)", heat);
  if (job.print && wantGradient) {
    FItems items;
    for (int k = 1; k <= var.NVAR; ++k) items.emplace_back(GRAD[k - 1]);
    WRITEF(6, "(' GRADIENT       ',8F8.2,(/10F8.2))", items);
  }

  if (job.nonVariational && (OPTCTL.PASSFLG == 1 || job.force)) {
    // The C.I. quantities the derivatives of a non-variational wavefunction need.
    mecipWork.w.resize(static_cast<std::size_t>(SIZES.orbitals) * 10);
    MECIP(EIGVEC.CALPHA.raw(), MOLSPEC.NORBTOT, mecipWork.d.data(), mecipWork.w.data());
  }
}

namespace {

void setUpJob(const double* X, bool integrals) {
  const auto& mol = MOLSPEC;
  auto& pep = METHPEP;
  pep.PEPK(1) = 6.1737;  // MNDO
  pep.PEPK(2) = 3.3191;  // AM1
  pep.PEPK(3) = 7.1853;  // PM3
  pep.PEPK(4) = 1.7712;  // MINDO/3
  buildElementTypes();

  job.aider = hasKey(KEYLINE, "AIDER");
  job.times = hasKey(KEYLINE, "TIMES");
  job.analyt = hasKey(KEYLINE, "ANALYT");
  // The Gaussian expansions are built only when this first call computes integrals.
  if (integrals && job.analyt) {
    SETUPG();  // the six-Gaussian expansions of the element types just built
  }

  const double angular = hasKey(KEYLINE, " XYZ") ? 1.0 : kDegreesPerRadian;
  job.factor[0] = 1.0;
  job.factor[1] = angular;
  job.factor[2] = angular;

  job.nonVariational = (mol.NCLOSED != mol.NOPENHI && mol.OCCOPEN != 2.0 && mol.OCCOPEN != 0.0) ||
                       hasKey(KEYLINE, "C.I.");
  job.force = hasKey(KEYLINE, "FORCE");
  job.large = hasKey(KEYLINE, "LARGE");
  job.print = hasKey(KEYLINE, "COMPFG");
  job.debug = hasKey(KEYLINE, "DEBUG") && job.print;

  OPTCTL.LOWHEAT = 0.0;
  job.reference.assign(X, X + OPTVAR.NVAR);
}

// The distinct element codes below the dummy atom's in order of first occurrence. The list is cleared first,
// so that codes of an earlier job never linger in entries this job does not reach.
void buildElementTypes() {
  const auto& mol = MOLSPEC;
  auto& pep = METHPEP;
  pep.ELTYPES.fill(0);
  pep.ELTYPIX.fill(0);
  pep.NELTYPE = 0;
  for (int i = 1; i <= mol.NATREAL; ++i) {
    const int code = mol.ATNUM(i);
    if (code >= kDummyAtom || pep.ELTYPIX(code) != 0) continue;
    if (pep.NELTYPE == kMaxElementTypes) {
      WRITEF(6, "(/,A,I3,A)", " THE MOLECULE HAS MORE THAN", kMaxElementTypes, " DIFFERENT ELEMENTS");
      STOP("more than 30 element types");
    }
    ++pep.NELTYPE;
    pep.ELTYPES(pep.NELTYPE) = code;
    pep.ELTYPIX(code) = pep.NELTYPE;
  }
}

void printInternalCoordinates() {
  const auto& geo = GEOARR.GEO;
  const int natall = ZMCONN.NATALL;
  const int n = job.large ? natall : std::min(natall, 5);
  FItems items;
  for (int i = 1; i <= n; ++i)
    for (int m = 1; m <= 3; ++m) items.emplace_back(geo(m, i) * job.factor[m - 1]);
  WRITEF(6, "(' INTERNAL COORDS',/100(/,3F12.6))", items);
}

void printCartesianCoordinates() {
  const int natreal = MOLSPEC.NATREAL;
  const int n = job.large ? natreal : std::min(natreal, 5);
  FItems items;
  for (int i = 1; i <= n; ++i)
    for (int m = 1; m <= 3; ++m) items.emplace_back(coords(m, i));
  WRITEF(6, "(' CARTESIAN COORDS',/100(/,3F16.9))", items);
}

}  // namespace
}  // namespace quelt
