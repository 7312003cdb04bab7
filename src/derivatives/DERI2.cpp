// DERI2 - the orbital-relaxation part of the C.I. (or half-electron) energy derivative for one
// Cartesian coordinate. The response equations of the orbital rotations, scaled to unit
// diagonal, are solved in a growing subspace of trial vectors (each new vector the last
// residual); the solution gives the first-order rotations of the orbitals, the relaxation of
// the active orbital energies and integrals, and through the C.I. matrix the energy term.
// Reads  KEYLINE, CALCNO, MOLSPEC, CIDIMS, CIMAT.CIVEC, TWOEL, TWOEL2, SCFOLD (the half-
//        transformed integrals the C.I. left in its first array)
// Writes REL, U, STORE (its arguments), CIINTS (the relaxation of the active integrals)
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr int kMaxVectors = 31;  // the integer part of the square root of 1000

struct Deri2Job {
  int calcno = -1;
  bool debug = false;  // " DERI2"
  bool debu = false;   // DEBU: the rotations as well
};
Deri2Job job;
const StateReset jobReset("DERI2", Lifetime::Job, [] { job = Deri2Job{}; });

// Work space of DERI22, kept from call to call: the scaled rotations, the first-order density
// and its products, the Fock response and its M.O. transform.
struct Deri22Work {
  std::vector<double> x, t, m, p1, pa, f1, mo;
};
Deri22Work work22;
const StateReset workReset("DERI22.work", Lifetime::Run, [] { work22 = Deri22Work{}; });

// The M.O. groups of the rotation pairs.
struct Groups {
  int n, ncl, nop, nvirt, nopenhi, nact, ncore;
};
Groups groups(int n) {
  const auto& ci = CIDIMS;
  return {n, ci.NCLGRP, ci.NOPGRP, ci.NVIRT, ci.NCLGRP + ci.NOPGRP, ci.NACTMO, ci.NCORE};
}

}  // namespace

int DERI21(double* X, int COUNT, long STRIDE, int NPAIR) {
  auto v = [&](int q) { return X + static_cast<long>(q - 1) * STRIDE; };
  std::vector<double> s(static_cast<std::size_t>(COUNT) * (COUNT + 1) / 2);
  for (int i = 1; i <= COUNT; ++i)
    for (int j = 1; j <= i; ++j) s[packedIndex(i, j) - 1] = -DOT(v(i), v(j), NPAIR);
  if (COUNT == 1 && std::fabs(s[0]) < 1.0e-28) {
    // Too small to normalise: kept, made larger instead.
    for (int k = 0; k < NPAIR; ++k) X[k] *= 1.0e15;
    return 1;
  }
  std::vector<double> e(static_cast<std::size_t>(COUNT)), t(static_cast<std::size_t>(COUNT) * COUNT);
  HQRII(s.data(), COUNT, COUNT, e.data(), t.data());
  double trace = 0.0;
  for (double x : e) trace -= x;
  int kept = 0;
  double running = 0.0;
  for (int q = 1; q <= COUNT; ++q) {
    const double lambda = -e[q - 1];  // eigenvalues of X^T X, largest first
    // A direction without length adds nothing; what is kept already spans the vectors.
    if (lambda <= 0.0 || trace <= 0.0) break;
    const double root = std::sqrt(lambda);
    for (int i = 0; i < COUNT; ++i) t[static_cast<std::size_t>(q - 1) * COUNT + i] /= root;
    ++kept;
    running += lambda / trace;
    if (running >= 0.85) break;
  }
  std::vector<double> old(static_cast<std::size_t>(COUNT) * NPAIR);
  for (int i = 1; i <= COUNT; ++i) std::copy(v(i), v(i) + NPAIR, old.begin() + static_cast<long>(i - 1) * NPAIR);
  for (int q = 1; q <= kept; ++q) {
    double* out = v(q);
    std::fill(out, out + NPAIR, 0.0);
    for (int i = 1; i <= COUNT; ++i) {
      const double w = t[static_cast<std::size_t>(q - 1) * COUNT + i - 1];
      const double* in = old.data() + static_cast<long>(i - 1) * NPAIR;
      for (int k = 0; k < NPAIR; ++k) out[k] += w * in[k];
    }
  }
  return kept;
}

