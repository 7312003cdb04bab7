// DIAG - fast pseudo-diagonalisation for the later SCF iterations: instead of solving the Fock
// matrix again, it removes the largest couplings between occupied and virtual orbitals in the
// current orbital basis by independent 2 x 2 rotations. The eigenvalues are left as they were.
// Reads  F, EIG as passed    Writes  C as passed; SCRAREA (the occupied-virtual block); its own work space
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "electronic/electronic.h"
#include "electronic/fortran_linalg.h"
#include "shared/stop.h"
#include "shared/storage.h"

// On x86-64 the rotation kernel is also built for AVX2 and picked at load time; AVX2 brings no
// fused multiply-add, so both builds round every product and sum alike.
#if defined(__x86_64__) && defined(__GNUC__)
#define WIDE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_VECTOR_CLONES
#endif

namespace quelt {
namespace {

// One 2 x 2 rotation of columns i (occupied) and j (virtual).
struct Rotation {
  int i, j;
  double alpha, beta;
};

constexpr int kRows = 64;  // rows per block: a few hundred kilobytes of C at the largest orders

// C(:, i) <- alpha C(:, i) + beta C(:, j), C(:, j) <- alpha C(:, j) - beta C(:, i) on `rows` rows;
// the two columns never overlap. A fixed count lets the compiler use whole vector registers.
template <int Rows>
inline void rotateRows(double* __restrict ci, double* __restrict cj, double alpha, double beta) {
  for (int k = 0; k < Rows; ++k) {
    const double oi = ci[k], oj = cj[k];
    ci[k] = alpha * oi + beta * oj;
    cj[k] = alpha * oj - beta * oi;
  }
}
inline void rotateRows(double* __restrict ci, double* __restrict cj, double alpha, double beta, int rows) {
  for (int k = 0; k < rows; ++k) {
    const double oi = ci[k], oj = cj[k];
    ci[k] = alpha * oi + beta * oj;
    cj[k] = alpha * oj - beta * oi;
  }
}

// All the rotations, in order, on rows r0 .. r0 + rows - 1 of C.
WIDE_VECTOR_CLONES
void applyRotations(const Rotation* rot, std::size_t count, double* C, std::size_t ld, int r0, int rows) {
  for (std::size_t k = 0; k < count; ++k) {
    double* ci = C + static_cast<std::size_t>(rot[k].i - 1) * ld + r0;
    double* cj = C + static_cast<std::size_t>(rot[k].j - 1) * ld + r0;
    if (rows == kRows)
      rotateRows<kRows>(ci, cj, rot[k].alpha, rot[k].beta);
    else
      rotateRows(ci, cj, rot[k].alpha, rot[k].beta, rows);
  }
}

// The square Fock matrix, its product with one side's orbitals and the list of rotations,
// grown to the largest order met; each is written before it is read.
struct DiagWork {
  std::vector<double> full, product;
  std::vector<Rotation> rotations;
};
DiagWork work;

}  // namespace

void DIAG(const double* F, double* C, int NOCCUP, const double* EIG, int MDIM, int N) {
  // 10 sqrt(EPS): a rotation smaller than this cannot change a coefficient that matters.
  static const double bigeps = [] {
    double eps = 0.0, eta = 0.0;
    EPSETA(eps, eta);
    return 10.0 * std::sqrt(eps);
  }();
  const int nvirt = N - NOCCUP;
  if (NOCCUP < 1 || nvirt < 1) return;  // no occupied-virtual pair to rotate

  // The block FMO(i, j - NOCCUP) = C(:, i)^T F C(:, j), i occupied, j virtual, column by column
  // (leading dimension NOCCUP). It is formed as two level-3 products through the full square F:
  // first F times the smaller of the two sets of columns, then the other set's transpose times that.
  const long blockSize = static_cast<long>(NOCCUP) * nvirt;
  if (blockSize > SCRAREA.RAW.size())
    runtimeError("The occupied-virtual block of " + std::to_string(NOCCUP) + " x " + std::to_string(nvirt) +
                 " orbitals does not fit the scratch area");
  double* fmo = SCRAREA.RAW.raw();
  const std::size_t ld = static_cast<std::size_t>(MDIM);
  auto column = [&](int k) { return C + static_cast<std::size_t>(k - 1) * ld; };

  std::vector<double>& full = work.full;
  std::vector<double>& product = work.product;
  const std::size_t nn = static_cast<std::size_t>(N);
  const int nside = std::min(NOCCUP, nvirt);
  if (full.size() < nn * nn) full.resize(nn * nn);
  if (product.size() < nn * static_cast<std::size_t>(nside)) product.resize(nn * static_cast<std::size_t>(nside));
  {
    // Packed row i of the lower triangle is column i of the upper one.
    const double* row = F;
    for (std::size_t i = 0; i < nn; row += i + 1, ++i) std::copy_n(row, i + 1, full.data() + i * nn);
  }
  const double one = 1.0, zero = 0.0;
  if (nvirt <= NOCCUP) {
    dsymm_("L", "U", &N, &nvirt, &one, full.data(), &N, column(NOCCUP + 1), &MDIM, &zero, product.data(), &N, 1, 1);
    dgemm_("T", "N", &NOCCUP, &nvirt, &N, &one, column(1), &MDIM, product.data(), &N, &zero, fmo, &NOCCUP, 1, 1);
  } else {
    dsymm_("L", "U", &N, &NOCCUP, &one, full.data(), &N, column(1), &MDIM, &zero, product.data(), &N, 1, 1);
    dgemm_("T", "N", &NOCCUP, &nvirt, &N, &one, product.data(), &N, column(NOCCUP + 1), &MDIM, &zero, fmo, &NOCCUP,
           1, 1);
  }
  double biggest = 0.0;
  for (long k = 0; k < blockSize; ++k) biggest = std::max(biggest, std::fabs(fmo[k]));
  // Nothing couples the two spaces: every rotation below would be 0/0.
  if (biggest == 0.0) return;
  const double tiny = 0.05 * biggest;

  // Each rotation uses the coupling computed above, not one updated by the rotations before it:
  // the pairs are treated as independent, which is what makes this a cheap first-order step.
  // The rotations are listed first, in their order (virtual j increasing, inside it occupied i
  // increasing), and then applied to one block of rows at a time: a rotation acts on every row
  // alike, so each coefficient goes through exactly the same operations in the same order as when
  // the rotations sweep whole columns, while the block stays in cache across all of them.
  std::vector<Rotation>& rotations = work.rotations;
  rotations.clear();
  for (int j = NOCCUP + 1; j <= N; ++j) {
    const double* fj = fmo + static_cast<std::size_t>(j - NOCCUP - 1) * NOCCUP;
    for (int i = 1; i <= NOCCUP; ++i) {
      const double a = fj[i - 1];
      if (std::fabs(a) < tiny) continue;
      const double d = EIG[i - 1] - EIG[j - 1];
      // |A / D| < BIGEPS written without the division: an exactly degenerate pair (D = 0) then
      // takes the formula's own 45 degree rotation instead of dividing by zero.
      if (std::fabs(a) < bigeps * std::fabs(d)) continue;
      // E carries the sign of D; with D = +0 it is positive. E >= |D| > 0 here, since A != 0.
      const double e = std::copysign(std::sqrt(4.0 * a * a + d * d), d);
      const double alpha = std::sqrt(0.5 * (1.0 + d / e));
      const double beta = -std::copysign(std::sqrt(std::max(0.0, 1.0 - alpha * alpha)), a);
      rotations.push_back({i, j, alpha, beta});
    }
  }
  for (int r0 = 0; r0 < N; r0 += kRows)
    applyRotations(rotations.data(), rotations.size(), C, ld, r0, std::min(kRows, N - r0));
}

}  // namespace quelt
