// Energy derivatives: the energy evaluator, which combines the SCF with the gradient, and the
// gradient of the heat of formation with respect to the optimisation variables. The driver takes Cartesian derivatives of every real atom (and cell image) from
// finite differences of frozen-density pair energies, turns them into variable derivatives
// through the Jacobian of the coordinates, and adds the full-SCF error function and the
// correction towards externally supplied derivatives (AIDER).
//
// Coordinates are (3, atoms) arrays in angstrom; derivatives are in kcal/mol per angstrom or
// per radian; a gradient is a raw double* to its first element (variable 1).
#pragma once
#include <algorithm>

#include "electronic/electronic.h"
#include "shared/array.h"

namespace quelt {

// ---- the energy evaluator

// Heat of formation (kcal/mol) at the variable values X (NVAR of them, in VARLOC order,
// angstrom and radians). integrals: rebuild the one-electron matrix, the integrals and the SCF
// (otherwise the previous energies stand); fullSCF is handed to the SCF cycle; GRAD (NVAR,
// kcal/mol per angstrom or radian) is written only when wantGradient.
void COMPFG(const double* X, bool integrals, double& heat, bool fullSCF, double* GRAD, bool wantGradient);

// Gradient of the heat at the geometry GEO into GRAD (NVAR); GRAD holds the previous gradient on
// entry. Fills DERIVX, DERIVW.SCFERR, DERIVS.AIDCOR and LSTEP.
void DERIV(Array2<double>& GEO, double* GRAD);

// Cartesian derivatives DXYZ (3, NATREAL x cells) of the frozen-density energy at the
// coordinates COORD (3, NATREAL) of the real atoms; atom by atom, cell by cell within an atom.
void DCART(const Array2<double>& COORD, Array2<double>& DXYZ);
// Energy (eV) of the two-atom fragment j, i at frozen density: PT, PA, PB the pair's packed
// total, alpha and beta density (j's orbitals first), XYZPAIR x, y, z of j then of i, NATPAIR
// their element codes, first / last s-p / last orbital of each in the full list. CALLKIND 1
// starts a finite difference, 2 continues it with the same exchange choice. IMAGE, for a pair
// of a periodic system, takes the exchange choice instead (see PairImage).
// For one cell image of j in a polymer, layer or solid: whether this image carries the pair's
// exchange integrals, which the system's energy takes from the nearest image only (the other
// terms are summed over every image).
struct PairImage {
  bool exchange = true;
};
void DHC(const double* PT, const double* PA, const double* PB, const double XYZPAIR[6], const int NATPAIR[2],
         int IFJ, int IMJ, int ILJ, int IFI, int IMI, int ILI, int NORBTOT, double& E, int CALLKIND, const PairImage* IMAGE = nullptr);

// Jacobian B (NVAR, NCOL), leading dimension NVAR, of the Cartesian coordinates of the real atoms
// (and their cell images) with respect to the variables whose values are XPARAM: forward
// differences of step DEL, central ones (twice the step) when CENTRAL. BCAP is the number of
// reals B may hold; XYZ is work space and holds the last geometry built.
void JCARIN(Array2<double>& XYZ, const Array1<double>& XPARAM, double DEL, bool CENTRAL, double* B, long BCAP,
            int& NCOL);
// Derivatives of the full SCF heat with respect to every variable by one-sided differences,
// each from a complete integral and SCF calculation; the geometry GEO is left as found.
void DERITR(double* ERRFN, Array2<double>& GEO);

// ---- analytical pair derivatives

// Derivatives EG (3) of the energy of the pair j, i with respect to the coordinates of j: PT,
// PA, PB the pair's packed total, alpha and beta density, XYZPAIR x, y, z of j then of i,
// NATPAIR their element codes, FIRST/LAST their first and last orbital in the full list. Reads
// the pair's local integrals from scratch unit 2 (none for MINDO/3 or coincident atoms).
void ANALYT(const double* PT, const double* PA, const double* PB, const double XYZPAIR[6], const int NATPAIR[2],
            int FIRSTJ, int LASTJ, int FIRSTI, int LASTI, double EG[3]);
// Passes over the scratch record of a pair the integral build saw but the derivatives do not
// take (an atom with its own image); coincident pairs and MINDO/3 have none.
void skipPairRecord(const double XYZPAIR[6]);
// GAUSSX.DS(dspos) = derivative (per angstrom) of the overlap of Gaussian-expanded functions fa
// (on the moving atom) and fb, along the direction of del1, for overlap case caseNo 1-9; rb2 the
// squared distance in bohr^2; del1, del2, del3 coordinate differences in angstrom.
void DERS(int fa, int fb, double rb2, double del1, double del2, double del3, int caseNo, int dspos);
// GAUSSX.DS (ni x nj, i's orbital outermost) = derivatives of the overlaps of the s/p orbitals
// of element ei at xi with those of ej at xj with respect to xi(k), per angstrom.
void overlapSlopes(int ei, int ej, int ni, int nj, const double xi[3], const double xj[3], int k);
// DG (22) = derivatives of the local integrals of elements ni, nj (ni's distributions first)
// at rb bohr with respect to the coordinate of ni's atom whose difference is del1 (eV/angstrom).
void DELRI(double DG[22], int ni, int nj, double rb, double del1);
// The same from explicit parameters, with respect to the distance rb itself (eV per bohr).
void localIntegralSlopes(const MultipoleAtom& A, const MultipoleAtom& B, double rb, double DG[22]);
// ROTMAT.FRAME (3, 3; columns sigma, pi1, pi2) of the pair from atom posJ to atom posI of
// XYZPAIR and, in mode 2, DRVTMP.DFRAME its derivative with respect to bond component k.
void ROTAT(const double XYZPAIR[6], int posI, int posJ, int k, double R, double DEL1, int mode);
// DRVTMP.DW = derivatives of the molecular-frame integrals (ab of i | cd of j), block laid out
// as the integral list's, from DERCON.RI, DRVTMP.DG, ROTMAT.FRAME and DRVTMP.DFRAME; pos is set
// to the number of entries.
void DELMOL(const double XYZPAIR[6], int posI, int posJ, int ni, int nj, int firstI, int lastI, int firstJ,
            int lastJ, int k, double R, double DEL1, int& pos);
// The same from explicit arrays: RI, DG (22), FRAME, DFRAME (3, 3 column-major); manyI, manyJ
// whether the atom has more than one orbital; DW (up to 100).
void molecularIntegralSlopes(const double RI[22], const double DG[22], bool manyI, bool manyJ,
                             const double FRAME[9], const double DFRAME[9], double* DW);
// Derivative (eV per angstrom) of the MNDO, AM1 or PM3 core-core energy of atoms I, J at R
// along the coordinate of I whose difference is del1, with G the pair's (ss|ss) and DG1 its
// derivative; gaussians adds the AM1/PM3 Gaussian terms.
double coreCoreSlopeNDDO(bool gaussians, const CoreAtom& I, const CoreAtom& J, double R, double del1, double G,
                         double DG1);
// The same for MINDO/3, with the one-centre values gssI, gssJ and the pair's table value.
double coreCoreSlopeMINDO3(const CoreAtom& I, const CoreAtom& J, double gssI, double gssJ, double pairAlpha,
                           double R, double del1);

// ---- non-variational wavefunctions (C.I., fractionally occupied open shells)
// Rotation pairs between the M.O. groups (closed 1..NCLGRP, open, virtual above NOPENHI) come
// in the order closed-open, closed-virtual, open-virtual, the upper group's orbital fastest.
// Active-space vectors (FMOON layout, fmoonLength() long): for each active M.O. j in turn its
// elements with the other orbitals of its group that it rotates with (every lower one, then
// every inactive higher one), then the NACTMO diagonal elements.

// Cartesian derivatives DXYZ (3, NATREAL) of a non-variational wavefunction at the coordinates
// COORD: frozen-orbital part plus orbital relaxation (renewed on every other call unless FORC or
// PREC). Writes CIDIMS' group counts at a job's first call.
void DERNVO(Array2<double>& COORD, Array2<double>& DXYZ);
// Scaled orbital-energy differences AB and scale factors B of the rotation pairs from the
// orbital energies E, the open-shell occupancy OCC and the group sizes.
void DERI0(const double* E, int NORBTOT, double* B, double* AB, double OCC, int NCLGRP, int NOPGRP, int NVIRT);
// Length of an active-space vector of the current C.I.
int fmoonLength();
// The orbitals of active M.O. j's group it rotates with: LO1..HI1 below it and LO2..HI2 above
// the active space (an empty range has HI < LO).
struct GroupPartners {
  int lo1, hi1, lo2, hi2;
  int count() const { return std::max(hi1 - lo1 + 1, 0) + std::max(hi2 - lo2 + 1, 0); }
};
GroupPartners groupPartners(int j);
// Undivided central differences (+STEP minus -STEP along coordinate NCOORD of atom NATI) of the
// packed one-electron matrix H, of the integral blocks W of the atom's pairs (partners in atom
// order, the moved atom's orbital products outermost) and of the core-core energy ENUC.
void DHCORE(const Array2<double>& COORD, double* H, double* W, double& ENUC, int NATI, int NCOORD, double STEP);
// Size of the integral block DHCORE writes for a pair with the moved atom first.
int dhcoreBlockSize(int elemA, int elemB);
// For coordinate NUMBER (3(atom-1) + direction): the frozen-orbital derivative GRAD (kcal/mol
// per angstrom), the Fock derivative over the rotation pairs times B (FMOOFF, NPAIR) and over
// the active space (FMOON); C the eigenvectors, WORK (NORBTOT, NORBTOT) work. Fills CIINTS with
// the derivatives of the active integrals.
void DERI1(const double* C, int NORBTOT, const Array2<double>& COORD, int NUMBER, double* WORK, double& GRAD,
           double* FMOOFF, double* FMOON, int NPAIR, const double* B);
// Adds to the packed F the two-centre part of the Fock derivative at frozen densities PTOT,
// PALPHA from DHCORE's integral differences W of the moved atom NATI.
void DFOCK2(double* F, const double* PTOT, const double* PALPHA, const double* W, int NATREAL, const int* ORBFST,
            const int* ORBMID, const int* ORBLST, int NATI);
// Active integrals' differences into XY from DHCORE's blocks W of atom NATI; CAMO the active
// M.O. columns (leading dimension NORBTOT).
void DIJKL1(const double* CAMO, int NORBTOT, int NATI, const double* W, Array4<double>& XY);
// c^T H c for the packed matrix H of order NMICRO.
double ciExpectation(const double* H, const double* c, int NMICRO);
// The lines "(4I5,F20.10)" of the unique active integrals XY, orbital numbers offset by NCORE.
void printActiveIntegrals(Array4<double>& XY, int NACTMO, int NCORE);
// Orbital relaxation of coordinate NUMBER: solves the scaled response equations for FMOOFF in
// trial vectors kept in STORE (STORECAP reals: at most 31 vectors of 2 NPAIR + LFMOON), forms
// the rotations U (NORBTOT, NORBTOT) and adds the relaxation of the C.I. energy to REL
// (kcal/mol per angstrom). THR the residual threshold; B, AB from DERI0.
void DERI2(const double* C, const double* E, int NORBTOT, int NPAIR, const double* FMOOFF, const double* FMOON,
           int LFMOON, double* U, double* STORE, long STORECAP, double& REL, double THR, const double* B,
           const double* AB, int NUMBER);
// Orthonormalises the COUNT vectors of length NPAIR at X (STRIDE apart) in place by their
// metric, keeping the leading directions up to 85 % of its trace; returns the number kept.
int DERI21(double* X, int COUNT, long STRIDE, int NPAIR);
// Response product PRODUCT (NPAIR) and active-space part ACTIVE of the scaled trial vector V.
void DERI22(const double* C, int NORBTOT, int NPAIR, const double* V, double* PRODUCT, double* ACTIVE,
            const double* B, const double* AB);
// First-order rotations U (NORBTOT, NORBTOT; column j the change of M.O. j) and the relaxation
// EREL of the orbital energies from the unscaled solution X, FMOON and its response G.
void DERI23(const double* X, const double* FMOON, const double* E, const double* G, double* U, double* EREL,
            int NORBTOT, double OCC);
// Relaxation of the active integrals into XY from the rotations U of the active M.O.s and the
// half-transformed integrals W (M.O., active, packed active pair).
void DIJKL2(const double* U, int NORBTOT, int NACTMO, const double* W, Array4<double>& XY);

}  // namespace quelt
