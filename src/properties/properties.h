// Properties: the analyses the results report adds on request (populations in the Slater basis,
// bond orders and valencies, the bonding share of each molecular orbital) and the data files for
// outside graphics programs. They read the final matrices of the job from the shared areas.
//
// Array arguments are raw double* to element 1 (the 1-based convention of the shared areas);
// eigenvector sets have leading dimension NORBTOT, one M.O. per column; packed symmetric
// matrices are lower triangles by rows (packedIndex in shared/array.h).
#pragma once

namespace quelt {

// Mulliken analysis: rebuilds the overlap S from the one-electron matrix H (packed; H is left
// destroyed, SCOPY packed receives S), forms S^-1/2, writes FOR013/FOR023 under GRAPH and prints
// the orbital-pair populations with gross populations on the diagonal under MULLIK. C, CBETAV,
// the eigenvalues, WORKSQ (the Fock matrix) and WORKP (the total density) are left intact: the
// square work lives in two work matrices taken and released on each call.
void MULLIK(const double* C, const double* CBETAV, int UHF, double* H, const double* WORKSQ, int NORBTOT,
            const double* WORKP, double* SCOPY, const double* EIGS, const double* EBETAV);

// Prints FACTOR times the inter-atomic part of C(.,i)^T P C(.,i) for every M.O. i of C (NORBTOT
// x NORBTOT), P the packed total density.
void MOLVAL(const double* C, const double* P, int NORBTOT, double FACTOR);

// Prints the bond-index matrix between the real atoms from the packed total density P, with the
// atomic valencies on its diagonal.
void BONDS(const double* P);

}  // namespace quelt
