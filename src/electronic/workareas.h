// Work areas of the overlap routines: the closed-route auxiliary integrals with the ordered
// exponents (OVINTS), and the six-Gaussian expansions of the molecule's element types with the
// overlap derivatives built from them (GAUSSX).
#pragma once
#include "shared/array.h"

namespace quelt {

struct OvintsArea {
  double A[7] = {};   // A_k, k = 0..6
  double B[7] = {};   // B_k, k = 0..6
  double SA = 0;      // exponent of the atom taken first (smaller principal quantum number)
  double SB = 0;      // exponent of the other atom
  int ISP = 1, IPS = 2;  // order flags: (1, 2) in argument order, (2, 1) swapped
};
extern OvintsArea OVINTS;

struct GaussxArea {
  // (60,6) per basis function (element type t: row 4t-3 its s function, 4t-2..4t its p
  // functions) the contraction coefficients and the exponents scaled by zeta^2, per bohr^2
  Array2<double> COEF{"GAUSSX.COEF", 60, 6};
  Array2<double> EXPN{"GAUSSX.EXPN", 60, 6};
  // (16) overlap derivatives of the pair in hand for the analytical pair derivatives, per
  // angstrom: orbital a of the second atom outermost, orbital b of the first innermost
  Array1<double> DS{"GAUSSX.DS", 16};
};
extern GaussxArea GAUSSX;

}  // namespace quelt
