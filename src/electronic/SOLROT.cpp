// SOLROT - the pair integrals of an atom with every image of another in the neighbouring cells of
// a polymer, layer or solid: the Coulomb-type block summed over the images, the exchange-type
// block of the nearest image, and the electron-core attraction and core-core energy summed
// (the energy of an atom with its own images halved).
// Reads SOLIDS.TVEC, SOLIDS.NTVEC    Writes SOLIDS.CELLRNG
#include "electronic/electronic.h"
#include "shared/state.h"
#include "shared/storage.h"

namespace quelt {
namespace {

// The cell range of a solid is set once per job.
struct SolrotState {
  int myCalcno = -1;  // CALCNO of the job whose cell range is set
};
SolrotState solrot;
const StateReset solrotReset("SOLROT", Lifetime::Job, [] { solrot = SolrotState{}; });

}  // namespace

void setCellRange() {
  auto& s = SOLIDS;
  for (int k = 0; k < 3; ++k) {
    s.CELLRNG(1, k + 1) = k < s.NTVEC ? -1 : 0;
    s.CELLRNG(2, k + 1) = k < s.NTVEC ? 1 : 0;
  }
}

void SOLROT(int ni, int nj, const double xi[3], const double xj[3], double* WJ, double* WK, int& kr, double E1B[10],
            double E2A[10], double& ENUC, double cutoff) {
  if (newJob(solrot.myCalcno)) {
    setCellRange();
  }
  const auto& s = SOLIDS;
  const double w = (xi[0] == xj[0] && xi[1] == xj[1] && xi[2] == xj[2]) ? 0.5 : 1.0;
  double image[100], sum[100] = {}, nearest[100] = {};
  for (int k = 0; k < 10; ++k) E1B[k] = E2A[k] = 0.0;
  ENUC = 0.0;
  int n = 0;
  for (int a = s.CELLRNG(1, 1); a <= s.CELLRNG(2, 1); ++a)
    for (int b = s.CELLRNG(1, 2); b <= s.CELLRNG(2, 2); ++b)
      for (int c = s.CELLRNG(1, 3); c <= s.CELLRNG(2, 3); ++c) {
        double xb[3];
        for (int m = 0; m < 3; ++m) {
          xb[m] = xj[m];
          if (a != 0) xb[m] += a * s.TVEC(m + 1, 1);
          if (b != 0) xb[m] += b * s.TVEC(m + 1, 2);
          if (c != 0) xb[m] += c * s.TVEC(m + 1, 3);
        }
        int local = 1;
        double e1[10], e2[10], en;
        ROTATE(ni, nj, xi, xb, image, local, e1, e2, en, cutoff);
        n = local - 1;
        for (int k = 0; k < n; ++k) sum[k] += image[k];
        if (n > 0 && image[0] > nearest[0])
          for (int k = 0; k < n; ++k) nearest[k] = image[k];
        for (int k = 0; k < 10; ++k) {
          E1B[k] += e1[k];
          E2A[k] += e2[k];
        }
        ENUC += w * en;
      }
  if (n <= 0) return;
  // An atom has no exchange-type interaction with its own images.
  if (w == 0.5)
    for (int k = 0; k < n; ++k) nearest[k] = 0.0;
  for (int k = 0; k < n; ++k) {
    WJ[k] = sum[k];
    WK[k] = nearest[k];
  }
  kr += n;
}

}  // namespace quelt
