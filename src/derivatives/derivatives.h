// Energy derivatives: the gradient of the heat of formation with respect to the optimisation
// variables. The driver takes Cartesian derivatives of every real atom (and cell image) from
// finite differences of frozen-density pair energies, turns them into variable derivatives
// through the Jacobian of the coordinates, and adds the full-SCF error function and the
// correction towards externally supplied derivatives (AIDER).
//
// Coordinates are (3, atoms) arrays in angstrom; derivatives are in kcal/mol per angstrom or
// per radian; a gradient is a raw double* to its first element (variable 1).
#pragma once
#include "shared/array.h"

namespace quelt {

// Gradient of the heat at the geometry GEO into GRAD (NVAR); GRAD holds the previous gradient on
// entry. Fills DERIVX, DERIVW.SCFERR, DERIVS.AIDCOR and LSTEP.
void DERIV(Array2<double>& GEO, double* GRAD);

// Cartesian derivatives DXYZ (3, NATREAL x cells) of the frozen-density energy at the
// coordinates COORD (3, NATREAL) of the real atoms; atom by atom, cell by cell within an atom.
void DCART(const Array2<double>& COORD, Array2<double>& DXYZ);
// Energy (eV) of the two-atom fragment j, i at frozen density: PT, PA, PB the pair's packed
// total, alpha and beta density (j's orbitals first), XYZPAIR x, y, z of j then of i, NATPAIR
// their element codes, first / last s-p / last orbital of each in the full list. CALLKIND 1
// starts a finite difference, 2 continues it with the same exchange choice.
void DHC(const double* PT, const double* PA, const double* PB, const double XYZPAIR[6], const int NATPAIR[2],
         int IFJ, int IMJ, int ILJ, int IFI, int IMI, int ILI, int NORBTOT, double& E, int CALLKIND);

// Jacobian B (NVAR, NCOL), leading dimension NVAR, of the Cartesian coordinates of the real atoms
// (and their cell images) with respect to the variables whose values are XPARAM: forward
// differences of step DEL, central ones (twice the step) when CENTRAL. BCAP is the number of
// reals B may hold; XYZ is work space and holds the last geometry built.
void JCARIN(Array2<double>& XYZ, const Array1<double>& XPARAM, double DEL, bool CENTRAL, double* B, long BCAP,
            int& NCOL);
// Derivatives of the full SCF heat with respect to every variable by one-sided differences,
// each from a complete integral and SCF calculation; the geometry GEO is left as found.
void DERITR(double* ERRFN, Array2<double>& GEO);

// Coulomb contraction of one atom pair's integral block, read from the list W at the 1-based
// position KR (advanced past the block): WCA (NA) += the potential of B's product vector CB
// (NB) on A's orbital products, WCB (NB) += that of CA (NA) on B's; NA, NB = 0, 1, 10 or 45.
void FORMXY(const double* W, int& KR, double* WCA, double* WCB, const double* CA, int NA, const double* CB, int NB);

}  // namespace quelt
