// ENPARM - the energy partitioning listed as atom-by-atom matrices: the one-centre terms ten
// atoms to a row group, then one square matrix per kind of pair term, and the summary. VECMAT
// and EMATPR lay out and print the matrices.
// Reads  MOLSPEC, ELEMTAB, SIZES, KEYLINE and what the partitioning reads    Writes  PB (a copy
//        of PA for RHF)
#include <algorithm>
#include <cstddef>
#include <vector>

#include "electronic/electronic.h"
#include "shared/array.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/storage.h"

namespace quelt {
namespace {

// The eight matrices of pair terms, each after its title.
void printPairMatrices(const EnergyPartition& e) {
  const int n = e.n, ld = SIZES.atoms;
  const std::size_t pairs = static_cast<std::size_t>(n) * (n + 1) / 2;
  // Zeroed on every call: VECMAT leaves the diagonal alone, and the first seven show zero there.
  std::vector<double> A(static_cast<std::size_t>(ld) * std::max(n, 1), 0.0);
  std::vector<double> v(pairs, 0.0);
  auto show = [&](const char* title, auto value) {
    WRITEF(6, title);
    for (std::size_t k = 0; k < pairs; ++k) v[k] = value(static_cast<long>(k));
    VECMAT(v.data(), A.data(), ld, n);
    EMATPR(A.data(), ld, n, 1);
  };
  show("('0','[RESONANCE TERM] (EV)')", [&](long k) { return e.RES[static_cast<std::size_t>(k)]; });
  show("('0','[EXCHANGE TERM] (EV)')", [&](long k) { return e.EXC[static_cast<std::size_t>(k)]; });
  show("('0','[RESONANCE + EXCHANGE] (EV)')",
       [&](long k) { return e.RES[static_cast<std::size_t>(k)] + e.EXC[static_cast<std::size_t>(k)]; });
  show("('0','[ELECTRON - ELCTRON REPULSION] (EV)')", [&](long k) { return e.EE[static_cast<std::size_t>(k)]; });
  show("('0','[ELECTRON-NUCLEOUS ATTRACTION] (EV)')", [&](long k) { return e.EN[static_cast<std::size_t>(k)]; });
  show("('0','[NUCLEOUS-NUCLEOUS REPULSION] (EV)')", [&](long k) { return e.NN[static_cast<std::size_t>(k)]; });
  show("('0','[TOTAL COULOMB TERM (E-E, E-N, AND N-N)] (EV)')", [&](long k) { return e.coulomb(k); });
  // The last matrix carries each atom's one-centre sum on its diagonal, made symmetric here.
  WRITEF(6, "('0','[TWO-CENTER SUM (OFF-DIAGONAL), AND  ','ONE-CENTER SUM (DIAGONAL)] (EV)')");
  for (std::size_t k = 0; k < pairs; ++k) v[k] = e.pairTotal(static_cast<long>(k));
  VECMAT(v.data(), A.data(), ld, n);
  auto at = [&](int i, int j) -> double& { return A[static_cast<std::size_t>(j - 1) * ld + (i - 1)]; };
  for (int i = 1; i <= n; ++i) {
    at(i, i) = e.EAU[static_cast<std::size_t>(i - 1)] + e.EAE[static_cast<std::size_t>(i - 1)];
    for (int j = i + 1; j <= n; ++j) at(j, i) = at(i, j);
  }
  EMATPR(A.data(), ld, n, 3);
}

}  // namespace

void VECMAT(const double* V, double* A, int LD, int n) {
  for (int a = 2; a <= n; ++a)
    for (int b = 1; b < a; ++b) A[static_cast<std::size_t>(a - 1) * LD + (b - 1)] = V[packedIndex(a, b) - 1];
}

void EMATPR(double* A, int LD, int n, int MODE) {
  auto at = [&](int i, int j) -> double& { return A[static_cast<std::size_t>(j - 1) * LD + (i - 1)]; };
  if (MODE < 1 || MODE > 3) {
    WRITEF(6, "('0','**** ERROR IN THE SPEC. OF PRINTING AREA OF EMAT ***')");
    return;
  }
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      if (MODE == 1) at(j, i) = at(i, j);
      if (MODE == 2) at(i, j) = at(j, i);
    }
  for (int c0 = 1; c0 <= n; c0 += 10) {
    const int c1 = std::min(n, c0 + 9);
    FItems head;
    for (int c = c0; c <= c1; ++c) {
      head.emplace_back(c);
      head.emplace_back(ELEMTAB.ELSYM(MOLSPEC.ATNUM(c)));
    }
    WRITEF(6, "('0',10X,10(3X,I3,A2,3X))", head);
    for (int r = 1; r <= n; ++r) {
      FItems row{FItem(r), FItem(ELEMTAB.ELSYM(MOLSPEC.ATNUM(r)))};
      for (int c = c0; c <= c1; ++c) row.emplace_back(at(r, c));
      WRITEF(6, "(' ',I3,A2,5X,10F11.4)", row);
    }
  }
}

void ENPARM(int UHF, const double* H, const double* PA, double* PB, const double* P, const double* Q,
            const double* CARTXYZ) {
  EnergyPartition e;
  bool mindo;
  if (!startPartition(UHF, "MINDO3", H, PA, PB, P, Q, CARTXYZ, e, mindo)) return;
  printOneCentrePart(e, mindo, {10, "(/,'    ATOM   ',10(I6,A2,3X))", "(/,'    EA U   ',10F11.4)",
                         "('    EA E   ',10F11.4)", "(/,'   TOTAL   ',10F11.4)"});
  WRITEF(6, "(/,/,' TWO-CENTRE ENERGIES (EV) *****')");
  printPairMatrices(e);
  printPartitionSummary(e);
}

}  // namespace quelt
