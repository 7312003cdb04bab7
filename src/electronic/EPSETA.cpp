// EPSETA - the machine constants of the QL solvers, found by halving: EPS, the precision (the
// smallest power of two whose half no longer changes 1 + EPS/2), and ETA, a power of two near the
// bottom of the normal range. The floors 1.0E-17 and 1.0E-38 end the search on any machine.
// This is deliberately not the library's machine epsilon, which is half of EPS.
#include "electronic/electronic.h"

namespace quelt {

void EPSETA(double& EPS, double& ETA) {
  // volatile keeps every sum rounded to a 64-bit real, never to a wider register.
  volatile double eta = 1.0;
  while (eta >= 1.0e-38 && eta / 2.0 != 0.0) eta = eta / 2.0;
  volatile double eps = 1.0;
  for (;;) {
    if (!(eps >= 1.0e-17)) break;
    volatile double sum = 1.0 + eps / 2.0;
    if (!(sum > 1.0)) break;
    eps = eps / 2.0;
  }
  EPS = eps;
  ETA = eta;
}

}  // namespace quelt