void DERI22(const double* C, int NORBTOT, int NPAIR, const double* V, double* PRODUCT, double* ACTIVE,
            const double* B, const double* AB) {
  const auto& mol = MOLSPEC;
  const Groups g = groups(NORBTOT);
  const int n = g.n;
  const long linear = packedIndex(n, n);
  std::vector<double>& x = work22.x;
  std::vector<double>& t = work22.t;
  std::vector<double>& m = work22.m;
  std::vector<double>& p1 = work22.p1;
  std::vector<double>& pa = work22.pa;
  std::vector<double>& f1 = work22.f1;
  std::vector<double>& work = work22.mo;
  x.assign(static_cast<std::size_t>(std::max(NPAIR, 1)), 0.0);
  for (int k = 0; k < NPAIR; ++k) x[k] = V[k] * B[k];
  auto col = [&](const double* M, int j) { return M + static_cast<long>(j - 1) * n; };

  // First-order density of the scaled rotations: C2 X C1^T and its transpose, block by block.
  m.assign(static_cast<std::size_t>(n) * n, 0.0);
  t.resize(static_cast<std::size_t>(n) * n);
  std::vector<double> part(static_cast<std::size_t>(n) * n);
  int k = 0;
  auto block = [&](int lo1, int n1, int lo2, int n2) {
    if (n1 == 0 || n2 == 0) return;
    MXM(col(C, lo2), n, x.data() + k, n2, t.data(), n1);
    MXMT(t.data(), n, col(C, lo1), n1, part.data(), n);
    for (std::size_t q = 0; q < part.size(); ++q) m[q] += part[q];
    k += n1 * n2;
  };
  block(1, g.ncl, g.ncl + 1, g.nop);
  block(1, g.ncl, g.nopenhi + 1, g.nvirt);
  block(g.ncl + 1, g.nop, g.nopenhi + 1, g.nvirt);
  p1.resize(static_cast<std::size_t>(linear));
  pa.resize(static_cast<std::size_t>(linear));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) {
      const long q = packedIndex(i, j) - 1;
      p1[q] = m[static_cast<long>(j - 1) * n + i - 1] + m[static_cast<long>(i - 1) * n + j - 1];
      pa[q] = 0.5 * p1[q];
    }

  // Its Fock response, two-centre and one-centre parts.
  f1.assign(static_cast<std::size_t>(linear), 0.0);
  FOCK2(f1.data(), p1.data(), pa.data(), TWOEL.raw(), TWOEL.raw(), TWOEL2.raw(), mol.NATREAL, mol.ORBFST.raw(),
        mol.ORBMID.raw(), mol.ORBLST.raw());
  FOCK1(f1.data(), p1.data(), pa.data(), pa.data());

  // Back to the M.O. basis for every occupied and every active orbital.
  const int jmax = std::max(g.ncore + g.nact, g.nopenhi);
  work.resize(static_cast<std::size_t>(n) * std::max(jmax, 1));
  for (int j = 1; j <= jmax; ++j) SUPDOT(work.data() + static_cast<long>(j - 1) * n, f1.data(), col(C, j), n, 1);
  std::vector<double> resp(static_cast<std::size_t>(std::max(NPAIR, 1)), 0.0);
  k = 0;
  if (g.ncl > 0 && g.nop > 0) {
    MTXM(col(C, g.ncl + 1), g.nop, work.data(), n, resp.data() + k, g.ncl);
    k += g.nop * g.ncl;
  }
  if (g.ncl > 0 && g.nvirt > 0) {
    MTXM(col(C, g.nopenhi + 1), g.nvirt, work.data(), n, resp.data() + k, g.ncl);
    k += g.nvirt * g.ncl;
  }
  if (g.nop > 0 && g.nvirt > 0) {
    MTXM(col(C, g.nopenhi + 1), g.nvirt, work.data() + static_cast<long>(g.ncl) * n, n, resp.data() + k, g.nop);
    k += g.nvirt * g.nop;
  }
  int p = 0;
  for (int a = 1; a <= g.nact; ++a) {
    const int j = g.ncore + a;
    const GroupPartners r = groupPartners(j);
    if (r.hi1 >= r.lo1) MXM(col(C, j), 1, work.data() + static_cast<long>(r.lo1 - 1) * n, n, ACTIVE + p, r.hi1 - r.lo1 + 1);
    p += std::max(r.hi1 - r.lo1 + 1, 0);
    if (r.hi2 >= r.lo2)
      MTXM(col(C, r.lo2), r.hi2 - r.lo2 + 1, work.data() + static_cast<long>(j - 1) * n, n, ACTIVE + p, 1);
    p += std::max(r.hi2 - r.lo2 + 1, 0);
  }
  for (int a = 1; a <= g.nact; ++a, ++p)
    ACTIVE[p] = -DOT(col(C, g.ncore + a), work.data() + static_cast<long>(g.ncore + a - 1) * n, n);

  for (int q = 0; q < NPAIR; ++q) PRODUCT[q] = (AB[q] * x[q] + resp[q]) * B[q];
}

