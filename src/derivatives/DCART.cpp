// DCART - derivatives of the heat of formation with respect to the Cartesian coordinates of
// every real atom (and every cell image of it) for a variational wavefunction. The density
// stays frozen, so the energy splits into atom-pair terms whose derivatives come from finite
// differences of the pair energy; one-centre terms do not move with the geometry and are left
// out. The amide torsion term is differentiated here too.
// Reads  MOLSPEC, DENSMAT, SOLIDS, METHPEP, KEYLINE, CALCNO
// Writes the derivatives, DCARTI; SOLIDS.CELLRNG while it runs (restored before it returns)
#include <array>
#include <cmath>

#include "control/control.h"
#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

constexpr double kStep = 0.0001;           // pair-energy step, angstrom
constexpr double kPeptideStep = 1.0e-8;    // amide-term step, angstrom
constexpr int kCappedBond = 102;
// The six-Gaussian overlap tables of the analytical route hold 15 element types.
constexpr int kGaussianTypes = 15;
constexpr int kPairPacked = 171;           // packed size of 9 + 9 orbitals

struct DcartJob {
  int calcno = -1;
  bool large = false;
  bool analyt = false;
  bool print = false;
  bool central = false;
};
DcartJob job;
const StateReset jobReset("DCART", Lifetime::Job, [] { job = DcartJob{}; });

// Work space of the amide term: a copy of the coordinates, grown to the largest count seen.
struct PeptideWork {
  Array2<double> xyz{"DCART.work"};
};
PeptideWork peptide;
const StateReset peptideReset("DCART.peptide", Lifetime::Run, [] { peptide = PeptideWork{}; });

// The pair energy's state: the job's "UHF", read at its first call, and the exchange choice of
// the last first-of-a-difference call, which the second call of the difference repeats.
struct DhcState {
  int calcno = -1;
  bool uhf = false;
  bool zeroExchange = false;
};
DhcState dhc;
const StateReset dhcReset("DHC", Lifetime::Run, [] { dhc = DhcState{}; });

void refuseAnalyticalTables();
void addPeptideTerm(const Array2<double>& COORD, Array2<double>& DXYZ, int cells);
void printDerivatives(const Array2<double>& DXYZ, int cells);
void readKeywords();
int countCells(const Array2<double>& DXYZ);
void addPairDerivatives(const Array2<double>& COORD, Array2<double>& DXYZ, int i, int j, int cells);
int nearestImage(const Array2<double>& COORD, int i, int j, const Array2<int>& range);

}  // namespace

void DCART(const Array2<double>& COORD, Array2<double>& DXYZ) {
  const auto& mol = MOLSPEC;
  auto& sol = SOLIDS;
  auto& saved = DCARTI.SAVRNG;
  if (newJob(job.calcno)) readKeywords();
  const int cells = countCells(DXYZ);
  // Every integral routine below must see exactly the one image pair it is given.
  for (int k = 1; k <= 3; ++k)
    for (int m = 1; m <= 2; ++m) {
      saved(m, k) = sol.CELLRNG(m, k);
      sol.CELLRNG(m, k) = 0;
    }
  for (int a = 1; a <= mol.NATREAL * cells; ++a)
    for (int k = 1; k <= 3; ++k) DXYZ(k, a) = 0.0;
  // The analytical route reads the pair-integral records back in the order the integral build
  // wrote them, which is the order of the pairs below.
  if (job.analyt) REWIND(2);

  DENSMAT.PTOT.check(1, static_cast<int>(packedIndex(mol.NORBTOT, mol.NORBTOT)));
  for (int i = 1; i <= mol.NATREAL; ++i)
    for (int j = 1; j <= i; ++j) addPairDerivatives(COORD, DXYZ, i, j, cells);
  if (METHPEP.NPEPLK > 0) addPeptideTerm(COORD, DXYZ, cells);

  for (int k = 1; k <= 3; ++k)
    for (int m = 1; m <= 2; ++m) sol.CELLRNG(m, k) = saved(m, k);
  if (job.print) printDerivatives(DXYZ, cells);
}

