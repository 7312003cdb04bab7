// IJKL - two-electron integrals over molecular orbitals for the configuration interaction:
// (ij|kl) for active i, j, l and every M.O. k into the work table W (kept for the C.I.
// derivatives), and the full table over the active M.O.s into CIINTS with all eight index
// permutations. PARTXY gives the Coulomb potential of one M.O. pair density.
//
// A pair density and its potential are held per atom as the atom's packed lower-triangle
// block (1, 10 or 45 elements for 1, 4 or 9 orbitals), atom after atom; the pair density of
// M.O.s i and j has element (a, b), a >= b, = C(a,i) C(b,j) + C(a,j) C(b,i).
// Reads  MOLSPEC, CURTWO (GSS, GSP, GPP, GP2, HSP), TWOEL, SOLIDS.NTVEC, METHPEP.METHIDX
// Writes CIINTS, W; borrows EIGVEC.CBETAV (unused while the C.I. runs) for the pair density
// and its potential
#include <vector>

#include "electronic/electronic.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"

namespace quelt {
namespace {

// Per-job layout of the per-atom blocks: start (0-based) and length of each real atom's block.
struct BlockLayout {
  std::vector<int> start, length;
  int total = 0;
};
struct IjklState {
  int myCalcno = -1;   // CALCNO of the job the layout was built for
  BlockLayout layout;
};
IjklState ijkl;
const StateReset ijklReset("IJKL", Lifetime::Job, [] { ijkl = IjklState{}; });
BlockLayout& layout() { return ijkl.layout; }

void buildLayout() {
  const auto& mol = MOLSPEC;
  auto& b = layout();
  b.start.assign(static_cast<std::size_t>(mol.NATREAL), 0);
  b.length.assign(static_cast<std::size_t>(mol.NATREAL), 0);
  b.total = 0;
  for (int a = 1; a <= mol.NATREAL; ++a) {
    const int n = mol.ORBLST(a) - mol.ORBFST(a) + 1;
    b.start[static_cast<std::size_t>(a - 1)] = b.total;
    b.length[static_cast<std::size_t>(a - 1)] = n > 0 ? n * (n + 1) / 2 : 0;
    b.total += b.length[static_cast<std::size_t>(a - 1)];
  }
}

// Pair density of the M.O. columns ci and cj (NORBTOT long) in block form.
void pairDensity(const double* ci, const double* cj, double* P) {
  const auto& mol = MOLSPEC;
  const auto& b = layout();
  for (int a = 1; a <= mol.NATREAL; ++a) {
    double* p = P + b.start[static_cast<std::size_t>(a - 1)];
    const int f = mol.ORBFST(a) - 1, l = mol.ORBLST(a) - 1;
    int k = 0;
    for (int r = f; r <= l; ++r)
      for (int s = f; s <= r; ++s) p[k++] = ci[r] * cj[s] + cj[r] * ci[s];
  }
}

// The job's block layout, rebuilt once per job; returns the length of a block vector.
int partxyLength() {
  if (newJob(ijkl.myCalcno)) buildLayout();
  return layout().total;
}

// Integrals of a pair whose product vectors have lengths la and lb, as FORMXY reads them.
int blockSize(int la, int lb) {
  if (METHPEP.METHIDX == 4) return 1;
  if (la == 0 || lb == 0) return 0;
  return (la >= 10 ? 10 : 1) * (lb >= 10 ? 10 : 1);
}

}  // namespace

void PARTXY(const double* P, double* V) {
  const auto& mol = MOLSPEC;
  const auto& two = CURTWO;
  const auto& b = layout();
  partxyLength();  // the block layout of this job
  for (int k = 0; k < b.total; ++k) V[k] = 0.0;

  // One-centre part: the atom's own s and p integrals.
  for (int a = 1; a <= mol.NATREAL; ++a) {
    const int len = b.length[static_cast<std::size_t>(a - 1)];
    if (len == 0) continue;
    const int z = mol.ATNUM(a);
    const double* p = P + b.start[static_cast<std::size_t>(a - 1)];
    double* v = V + b.start[static_cast<std::size_t>(a - 1)];
    if (len == 1) {
      v[0] = two.GSS(z) * p[0] * 0.25;
      continue;
    }
    // Packed positions (0-based): ss 0; px s 1, px px 2; py s 3, py px 4, py py 5;
    // pz s 6, pz px 7, pz py 8, pz pz 9.
    const double gss = two.GSS(z), gsp = two.GSP(z), gpp = two.GPP(z), gp2 = two.GP2(z), hsp = two.HSP(z);
    const double pxx = p[2], pyy = p[5], pzz = p[9];
    v[0] = gss * p[0] * 0.25 + gsp * (pxx + pyy + pzz) * 0.25;
    v[2] = gpp * pxx * 0.25 + gp2 * (pyy + pzz) * 0.25 + gsp * p[0] * 0.25;
    v[5] = gpp * pyy * 0.25 + gp2 * (pxx + pzz) * 0.25 + gsp * p[0] * 0.25;
    v[9] = gpp * pzz * 0.25 + gp2 * (pxx + pyy) * 0.25 + gsp * p[0] * 0.25;
    for (int k : {1, 3, 6}) v[k] = hsp * p[k];
    for (int k : {4, 7, 8}) v[k] = (gpp - gp2) * 0.5 * p[k];
  }

  // Two-centre part, pair by pair in the order of the integral list: each atom with every
  // earlier one; with translation vectors each atom also with its own images.
  const bool periodic = SOLIDS.NTVEC > 0;
  const double* w = TWOEL.raw();
  int kr = 1;
  std::vector<double> selfA, selfB;
  for (int i = 1; i <= mol.NATREAL; ++i) {
    const int si = b.start[static_cast<std::size_t>(i - 1)], li = b.length[static_cast<std::size_t>(i - 1)];
    for (int j = 1; j < i; ++j) {
      const int sj = b.start[static_cast<std::size_t>(j - 1)], lj = b.length[static_cast<std::size_t>(j - 1)];
      TWOEL.check(kr, kr + blockSize(li, lj) - 1);
      FORMXY(w, kr, V + si, V + sj, P + si, li, P + sj, lj);
    }
    if (periodic) {
      // The images' block of the atom with itself is symmetric; contracting it from both
      // sides counts it twice, so each side takes half.
      selfA.assign(static_cast<std::size_t>(li), 0.0);
      selfB.assign(static_cast<std::size_t>(li), 0.0);
      TWOEL.check(kr, kr + blockSize(li, li) - 1);
      FORMXY(w, kr, selfA.data(), selfB.data(), P + si, li, P + si, li);
      for (int k = 0; k < li; ++k) V[si + k] += 0.5 * (selfA[static_cast<std::size_t>(k)] + selfB[static_cast<std::size_t>(k)]);
    }
  }
}

void IJKL(const double* CAMO, const double* C, int NCORE, int NACTMO, double* W, long WCAP) {
  const auto& mol = MOLSPEC;
  const int n = mol.NORBTOT;
  const int npair = NACTMO * (NACTMO + 1) / 2;
  if (static_cast<long>(n) * NACTMO * npair > WCAP)
    runtimeError("The M.O. integral table of the C.I. does not fit its work area");
  const int len = partxyLength();
  auto& beta = EIGVEC.CBETAV;
  beta.check(1, 2 * len);
  double* P = beta.raw();
  double* V = beta.raw() + len;
  auto cola = [&](int i) { return CAMO + static_cast<long>(i - 1) * n; };
  auto colc = [&](int k) { return C + static_cast<long>(k - 1) * n; };
  auto w = [&](int k, int l, int ij) -> double& { return W[(static_cast<long>(ij - 1) * NACTMO + (l - 1)) * n + (k - 1)]; };

  const auto& b = layout();
  std::vector<double> u(static_cast<std::size_t>(n));
  for (int i = 1, ij = 1; i <= NACTMO; ++i) {
    for (int j = 1; j <= i; ++j, ++ij) {
      pairDensity(cola(i), cola(j), P);
      PARTXY(P, V);
      // W(k, l, ij) is the pair density of k and l dotted with V, which is C_k^T M C_l for
      // the block-diagonal M with M(a,b) = V(ab) off the diagonal and 2 V(aa) on it.
      for (int l = 1; l <= NACTMO; ++l) {
        const double* cl = cola(l);
        for (int a = 1; a <= mol.NATREAL; ++a) {
          const double* v = V + b.start[static_cast<std::size_t>(a - 1)];
          const int f = mol.ORBFST(a) - 1, e = mol.ORBLST(a) - 1;
          for (int r = f; r <= e; ++r) {
            double s = 0.0;
            for (int t = f; t <= e; ++t) {
              const int hi = r > t ? r : t, lo = r > t ? t : r;
              const double m = v[(hi - f) * (hi - f + 1) / 2 + (lo - f)];
              s += (r == t ? 2.0 * m : m) * cl[t];
            }
            u[static_cast<std::size_t>(r)] = s;
          }
        }
        for (int k = 1; k <= n; ++k) w(k, l, ij) = DOT(colc(k), u.data(), n);
      }
    }
  }

  auto& xy = CIINTS;
  for (int i = 1, ij = 1; i <= NACTMO; ++i)
    for (int j = 1; j <= i; ++j, ++ij)
      for (int k = 1; k <= NACTMO; ++k)
        for (int l = 1; l <= NACTMO; ++l) {
          const double v = w(NCORE + k, l, ij);
          xy(i, j, k, l) = xy(j, i, k, l) = xy(i, j, l, k) = xy(j, i, l, k) = v;
          xy(k, l, i, j) = xy(l, k, i, j) = xy(k, l, j, i) = xy(l, k, j, i) = v;
        }
}

}  // namespace quelt
