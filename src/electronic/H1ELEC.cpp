// H1ELEC - the two-centre resonance block of an atom pair: overlap integrals (summed over the
// neighbouring cells of a periodic system) times the mean of the two atoms' resonance parameters.
// Reads RESINT, CURTWO.VALENS/VALENP, MIN3SET.M3BETA, METHPEP.METHIDX, ELEMTAB, SOLIDS
// Writes SOLIDS.CELLRNG
#include <algorithm>
#include <cmath>

#include "electronic/electronic.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

// The cell range of a solid is set once per job.
struct H1elecState {
  int myCalcno = -1;  // CALCNO of the job whose cell range is set
};
H1elecState h1elec;
const StateReset h1elecReset("H1ELEC", Lifetime::Job, [] { h1elec = H1elecState{}; });

}  // namespace

void H1ELEC(int ni, int nj, const double xi[3], const double xj[3], Block9& SMAT) {
  const auto& s = SOLIDS;
  if ((ni == 102 || nj == 102)) {
    const double dx = xi[0] - xj[0], dy = xi[1] - xj[1], dz = xi[2] - xj[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > f32(1.8)) {
      SMAT.zero();
      return;
    }
  }
  if (s.NTVEC == 0) {
    DIAT(ni, nj, xi, xj, SMAT);
  } else {
    if (newJob(h1elec.myCalcno)) {
      setCellRange();
    }
    SMAT.zero();
    for (int a = s.CELLRNG(1, 1); a <= s.CELLRNG(2, 1); ++a)
      for (int b = s.CELLRNG(1, 2); b <= s.CELLRNG(2, 2); ++b)
        for (int c = s.CELLRNG(1, 3); c <= s.CELLRNG(2, 3); ++c) {
          double xb[3];
          for (int m = 0; m < 3; ++m) xb[m] = xj[m] + a * s.TVEC(m + 1, 1) + b * s.TVEC(m + 1, 2) + c * s.TVEC(m + 1, 3);
          Block9 D;
          DIAT(ni, nj, xi, xb, D);
          for (int k = 1; k <= 9; ++k)
            for (int l = 1; l <= 9; ++l) SMAT(k, l) += D(k, l);
        }
  }
  double bi[9] = {}, bj[9] = {};
  if (METHPEP.METHIDX == 4) {
    // Pairs beyond the MINDO/3 pair table (codes above 17) have no resonance factors.
    const int hi = std::max(ni, nj), lo = std::min(ni, nj);
    const int p = hi * (hi - 1) / 2 + lo;
    if (p <= 153) {
      const double f = MIN3SET.M3BETA(p);
      bi[0] = CURTWO.VALENS(ni) * f;
      bj[0] = CURTWO.VALENS(nj) * f;
      for (int k = 1; k < 4; ++k) {
        bi[k] = CURTWO.VALENP(ni) * f;
        bj[k] = CURTWO.VALENP(nj) * f;
      }
    }
  } else {
    const auto& r = RESINT;
    bi[0] = r.BETAS(ni) / 2;
    bj[0] = r.BETAS(nj) / 2;
    for (int k = 1; k < 4; ++k) {
      bi[k] = r.BETAP(ni) / 2;
      bj[k] = r.BETAP(nj) / 2;
    }
    for (int k = 4; k < 9; ++k) {
      bi[k] = r.BETAD(ni) / 2;
      bj[k] = r.BETAD(nj) / 2;
    }
  }
  const int ki = ELEMTAB.ELNORB(ni), kj = ELEMTAB.ELNORB(nj);
  const bool geometric = ki == 9 || kj == 9;
  for (int k = 1; k <= ki; ++k)
    for (int l = 1; l <= kj; ++l) {
      const double p = bi[k - 1] * bj[l - 1];
      // The geometric mean needs parameters of one sign; a mixed pair (only possible with
      // external parameters) falls back to the arithmetic mean.
      if (geometric && p >= 0.0)
        SMAT(k, l) *= -2.0 * std::sqrt(p);
      else
        SMAT(k, l) *= bi[k - 1] + bj[l - 1];
    }
}

}  // namespace quelt