namespace {

void readKeywords() {
  job.large = hasKey(KEYLINE, "LARGE");
  job.analyt = hasKey(KEYLINE, "ANALYT");
  job.print = hasKey(KEYLINE, "DCART");
  job.central = hasKey(KEYLINE, "PREC") || hasKey(KEYLINE, "FORCE");
  if (job.analyt) refuseAnalyticalTables();
}

// The cells of the images, checked against the room for derivatives of every image.
int countCells(const Array2<double>& DXYZ) {
  const auto& sol = SOLIDS;
  int cells = 1;
  for (int k = 1; k <= 3; ++k) cells *= sol.CELLRNG(2, k) - sol.CELLRNG(1, k) + 1;
  const int natreal = MOLSPEC.NATREAL;
  if (static_cast<long>(natreal) * cells > DXYZ.cols()) {
    WRITEF(6, "(/,A,I6,A,I3,A,/,A,I6)", " THE SYSTEM HAS", natreal, " ATOMS IN", cells,
           " CELLS FOR THE DERIVATIVES,", " MORE ATOMS AND IMAGES THAN THE LIMIT OF", DXYZ.cols());
    STOP("too many atoms and cell images for the Cartesian derivatives");
  }
  return cells;
}

// Atoms i and j, j's orbitals first, with the pair's density blocks packed by rows.
struct AtomPair {
  int ifi, imi, ili, ifj, imj, ilj;
  int natpair[2];
  double xi[3];
  std::array<double, kPairPacked> pt{}, pa{}, pb{};
  const PairImage* image = nullptr;  // which exchange terms of a periodic pair the energy holds
  AtomPair(const Array2<double>& COORD, int i, int j) {
    const auto& mol = MOLSPEC;
    ifi = mol.ORBFST(i), imi = mol.ORBMID(i), ili = mol.ORBLST(i);
    ifj = mol.ORBFST(j), imj = mol.ORBMID(j), ilj = mol.ORBLST(j);
    natpair[0] = mol.ATNUM(j);
    natpair[1] = mol.ATNUM(i);
    for (int m = 0; m < 3; ++m) xi[m] = COORD(m + 1, i);
  }
  void copyDensity() {
    const double* ptot = DENSMAT.PTOT.raw();
    const double* palpha = DENSMAT.PALPHA.raw();
    const double* pbeta = DENSMAT.PBETA.raw();
    const int nj = ilj - ifj + 1, n = nj + ili - ifi + 1;
    auto full = [&](int p) { return p <= nj ? ifj + p - 1 : ifi + p - nj - 1; };
    for (int p = 1, q = 0; p <= n; ++p)
      for (int r = 1; r <= p; ++r, ++q) {
        const long f = packedIndex(full(p), full(r)) - 1;
        pt[q] = ptot[f];
        pa[q] = palpha[f];
        pb[q] = pbeta[f];
      }
  }
  double energy(const double xyz[6], int callKind) {
    double e = 0.0;
    DHC(pt.data(), pa.data(), pb.data(), xyz, natpair, ifj, imj, ilj, ifi, imi, ili, MOLSPEC.NORBTOT, e, callKind, image);
    return e;
  }
};

// The pair-energy derivative of atom i against the image of j by finite differences: forward
// from one reference point, or central with "PREC" or "FORCE".
void differencePair(AtomPair& p, double xyz[6], Array2<double>& DXYZ, int self, int image) {
  const double half = kStep * 0.5;
  if (!job.central) {
    // One reference energy with the image of j moved by h/2 along all three axes, then atom i
    // moved by h along each axis in turn: each difference spans -h/2..+h/2.
    for (int m = 0; m < 3; ++m) xyz[m] += half;
    const double eref = p.energy(xyz, 1);
    for (int k = 0; k < 3; ++k) {
      xyz[k + 3] = p.xi[k] + kStep;
      const double e = p.energy(xyz, 2);
      xyz[k + 3] = p.xi[k];
      const double d = (e - eref) / kStep * kEvToKcal;
      DXYZ(k + 1, self) += d;
      DXYZ(k + 1, image) -= d;
    }
    return;
  }
  for (int k = 0; k < 3; ++k) {
    xyz[k + 3] = p.xi[k] - half;
    const double eminus = p.energy(xyz, 1);
    xyz[k + 3] = p.xi[k] + half;
    const double eplus = p.energy(xyz, 2);
    xyz[k + 3] = p.xi[k];
    const double d = (eplus - eminus) / kStep * kEvToKcal;
    DXYZ(k + 1, self) += d;
    DXYZ(k + 1, image) -= d;
  }
}

// The derivatives of the pair energies of atom i with every image of atom j, analytical or by
// differences, added to both atoms.
void addPairDerivatives(const Array2<double>& COORD, Array2<double>& DXYZ, int i, int j, int cells) {
  const auto& sol = SOLIDS;
  const auto& saved = DCARTI.SAVRNG;
  const int central = (cells + 1) / 2;
  AtomPair p(COORD, i, j);
  bool copied = false;
  const int nearest = j == i ? 0 : nearestImage(COORD, i, j, saved);
  int cell = 0;
  for (int l1 = saved(1, 1); l1 <= saved(2, 1); ++l1)
    for (int l2 = saved(1, 2); l2 <= saved(2, 2); ++l2)
      for (int l3 = saved(1, 3); l3 <= saved(2, 3); ++l3) {
        ++cell;
        // The position of j's image (for j = i, of i's own image) and of atom i.
        const double* base = j == i ? p.xi : nullptr;
        double xyz[6];
        for (int m = 0; m < 3; ++m) {
          const double origin = base ? base[m] : COORD(m + 1, j);
          xyz[m] = origin + l1 * sol.TVEC(m + 1, 1) + l2 * sol.TVEC(m + 1, 2) + l3 * sol.TVEC(m + 1, 3);
          xyz[m + 3] = p.xi[m];
        }
        // An atom never interacts with its own images here; the integral build did, so their
        // records are passed over.
        if (j == i) {
          if (job.analyt) skipPairRecord(xyz);
          continue;
        }
        if (!copied) {
          p.copyDensity();
          copied = true;
        }
        const int self = (i - 1) * cells + central, image = (j - 1) * cells + cell;
        // The system's energy holds the exchange integrals of the nearest image only.
        const PairImage share{cell == nearest};
        p.image = sol.NTVEC > 0 ? &share : nullptr;
        if (!job.analyt) {
          differencePair(p, xyz, DXYZ, self, image);
          continue;
        }
        double g[3];
        ANALYT(p.pt.data(), p.pa.data(), p.pb.data(), xyz, p.natpair, p.ifj, p.ilj, p.ifi, p.ili, g);
        for (int k = 0; k < 3; ++k) {
          DXYZ(k + 1, self) -= g[k];
          DXYZ(k + 1, image) += g[k];
        }
      }
}

// The cell image of atom j (counted in the order of the cell loops) nearest to atom i: the one
// whose exchange integrals the energy holds. Of images equally near, the first.
int nearestImage(const Array2<double>& COORD, int i, int j, const Array2<int>& range) {
  const auto& sol = SOLIDS;
  int cell = 0, best = 0;
  double shortest = 0.0;
  for (int l1 = range(1, 1); l1 <= range(2, 1); ++l1)
    for (int l2 = range(1, 2); l2 <= range(2, 2); ++l2)
      for (int l3 = range(1, 3); l3 <= range(2, 3); ++l3) {
        ++cell;
        double r2 = 0.0;
        for (int m = 1; m <= 3; ++m) {
          const double d = COORD(m, j) + l1 * sol.TVEC(m, 1) + l2 * sol.TVEC(m, 2) + l3 * sol.TVEC(m, 3) - COORD(m, i);
          r2 += d * d;
        }
        if (best == 0 || r2 < shortest) best = cell, shortest = r2;
      }
  return best;
}

}  // namespace

