// HCORE - the one-electron matrix of the current geometry (one-centre energies, resonance
// integrals, electron-core attraction and the applied-field terms), the two-electron integral
// list and the core-core repulsion energy, pair by pair. A molecule built again at exactly the
// geometry of the job's last build, under another applied field, keeps that build's integral
// list and core-core energy and redoes only the atom blocks of the matrix.
// Reads MOLSPEC, ORBDIAG.ORBU, MPOLPAR.MPDD, EFIELD, SOLIDS.NTVEC, KEYLINE
#include <algorithm>
#include <cstring>
#include <vector>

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


// How many entries of an attraction vector addAttraction reads for an atom's orbital range: one
// for a single orbital, the s/p triangle otherwise (none for an atom without orbitals).
inline int attractionCount(int first, int mid, int last) {
  if (first == last) return 1;
  const int n = mid - first + 1;
  return n * (n + 1) / 2;
}

// Sets the terms of atom i's own block that start its diagonal and s-p elements: the one-centre
// energies and, under an applied field, the atom's potential in the field and the coupling of its
// s orbital with each p orbital along the field. The pair attractions are added afterwards.
void setAtomTerms(double* h, int i, const double xi[3], bool field) {
  const auto& mol = MOLSPEC;
  const int ia = mol.ORBFST(i), ib = mol.ORBLST(i), ni = mol.ATNUM(i);
  const double fieldFactor = 51.4257;
  for (int r = ia; r <= ib; ++r) {
    double diag = ORBDIAG.ORBU(r);
    if (field) diag -= fieldFactor * (xi[0] * EFIELD(1) + xi[1] * EFIELD(2) + xi[2] * EFIELD(3));
    h[at(r, r) - 1] = diag;
  }
  if (field && ib - ia >= 3) {
    for (int k = 1; k <= 3; ++k) h[at(ia + k, ia) - 1] = MPOLPAR.MPDD(ni) * fieldFactor * EFIELD(k) * (-0.529177);
  }
}

// The last full build of the job, kept so that a call at the same geometry which differs only in
// the applied field (the finite-field runs) redoes just the atom blocks. The integral list and
// the resonance blocks do not depend on the field; the atom blocks are rebuilt from the kept
// pair attractions in the order of the full build, so the matrix is the same to the last bit.
struct BuildRecord {
  bool valid = false;
  const double* h = nullptr;       // the arrays the build filled
  const double* w = nullptr;
  std::vector<int> atoms;          // per atom: element code, first and last orbital
  std::vector<double> coords;      // 3 per atom, angstrom, as passed
  std::vector<double> h0;          // the packed one-electron matrix of the build
  std::vector<double> attraction;  // per pair in build order: what atom i, then atom j, receives
  double enuc = 0.0;
  int kr = 1;                      // one past the last integral of the list
};

// How this job builds the matrices: a solid cuts off distant images and pairs each atom with
// its own images too.
struct HcoreState {
  int myCalcno = -1;
  double cutoff = 1.0e10;  // distance beyond which pair integrals are those of the cut-off
  int offset = 1;          // 1: pairs of distinct atoms only; 0 also an atom with its own images
  bool debug = false;      // HCORE: print the matrices
  // A molecule without ANALYT may redo a field-only change from the record; the analytical
  // derivatives need the local-integral records that only a full build writes.
  bool reusable = false;
  BuildRecord record;
};
HcoreState hcore;
const StateReset hcoreReset("HCORE", Lifetime::Job, [] { hcore = HcoreState{}; });

// The identity of a build: the atoms, their orbitals and their coordinates.
void describeBuild(const Array2<double>& COORD, std::vector<int>& atoms, std::vector<double>& coords) {
  const auto& mol = MOLSPEC;
  atoms.clear();
  coords.clear();
  for (int i = 1; i <= mol.NATREAL; ++i) {
    atoms.insert(atoms.end(), {mol.ATNUM(i), mol.ORBFST(i), mol.ORBLST(i)});
    coords.insert(coords.end(), {COORD(1, i), COORD(2, i), COORD(3, i)});
  }
}

// Whether the record was built for these atoms at exactly these coordinates (bit for bit) into
// these arrays. Parameters change only at job set-up, which clears the record.
bool matchesRecord(const BuildRecord& rec, const Array2<double>& COORD, const double* h, const double* w) {
  if (!rec.valid || rec.h != h || rec.w != w) return false;
  std::vector<int> atoms;
  std::vector<double> coords;
  describeBuild(COORD, atoms, coords);
  return atoms == rec.atoms && coords.size() == rec.coords.size() &&
         std::memcmp(coords.data(), rec.coords.data(), coords.size() * sizeof(double)) == 0;
}