void DERI23(const double* X, const double* FMOON, const double* E, const double* G, double* U, double* EREL,
            int NORBTOT, double OCC) {
  const Groups g = groups(NORBTOT);
  const int n = g.n;
  auto u = [&](int i, int j) -> double& { return U[static_cast<long>(j - 1) * n + i - 1]; };
  std::fill(U, U + static_cast<long>(n) * n, 0.0);
  std::fill(EREL, EREL + n, 0.0);
  int p = 0;
  for (int a = 1; a <= g.nact; ++a) {
    const int j = g.ncore + a;
    const GroupPartners r = groupPartners(j);
    for (int i = r.lo1; i <= r.hi2; ++i) {
      if (i > r.hi1 && i < r.lo2) continue;
      const double de = E[j - 1] - E[i - 1];
      // Degenerate orbitals of one group: no rotation between them.
      const double v = std::fabs(de) <= 1.0e-4 ? 0.0 : (FMOON[p] - G[p]) / de;
      u(i, j) = v;
      u(j, i) = -v;
      ++p;
    }
  }
  for (int a = 1; a <= g.nact; ++a, ++p) EREL[g.ncore + a - 1] = G[p];
  int k = 0;
  auto pairs = [&](int lo1, int n1, int lo2, int n2, double w) {
    if (n1 == 0 || n2 == 0) return;
    for (int i = lo1; i < lo1 + n1; ++i)
      for (int j = lo2; j < lo2 + n2; ++j, ++k) {
        u(i, j) = X[k] * w;
        u(j, i) = -X[k] * w;
      }
  };
  pairs(1, g.ncl, g.ncl + 1, g.nop, 1.0 / (2.001 - OCC));
  pairs(1, g.ncl, g.nopenhi + 1, g.nvirt, 0.5);
  pairs(g.ncl + 1, g.nop, g.nopenhi + 1, g.nvirt, 1.0 / (OCC + 0.001));
}

