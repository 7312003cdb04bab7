// XYZINT - internal coordinates from Cartesian ones, choosing every atom's three reference
// atoms: the bond partner is the nearest earlier atom, the angle and dihedral partners follow
// the chain of partners back where it exists, and are otherwise the earlier atoms nearest to
// the partner before them.
// Reads  CALCNO                 Writes XYZFLG, the reference atoms and internal coordinates
#include "control/control.h"
#include "shared/state.h"
#include "shared/storage.h"

namespace quelt {
namespace {

// The atom among 1..last, other than skip1 and skip2, nearest to atom centre (strict, so the
// lowest-numbered of equally near atoms); 0 when there is none.
int nearestTo(const Array2<double>& xyz, int centre, int last, int skip1, int skip2);

// A job's second conversion keeps the reference atoms its first one chose.
struct XyzintState {
  int myCalcno = -1;  // CALCNO of the job whose reference atoms were chosen
};
XyzintState xyzint;
const StateReset xyzintReset("XYZINT", Lifetime::Job, [] { xyzint = XyzintState{}; });

}  // namespace

void XYZINT(const Array2<double>& coordinates, int n, Array1<int>& na, Array1<int>& nb, Array1<int>& nc,
            double factor, Array2<double>& internal) {
  XYZFLG = 99;
  bool keep = false;
  if (n >= 2 && na(2) == -1) {
    if (xyzint.myCalcno == CALCNO) {
      na(2) = 1;
      keep = true;
    } else {
      xyzint.myCalcno = CALCNO;
    }
  }
  if (!keep) {
    for (int i = 2; i <= n; ++i) {
      const int j = nearestTo(coordinates, i, i - 1, 0, 0);
      na(i) = j;
      if (i < 3) continue;
      // Following the chain from atom 1 or 2 would reach an atom that has no partner of its
      // own; the nearest earlier atom to the partner before stands in for it.
      int k = j >= 2 ? na(j) : 0;
      if (k == 0) k = nearestTo(coordinates, j, i - 1, j, 0);
      nb(i) = k;
      if (i < 4) continue;
      int l = j >= 3 ? nb(j) : 0;
      if (l == 0 || l == j || l == k) l = nearestTo(coordinates, k, i - 1, j, k);
      nc(i) = l;
    }
  }
  if (n >= 1) na(1) = nb(1) = nc(1) = 0;
  if (n >= 2) nb(2) = nc(2) = 0;
  if (n >= 3) nc(3) = 0;
  XYZGEO(coordinates, n, na, nb, nc, factor, internal);
}

namespace {

int nearestTo(const Array2<double>& xyz, int centre, int last, int skip1, int skip2) {
  int best = 0;
  double bestDistance = 0.0;
  for (int m = 1; m <= last; ++m) {
    if (m == centre || m == skip1 || m == skip2) continue;
    const double d = squaredAtomDistance(xyz, centre, m);
    if (best == 0 || d < bestDistance) {
      best = m;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace
}  // namespace quelt