// The full build, pair by pair. With a record to keep, the pair attractions are logged as they
// are added. Returns one past the last integral of the list.
int fullBuild(const Array2<double>& COORD, double* h, Array1<double>& W, Array1<double>& WJ, Array1<double>& WK,
              double& ENUC, BuildRecord* rec) {
  const auto& mol = MOLSPEC;
  const double cutoff = hcore.cutoff;
  const int offset = hcore.offset;
  const bool periodic = SOLIDS.NTVEC > 0;
  // The field is tested on every call: the polarisability code changes it between calls.
  const bool field = EFIELD(1) != 0.0 || EFIELD(2) != 0.0 || EFIELD(3) != 0.0;
  const long npacked = packedIndex(mol.NORBTOT, mol.NORBTOT);
  for (long k = 0; k < npacked; ++k) h[k] = 0.0;
  if (rec) rec->attraction.clear();
  ENUC = 0.0;
  int kr = 1;
  Array1<double>& list = periodic ? WJ : W;
  for (int i = 1; i <= mol.NATREAL; ++i) {
    const int ia = mol.ORBFST(i), ib = mol.ORBLST(i), ni = mol.ATNUM(i);
    const double xi[3] = {COORD(1, i), COORD(2, i), COORD(3, i)};
    setAtomTerms(h, i, xi, field);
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
      if (rec) {
        auto& a = rec->attraction;
        a.insert(a.end(), E1B, E1B + attractionCount(ia, mol.ORBMID(i), ib));
        a.insert(a.end(), E2A, E2A + attractionCount(ja, mol.ORBMID(j), jb));
      }
    }
  }
  return kr;
}

// Keeps the build just made, so that a field-only change can be redone from it.
void keepBuild(BuildRecord& rec, const Array2<double>& COORD, const double* h, const Array1<double>& W,
               double ENUC, int kr) {
  describeBuild(COORD, rec.atoms, rec.coords);
  rec.h0.assign(h, h + packedIndex(MOLSPEC.NORBTOT, MOLSPEC.NORBTOT));
  rec.h = h;
  rec.w = W.raw();
  rec.enuc = ENUC;
  rec.kr = kr;
  rec.valid = true;
}

// Redoes the build of the record under the present field: the resonance blocks come from the
// kept matrix; each atom block is cleared, started afresh and given the kept pair attractions in
// the full build's order, so every element takes the same additions in the same sequence.
void redoAtomBlocks(const BuildRecord& rec, const Array2<double>& COORD, double* h) {
  const auto& mol = MOLSPEC;
  const bool field = EFIELD(1) != 0.0 || EFIELD(2) != 0.0 || EFIELD(3) != 0.0;
  std::copy(rec.h0.begin(), rec.h0.end(), h);
  const double* a = rec.attraction.data();
  for (int i = 1; i <= mol.NATREAL; ++i) {
    const int ia = mol.ORBFST(i), im = mol.ORBMID(i), ib = mol.ORBLST(i);
    for (int r = ia; r <= ib; ++r)
      for (int s = ia; s <= r; ++s) h[at(r, s) - 1] = 0.0;
    const double xi[3] = {COORD(1, i), COORD(2, i), COORD(3, i)};
    setAtomTerms(h, i, xi, field);
    for (int j = 1; j < i; ++j) {
      const int ja = mol.ORBFST(j), jm = mol.ORBMID(j), jb = mol.ORBLST(j);
      addAttraction(h, ia, im, ib, a, 1.0);
      a += attractionCount(ia, im, ib);
      addAttraction(h, ja, jm, jb, a, 1.0);
      a += attractionCount(ja, jm, jb);
    }
  }
}

void printBuild(const Array1<double>& H, const Array1<double>& W, const Array1<double>& WJ, const Array1<double>& WK,
                int kr) {
  WRITEF(6, "(//10X,'ONE-ELECTRON MATRIX FROM HCORE')");
  VECPRT(H, MOLSPEC.NORBTOT);
  const int n = std::min(kr - 1, 400);
  auto print = [&](const Array1<double>& v) {
    FItems items;
    for (int k = 1; k <= n; ++k) items.emplace_back(v(k));
    WRITEF(6, "(10F8.4)", items);
  };
  if (SOLIDS.NTVEC == 0) {
    WRITEF(6, "(//10X,'TWO-ELECTRON MATRIX IN HCORE'/)");
    print(W);
  } else {
    WRITEF(6, "(//10X,'TWO-ELECTRON J MATRIX IN HCORE'/)");
    print(WJ);
    WRITEF(6, "(//10X,'TWO-ELECTRON K MATRIX IN HCORE'/)");
    print(WK);
  }
}

}  // namespace

void HCORE(const Array2<double>& COORD, Array1<double>& H, Array1<double>& W, Array1<double>& WJ,
           Array1<double>& WK, double& ENUC) {
  auto& st = hcore;
  if (newJob(st.myCalcno)) {
    const bool periodic = SOLIDS.NTVEC > 0;
    st.cutoff = periodic ? 60.0 : 1.0e10;
    st.offset = periodic ? 0 : 1;
    st.debug = hasKey(KEYLINE, "HCORE");
    st.reusable = !periodic && !hasKey(KEYLINE, "ANALYT");
    st.record = BuildRecord{};
  }
  const long npacked = packedIndex(MOLSPEC.NORBTOT, MOLSPEC.NORBTOT);
  // Every position below is in the packed triangle of NORBTOT orbitals: one check, then raw access.
  H.check(1, static_cast<int>(npacked));
  double* const h = H.raw();
  const bool molecule = st.reusable && SOLIDS.NTVEC == 0;
  int kr = 1;
  if (molecule && matchesRecord(st.record, COORD, h, W.raw())) {
    redoAtomBlocks(st.record, COORD, h);
    ENUC = st.record.enuc;
    kr = st.record.kr;
  } else {
    st.record.valid = false;
    kr = fullBuild(COORD, h, W, WJ, WK, ENUC, molecule ? &st.record : nullptr);
    if (molecule) keepBuild(st.record, COORD, h, W, ENUC, kr);
  }
  if (st.debug) printBuild(H, W, WJ, WK, kr);
}

}  // namespace quelt