void DIJKL2(const double* U, int NORBTOT, int NACTMO, const double* W, Array4<double>& XY) {
  const int n = NORBTOT;
  auto w = [&](int b, int cd) { return W + static_cast<long>(n) * ((b - 1) + static_cast<long>(NACTMO) * (cd - 1)); };
  auto u = [&](int a) { return U + static_cast<long>(a - 1) * n; };
  for (int i = 1; i <= NACTMO; ++i)
    for (int j = 1; j <= i; ++j) {
      const int ij = static_cast<int>(packedIndex(i, j));
      for (int k = 1; k <= i; ++k)
        for (int l = 1; l <= (k == i ? j : k); ++l) {
          const int kl = static_cast<int>(packedIndex(k, l));
          double v;
          if (i == j && j == k && k == l) {
            v = 4.0 * DOT(u(i), w(i, static_cast<int>(packedIndex(i, i))), n);
          } else {
            const double t1 = i == j ? 2.0 * DOT(u(i), w(j, kl), n) : DOT(u(i), w(j, kl), n) + DOT(u(j), w(i, kl), n);
            const double t2 = k == l ? 2.0 * DOT(u(k), w(l, ij), n) : DOT(u(k), w(l, ij), n) + DOT(u(l), w(k, ij), n);
            v = t1 + t2;
          }
          XY(i, j, k, l) = XY(j, i, k, l) = XY(i, j, l, k) = XY(j, i, l, k) = v;
          XY(k, l, i, j) = XY(l, k, i, j) = XY(k, l, j, i) = XY(l, k, j, i) = v;
        }
    }
}

namespace {

// The trial vectors of the response equations, one after another in the caller's store: per
// vector the scaled rotation amplitudes, their products with the response matrix and their
// active-space parts.
struct Relaxation {
  double* store = nullptr;
  int npair = 0;
  long per = 0;    // numbers per vector
  int maxvec = 0;  // vectors the store holds, at most kMaxVectors
  double* vec(int q) const { return store + static_cast<long>(q - 1) * per; }
  double* prod(int q) const { return vec(q) + npair; }
  double* act(int q) const { return vec(q) + 2L * npair; }
  int nvec = 0, multiplied = 0;  // vectors made, vectors multiplied
  double largest = 0.0;          // the largest residual seen
  bool stopped = false;          // the projected matrix became singular
  bool giveUp = false;           // the store ran out before convergence
  bool zeroRhs = true;           // the right-hand side is zero
  std::vector<double> bab, inv, proj, c;  // projected matrix, its inverse, projections, solution
};

void solveResponse(Relaxation& r, const double* C, int n, const double* FMOOFF, double THR, const double* B,
                   const double* AB);
void reportRelaxation(const Relaxation& r, double THR, double elapsed);
void printRelaxation(const double* U, const double* erel, const Groups& g, int number, double rel, double elapsed);

}  // namespace

void DERI2(const double* C, const double* E, int NORBTOT, int NPAIR, const double* FMOOFF, const double* FMOON,
           int LFMOON, double* U, double* STORE, long STORECAP, double& REL, double THR, const double* B,
           const double* AB, int NUMBER) {
  const auto& mol = MOLSPEC;
  const Groups g = groups(NORBTOT);
  const int n = g.n;
  if (newJob(job.calcno)) {
    job.debug = hasKey(KEYLINE, " DERI2");
    job.debu = hasKey(KEYLINE, "DEBU");
  }
  Relaxation r;
  r.store = STORE;
  r.npair = NPAIR;
  r.per = 2L * NPAIR + LFMOON;
  r.maxvec = static_cast<int>(std::min<long>(kMaxVectors, r.per > 0 ? STORECAP / r.per : kMaxVectors));
  for (int k = 0; k < NPAIR; ++k) r.zeroRhs = r.zeroRhs && FMOOFF[k] == 0.0;

  const double t0 = SECOND();
  solveResponse(r, C, n, FMOOFF, THR, B, AB);
  const double t1 = SECOND();
  reportRelaxation(r, THR, t1 - t0);

  // The solution, back to unscaled rotation amplitudes, and its active-space response.
  std::vector<double> x(static_cast<std::size_t>(std::max(NPAIR, 1)), 0.0);
  std::vector<double> gact(static_cast<std::size_t>(std::max(LFMOON, 1)), 0.0);
  for (int j = 1; j <= r.nvec; ++j) {
    for (int k = 0; k < NPAIR; ++k) x[k] += r.vec(j)[k] * r.c[j - 1];
    for (int k = 0; k < LFMOON; ++k) gact[k] += r.act(j)[k] * r.c[j - 1];
  }
  for (int k = 0; k < NPAIR; ++k) x[k] *= B[k];

  // The relaxed M.O. energies and integrals of the active space, and the C.I. energy's change.
  std::vector<double> erel(static_cast<std::size_t>(n));
  DERI23(x.data(), FMOON, E, gact.data(), U, erel.data(), n, mol.OCCOPEN);
  DIJKL2(U + static_cast<long>(g.ncore) * n, n, g.nact, SCFOLD.RAW.raw(), CIINTS);
  std::vector<double> ecimo(10), diag(kCiMicrostates);
  double gse = 0.0;
  MECID(erel.data(), gse, ecimo.data(), diag.data());
  const int nmicro = CIDIMS.NMICRO;
  std::vector<double> dh(static_cast<std::size_t>(kCiMicrostates) * (kCiMicrostates + 1) / 2, 0.0);
  MECIH(diag.data(), dh.data(), g.nact, nmicro);
  const double rel = kEvToKcal * ciExpectation(dh.data(), CIMAT.CIVEC.raw(), nmicro);
  REL += rel;

  if (job.debug) printRelaxation(U, erel.data(), g, NUMBER, rel, SECOND() - t1);
}