namespace {

// The analytical route indexes its per-element-type Gaussian tables through ELTYPIX, which has no
// entry for the capped-bond atom and no room beyond 15 types, and works on s and p orbitals
// only: refuse such a job before any table is read.
void refuseAnalyticalTables() {
  const auto& mol = MOLSPEC;
  for (int i = 1; i <= mol.NATREAL; ++i)
    if (mol.ATNUM(i) == kCappedBond) {
      WRITEF(6, "(/,A,/,A)", " ANALYTICAL DERIVATIVES (ANALYT) CANNOT BE USED WITH CAPPED-BOND ATOMS (Cb)",
             " REMOVE KEYWORD ANALYT");
      STOP("ANALYT with a capped-bond atom");
    }
  for (int i = 1; i <= mol.NATREAL; ++i)
    if (ELEMTAB.ELNORB(mol.ATNUM(i)) > 4) {
      WRITEF(6, "(/,A,/,A)", " ANALYTICAL DERIVATIVES (ANALYT) CANNOT BE USED WITH D ORBITALS",
             " REMOVE KEYWORD ANALYT");
      STOP("ANALYT with an atom that has d orbitals");
    }
  if (METHPEP.NELTYPE > kGaussianTypes) {
    WRITEF(6, "(/,A,I3,A,/,A,I3,A,/,A)", " THE MOLECULE HAS", METHPEP.NELTYPE, " DIFFERENT ELEMENTS;",
           " ANALYTICAL DERIVATIVES (ANALYT) ALLOW AT MOST", kGaussianTypes, " ELEMENTS", " REMOVE KEYWORD ANALYT");
    STOP("ANALYT with too many element types");
  }
}

// k sin^2 of each amide dihedral, differentiated by central differences of its four atoms.
void addPeptideTerm(const Array2<double>& COORD, Array2<double>& DXYZ, int cells) {
  const auto& pep = METHPEP;
  const int natreal = MOLSPEC.NATREAL;
  Array2<double>& work = peptide.xyz;
  if (work.cols() < COORD.cols()) work.resize(3, COORD.cols());
  for (int a = 1; a <= natreal; ++a)
    for (int m = 1; m <= 3; ++m) work(m, a) = COORD(m, a);
  const double k = pep.PEPK(pep.METHIDX);
  const int central = (cells + 1) / 2;
  auto term = [&](int q) {
    double phi = 0.0;
    DIHED(work, pep.PEPDIH(1, q), pep.PEPDIH(2, q), pep.PEPDIH(3, q), pep.PEPDIH(4, q), phi);
    const double s = std::sin(phi);
    return k * s * s;
  };
  for (int q = 1; q <= pep.NPEPLK; ++q)
    for (int n = 1; n <= 4; ++n) {
      const int a = pep.PEPDIH(n, q);
      for (int m = 1; m <= 3; ++m) {
        const double x = work(m, a);
        work(m, a) = x - kPeptideStep;
        const double minus = term(q);
        work(m, a) = x + kPeptideStep;
        const double plus = term(q);
        work(m, a) = x;
        DXYZ(m, (a - 1) * cells + central) += (plus - minus) / (2.0 * kPeptideStep);
      }
    }
}

void printDerivatives(const Array2<double>& DXYZ, int cells) {
  const auto& mol = MOLSPEC;
  WRITEF(6, "(//10X,'CARTESIAN COORDINATE DERIVATIVES',//3X,        'NUMBER  ATOM ',5X,'X',12X,'Y',12X,'Z',/)");
  constexpr const char* kLine = "(2I6,F13.6,2F13.6)";
  const int entries = mol.NATREAL * cells;
  if (cells == 1) {
    for (int a = 1; a <= mol.NATREAL; ++a) WRITEF(6, kLine, a, mol.ATNUM(a), DXYZ(1, a), DXYZ(2, a), DXYZ(3, a));
  } else if (job.large) {
    for (int e = 1; e <= entries; ++e)
      WRITEF(6, kLine, e, mol.ATNUM((e - 1) / cells + 1), DXYZ(1, e), DXYZ(2, e), DXYZ(3, e));
  } else {
    // Groups of three consecutive entries: for a polymer, the total derivative of each atom.
    for (int e = 1; e <= entries; e += 3) {
      double s[3] = {0.0, 0.0, 0.0};
      for (int g = e; g <= std::min(e + 2, entries); ++g)
        for (int m = 0; m < 3; ++m) s[m] += DXYZ(m + 1, g);
      WRITEF(6, kLine, e, mol.ATNUM((e - 1) / cells + 1), s[0], s[1], s[2]);
    }
  }
  if (job.analyt) REWIND(2);
}

}  // namespace

