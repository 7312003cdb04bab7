// DIPOLE - the electric dipole moment (debye) from the net atomic charges (point-charge term)
// and from the s-p elements of the density matrix on each atom with p orbitals (hybridisation
// term). An ion's dipole depends on the origin, so its coordinates are first moved to the centre
// of mass, unless a force-constant or reaction-coordinate job asks for the unshifted vector.
// Reads  MOLSPEC, KEYLINE, CALCNO, METHPEP.METHIDX, MPOLPAR.MPDD, ELMASS
// Writes DIPCHG, the caller's coordinates (ions), DIPV (FORCE or IRC)
#include <algorithm>
#include <cmath>

#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/constants.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

// The charge-separation factor of the hybridisation term is kept in single precision.
const double kHybridFactor = f32(kHybridDipoleFactor);

// MINDO/3 has no charge separations of its own: its hybridisation factors are fixed, per element
// code; elements not listed have none.
double mindo3Factor(int z) {
  switch (z) {
    case 5: return 6.520587;
    case 6: return 4.253676;
    case 7: return 2.947501;
    case 8: return 2.139793;
    case 9: return 2.2210719;
    case 14: return 6.663059;
    case 15: return 5.657623;
    case 16: return 6.345552;
    case 17: return 2.522964;
    default: return 0.0;
  }
}

// Per-job state, set at the first call of each job and reused by its later calls.
struct JobState {
  int calcno = -1;
  double hybrid[kElements + 1] = {};  // factor per element code for the job's method
  double totalMass = 0.0;             // amu
  bool ion = false;                   // |total charge of the first call| > 0.5
  bool noShift = false;               // FORCE or IRC: no centre-of-mass shift, DIPV filled
};
JobState job;
const StateReset jobReset("DIPOLE", Lifetime::Job, [] { job = JobState{}; });

void setUpJob(const double* Q) {
  const auto& mol = MOLSPEC;
  const bool mindo3 = METHPEP.METHIDX == 4;
  job.hybrid[1] = 0.0;  // hydrogen has no p orbitals
  for (int z = 2; z <= kElements; ++z) job.hybrid[z] = mindo3 ? mindo3Factor(z) : kHybridFactor * MPOLPAR.MPDD(z);
  double mass = 0.0, charge = 0.0;
  for (int i = 1; i <= mol.NATREAL; ++i) {
    mass += ELMASS(mol.ATNUM(i));
    charge += Q[i - 1];
  }
  job.totalMass = mass;
  job.ion = std::abs(charge) > 0.5;
  job.noShift = hasKey(KEYLINE, "FORCE") || hasKey(KEYLINE, "IRC");
}

}  // namespace

double DIPOLE(const double* P, const double* Q, Array2<double>& CARTXYZ, double* DIPV, int MODE) {
  const auto& mol = MOLSPEC;
  if (newJob(job.calcno)) setUpJob(Q);
  const int nat = mol.NATREAL;

  // An ion made only of atoms without a mass has no centre of mass: its coordinates stay.
  if (!job.noShift && job.ion && job.totalMass > 0.0) {
    for (int k = 1; k <= 3; ++k) {
      double c = 0.0;
      for (int i = 1; i <= nat; ++i) c += ELMASS(mol.ATNUM(i)) * CARTXYZ(k, i);
      c /= job.totalMass;
      for (int i = 1; i <= nat; ++i) CARTXYZ(k, i) -= c;
    }
  }

  // D(c, k): c = x, y, z, length; k = point charges, hybridisation, sum.
  double D[5][4] = {};
  for (int i = 1; i <= nat; ++i) {
    const int z = mol.ATNUM(i);
    const int a = mol.ORBFST(i);
    if (mol.ORBLST(i) - a > 0) {
      // The s-p elements (a+j, a) of the atom; d orbitals add nothing.
      for (int j = 1; j <= 3; ++j) D[j][2] -= P[packedIndex(a + j, a) - 1] * job.hybrid[z];
    }
    for (int k = 1; k <= 3; ++k) D[k][1] += CARTXYZ(k, i) * Q[i - 1] * kDebyePerElectronAngstrom;
  }
  for (int k = 1; k <= 3; ++k) D[k][3] = D[k][1] + D[k][2];
  for (int k = 1; k <= 3; ++k) D[4][k] = std::sqrt(D[1][k] * D[1][k] + D[2][k] * D[2][k] + D[3][k] * D[3][k]);

  if (job.noShift)
    for (int k = 1; k <= 3; ++k) DIPV[k - 1] = D[k][3];
  if (MODE == 1) {
    FItems table;
    for (int k = 1; k <= 3; ++k)
      for (int c = 1; c <= 4; ++c) table.emplace_back(D[c][k]);
    WRITEF(6,
           "(' DIPOLE',11X,'X         Y         Z       TOTAL',/,' POINT-CHG.',4F10.3,/,' HYBRID',4X,4F10.3,/,"
           "' SUM',7X,4F10.3)",
           table);
  }
  for (int k = 1; k <= 3; ++k) DIPCHG.DIPVEC(k) = D[k][3];
  for (int i = 1; i <= nat; ++i) DIPCHG.CHARGE(i) = Q[i - 1];
  return D[4][3];
}

}  // namespace quelt
