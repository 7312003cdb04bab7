// CAPCOR - correction to the electronic energy that removes the one-electron interaction of the
// capped-bond atoms (element code 102) with the rest of the molecule: every off-diagonal element
// that involves a capped-bond orbital is counted once, whatever the atom order.
// Reads  its arguments only
#include "electronic/electronic.h"
#include "shared/array.h"

namespace quelt {

double CAPCOR(const int* NAT, const int* ORBFST, const int* ORBLST, int NATREAL, const double* P, const double* H) {
  constexpr int kCappedBond = 102;
  double sum = 0.0;
  for (int i = 1; i <= NATREAL; ++i) {
    if (NAT[i - 1] == kCappedBond) {
      const int iu = ORBLST[i - 1];
      for (int j = 1; j < iu; ++j) sum += P[packedIndex(iu, j) - 1] * H[packedIndex(iu, j) - 1];
      continue;
    }
    for (int j = 1; j < i; ++j) {
      if (NAT[j - 1] != kCappedBond) continue;
      const int sj = ORBFST[j - 1];
      for (int k = ORBFST[i - 1]; k <= ORBLST[i - 1]; ++k)
        sum += P[packedIndex(k, sj) - 1] * H[packedIndex(k, sj) - 1];
    }
  }
  return -2.0 * sum;
}

}  // namespace quelt
