// HCORE - the one-electron matrix of the current geometry (one-centre energies, resonance
// integrals, electron-core attraction and the applied-field terms), the two-electron integral
// list and the core-core repulsion energy, pair by pair.
// Reads MOLSPEC, ORBDIAG.ORBU, MPOLPAR.MPDD, EFIELD, SOLIDS.NTVEC, KEYLINE
#include <algorithm>

#include "electronic/electronic.h"
#include "control/control.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/format.h"
#include "shared/text.h"

namespace quelt {

namespace {

// Packed position of element (r, s), r >= s.
inline long at(int r, int s) { return packedIndex(r, s); }

// Adds w x V to atom a's s/p block, walking its packed lower triangle by rows, and w x V(1)
// to the diagonal of each d orbital. h is element 1 of the one-electron matrix, whose range the
// caller has checked.
void addAttraction(double* h, int first, int mid, int last, const double V[10], double w) {
  if (first == last) {
    h[at(first, first) - 1] += w * V[0];
    return;
  }
  int k = 0;
  for (int r = first; r <= mid; ++r)
    for (int s = first; s <= r; ++s) h[at(r, s) - 1] += w * V[k++];
  for (int r = mid + 1; r <= last; ++r) h[at(r, r) - 1] += w * V[0];
}


// How this job builds the matrices: a solid cuts off distant images and pairs each atom with
// its own images too.
struct HcoreState {
  int myCalcno = -1;
  double cutoff = 1.0e10;  // distance beyond which pair integrals are those of the cut-off
  int offset = 1;          // 1: pairs of distinct atoms only; 0 also an atom with its own images
  bool debug = false;      // HCORE: print the matrices
};
HcoreState hcore;
const StateReset hcoreReset("HCORE", Lifetime::Job, [] { hcore = HcoreState{}; });

}  // namespace

void HCORE(const Array2<double>& COORD, Array1<double>& H, Array1<double>& W, Array1<double>& WJ,
           Array1<double>& WK, double& ENUC) {
  const auto& mol = MOLSPEC;
  auto& st = hcore;
  if (newJob(st.myCalcno)) {
    const bool periodic = SOLIDS.NTVEC > 0;
    st.cutoff = periodic ? 60.0 : 1.0e10;
    st.offset = periodic ? 0 : 1;
    st.debug = hasKey(KEYLINE, "HCORE");
  }
  const double cutoff = st.cutoff;
  const int offset = st.offset;
  const bool periodic = SOLIDS.NTVEC > 0;
  // The field is tested on every call: the polarisability code changes it between calls.
  const bool field = EFIELD(1) != 0.0 || EFIELD(2) != 0.0 || EFIELD(3) != 0.0;
  const double fieldFactor = 51.4257;
  const long npacked = static_cast<long>(mol.NORBTOT) * (mol.NORBTOT + 1) / 2;
  // Every position below is in the packed triangle of NORBTOT orbitals: one check, then raw access.
  H.check(1, static_cast<int>(npacked));
  double* const h = H.raw();
  for (long k = 0; k < npacked; ++k) h[k] = 0.0;
  ENUC = 0.0;
  int kr = 1;
  Array1<double>& list = periodic ? WJ : W;
  for (int i = 1; i <= mol.NATREAL; ++i) {
    const int ia = mol.ORBFST(i), ib = mol.ORBLST(i), ni = mol.ATNUM(i);
    const double xi[3] = {COORD(1, i), COORD(2, i), COORD(3, i)};
    for (int r = ia; r <= ib; ++r) {
      double diag = ORBDIAG.ORBU(r);
      if (field) diag -= fieldFactor * (xi[0] * EFIELD(1) + xi[1] * EFIELD(2) + xi[2] * EFIELD(3));
      H(static_cast<int>(at(r, r))) = diag;
    }
    if (field && ib - ia >= 3) {
      // the atom's dipole along the field couples its s orbital with each p orbital
      for (int k = 1; k <= 3; ++k) H(static_cast<int>(at(ia + k, ia))) = MPOLPAR.MPDD(ni) * fieldFactor * EFIELD(k) * (-0.529177);
    }
    for (int j = 1; j <= i - offset; ++j) {
      const double w = j == i ? 0.5 : 1.0;
      const int ja = mol.ORBFST(j), jb = mol.ORBLST(j), nj = mol.ATNUM(j);
      const double xj[3] = {COORD(1, j), COORD(2, j), COORD(3, j)};
      Block9 block;
      H1ELEC(ni, nj, xi, xj, block);
      for (int r = ia; r <= ib; ++r)
        for (int s = ja; s <= std::min(jb, r); ++s) h[at(r, s) - 1] += block(r - ia + 1, s - ja + 1);
      double E1B[10], E2A[10], enuc;
      // a pair block holds at most 100 integrals
      list.check(kr, kr + 99);
      if (!periodic) {
        ROTATE(ni, nj, xi, xj, &W(kr), kr, E1B, E2A, enuc, cutoff);
      } else {
        double wj[100], wk[100];
        const int start = kr;
        SOLROT(ni, nj, xi, xj, wj, wk, kr, E1B, E2A, enuc, cutoff);
        WK.check(start, kr - 1);
        for (int k = start; k < kr; ++k) {
          WJ(k) = wj[k - start];
          WK(k) = wk[k - start];
        }
      }
      ENUC += enuc;
      addAttraction(h, ia, mol.ORBMID(i), ib, E1B, w);
      addAttraction(h, ja, mol.ORBMID(j), jb, E2A, w);
    }
  }
  if (!st.debug) return;
  WRITEF(6, "(//10X,'ONE-ELECTRON MATRIX FROM HCORE')");
  VECPRT(H, mol.NORBTOT);
  const int n = std::min(kr - 1, 400);
  auto print = [&](const Array1<double>& v) {
    FItems items;
    for (int k = 1; k <= n; ++k) items.emplace_back(v(k));
    WRITEF(6, "(10F8.4)", items);
  };
  if (!periodic) {
    WRITEF(6, "(//10X,'TWO-ELECTRON MATRIX IN HCORE'/)");
    print(W);
  } else {
    WRITEF(6, "(//10X,'TWO-ELECTRON J MATRIX IN HCORE'/)");
    print(WJ);
    WRITEF(6, "(//10X,'TWO-ELECTRON K MATRIX IN HCORE'/)");
    print(WK);
  }
}

}  // namespace quelt
