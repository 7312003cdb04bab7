// Electronic structure and results report: the SCF machinery and the numerical kernels it and
// the derivative, C.I., optimiser and property code share.
//
// Array arguments are raw double* to the first element (element 1 of the 1-based convention),
// so a caller passes a shared-area array as AREA.X.raw() or a column of it as &AREA.X(1, j).
// Matrices are column-major with the leading dimension named in the comment; a packed symmetric
// matrix is its lower triangle by rows, element (i, j), i >= j, at position i(i-1)/2 + j
// (packedIndex in shared/array.h). Integer and real inputs are passed by value, real results by
// reference. An output array never overlaps an input array unless its comment says it may.
#pragma once

namespace quelt {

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

}  // namespace quelt
