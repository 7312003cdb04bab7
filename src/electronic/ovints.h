// Work area of the closed-route overlaps: auxiliary integrals and the ordered exponents.
#pragma once

namespace quelt {

struct OvintsArea {
  double A[7] = {};   // A_k, k = 0..6
  double B[7] = {};   // B_k, k = 0..6
  double SA = 0;      // exponent of the atom taken first (smaller principal quantum number)
  double SB = 0;      // exponent of the other atom
  int ISP = 1, IPS = 2;  // order flags: (1, 2) in argument order, (2, 1) swapped
};
extern OvintsArea OVINTS;

}  // namespace quelt
