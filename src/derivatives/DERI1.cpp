// DERI1 - for one Cartesian coordinate, the derivative of the C.I. (or half-electron) energy
// with the molecular orbitals held fixed, and what the orbital relaxation needs of that
// coordinate: the derivative of the Fock matrix in the M.O. basis over the rotation pairs
// (FMOOFF, scaled) and over the active orbitals (FMOON). The derivative integrals are central
// differences of the moved atom's pairs.
// Reads  KEYLINE, CALCNO, MOLSPEC, DENSMAT (PTOT, PALPHA), CIDIMS, CIMAT.CIVEC, METHPEP.METHIDX
// Writes GRAD, FMOOFF, FMOON, WORK (its arguments), CIINTS (derivatives of the active integrals)
#include <algorithm>
#include <vector>

#include "control/control.h"
#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr double kStep = 0.001;      // angstrom, each way

struct Deri1Job {
  int calcno = -1;
  bool debug = false;  // DERI1
};
Deri1Job job;
const StateReset jobReset("DERI1", Lifetime::Job, [] { job = Deri1Job{}; });

// Work space, kept from call to call: the one-electron and Fock derivatives and the
// two-electron integral derivatives.
struct Deri1Work {
  std::vector<double> hd, fd, wd;
};
Deri1Work work;
const StateReset workReset("DERI1.work", Lifetime::Run, [] { work = Deri1Work{}; });

}  // namespace

// The partner list of the moved atom, in the order DHCORE writes its blocks.
void DFOCK2(double* F, const double* PTOT, const double* PALPHA, const double* W, int NATREAL, const int* ORBFST,
            const int* ORBMID, const int* ORBLST, int NATI) {
  const auto& mol = MOLSPEC;
  const double* w = W;
  for (int j = 1; j <= NATREAL; ++j) {
    if (j == NATI) continue;
    const int n = dhcoreBlockSize(mol.ATNUM(NATI), mol.ATNUM(j));
    // The pair as a two-atom system whose second atom is the moved one: the Fock build reads
    // the block with the second atom's orbital products outermost, as DHCORE wrote it. The
    // orbital numbers stay those of the whole molecule.
    const int fst[2] = {ORBFST[j - 1], ORBFST[NATI - 1]};
    const int mid[2] = {ORBMID[j - 1], ORBMID[NATI - 1]};
    const int lst[2] = {ORBLST[j - 1], ORBLST[NATI - 1]};
    if (n > 0) FOCK2(F, PTOT, PALPHA, w, w, w, 2, fst, mid, lst);
    w += n;
  }
}

void DIJKL1(const double* CAMO, int NORBTOT, int NATI, const double* W, Array4<double>& XY) {
  const auto& mol = MOLSPEC;
  const auto& ci = CIDIMS;
  const int nact = ci.NACTMO, natoms = mol.NATREAL;
  const int npairs = nact * (nact + 1) / 2;
  // Per atom the offset of its packed orbital products in a pair's product vector.
  std::vector<int> start(static_cast<std::size_t>(natoms + 1), 0), len(static_cast<std::size_t>(natoms), 0);
  for (int a = 1; a <= natoms; ++a) {
    const int no = std::max(mol.ORBLST(a) - mol.ORBFST(a) + 1, 0);
    len[a - 1] = no * (no + 1) / 2;
    start[a] = start[a - 1] + len[a - 1];
  }
  const int total = start[natoms];
  std::vector<double> x(static_cast<std::size_t>(total) * npairs), acc(static_cast<std::size_t>(total));
  auto c = [&](int mu, int m) { return CAMO[static_cast<long>(m - 1) * NORBTOT + mu - 1]; };
  for (int i = 1, ij = 0; i <= nact; ++i)
    for (int j = 1; j <= i; ++j, ++ij) {
      double* v = x.data() + static_cast<long>(ij) * total;
      for (int a = 1; a <= natoms; ++a) {
        int q = start[a - 1];
        for (int mu = mol.ORBFST(a); mu <= mol.ORBLST(a); ++mu)
          for (int nu = mol.ORBFST(a); nu <= mu; ++nu) v[q++] = c(mu, i) * c(nu, j) + c(mu, j) * c(nu, i);
      }
    }
  for (int i = 1, ij = 0; i <= nact; ++i)
    for (int j = 1; j <= i; ++j, ++ij) {
      const double* v = x.data() + static_cast<long>(ij) * total;
      std::fill(acc.begin(), acc.end(), 0.0);
      int kr = 1;
      for (int b = 1; b <= natoms; ++b) {
        if (b == NATI) continue;
        const int n = dhcoreBlockSize(mol.ATNUM(NATI), mol.ATNUM(b));
        if (len[NATI - 1] == 0 || len[b - 1] == 0) {
          kr += n;
          continue;
        }
        FORMXY(W, kr, acc.data() + start[NATI - 1], acc.data() + start[b - 1], v + start[NATI - 1], len[NATI - 1],
               v + start[b - 1], len[b - 1]);
      }
      for (int k = 1, kl = 0; k <= nact && kl <= ij; ++k)
        for (int l = 1; l <= k && kl <= ij; ++l, ++kl) {
          const double* u = x.data() + static_cast<long>(kl) * total;
          double s = 0.0;
          for (int q = 0; q < total; ++q) s += u[q] * acc[q];
          XY(i, j, k, l) = XY(j, i, k, l) = XY(i, j, l, k) = XY(j, i, l, k) = s;
          XY(k, l, i, j) = XY(l, k, i, j) = XY(k, l, j, i) = XY(l, k, j, i) = s;
        }
    }
}

