// DERNVO - Cartesian derivatives of a wavefunction that is not variational in its orbitals (a
// configuration interaction, or RHF with fractionally occupied open shells): for every
// coordinate the derivative with the orbitals frozen, plus the part that comes from relaxing
// them, found by solving the response equations. The relaxation is solved on every other call
// only (every call under FORC or PREC); in between the last one is reused.
// Reads  KEYLINE, CALCNO, MOLSPEC, EIGVEC (CALPHA, EALPHA), GRADVEC.GNORM, SOLIDS.NTVEC
// Writes DXYZ, CIDIMS (NCLGRP, NOPGRP, NVIRT), DNVIDX (the scaled orbital-energy differences),
//        DNVWRK (the orbital rotations), CIINTS (through DERI1 and DERI2)
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "derivatives/derivatives.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr int kMaxTrialVectors = 31;

struct DernvoJob {
  int calcno = -1;
  bool debug = false;  // DERNVO
  bool large = false;  // LARGE
  bool forc = false;   // FORC
  bool prec = false;   // PREC
  double thr = 0.08;   // residual threshold of the response equations
  int npair = 0;
  int lfmoon = 0;
  std::vector<double> rel;     // relaxation part per coordinate, kcal/mol per angstrom
  std::vector<double> fmooff;  // per coordinate: NPAIR Fock-derivative elements
  std::vector<double> fmoon;   // per coordinate: LFMOON active-space elements
  std::vector<double> b;       // scale factors of the response equations
  std::vector<double> trial;   // trial vectors, their products and active-space parts
};
DernvoJob job;
const StateReset jobReset("DERNVO", Lifetime::Job, [] { job = DernvoJob{}; });

void setUpJob();
void printTable(const char* heading, const double* d, int natoms);
void printFmooff(const double* f, const double* fmoon);

}  // namespace

GroupPartners groupPartners(int j) {
  const auto& ci = CIDIMS;
  const int nopenhi = ci.NCLGRP + ci.NOPGRP, top = ci.NCORE + ci.NACTMO;
  const int first = j <= ci.NCLGRP ? 1 : j <= nopenhi ? ci.NCLGRP + 1 : nopenhi + 1;
  const int last = j <= ci.NCLGRP ? ci.NCLGRP : j <= nopenhi ? nopenhi : nopenhi + ci.NVIRT;
  // An active orbital mixes with every other orbital of its group. A pair of active orbitals is
  // taken once, under the higher one; the inactive orbitals above the active space (the higher
  // virtual orbitals, above all) count as well, or the relaxation of an active virtual orbital
  // would be left out.
  return {first, j - 1, std::max(j + 1, top + 1), last};
}

int fmoonLength() {
  const auto& ci = CIDIMS;
  int l = ci.NACTMO;
  for (int a = 1; a <= ci.NACTMO; ++a) l += groupPartners(ci.NCORE + a).count();
  return l;
}

void DERI0(const double* E, int NORBTOT, double* B, double* AB, double OCC, int NCLGRP, int NOPGRP, int NVIRT) {
  (void)NORBTOT;
  const int nopenhi = NCLGRP + NOPGRP;
  int k = 0;
  if (NCLGRP > 0 && NOPGRP > 0)
    for (int i = 1; i <= NCLGRP; ++i)
      for (int j = NCLGRP + 1; j <= nopenhi; ++j) AB[k++] = (E[j - 1] - E[i - 1]) / (2.001 - OCC);
  if (NCLGRP > 0 && NVIRT > 0)
    for (int i = 1; i <= NCLGRP; ++i)
      for (int j = nopenhi + 1; j <= nopenhi + NVIRT; ++j) AB[k++] = (E[j - 1] - E[i - 1]) * 0.5;
  if (NOPGRP > 0 && NVIRT > 0)
    for (int i = NCLGRP + 1; i <= nopenhi; ++i)
      for (int j = nopenhi + 1; j <= nopenhi + NVIRT; ++j) AB[k++] = (E[j - 1] - E[i - 1]) / (OCC + 0.001);
  for (int p = 0; p < k; ++p) {
    double d = std::max(AB[p] - 2.36, 0.3 * AB[p]);
    // An upper orbital at or below a lower one (degenerate or inverted levels) would make the
    // scale factor the root of a negative number or divide by zero. The factor only scales the
    // equations (their solution does not depend on it), so any positive value serves.
    if (d < 1.0e-6) d = std::max(0.3 * std::fabs(AB[p]), 1.0e-6);
    B[p] = std::sqrt(1.0 / d);
  }
}

