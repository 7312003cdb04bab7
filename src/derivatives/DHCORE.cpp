// DHCORE - central differences of the one-electron matrix, the two-electron integrals and the
// core-core energy for one Cartesian coordinate of one atom: every pair of the moved atom is
// evaluated with the atom displaced by +STEP and by -STEP and the two results are subtracted.
// The differences are left undivided; the caller divides by 2 STEP.
// Reads  MOLSPEC, METHPEP.METHIDX, ELEMTAB.ELNORB    Writes  H, W, ENUC (its arguments)
#include <algorithm>

#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "shared/stop.h"
#include "shared/storage.h"

namespace quelt {
namespace {

constexpr double kCutoff = 1.0e10;  // no pair of a molecule is cut off

// Adds w x V to the atom's s/p block (its packed lower triangle by rows) and w x V(1) to the
// diagonal of each of its d orbitals, as the one-electron matrix receives the attraction.
void addAttraction(double* H, int first, int mid, int last, const double V[10], double w) {
  if (first == last) {
    H[packedIndex(first, first) - 1] += w * V[0];
    return;
  }
  int k = 0;
  for (int r = first; r <= mid; ++r)
    for (int s = first; s <= r; ++s) H[packedIndex(r, s) - 1] += w * V[k++];
  for (int r = mid + 1; r <= last; ++r) H[packedIndex(r, r) - 1] += w * V[0];
}

}  // namespace

int dhcoreBlockSize(int elemA, int elemB) {
  if (METHPEP.METHIDX == 4) return 1;
  const int a = ELEMTAB.ELNORB(elemA), b = ELEMTAB.ELNORB(elemB);
  if (a == 0 || b == 0) return 0;
  return (a > 1 ? 10 : 1) * (b > 1 ? 10 : 1);
}

void DHCORE(const Array2<double>& COORD, double* H, double* W, double& ENUC, int NATI, int NCOORD, double STEP) {
  const auto& mol = MOLSPEC;
  const long npacked = packedIndex(mol.NORBTOT, mol.NORBTOT);
  std::fill(H, H + npacked, 0.0);
  ENUC = 0.0;
  const int ni = mol.ATNUM(NATI);
  const int ia = mol.ORBFST(NATI), ib = mol.ORBLST(NATI);
  int kr = 1;
  for (int j = 1; j <= mol.NATREAL; ++j) {
    if (j == NATI) continue;
    const int nj = mol.ATNUM(j);
    const int ja = mol.ORBFST(j), jb = mol.ORBLST(j);
    const double xj[3] = {COORD(1, j), COORD(2, j), COORD(3, j)};
    double xi[3] = {COORD(1, NATI), COORD(2, NATI), COORD(3, NATI)};
    const int n = dhcoreBlockSize(ni, nj);
    double wplus[100], wminus[100];
    double vaPlus[10], vbPlus[10], vaMinus[10], vbMinus[10], enPlus = 0.0, enMinus = 0.0;
    Block9 bPlus, bMinus;

    xi[NCOORD - 1] = COORD(NCOORD, NATI) + STEP;
    H1ELEC(ni, nj, xi, xj, bPlus);
    int krPlus = kr;
    ROTATE(ni, nj, xi, xj, wplus, krPlus, vaPlus, vbPlus, enPlus, kCutoff);
    xi[NCOORD - 1] = COORD(NCOORD, NATI) - STEP;
    H1ELEC(ni, nj, xi, xj, bMinus);
    int krMinus = kr;
    ROTATE(ni, nj, xi, xj, wminus, krMinus, vaMinus, vbMinus, enMinus, kCutoff);
    // Both evaluations start at the same list position and must make blocks of the same size,
    // the size the Fock derivative reads them by.
    if (krPlus != krMinus || krPlus - kr != n) runtimeError("Pair integral block of unexpected size in DHCORE");

    for (int r = ia; r <= ib; ++r)
      for (int s = ja; s <= jb; ++s) {
        const double d = bPlus(r - ia + 1, s - ja + 1) - bMinus(r - ia + 1, s - ja + 1);
        H[(r >= s ? packedIndex(r, s) : packedIndex(s, r)) - 1] += d;
      }
    for (int k = 0; k < n; ++k) W[kr - 1 + k] = wplus[k] - wminus[k];
    kr += n;
    ENUC += enPlus - enMinus;
    double da[10], db[10];
    for (int k = 0; k < 10; ++k) {
      da[k] = vaPlus[k] - vaMinus[k];
      db[k] = vbPlus[k] - vbMinus[k];
    }
    if (ib >= ia) addAttraction(H, ia, mol.ORBMID(NATI), ib, da, 1.0);
    if (jb >= ja) addAttraction(H, ja, mol.ORBMID(j), jb, db, 1.0);
  }
}

}  // namespace quelt