void DERI1(const double* C, int NORBTOT, const Array2<double>& COORD, int NUMBER, double* WORK, double& GRAD,
           double* FMOOFF, double* FMOON, int NPAIR, const double* B) {
  const auto& mol = MOLSPEC;
  const auto& den = DENSMAT;
  const auto& ci = CIDIMS;
  if (newJob(job.calcno)) job.debug = hasKey(KEYLINE, "DERI1");
  if (job.debug) TIMER("BEFORE DERI1");
  const int n = NORBTOT;
  const long linear = packedIndex(n, n);
  const int ncl = ci.NCLGRP, nop = ci.NOPGRP, nvirt = ci.NVIRT, nopenhi = ncl + nop;
  const int nact = ci.NACTMO, ncore = ci.NCORE;

  const int atom = (NUMBER - 1) / 3 + 1, dir = NUMBER - 3 * (atom - 1);
  std::vector<double>& hd = work.hd;
  std::vector<double>& fd = work.fd;
  std::vector<double>& wd = work.wd;
  hd.assign(static_cast<std::size_t>(linear), 0.0);
  wd.assign(static_cast<std::size_t>(100) * std::max(mol.NATREAL, 1), 0.0);
  double ed = 0.0;
  DHCORE(COORD, hd.data(), wd.data(), ed, atom, dir, kStep);
  const double s = 0.5 / kStep;

  fd = hd;
  DFOCK2(fd.data(), den.PTOT.raw(), den.PALPHA.raw(), wd.data(), mol.NATREAL, mol.ORBFST.raw(), mol.ORBMID.raw(),
         mol.ORBLST.raw(), atom);
  const double g = (HELECT(n, den.PTOT.raw(), hd.data(), fd.data()) + ed) * s;

  for (double& v : fd) v *= s;
  for (int j = 1; j <= n; ++j) SUPDOT(WORK + static_cast<long>(j - 1) * n, fd.data(), C + static_cast<long>(j - 1) * n, n, 1);

  auto col = [&](const double* M, int j) { return M + static_cast<long>(j - 1) * n; };
  int k = 0;
  if (ncl > 0 && nop > 0) {
    MTXM(col(C, ncl + 1), nop, col(WORK, 1), n, FMOOFF + k, ncl);
    k += nop * ncl;
  }
  if (ncl > 0 && nvirt > 0) {
    MTXM(col(C, nopenhi + 1), nvirt, col(WORK, 1), n, FMOOFF + k, ncl);
    k += nvirt * ncl;
  }
  if (nop > 0 && nvirt > 0) {
    MTXM(col(C, nopenhi + 1), nvirt, col(WORK, ncl + 1), n, FMOOFF + k, nop);
    k += nvirt * nop;
  }
  for (int p = 0; p < NPAIR; ++p) FMOOFF[p] *= B[p];
  if (job.debug) {
    WRITELIST(6, {" F IN DERI1"});
    FItems items;
    for (int p = 0; p < std::min(NPAIR, 20); ++p) items.emplace_back(FMOOFF[p]);
    WRITEF(6, "(5F12.6)", items);
  }

  int p = 0;
  for (int a = 1; a <= nact; ++a) {
    const int j = ncore + a;
    const GroupPartners r = groupPartners(j);
    if (r.hi1 >= r.lo1) MXM(col(C, j), 1, col(WORK, r.lo1), n, FMOON + p, r.hi1 - r.lo1 + 1);
    p += std::max(r.hi1 - r.lo1 + 1, 0);
    if (r.hi2 >= r.lo2) MTXM(col(C, r.lo2), r.hi2 - r.lo2 + 1, col(WORK, j), n, FMOON + p, 1);
    p += std::max(r.hi2 - r.lo2 + 1, 0);
  }
  for (int a = 1; a <= nact; ++a, ++p) FMOON[p] = DOT(col(C, ncore + a), col(WORK, ncore + a), n);

  auto& xy = CIINTS;
  DIJKL1(col(C, ncore + 1), n, atom, wd.data(), xy);
  for (int i = 1; i <= nact; ++i)
    for (int j = 1; j <= nact; ++j)
      for (int kk = 1; kk <= nact; ++kk)
        for (int l = 1; l <= nact; ++l) xy(i, j, kk, l) *= s;

  // The derivative of the orbital energies of the active M.O.s, the only ones the C.I. sees.
  std::vector<double> eigs(static_cast<std::size_t>(n), 0.0), ecimo(10), diag(kCiMicrostates);
  for (int a = 1; a <= nact; ++a) eigs[ncore + a - 1] = FMOON[p - nact + a - 1];
  double gse = 0.0;
  MECID(eigs.data(), gse, ecimo.data(), diag.data());
  if (job.debug) WRITELIST(6, {" GSE:", gse});
  const int nmicro = ci.NMICRO;
  std::vector<double> dh(static_cast<std::size_t>(kCiMicrostates) * (kCiMicrostates + 1) / 2, 0.0);
  MECIH(diag.data(), dh.data(), nact, nmicro);
  GRAD = (g + ciExpectation(dh.data(), CIMAT.CIVEC.raw(), nmicro)) * kEvToKcal;

  if (job.debug) {
    WRITEF(6, "(' * * * GRADIENT COMPONENT NUMBER',I4)", NUMBER);
    WRITEF(6, "(' NON-RELAXED C.I-ACTIVE FOCK EIGENVALUES ',                    'DERIVATIVES (E.V.)')");
    FItems d;
    for (int a = 1; a <= nact; ++a) d.emplace_back(eigs[ncore + a - 1]);
    WRITEF(6, "(8F10.4)", d);
    WRITEF(6, "(' NON-RELAXED 2-ELECTRONS DERIVATIVES (E.V.)',/,'    I    J    K    L       d<I(1)J(1)|K(2)L(2)>')");
    printActiveIntegrals(xy, nact, ncore);
    WRITEF(6, "(' NON-RELAXED GRADIENT COMPONENT',F10.4,        ' KCAL/MOLE')", GRAD);
    TIMER("AFTER DERI1");
  }
}

double ciExpectation(const double* H, const double* c, int NMICRO) {
  double e = 0.0;
  for (int i = 1; i <= NMICRO; ++i) {
    for (int j = 1; j < i; ++j) e += 2.0 * c[i - 1] * c[j - 1] * H[packedIndex(i, j) - 1];
    e += c[i - 1] * c[i - 1] * H[packedIndex(i, i) - 1];
  }
  return e;
}

void printActiveIntegrals(Array4<double>& XY, int NACTMO, int NCORE) {
  for (int i = 1; i <= NACTMO; ++i)
    for (int j = 1; j <= i; ++j)
      for (int k = 1; k <= i; ++k)
        for (int l = 1; l <= (k == i ? j : k); ++l)
          WRITEF(6, "(4I5,F20.10)", i + NCORE, j + NCORE, k + NCORE, l + NCORE, XY(i, j, k, l));
}

}  // namespace quelt
