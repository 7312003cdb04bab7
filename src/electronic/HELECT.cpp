// HELECT - electronic energy of one spin set: half the full-matrix trace of P (H + F) from the
// packed matrices, in eV. The SCF cycle doubles it for RHF and adds the two spins for UHF.
// Reads  its arguments only
#include "electronic/electronic.h"

namespace quelt {

double HELECT(int N, const double* P, const double* H, const double* F) {
  double ed = 0.0, eo = 0.0;
  long k = 0;
  for (int i = 1; i <= N; ++i) {
    for (int j = 1; j < i; ++j, ++k) eo += P[k] * (H[k] + F[k]);
    ed += P[k] * (H[k] + F[k]);
    ++k;
  }
  return 0.5 * ed + eo;
}

}  // namespace quelt