void DERNVO(Array2<double>& COORD, Array2<double>& DXYZ) {
  const auto& mol = MOLSPEC;
  auto& eig = EIGVEC;
  const auto& ci = CIDIMS;
  if (newJob(job.calcno)) setUpJob();
  if (SOLIDS.NTVEC > 0) {
    WRITEF(6, "(A)", " ANALYTIC C.I. DERIVATIVES ARE NOT AVAILABLE FOR POLYMERS, LAYERS OR SOLIDS");
    WRITEF(6, "(A)", " ADD KEYWORD 'NOANCI' AND RESUBMIT");
    STOP("analytic C.I. derivatives of a periodic system");
  }
  const int n = mol.NORBTOT, ncoord = 3 * mol.NATREAL, npair = job.npair;
  // The active space is known only after the first C.I. of the job.
  job.lfmoon = fmoonLength();
  const int lf = job.lfmoon;

  double* ab = DNVIDX.RAW.raw();
  DNVIDX.RAW.check(1, std::max(npair, 1));
  job.b.assign(static_cast<std::size_t>(std::max(npair, 1)), 0.0);
  DERI0(eig.EALPHA.raw(), n, job.b.data(), ab, mol.OCCOPEN, ci.NCLGRP, ci.NOPGRP, ci.NVIRT);

  if (job.forc || job.prec) std::fill(job.rel.begin(), job.rel.end(), 0.0);
  double s = 0.0;
  for (double r : job.rel) s += std::fabs(r);
  const bool reuse = s > 1.0e-7;

  job.fmooff.assign(static_cast<std::size_t>(std::max(npair, 1)), 0.0);
  job.fmoon.assign(static_cast<std::size_t>(std::max(lf, 1)), 0.0);
  const long perVector = 2L * npair + lf;
  job.trial.resize(static_cast<std::size_t>(kMaxTrialVectors * perVector));
  DNVWRK.RAW.check(1, n * n);
  std::vector<double> work(static_cast<std::size_t>(n) * n);

  for (int k = 1; k <= ncoord; ++k) {
    double& g = DXYZ((k - 1) % 3 + 1, (k - 1) / 3 + 1);
    DERI1(eig.CALPHA.raw(), n, COORD, k, work.data(), g, job.fmooff.data(), job.fmoon.data(), npair, job.b.data());
    if (job.debug && job.large && k == 1) printFmooff(job.fmooff.data(), job.fmoon.data());
    if (!reuse)
      DERI2(eig.CALPHA.raw(), eig.EALPHA.raw(), n, npair, job.fmooff.data(), job.fmoon.data(), lf, DNVWRK.RAW.raw(),
            job.trial.data(), static_cast<long>(job.trial.size()), job.rel[static_cast<std::size_t>(k - 1)], job.thr,
            job.b.data(), ab, k);
  }

  if (job.debug) {
    WRITELIST(6, {" CARTESIAN DERIVATIVES DUE TO FROZEN CORE"});
    printTable(nullptr, &DXYZ(1, 1), mol.NATREAL);
    WRITELIST(6, {" CARTESIAN DERIVATIVES DUE TO RELAXING CORE"});
    printTable(nullptr, job.rel.data(), mol.NATREAL);
  }

  for (int k = 1; k <= ncoord; ++k) DXYZ((k - 1) % 3 + 1, (k - 1) / 3 + 1) += job.rel[static_cast<std::size_t>(k - 1)];
  if (reuse) std::fill(job.rel.begin(), job.rel.end(), 0.0);
  double sum[3] = {0.0, 0.0, 0.0};
  for (int a = 1; a <= mol.NATREAL; ++a)
    for (int m = 0; m < 3; ++m) sum[m] += DXYZ(m + 1, a);
  const double residual = std::max(std::fabs(sum[0]) + std::fabs(sum[1]) + std::fabs(sum[2]), 1.0e-10);
  if (!job.forc && GRADVEC.GNORM > 0.001) job.thr *= std::sqrt(GRADVEC.GNORM / (100.0 * residual));
  job.thr = std::min(std::max(job.thr, 0.002), 2.0);

  if (job.debug) {
    WRITELIST(6, {"CARTESIAN DERIVATIVES FROM ANALYTICAL C.I. CALCULATION"});
    printTable(nullptr, &DXYZ(1, 1), mol.NATREAL);
  }
}