// The pair energy at frozen density: one-electron matrix, two-centre integrals and core-core
// repulsion of the two atoms alone, with the pair's density blocks.
void DHC(const double* PT, const double* PA, const double* PB, const double XYZPAIR[6], const int NATPAIR[2],
         int IFJ, int IMJ, int ILJ, int IFI, int IMI, int ILI, int NORBTOT, double& E, int CALLKIND,
         const PairImage* IMAGE) {
  constexpr double kExchangeCut = 4.0;  // eV, first Coulomb integral of a periodic pair
  (void)NORBTOT;
  if (newJob(dhc.calcno)) dhc.uhf = hasKey(KEYLINE, "UHF");
  const bool periodic = SOLIDS.NTVEC > 0;
  const int elemJ = NATPAIR[0], elemI = NATPAIR[1];
  const double* xj = XYZPAIR;
  const double* xi = XYZPAIR + 3;
  const int nj = ILJ - IFJ + 1, ni = ILI - IFI + 1, n = nj + ni;
  const int npk = n * (n + 1) / 2;

  std::array<double, kPairPacked> H{}, F{};
  if (elemI != kCappedBond && elemJ != kCappedBond) {
    Block9 block;
    H1ELEC(elemI, elemJ, xi, xj, block);  // the energy's order: rows of i, columns of j
    for (int l = 1; l <= ni; ++l)
      for (int k = 1; k <= nj; ++k) H[packedIndex(nj + l, k) - 1] = block(l, k);
  }

  // Integral list of the two-atom system in the Fock build's pair order: for a periodic system
  // the self pairs come too (empty here), then the pair itself.
  std::array<double, 300> wj{}, wk{};
  double E1B[10], E2A[10], enuc = 0.0;
  const double cutoff = periodic ? 60.0 : 1.0e10;
  int kr = 1;
  if (!periodic) {
    ROTATE(elemI, elemJ, xi, xj, wj.data(), kr, E1B, E2A, enuc, cutoff);
  } else {
    auto selfBlock = [](int first, int mid) {
      if (METHPEP.METHIDX == 4) return 1;
      const int s = mid - first + 1, p = s * (s + 1) / 2;
      return p * p;
    };
    const int offset = selfBlock(IFJ, IMJ);
    double pj[100], pk[100];
    SOLROT(elemI, elemJ, xi, xj, pj, pk, kr, E1B, E2A, enuc, cutoff);
    const int size = kr - 1;
    if (CALLKIND == 1) dhc.zeroExchange = size > 0 && pj[0] < kExchangeCut;
    const bool exchange = IMAGE ? IMAGE->exchange : !dhc.zeroExchange;
    for (int k = 0; k < size; ++k) {
      wj[offset + k] = pj[k];
      wk[offset + k] = exchange ? pk[k] : 0.0;
    }
  }

  // Electron-core attraction of each atom's electrons by the other's core.
  auto attract = [&](int first, int mid, int last, const double V[10]) {
    if (first > last) return;
    if (first == last) {
      H[packedIndex(first, first) - 1] += V[0];
      return;
    }
    int k = 0;
    for (int r = first; r <= mid; ++r)
      for (int s = first; s <= r; ++s) H[packedIndex(r, s) - 1] += V[k++];
    for (int r = mid + 1; r <= last; ++r) H[packedIndex(r, r) - 1] += V[0];
  };
  attract(nj + 1, nj + IMI - IFI + 1, n, E1B);
  attract(1, IMJ - IFJ + 1, nj, E2A);

  const int orbFst[2] = {1, nj + 1}, orbMid[2] = {IMJ - IFJ + 1, nj + IMI - IFI + 1}, orbLst[2] = {nj, n};
  for (int k = 0; k < npk; ++k) F[k] = H[k];
  FOCK2(F.data(), PT, PA, wj.data(), wj.data(), wk.data(), 2, orbFst, orbMid, orbLst);
  double energy = HELECT(n, PA, H.data(), F.data());
  if (dhc.uhf) {
    for (int k = 0; k < npk; ++k) F[k] = H[k];
    FOCK2(F.data(), PT, PB, wj.data(), wj.data(), wk.data(), 2, orbFst, orbMid, orbLst);
    energy += HELECT(n, PB, H.data(), F.data());
  } else {
    energy *= 2.0;
  }
  E = energy + enuc;
}

}  // namespace quelt
