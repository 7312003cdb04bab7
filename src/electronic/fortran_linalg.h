// The BLAS and LAPACK routines the kernels and solvers call, by the Fortran calling convention:
// every argument by address, and one hidden length per character argument at the end.
// Served by the serial OpenBLAS the core library links.
#pragma once
#include <cstddef>

extern "C" {

// C = alpha op(A) op(B) + beta C
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t, std::size_t);
// y = alpha op(A) x + beta y
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, std::size_t);
// C = alpha A A^T + beta C (trans "N") or alpha A^T A + beta C, one triangle of C
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* beta, double* c, const int* ldc,
            std::size_t, std::size_t);
// C = alpha A B + beta C (side "L") with A symmetric, one triangle of A referenced
void dsymm_(const char* side, const char* uplo, const int* m, const int* n, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta,
            double* c, const int* ldc, std::size_t, std::size_t);
// A = alpha x y^T + A
void dger_(const int* m, const int* n, const double* alpha, const double* x, const int* incx,
           const double* y, const int* incy, double* a, const int* lda);

// Householder reduction of a packed symmetric matrix to tridiagonal form.
void dsptrd_(const char* uplo, const int* n, double* ap, double* d, double* e, double* tau,
             int* info, std::size_t);
// Blocked Householder reduction of a full symmetric matrix to tridiagonal form.
void dsytrd_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e,
             double* tau, double* work, const int* lwork, int* info, std::size_t);
// Multiplies by the orthogonal matrix of a full reduction (dsytrd), blocked.
void dormtr_(const char* side, const char* uplo, const char* trans, const int* m, const int* n,
             const double* a, const int* lda, const double* tau, double* c, const int* ldc,
             double* work, const int* lwork, int* info, std::size_t, std::size_t, std::size_t);
// All eigenvalues and eigenvectors of a full symmetric matrix, divide and conquer.
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info, std::size_t,
             std::size_t);
// Eigenvalues and eigenvectors of a symmetric tridiagonal matrix, divide and conquer.
void dstedc_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info,
             std::size_t);
// Multiplies by the orthogonal matrix of a packed reduction (dsptrd).
void dopmtr_(const char* side, const char* uplo, const char* trans, const int* m, const int* n,
             const double* ap, const double* tau, double* c, const int* ldc, double* work,
             int* info, std::size_t, std::size_t, std::size_t);
}