namespace {

void setUpJob() {
  const auto& mol = MOLSPEC;
  auto& ci = CIDIMS;
  job.debug = hasKey(KEYLINE, "DERNVO");
  job.large = hasKey(KEYLINE, "LARGE");
  job.forc = hasKey(KEYLINE, "FORC");
  job.prec = hasKey(KEYLINE, "PREC");
  job.thr = job.forc || job.prec ? 0.004 : 0.08;
  job.rel.assign(static_cast<std::size_t>(3 * mol.NATREAL), 0.0);
  ci.NCLGRP = mol.NCLOSED;
  ci.NOPGRP = mol.NOPENHI - mol.NCLOSED;
  ci.NVIRT = mol.NORBTOT - mol.NOPENHI;
  job.npair = mol.NOPENHI * ci.NVIRT + ci.NCLGRP * ci.NOPGRP;
}

// The table of x, y, z derivatives per atom, then the sums over the atoms, which vanish for an
// exact gradient of an isolated molecule.
void printTable(const char*, const double* d, int natoms) {
  WRITEF(6, "(' ATOM    X           Y           Z')");
  double sum[3] = {0.0, 0.0, 0.0};
  for (int a = 1; a <= natoms; ++a) {
    const double* v = d + 3 * (a - 1);
    WRITEF(6, "(I4,3F12.7)", a, v[0], v[1], v[2]);
    for (int m = 0; m < 3; ++m) sum[m] += v[m];
  }
  WRITEF(6, "(/10X,'RESIDUAL ERROR')");
  WRITEF(6, "(4X,3F12.7)", sum[0], sum[1], sum[2]);
}

// The Fock-derivative elements of the first coordinate, block by block, and its active-space
// elements: each active orbital's elements with the lower orbitals of its group, then its own.
void printFmooff(const double* f, const double* fmoon) {
  const auto& ci = CIDIMS;
  const int ncl = ci.NCLGRP, nop = ci.NOPGRP, nvirt = ci.NVIRT, nopenhi = ncl + nop;
  WRITELIST(6, {" CONTENTS OF FMOOFF"});
  int k = 0;
  if (ncl > 0 && nop > 0) {
    WRITELIST(6, {" OPEN-CLOSED"});
    FItems head;
    for (int j = ncl + 1; j <= nopenhi; ++j) head.emplace_back(j);
    WRITEF(6, "(7X,I3,5I12)", head);
    for (int i = 1; i <= ncl; ++i, k += nop) {
      FItems row;
      row.emplace_back(i);
      for (int j = 0; j < std::min(nop, 6); ++j) row.emplace_back(f[k + j]);
      WRITEF(6, "(I3,6F12.6)", row);
    }
  }
  if (ncl > 0 && nvirt > 0) {
    WRITELIST(6, {" VIRTUAL-CLOSED"});
    FItems head;
    for (int j = nopenhi + 1; j <= nopenhi + std::min(nvirt, 6); ++j) head.emplace_back(j);
    WRITEF(6, "(7X,I3,5I12)", head);
    for (int i = 1; i <= ncl; ++i, k += nvirt) {
      FItems row;
      row.emplace_back(i);
      for (int j = 0; j < std::min(nvirt, 6); ++j) row.emplace_back(f[k + j]);
      WRITEF(6, "(I3,6F12.6)", row);
    }
  }
  if (nop > 0 && nvirt > 0) {
    WRITELIST(6, {" VIRTUAL-OPEN"});
    FItems head;
    for (int j = ncl + 1; j <= nopenhi; ++j) head.emplace_back(j);
    WRITEF(6, "(7X,I3,4I12)", head);
    for (int v = 1; v <= std::min(nvirt, 6); ++v) {
      FItems row;
      row.emplace_back(nopenhi + v);
      for (int i = 0; i < std::min(nop, 6); ++i) row.emplace_back(f[k + i * nvirt + v - 1]);
      WRITEF(6, "(I3,6F12.6)", row);
    }
  }
  WRITELIST(6, {" CONTENTS OF FMOON (ACTIVE-SPACE -- ACTIVE SPACE)"});
  const int lf = fmoonLength();
  int p = 0;
  for (int a = 1; a <= ci.NACTMO; ++a) {
    const int j = ci.NCORE + a;
    FItems row;
    row.emplace_back(std::string(static_cast<std::size_t>(std::min(12 * a, 60)), ' '));
    for (int q = groupPartners(j).count(); q > 0; --q) row.emplace_back(fmoon[p++]);
    row.emplace_back(fmoon[lf - ci.NACTMO + a - 1]);
    WRITEF(6, "(A,5F12.6)", row);
  }
}

}  // namespace
}  // namespace quelt