namespace {

// The response equations by a growing space of trial vectors: the first is the right-hand side,
// each later one the residual of the projected solution, until the residual meets THR or the
// store is full.
void solveResponse(Relaxation& r, const double* C, int n, const double* FMOOFF, double THR, const double* B,
                   const double* AB) {
  const int NPAIR = r.npair;
  if (r.maxvec < 1) {
    r.giveUp = true;
  } else if (!r.zeroRhs) {
    std::copy(FMOOFF, FMOOFF + NPAIR, r.vec(1));
    r.nvec = DERI21(r.vec(1), 1, r.per, NPAIR);
    for (;;) {
      for (int q = r.multiplied + 1; q <= r.nvec; ++q) DERI22(C, n, NPAIR, r.vec(q), r.prod(q), r.act(q), B, AB);
      r.multiplied = r.nvec;
      r.bab.assign(static_cast<std::size_t>(r.nvec) * r.nvec, 0.0);
      for (int i = 1; i <= r.nvec; ++i)
        for (int j = 1; j <= r.nvec; ++j)
          r.bab[static_cast<std::size_t>(j - 1) * r.nvec + i - 1] = DOT(r.vec(i), r.prod(j), NPAIR);
      int order = r.nvec;
      double det = 0.0;
      for (;;) {
        r.inv.resize(static_cast<std::size_t>(order) * order);
        for (int i = 1; i <= order; ++i)
          for (int j = 1; j <= order; ++j)
            r.inv[static_cast<std::size_t>(j - 1) * order + i - 1] =
                r.bab[static_cast<std::size_t>(j - 1) * r.nvec + i - 1];
        OSINV(r.inv.data(), order, det);
        if (det != 0.0) break;
        if (order != 1)
          WRITEF(6,
                 "(' THE BAB MATRIX OF ORDER',I3,                        ' IS SINGULAR IN DERI2'/"
                 "                                        ' THE RELAXATION IS STOPPED AT THIS POINT.')",
                 order);
        r.stopped = true;
        if (--order == 0) break;
      }
      r.nvec = order;
      if (r.nvec == 0) break;
      r.proj.assign(static_cast<std::size_t>(r.nvec), 0.0);
      r.c.assign(static_cast<std::size_t>(r.nvec), 0.0);
      for (int i = 1; i <= r.nvec; ++i) r.proj[i - 1] = DOT(r.vec(i), FMOOFF, NPAIR);
      for (int i = 1; i <= r.nvec; ++i)
        for (int j = 1; j <= r.nvec; ++j)
          r.c[i - 1] += r.inv[static_cast<std::size_t>(j - 1) * r.nvec + i - 1] * r.proj[j - 1];
      if (r.stopped) break;

      // Residual of the projected solution; it becomes the next trial vector.
      std::vector<double> res(FMOOFF, FMOOFF + NPAIR);
      for (int j = 1; j <= r.nvec; ++j)
        for (int k = 0; k < NPAIR; ++k) res[k] -= r.prod(j)[k] * r.c[j - 1];
      double test = 0.0;
      for (double v : res) test = std::max(test, std::fabs(v));
      if (job.debug) WRITELIST(6, {" TEST:", test});
      r.largest = std::max(r.largest, test);
      if (test <= THR) break;
      if (r.nvec + 1 == r.maxvec) break;  // accepted when within max(2 THR, 0.01); no room either way
      if (r.nvec == r.maxvec) {
        r.giveUp = true;
        break;
      }
      std::copy(res.begin(), res.end(), r.vec(r.nvec + 1));
      r.nvec += DERI21(r.vec(r.nvec + 1), 1, r.per, NPAIR);
    }
  }
}


// The relaxation's summary with "DERI2" or when it stopped early; the run stops when no usable
// trial vector was left or the store ran out.
void reportRelaxation(const Relaxation& r, double THR, double elapsed) {
  if (job.debug || r.stopped) {
    WRITEF(6,
           "(' RELAXATION ENDED IN DERI2 AFTER',I3,                ' CYCLES'/' REQUIRED CONVERGENCE THRESHOLD ON "
           "RESIDUALS ='    ,F12.9/' HIGHEST RESIDUAL ON',I3,' GRADIENT COMPONENTS = '    ,F12.9)",
           r.nvec, THR, 1, r.largest);
    if (r.nvec == 0 && !r.zeroRhs) {
      WRITEF(6, "(A)", " ANALYTIC C.I. DERIVATIVES DO NOT WORK FOR THIS SYSTEM");
      WRITEF(6, "(A)", " ADD KEYWORD 'NOANCI' AND RESUBMIT");
      STOP("relaxation without a usable trial vector");
    }
    WRITEF(6, "(' ELAPSED TIME IN RELAXATION',F15.3,' SECOND')", elapsed);
  }
  if (r.giveUp) {
    WRITEF(6, "(A)", " ANALYTICAL DERIVATIVES TOO INACCURATE FOR THIS");
    WRITEF(6, "(A)", " WORK.  JOB STOPPED HERE.  SEE MANUAL FOR IDEAS");
    STOP("relaxation vector storage exhausted");
  }
}

// The debug printout of one gradient component's relaxation.
void printRelaxation(const double* U, const double* erel, const Groups& g, int number, double rel, double elapsed) {
  const int n = g.n;
  WRITEF(6, "(' * * * GRADIENT COMPONENT NUMBER',I4)", number);
  if (job.debu) {
    WRITEF(6, "(' C.I-ACTIVE M.O. DERIVATIVES IN M.O BASIS',                    ', IN ROW.')");
    for (int a = 1; a <= g.nact; ++a) {
      FItems row;
      for (int i = 1; i <= n; ++i) row.emplace_back(U[static_cast<long>(g.ncore + a - 1) * n + i - 1]);
      WRITEF(6, "(8F10.4)", row);
    }
  }
  WRITEF(6, "(' C.I-ACTIVE FOCK EIGENVALUES RELAXATION (E.V.)'               )");
  FItems d;
  for (int a = 1; a <= g.nact; ++a) d.emplace_back(erel[g.ncore + a - 1]);
  WRITEF(6, "(8F10.4)", d);
  WRITEF(6,
         "(' 2-ELECTRON INTEGRALS RELAXATION (E.V.)',/,'    I    J    K    L       d<I(1)J(1)|K(2)L(2)> "
         "RELAXATION ONLY')");
  printActiveIntegrals(CIINTS, g.nact, g.ncore);
  WRITEF(6, "(' RELAXATION OF THE GRADIENT COMPONENT',F10.4,  ' KCAL/MOLE')", rel);
  WRITEF(6, "(' ELAPSED TIME IN C.I-ENERGY RELAXATION',F15.3,                    ' SECOND')", elapsed);
}

}  // namespace
}  // namespace quelt
