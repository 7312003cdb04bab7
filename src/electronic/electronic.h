// Electronic structure: the energy evaluator, the overlap and two-centre integrals with the core
// Hamiltonian, the SCF cycle with its convergers, configuration interaction, the dense and packed
// linear-algebra kernels, and the end-of-job results report.
#pragma once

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

// Gaussian (STO-6G) overlaps of two atoms' s and p functions in the molecular axes from explicit
// contractions: for each atom c/a of its s function and, when hasP, of its p functions (6
// primitives each, exponents in bohr^-2); R is overwritten with R^2 in bohr^2.
struct GaussianShells {
  double cs[6], as[6];
  bool hasP;
  double cp[6], ap[6];
};
void gaussianOverlapMatrix(const GaussianShells& A, const GaussianShells& B, const double xyzA[3],
                           const double xyzB[3], double& R, Block9& DI);

}  // namespace quelt
