// Electronic structure: the overlap and two-centre integrals with the core Hamiltonian, the SCF
// cycle with its convergers, configuration interaction, the dense and packed linear-algebra
// kernels, and the end-of-job results report with the analyses it prints.
//
// In the linear-algebra routines, array arguments are raw double* to the first element (element
// 1 of the 1-based convention), so a caller passes a shared-area array as AREA.X.raw() or a column
// of it as &AREA.X(1, j). Matrices are column-major with the leading dimension named in the
// comment; a packed symmetric matrix is its lower triangle by rows, element (i, j), i >= j, at
// position i(i-1)/2 + j (packedIndex in shared/array.h). Integer and real inputs are passed by
// value, real results by reference. An output array never overlaps an input array unless its
// comment says it may.
#pragma once
#include <complex>
#include <functional>
#include <vector>

#include "shared/array.h"

namespace quelt {

// A 9 x 9 block between the orbitals of two atoms (s, px, py, pz, then the five d orbitals
// x2-y2, xz, z2, yz, xy); (k, l) is orbital k of the first atom and l of the second, 1-based,
// held column by column as the rest of the program holds matrices.
struct Block9 {
  double a[9][9] = {};
  double& operator()(int k, int l) { return a[l - 1][k - 1]; }
  double operator()(int k, int l) const { return a[l - 1][k - 1]; }
  void zero() { *this = Block9(); }
};

// ---- overlap integrals over Slater orbitals ----

// Position (0-based) of element (block, row, column) in the 75 rotation coefficients of COE:
// block 1 s, 2 p, 3 d; rows are molecular-frame harmonics, columns pair-frame harmonics, both in
// the slots 1 x2-y2, 2 y or yz, 3 sigma (s, z, z2), 4 x or xz, 5 xy.
constexpr int coeIndex(int block, int row, int col) { return (block - 1) + 3 * ((row - 1) + 5 * (col - 1)); }

// Principal quantum number of an element's valence shell for the overlaps (0: no overlaps).
int principalQuantumNumber(int element);

// Overlap matrix of two atoms' valence orbitals in the molecular axes (coordinates in angstrom).
void DIAT(int elemA, int elemB, const double xyzA[3], const double xyzB[3], Block9& DI);
// The Slater route of DIAT from explicit exponents (zeta[0..2] = s, p, d, bohr^-1).
void slaterOverlapMatrix(int elemA, const double zetaA[3], int elemB, const double zetaB[3], const double xyzA[3],
                         const double xyzB[3], Block9& DI);
// Rotation coefficients (75, see coeIndex) from the pair frame of A->B to the molecular axes; R in angstrom.
void COE(double xA, double yA, double zA, double xB, double yB, double zB, int nA, int nB, double C[75], double& R);
// Local s/p overlaps S(la+1, lb+1, |m|+1) (3 x 3 x 3, index (la + 3 lb + 9 m)) by the closed route.
void DIAT2(int elemA, double zsA, double zpA, double R, int elemB, double zsB, double zpB, double S[27]);
// Local overlap of one orbital pair by the general expansion (R in bohr); each p sigma points at the other atom.
double SS(int nA, int nB, int laPlus1, int lbPlus1, int mPlus1, double zetaA, double zetaB, double R);
// Fills the closed-route auxiliary integrals (OVINTS) for exponents zeta1, zeta2 at R (bohr).
void SET(double zeta1, double zeta2, int n1, int n2, double R, int orderIndex);
// A(0..k) and B(0..k) of the closed route into OVINTS; BFN: B(0..12) of the general route.
void AINTGS(double x, int k);
void BINTGS(double x, int k);
void BFN(double x, double B[13]);
// Overlap of two Slater orbitals in the pair frame from the ellipsoidal expansion with given
// A(0..) and B(0..) (arguments p = (zA + zB) R/2 and q = (zA - zB) R/2); R in bohr.
double ellipsoidalOverlap(int nA, int nB, int la, int lb, int m, double zetaA, double zetaB, double R,
                          const double* A, const double* B);

// Six-Gaussian expansions of the s and p functions of the job's element types into GAUSSX (the
// unit-exponent tables into GAUSSTB); stops when an element type has none.
void SETUPG();
// Gaussian (STO-6G) overlaps of two atoms' s and p functions in the molecular axes (from GAUSSX);
// R is overwritten with R^2 in bohr^2.
void GOVER(int elemA, int elemB, const double xyzA[3], const double xyzB[3], double& R, Block9& DI);
// The same from explicit
// contractions: for each atom c/a of its s function and, when hasP, of its p functions (6
// primitives each, exponents in bohr^-2); R is overwritten with R^2 in bohr^2.
struct GaussianShells {
  double cs[6], as[6];
  bool hasP;
  double cp[6], ap[6];
};
void gaussianOverlapMatrix(const GaussianShells& A, const GaussianShells& B, const double xyzA[3],
                           const double xyzB[3], double& R, Block9& DI);


// ---- two-centre integrals ----

// One atom's multipole-model parameters: sp (more than two orbitals: s and p distributions),
// DD and QQ (bohr), AM, AD, AQ (bohr^-1), core charge Z.
struct MultipoleAtom {
  bool sp;
  double DD, QQ, AM, AD, AQ, Z;
};
// The 22 local integrals RI[k-1] (eV) and core terms CORE (4 x 2 column-major) of REPP from
// explicit parameters; R in angstrom. Entries that do not exist for the pair are left alone.
void reppMultipole(const MultipoleAtom& A, const MultipoleAtom& B, double R, double RI[22], double CORE[8]);

// REPP from the element parameters of the current method: RI[k-1] and CORE (4 x 2 column-major).
void REPP(int elemA, int elemB, double R, double RI[22], double CORE[8]);

// The block of pair (A, B) written at W[0..] with the fill counter kr advanced by its size, the
// attraction vectors VATTA (A's electrons in B's core field) and VATTB, the core-core energy (eV);
// distances beyond cutoff (angstrom) are evaluated at cutoff along the true direction.
void ROTATE(int elemA, int elemB, const double xyzA[3], const double xyzB[3], double* W, int& kr,
            double VATTA[10], double VATTB[10], double& ENUC, double cutoff);
// ROTATE over the images of B in the neighbouring cells: Coulomb-type block WJ summed over images,
// exchange-type block WK of the nearest image, attraction and core-core energy summed.
void SOLROT(int elemA, int elemB, const double xyzA[3], const double xyzB[3], double* WJ, double* WK, int& kr,
            double VATTA[10], double VATTB[10], double& ENUC, double cutoff);
// Sets SOLIDS.CELLRNG to -1..+1 for each translation vector in use, 0..0 beyond.
void setCellRange();
// Resonance block of atoms i and j (row orbital of i, column orbital of j).
void H1ELEC(int elemI, int elemJ, const double xyzI[3], const double xyzJ[3], Block9& block);
// One-electron matrix H (packed), integral list W (molecule) or WJ/WK (periodic) and the
// core-core energy for the coordinates COORD (3, NATREAL), angstrom. A molecule built again into
// the same arrays at bit-for-bit the same coordinates in the same job keeps the integral list of
// the last build (nothing else may write it) and redoes only the field terms of H.
void HCORE(const Array2<double>& COORD, Array1<double>& H, Array1<double>& W, Array1<double>& WJ,
           Array1<double>& WK, double& ENUC);

// Pair frame of ROTATE: X the unit vector of d (A minus B), Y and Z perpendicular to it.
void pairFrame(const double d[3], double R, double X[3], double Y[3], double Z[3]);
// The pair's integral block in the molecular frame from the local integrals RI; manyA/manyB:
// the atom has more than one orbital (10 orbital pairs, else only ss). Returns the block size.
int molecularBlock(const double RI[22], bool manyA, bool manyB, const double X[3], const double Y[3],
                   const double Z[3], double* W);

// One atom's core-core data: element code, core charge, whether it has orbitals, the exponent
// ALP (angstrom^-1) and its ten Gaussian terms K (eV angstrom), L (angstrom^-2), M (angstrom).
struct CoreAtom {
  int code;
  double Z;
  bool hasOrbitals;
  double ALP;
  double K[10], L[10], M[10];
};
// Core-core repulsion (eV) of MNDO (method 1), AM1 (2) and PM3 (3) at R (angstrom) with the pair's (ss|ss).
double coreCoreNDDO(int method, const CoreAtom& A, const CoreAtom& B, double R, double gamma);
// The first three AM1 Gaussian terms boron takes with a partner of the given element code.
void boronPartnerTerms(int partner, double K[3], double L[3], double M[3]);
// MINDO/3 Coulomb integral of a pair from the one-centre values (eV) at R (angstrom).
double mindo3Gamma(double gssA, double gssB, double R);
// MINDO/3 core-core repulsion; pairAlpha is the pair table's value for elements up to 17.
double coreCoreMINDO3(const CoreAtom& A, const CoreAtom& B, double pairAlpha, double R, double gamma);
// ---- Real symmetric eigen-solvers

// A packed (N), overwritten; E (N): all eigenvalues ascending; V (N, M), leading dimension N:
// normalised eigenvectors of the M lowest, column k for E(k). Needs 2 <= M <= N or N = M = 1,
// otherwise prints the order and count on the listing and stops the run.
void HQRII(double* A, int N, int M, double* E, double* V);
// A packed (N), overwritten; W (N): eigenvalues ascending; Z (N, N): eigenvectors in columns when
// MATZ != 0 (not touched when MATZ = 0). An iteration overflow leaves partial results silently.
void RSP(double* A, int N, int MATZ, double* W, double* Z);
// Householder reduction of packed A (NV = N(N+1)/2) to tridiagonal form: diagonal D (N),
// subdiagonal E (N, E(1) = 0) and its squares E2 (N); the reflections stay in A for TRBAK3.
void TRED3(int N, int NV, double* A, double* D, double* E, double* E2);
// Eigenvalues of the tridiagonal D (N), squared subdiagonal E2 (N, destroyed) by rational QL,
// ascending in D; IERR = index of an eigenvalue that needed more than 30 iterations, else 0.
void TQLRAT(int N, double* D, double* E2, int& IERR, double EPS);
// Eigenvalues (ascending in D) and eigenvectors of the tridiagonal D (N), subdiagonal E (N,
// destroyed) by QL, the rotations accumulated into Z (NM, N); IERR as for TQLRAT.
void TQL2(int NM, int N, double* D, double* E, double* Z, int& IERR, double EPS);
// Back-transforms the first M columns of Z (NM, M) with the reflections TRED3 left in A (NV).
void TRBAK3(int NM, int N, int NV, const double* A, int M, double* Z);
// Machine constants: EPS the precision (2^-52), ETA the smallest power of two reached (2^-127).
void EPSETA(double& EPS, double& ETA);

// ---- Complex Hermitian eigen-solver (single precision)

// A (N, N) Hermitian, lower triangle and diagonal read, destroyed; VALUE (N): eigenvalues
// ascending; VEC (N, N): column k for VALUE(k), of unit length: the eigenvectors of A when
// NVEC != 0, of the real tridiagonal matrix A was reduced to when NVEC = 0. A tridiagonal step
// that does not converge prints its message on the listing and stops the run.
void CDIAG(std::complex<float>* A, float* VALUE, std::complex<float>* VEC, int N, int NVEC);

// ---- Matrix inversion with the determinant

// Inverts A (N, N) in place by Gauss-Jordan with full pivoting; D = determinant (kept within
// +-1.0E25), 0.0 when a pivot is exactly zero (A is then partly processed).
void MINV(double* A, int N, double& D);
// As MINV, but a pivot below 1.0E-8 in magnitude gives D = 0.0 at once, and |D| is capped at
// 1.0E10.
void OSINV(double* A, int N, double& D);

// ---- Matrix products (column-major, leading dimension = first extent)

// C (L, N) = A (L, M) B (M, N).
void MXM(const double* A, int L, const double* B, int M, double* C, int N);
// C (L, N) = A^T B with A (M, L), B (M, N).
void MTXM(const double* A, int L, const double* B, int M, double* C, int N);
// C (L, N) = A B^T with A (L, M), B (N, M).
void MXMT(const double* A, int L, const double* B, int M, double* C, int N);
// C packed (N) = lower triangle of A^T B with A (M, N), B (M, N); N(N+1)/2 elements written.
void MTXMC(const double* A, int N, const double* B, int M, double* C);
// C packed (N) = A B + ONE x C for packed symmetric A, B (N); lower triangle of the product only.
// C may be the same array as A or B.
void MAMULT(const double* A, const double* B, double* C, int N, double ONE);
// C (N, N) = B A (note the order) with A, B (N, N).
void MULT(const double* A, const double* B, double* C, int N);
// S (N) = H C for packed symmetric H (N) and C (N); the fifth argument is not used.
void SUPDOT(double* S, const double* H, const double* C, int N, int unused);

// ---- Vector operations; a strided vector (X, incx) is X(1), X(1 + incx), X(1 + 2 incx), ...

// Sum of X(i) Y(i), i = 1..N; 0.0 for N <= 0.
double DOT(const double* X, const double* Y, int N);
// Strided dot product; 0.0 for N <= 0.
double SDOT(int N, const double* X, int incx, const double* Y, int incy);
// Y(1 + (i-1) incy) = X(1 + (i-1) incx), i = 1..N.
void SCOPY(int N, const double* X, int incx, double* Y, int incy);
// Y = a X + Y on strided vectors.
void SAXPY(int N, double a, const double* X, int incx, double* Y, int incy);

// ---- Results report, dipole, orbital file, geometry log, elapsed time

// The results report of the last evaluated geometry on the listing, the summary to the archive
// and the log, the density file under DENOUT and the analyses the keywords ask for; TSTART is
// the CPU time at the start of the job or path point, HFORM the heat of formation (kcal/mol).
void WRITMO(double& TSTART, double& HFORM);
// Opens the job's archive on unit 12 unless this job already has it open: the first archive
// of a run under the plain name, later ones under that name with two letters appended, so an
// archive of an earlier job of the run is never overwritten.
void openJobArchive();
// Dipole moment (debye) from the net charges Q (NATREAL) and the packed total density P: point
// charges plus s-p hybridisation; CARTXYZ (3, NATREAL) angstrom, moved to the centre of mass for
// an ion; DIPV (3) receives the vector under FORCE or IRC; MODE 1 prints the table.
double DIPOLE(const double* P, const double* Q, Array2<double>& CARTXYZ, double* DIPV, int MODE);
// Writes the orbital file FOR025: atoms, coordinates, orbital ranges, exponents, the M.O.
// coefficients C (n, n) and eigenvalues E (n), under UHF also CB and EB; H, P and W are not read.
void OUTMO(const double* C, const double* CB, int UHF, const double* H, int n, const double* P, const double* W,
           const double* E, const double* EB);
// Rewrites the geometry log geolog.dat with the current geometry; the arguments are not read.
void GEOLOG(int cycle, double cycleTime, double timeLeft, double gnorm, double heat);
// One line on the unit: the time t (seconds) in days, hours, minutes and seconds.
void TIMOUT(int unit, double t);
// ---- Fock matrix, density, energy (packed matrices of the orbitals; F, P, H raw, element 1 first)

// Adds the two-centre Coulomb and exchange terms to F from the pair integral list: W for a
// molecule (pairs II > JJ), WJ and WK when translation vectors exist (every pair JJ <= II, self
// pairs included). PTOT total density, P the density of F's own spin; per-atom orbital lists
// ORBFST, ORBMID, ORBLST of NATREAL atoms.
void FOCK2(double* F, const double* PTOT, const double* P, const double* W, const double* WJ, const double* WK,
           int NATREAL, const int* ORBFST, const int* ORBMID, const int* ORBLST);
// Adds the one-centre terms of every real atom of MOLSPEC; P own-spin, PB other-spin density.
void FOCK1(double* F, const double* PTOT, const double* P, const double* PB);
// Coulomb terms between two s/p atoms with first orbitals IA and JA: PA, PB their 16-value total
// density blocks (rows first), W the pair's 100 integrals; JINDEX and JLIST the Coulomb tables
// of FOCK2W.
void JAB(int IA, int JA, const int* JINDEX, const int* JLIST, const double* PA, const double* PB, const double* W,
         double* F);
// Exchange terms between two s/p atoms: PK the 4 x 4 same-spin density block (A's orbitals as
// rows, rows first), W the pair's 100 integrals, KINDEX the exchange table of FOCK2W.
void KAB(int IA, int JA, const double* PK, const double* W, const int* KINDEX, double* F);
// Packed density P from the coefficients C (MDIM, NORBTOT): NDOCC doubly occupied orbitals, then
// up to NSOCC with OCC electrons each (NSOCC raised to NDOCC when smaller); MODE 2 forces the
// direct sum over occupied orbitals.
void DENSIT(const double* C, int MDIM, int NORBTOT, int NDOCC, int& NSOCC, double OCC, double* P, int MODE);
// Half the full-matrix trace of P (H + F) over packed matrices of order N, eV.
double HELECT(int N, const double* P, const double* H, const double* F);
// Q(atom) = electron population of each real atom of MOLSPEC from the packed density P.
void CHRGE(const double* P, double* Q);
// Energy correction (eV) removing the one-electron interaction of capped-bond atoms (code 102).
double CAPCOR(const int* NAT, const int* ORBFST, const int* ORBLST, int NATREAL, const double* P, const double* H);

// ---- SCF convergers

// Damps and extrapolates the new density PNEXT against the previous density P and the diagonal
// P1 (NORBTOT) before that; PL = largest change of a diagonal element. PNEXT and P end equal.
void CNVG(double* PNEXT, double* P, double* P1, int NORBTOT, int ITNUM, double& PL);
// Replaces F by the least-error combination of the stored Fock matrices (history COMMUT, FHIST
// of STORESZ reals each, EMAT 20 x 20, LASTSTORE, NSTORE); START restarts the history and is set
// again when the error matrix turns singular; PL = mean square commutator of F and P.
void PULAY(double* F, const double* P, int N, double* COMMUT, double* FHIST, double* EMAT, int& LASTSTORE,
           int& NSTORE, long STORESZ, bool& START, double& PL);

// ---- Pseudo-diagonalisation, level following and orbital interpolation (C (MDIM, N) the
// ---- eigenvectors, one orbital per column in ascending eigenvalue order; F packed)

// Rotates C in place, by independent 2 x 2 rotations, to remove the occupied-virtual couplings of
// F in the orbital basis that are at least 5 % of the largest; NOCCUP occupied orbitals, EIG (N)
// the eigenvalues of the last exact solution (not changed).
void DIAG(const double* F, double* C, int NOCCUP, const double* EIG, int MDIM, int N);
// Keeps one orbital occupied: FILLMO < 0 stores orbital -FILLMO as the reference (in SWAPW) and
// makes FILLMO positive; FILLMO > 0 finds the orbital again by overlap (FILLMO = its column) and,
// when it is above NOCCUP, exchanges it with column NOCCUP. A value naming no orbital stops.
void SWAP(double* C, int MDIM, int N, int NOCCUP, int& FILLMO);
// The Camp-King converger for one spin set (C the eigenvectors CALPHA or CBETAV, leading
// dimension N; NOCCUP + NVIRT = N): MODE 1 stores the current orbitals and Fock matrix and sets
// MODE 2; MODE 2 (new orbitals from a solution) starts a search along the rotation from the
// previous orbitals; MODE 3 (E evaluated for interpolated orbitals) continues it. On return MODE
// is 3 when C holds interpolated orbitals to be tested, else 2 (C the accepted orbitals). E the
// energy in eV; W1..W4 scratch of N(N+1) reals each; W5, the same array as W1, is not used.
void INTERP(int N, int NOCCUP, int NVIRT, int& MODE, double E, const double* F, double* C, double* W1,
            double* W2, double* W3, double* W4, double* W5);
// Inserts entry SPLINW.SNPT into the table (ascending X) and sets SPLINW.SXMIN, SEMIN, SDEMIN to
// the lowest point of the piecewise cubic through the tabulated energies and slopes.
void SPLINE();
// Orthonormalise the N columns (length N, leading dimension NDIM) of U in place, SCHMIT from
// the first column on, SCHMIB from the last back; a dependent or zero column is replaced by the
// next unused unit vector.
void SCHMIT(double* U, int N, int NDIM);
void SCHMIB(double* U, int N, int NDIM);

// ---- Configuration interaction (active space of at most 10 M.O.s; the microstates are the
// ---- columns of ROTMAT.MSALPH and MSBETA, the integrals over active M.O.s CIINTS)

// Energy (eV) of the selected C.I. state relative to the reference energy of the active space,
// from the M.O. energies EIGS and coefficients C (NORBTOT, NORBTOT); fills the C.I. areas.
double MECI(const double* EIGS, double* C);
// Columns of the arrangement table of PERM.
inline constexpr int kPermColumns = 60;
// The NARR ways of placing NSPINEL electrons of one spin in NACTMO orbitals as the columns of
// ARRTAB (NDIM, 60), 1 for occupied, lexicographic with the highest orbital fastest.
void PERM(int* ARRTAB, int NSPINEL, int NACTMO, int NDIM, int& NARR);
// Energy (eV) of the microstate ALPHA, BETA (NACTMO occupations each) from the active orbital
// energies ECIMO, with the reference mean field removed, and the integrals XY.
double DIAGI(const int* ALPHA, const int* BETA, const double* ECIMO, const Array4<double>& XY, int NACTMO);
// Reference energy (eV) of the active space from ECIMO (NACTMO) and CIWRK.OCCREF.
double referenceEnergy(const double* ECIMO, int NACTMO);
// The packed C.I. matrix CIMAT (NMICRO) over the current microstates, with the diagonal DIAG
// (relative to the reference energy); records the spin-exchange partners in MECIW.
void MECIH(const double* DIAG, double* CIMAT, int NACTMO, int NMICRO);
// Elements <1|H|2> between microstate 1 (A1, B1) and 2 (A2, B2) that differ by one alpha
// electron, one beta electron, two alpha, two beta, one alpha and one beta electron.
double AABABC(const int* A1, const int* B1, const int* A2, int NACTMO);
double BABBBC(const int* A1, const int* B1, const int* B2, int NACTMO);
double AABACD(const int* A1, const int* B1, const int* A2, const int* B2, int NACTMO);
double BABBCD(const int* A1, const int* B1, const int* A2, const int* B2, int NACTMO);
double AABBCD(const int* A1, const int* B1, const int* A2, const int* B2, int NACTMO);
// For the M.O. energies EIGS: GSE the reference energy, ECIMO (NACTMO) the active orbital
// energies less the reference mean field, DIAG (NMICRO) the microstate energies less GSE.
void MECID(const double* EIGS, double& GSE, double* ECIMO, double* DIAG);
// Adds the density change of the selected C.I. state to DENSMAT.PTOT; C (NORBTOT, NORBTOT)
// the M.O.s, D (NACTMO, NACTMO) and W (NORBTOT, NACTMO) work.
void MECIP(const double* C, int NORBTOT, double* D, double* W);
// (ij|kl) over M.O.s: W (NORBTOT, NACTMO, NACTMO(NACTMO+1)/2) for every M.O. k, active l and
// active pair ij, and CIINTS over the active M.O.s; CAMO = column NCORE+1 of C; WCAP the
// reals W can hold.
void IJKL(const double* CAMO, const double* C, int NCORE, int NACTMO, double* W, long WCAP);
// Coulomb potential V of the M.O. pair density P, both as per-atom packed blocks (1, 10 or 45
// elements for atoms of 1, 4 or 9 orbitals, atom after atom).
void PARTXY(const double* P, double* V);
// Coulomb contraction of one atom pair's integral block, read from the list W at the 1-based
// position KR (advanced past the block): WCA (NA) += the potential of B's product vector CB
// (NB) on A's orbital products, WCB (NB) += that of CA (NA) on B's; NA, NB = 0, 1, 10 or 45.
void FORMXY(const double* W, int& KR, double* WCA, double* WCB, const double* CA, int NA, const double* CB, int NB);

// ---- The SCF cycle

// One SCF calculation at the current geometry: H the packed one-electron matrix, W the pair
// integral list (WJ, WK the Coulomb- and exchange-type lists of a periodic system); EE the
// electronic energy, eV. fullSCF false: one Fock build and energy from the current densities,
// no iterations. perturb: the first Fock matrix of a job's first SCF is perturbed slightly.
void ITER(const Array1<double>& H, const Array1<double>& W, const Array1<double>& WJ, const Array1<double>& WK,
          double& EE, bool fullSCF, bool perturb);

// ---- The analyses the results report adds on request: populations in the Slater basis, bond
// ---- orders and valencies, localised orbitals, the energy partitioning and polymer bands. They
// ---- read the final matrices of the job from the shared areas; eigenvector sets have leading
// ---- dimension NORBTOT, one M.O. per column.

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

// ---- localised orbitals, the bond-frame density and the energy partitioning ----

// Localises the first NOCCUP columns of C (leading dimension NORBTOT) by Jacobi sweeps that
// maximise the sum of squared atomic populations, prints the sweeps, the composition of each
// localised orbital and the orbitals with their energies; C and EIG are restored on return.
void LOCAL(double* C, int NORBTOT, int NOCCUP, double* EIG);

// The sweeps of LOCAL on C alone. afterRotation, when given, is called after every rotation.
struct LocalisationCourse {
  int sweeps = 0;       // sweeps made
  double value = 0.0;   // sum over occupied orbitals and atoms of the squared populations
};
LocalisationCourse localiseOrbitals(double* C, int NORBTOT, int NOCCUP,
                                    const std::function<void()>& afterRotation = {});

// The bond orders split into sigma, pi and delta components, each atom pair's density block
// taken in the pair's own frame; prints the component table.
void DENROT();

// The per-atom and per-pair energy terms (eV) that the three partitioning listings print.
// Pair arrays are packed lower triangles over atoms (packedIndex(A, B) - 1, A >= B), zero on
// the diagonal.
struct EnergyPartition {
  int n = 0;                                       // real atoms
  std::vector<double> EAU, EAE;                    // one-centre one- and two-electron terms
  std::vector<double> RES, EXC, EE, EN, NN, DIST;  // resonance, exchange, repulsion, attraction,
                                                   // core-core, distance (angstrom)
  double EONEU = 0, EONEE = 0, EONE = 0;           // one-centre sums
  double SRES = 0, SEXC = 0, SEE = 0, SEN = 0, SNN = 0, ELEC = 0, ETWO = 0, ETOT = 0;
  double coulomb(long k) const { return EE[k] + EN[k] + NN[k]; }
  double pairTotal(long k) const { return RES[k] + EXC[k] + coulomb(k); }
};
// The terms from the packed matrices H, PA, PB, P, the atomic populations Q and the Cartesian
// coordinates (3 per atom); mindo selects the MINDO/3 formulae, gaussians the Gaussian core terms.
EnergyPartition partitionEnergyTerms(bool mindo, bool gaussians, const double* H, const double* PA,
                                     const double* PB, const double* P, const double* Q, const double* CARTXYZ);
// The common start of the three listings: a system with translation vectors is refused with a
// message (false); otherwise PB becomes a copy of PA for RHF (UHF 0) and e receives the terms,
// with the MINDO/3 formulae when the keyword line holds mindoKey.
bool startPartition(int UHF, const char* mindoKey, const double* H, const double* PA, double* PB, const double* P,
                    const double* Q, const double* CARTXYZ, EnergyPartition& e, bool& mindo);
// The parts of the listings that two of them share: the title by method, the headings of the
// one-centre table of ENPARP and ENPARM, and their summary.
void printPartitionTitle(bool mindo);
void printOneCentreHeadings();
// The one-centre table of ENPARP and ENPARM: perLine atoms a block, with the templates of the
// atom line, the EA U and EA E lines and the total line.
struct OneCentreLayout {
  int perLine;
  const char *atoms, *u, *e, *total;
};
void printOneCentreTable(const EnergyPartition& e, const OneCentreLayout& layout);
// The title, the one-centre headings and the one-centre table, as ENPARP and ENPARM begin.
void printOneCentrePart(const EnergyPartition& e, bool mindo, const OneCentreLayout& layout);
void printPartitionSummary(const EnergyPartition& e);

// The three listings of the energy partitioning: one line per atom and pair; pairs grouped by
// atom with the bonded and non-bonded sums; atom-by-atom matrices. UHF 0 copies PA over PB.
void ENPART(int UHF, const double* H, const double* PA, double* PB, const double* P, const double* Q,
            const double* CARTXYZ);
void ENPARP(int UHF, const double* H, const double* PA, double* PB, const double* P, const double* Q,
            const double* CARTXYZ);
void ENPARM(int UHF, const double* H, const double* PA, double* PB, const double* P, const double* Q,
            const double* CARTXYZ);
// Copies the packed pair values (A, B), B < A, of V into row B, column A of the n x n matrix A
// (leading dimension LD), leaving the diagonal alone.
void VECMAT(const double* V, double* A, int LD, int n);
// Prints the n x n matrix A (leading dimension LD) by atoms in blocks of 10 columns; MODE 1
// first copies the upper triangle into the lower, 2 the lower into the upper, 3 prints as it is.
void EMATPR(double* A, int LD, int n, int MODE);

// Band curves of a chain of N / NCELL cells from the packed matrix F of order N: at each k of
// 0, STEP, ..., 0.5 the eigenvalues of the cell's folded Hermitian matrix H (NCELL x NCELL, single
// precision) into W and then BANDS (NCELL x k-points, band fastest). MODE 2: F the Fock matrix
// (eV), bands printed and their density of states; MODE 1: F the mass-weighted force constants,
// bands printed in cm-1, then the run stops. FSQ (N x N) receives F unpacked.
void BRLZON(const double* F, double* FSQ, int N, std::complex<float>* H, float* W, double* BANDS, int NCELL,
            double STEP, int MODE);
// Density of states of NBAND band curves at NK k-points (BANDS is overwritten) in NBIN bins of
// [EMIN, EMAX], normalised to one state per band, printed.
void DOFS(double* BANDS, int NBAND, int NK, double* DOS, int NBIN, double EMIN, double EMAX);
// The band structure of " K=": checks the request (the run stops with a message unless
// 0 < STEP <= 0.5 and the bands fit into BANDCAP reals of BANDS), then BRLZON with FSQ, BANDS and
// its own single-precision work.
void bandStructure(const double* F, int N, int NCELL, double STEP, int MODE, double* FSQ, double* BANDS, long BANDCAP);
// The atoms of the unit cell for " K=" at column K of the keyword line: the first number after
// the next comma, rounded; the run stops with a message unless it names 1 to NATREAL atoms.
int bandCellAtoms(int K);
// k-points of a band structure with the step STEP.
int bandKPoints(double STEP);
// Stops the run with a message unless 0 < STEP <= 0.5 and NCELL bands at every k-point fit
// into CAPACITY reals.
void checkBandRequest(double STEP, int NCELL, long CAPACITY);

}  // namespace quelt
