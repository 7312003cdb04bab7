// DERITR - derivatives of the full SCF heat with respect to every optimisation variable by
// one-sided (backward) differences, each from a complete integral and SCF calculation. The
// gradient driver uses them to correct the frozen-density gradient where the wavefunction is
// not variational.
// Reads  OPTVAR, SYMDEP.NDEP, MOLSPEC, KEYLINE, CALCNO
// Writes the derivatives; GEOARR.GEO (restored); HCOREM, TWOEL, TWOEL2, CORENRG, ELENRG and the
//        SCF areas, which end as those of the undisplaced geometry
#include <vector>

#include "control/control.h"
#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr double kStep = 0.001;           // angstrom or radian, every coordinate kind
constexpr double kHalfOverStep = 0.5 / kStep;
constexpr double kTwiceEvToKcal = 2.0 * kEvToKcal;  // kcal/mol per eV, doubled
static_assert(kTwiceEvToKcal == 46.122, "doubling is exact");

// The SCF energy plus the core-core repulsion (eV) of the geometry as it stands.
double scfEnergy(Array2<double>& geo, Array2<double>& xyz) {
  const auto& mol = MOLSPEC;
  if (SYMDEP.NDEP != 0) SYMTRY();
  GMETRY(geo, xyz);
  HCORE(xyz, HCOREM, TWOEL, TWOEL, TWOEL2, CORENRG.ECORE);
  double eelec = 0.0;
  if (mol.NORBTOT * mol.NELTOT >= 1) {
    ITER(HCOREM, TWOEL, TWOEL, TWOEL2, ELENRG.EELEC, true, false);  // full SCF, no random start
    eelec = ELENRG.EELEC;
    const long n = packedIndex(mol.NORBTOT, mol.NORBTOT);
    for (int k = 1; k <= n; ++k) DENSMAT.PTOT(k) = 2.0 * DENSMAT.PALPHA(k);
  }
  return eelec + CORENRG.ECORE;
}

// Per-job state: the debug keyword, read at the job's first call.
struct DeritrJob {
  int calcno = -1;
  bool debug = false;  // DERITR
};
DeritrJob job;
const StateReset jobReset("DERITR", Lifetime::Job, [] { job = DeritrJob{}; });

// Work space: the Cartesian coordinates of the displaced geometries, sized for the size set.
struct DeritrWork {
  Array2<double> xyz{"DERITR.xyz"};
};
DeritrWork work;
const StateReset workReset("DERITR.work", Lifetime::Run, [] { work = DeritrWork{}; });

}  // namespace

void DERITR(double* ERRFN, Array2<double>& GEO) {
  const auto& var = OPTVAR;
  if (newJob(job.calcno)) job.debug = hasKey(KEYLINE, "DERITR");
  Array2<double>& xyz = work.xyz;
  if (xyz.cols() == 0) xyz.resize(3, SIZES.atoms);

  const int nvar = var.NVAR;
  std::vector<double> start(static_cast<std::size_t>(nvar));
  for (int i = 1; i <= nvar; ++i) start[i - 1] = GEO(var.VARLOC(2, i), var.VARLOC(1, i));
  auto reset = [&] {
    for (int i = 1; i <= nvar; ++i) GEO(var.VARLOC(2, i), var.VARLOC(1, i)) = start[i - 1];
  };

  const double e0 = scfEnergy(GEO, xyz);
  for (int i = 1; i <= nvar; ++i) {
    reset();
    GEO(var.VARLOC(2, i), var.VARLOC(1, i)) = start[i - 1] - kStep;
    const double ei = scfEnergy(GEO, xyz);
    ERRFN[i - 1] = (e0 - ei) * kHalfOverStep * kTwiceEvToKcal;
  }
  reset();
  // The last SCF belonged to a displaced geometry; the results that follow read the shared SCF
  // state as that of the current one, so it is rebuilt there.
  if (nvar > 0) scfEnergy(GEO, xyz);

  if (job.debug) {
    WRITEF(6, "(' ERROR FUNCTION')");
    FItems items;
    for (int i = 1; i <= nvar; ++i) items.emplace_back(ERRFN[i - 1]);
    WRITEF(6, "(10F8.3)", items);
  }
}

}  // namespace quelt
