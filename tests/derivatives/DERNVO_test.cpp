#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../control/scratch_folder.h"
#include "derivatives/derivatives.h"
#include "derivatives_fixture.h"
#include "electronic/electronic.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

using testing::GeoAtom;
using testing::ScratchFolder;

// An RHF molecule with NOPEN electrons spread over MOPEN levels above the closed shells (the
// occupancy the molecule set-up gives for OPEN(n,m)); a closed shell under C.I. takes its
// highest level as one open level holding two.
struct OpenShell {
  const char* name;
  int method;
  std::vector<GeoAtom> atoms;
  int nopen, mopen;
  const char* keys;
};

void setUpOpenShell(const OpenShell& m, const std::string& extra) {
  testing::setJob(m.method, m.atoms, false, testing::allVariables(m.atoms, false),
                  std::string(m.keys) + " SCFCRT=1.D-11 " + extra);
  testing::setElectrons(false);
  auto& mol = MOLSPEC;
  const int ne = mol.NELTOT;
  if (m.nopen == 0) {
    mol.NCLOSED = ne / 2 - 1;
    mol.NOPENHI = mol.NCLOSED + 1;
    mol.OCCOPEN = 2.0;
  } else {
    mol.NCLOSED = (ne - m.nopen) / 2;
    mol.NOPENHI = mol.NCLOSED + m.mopen;
    mol.OCCOPEN = static_cast<double>(m.nopen) / m.mopen;
  }
}

const std::vector<OpenShell>& openShells() {
  static const std::vector<OpenShell> m = {
      // Half-electron doublets: a pyramidal methyl radical, and the hydroxyl radical with its
      // three pi electrons over the two pi levels, which are degenerate (so they do not rotate
      // into each other).
      {"methyl radical", 1,
       {{6, 0, 0, 0}, {1, 1.09, 0, 0, 1}, {1, 1.10, 112, 0, 1, 2}, {1, 1.08, 111, 118, 1, 2, 3}}, 1, 1, ""},
      {"methyl radical (AM1)", 2,
       {{6, 0, 0, 0}, {1, 1.09, 0, 0, 1}, {1, 1.10, 112, 0, 1, 2}, {1, 1.08, 111, 118, 1, 2, 3}}, 1, 1, ""},
      {"hydroxyl radical", 3, {{8, 0, 0, 0}, {1, 0.98, 0, 0, 1}}, 3, 2, ""},
      // A triplet methylene with a C.I. over four M.O.s.
      {"triplet methylene", 1, {{6, 0, 0, 0}, {1, 1.08, 0, 0, 1}, {1, 1.09, 131, 0, 1, 2}}, 2, 2, "TRIPLET C.I.=4"},
      // A closed shell with two M.O.s in the C.I.
      {"formaldehyde C.I.=2", 1,
       {{6, 0, 0, 0}, {8, 1.22, 0, 0, 1}, {1, 1.10, 122, 0, 1, 2}, {1, 1.11, 121, 175, 1, 2, 3}}, 0, 0, "C.I.=2"},
  };
  return m;
}

int countLines(const std::vector<std::string>& lines, const std::string& start) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(start, 0) == 0;
  return n;
}

struct Gradients {
  std::vector<double> analytical, central;
};

// The gradient of the energy evaluator and central differences of its heat.
Gradients evaluatorGradients(double h = 1.0e-4) {
  const int nvar = OPTVAR.NVAR;
  std::vector<double> x(OPTVAR.XPARAM.raw(), OPTVAR.XPARAM.raw() + nvar), dummy(nvar, 0.0);
  Gradients g{std::vector<double>(nvar, 0.0), std::vector<double>(nvar, 0.0)};
  double heat = 0.0;
  COMPFG(x.data(), true, heat, true, g.analytical.data(), true);
  for (int k = 0; k < nvar; ++k) {
    std::vector<double> xp = x, xm = x;
    xp[k] += h;
    xm[k] -= h;
    double hp = 0.0, hm = 0.0;
    COMPFG(xp.data(), true, hp, true, dummy.data(), false);
    COMPFG(xm.data(), true, hm, true, dummy.data(), false);
    g.central[k] = (hp - hm) / (2 * h);
  }
  return g;
}

// The analytical C.I. gradient of each open-shell molecule is the gradient of the heat the
// energy evaluator computes (half-electron or C.I. energy included), to within what the
// relaxation threshold and the step allow. PREC holds the threshold at 0.004; the default one
// starts at 0.08 and lets the relaxation part be off by a few tenths of a kcal/mol.
TEST(DERNVO, GradientMatchesCentralDifferencesOfTheHeat) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  for (const OpenShell& m : openShells())
    {
      setUpOpenShell(m, "PREC");
      const Gradients g = evaluatorGradients();
      for (std::size_t k = 0; k < g.central.size(); ++k)
        EXPECT_NEAR(g.analytical[k], g.central[k], 0.02 + 1e-4 * std::abs(g.central[k]))
            << m.name << " variable " << k + 1;
    }
}

// The same gradient as the full-SCF route takes under NOANCI with 1SCF. That route's backward
// differences of 0.001 are the gradient half a step back, so each component is compared with
// the analytical one there.
TEST(DERNVO, GradientMatchesTheFullScfRoute) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  for (const OpenShell& m : openShells()) {
    setUpOpenShell(m, "NOANCI 1SCF");
    const int nvar = OPTVAR.NVAR;
    std::vector<double> x(OPTVAR.XPARAM.raw(), OPTVAR.XPARAM.raw() + nvar), full(nvar, 0.0), g(nvar, 0.0);
    double heat = 0.0;
    COMPFG(x.data(), true, heat, true, full.data(), true);
    setUpOpenShell(m, "PREC");
    for (int k = 0; k < nvar; ++k) {
      std::vector<double> xm = x;
      xm[k] -= 0.0005;
      COMPFG(xm.data(), true, heat, true, g.data(), true);
      EXPECT_NEAR(g[k], full[k], 0.02 + 1e-4 * std::abs(full[k])) << m.name << " variable " << k + 1;
    }
  }
}

// The Cartesian derivatives of an isolated molecule neither translate nor rotate it; the
// debug printout of every step appears.
TEST(DERNVO, CartesianDerivativesAreInvariantAndPrintedOnRequest) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  setUpOpenShell(openShells()[3], "PREC DERNVO LARGE DERI1 DERI2 DEBU");
  const int nvar = OPTVAR.NVAR;
  std::vector<double> x(OPTVAR.XPARAM.raw(), OPTVAR.XPARAM.raw() + nvar), g(nvar);
  double heat = 0.0;
  COMPFG(x.data(), true, heat, true, g.data(), true);
  const auto& d = DERIVX;
  double force[3] = {0, 0, 0}, torque[3] = {0, 0, 0};
  for (int a = 1; a <= MOLSPEC.NATREAL; ++a)
    for (int m = 0; m < 3; ++m) {
      const int p = (m + 1) % 3, q = (m + 2) % 3;
      force[m] += d.CARTDER(m + 1, a);
      torque[m] += d.CARTXYZ(p + 1, a) * d.CARTDER(q + 1, a) - d.CARTXYZ(q + 1, a) * d.CARTDER(p + 1, a);
    }
  for (int m = 0; m < 3; ++m) {
    EXPECT_NEAR(force[m], 0.0, 0.02) << m;
    EXPECT_NEAR(torque[m], 0.0, 0.02) << m;
  }
  CLOSE(6);
  const auto lines = ScratchFolder::lines("FOR006");
  for (const char* heading :
       {// list-directed lines: a blank before the text
       "  CONTENTS OF FMOOFF", "  CONTENTS OF FMOON (ACTIVE-SPACE -- ACTIVE SPACE)", "  F IN DERI1", "  GSE:",
       "  CARTESIAN DERIVATIVES DUE TO FROZEN CORE", "  CARTESIAN DERIVATIVES DUE TO RELAXING CORE",
       " CARTESIAN DERIVATIVES FROM ANALYTICAL C.I. CALCULATION",
       // formatted lines
       " * * * GRADIENT COMPONENT NUMBER   9", " NON-RELAXED GRADIENT COMPONENT", " RELAXATION ENDED IN DERI2 AFTER",
       " RELAXATION OF THE GRADIENT COMPONENT", " C.I-ACTIVE M.O. DERIVATIVES IN M.O BASIS, IN ROW."})
    EXPECT_GT(countLines(lines, heading), 0) << heading;
}

// Without FORC or PREC the relaxation is solved on every other call only: the second call
// reuses the first one's, so at a new geometry it differs from a fresh calculation there,
// while the third call solves it again.
TEST(DERNVO, RelaxationIsReusedOnEveryOtherCallUnlessPrecise) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  const OpenShell& m = openShells()[0];
  for (const char* extra : {"", "PREC"}) {
    setUpOpenShell(m, extra);
    const int nvar = OPTVAR.NVAR;
    std::vector<double> x0(OPTVAR.XPARAM.raw(), OPTVAR.XPARAM.raw() + nvar), x1 = x0;
    x1[0] += 0.05;
    x1[2] -= 0.03;
    std::vector<double> first(nvar), second(nvar), third(nvar), fresh(nvar);
    double heat = 0.0;
    COMPFG(x0.data(), true, heat, true, first.data(), true);
    COMPFG(x1.data(), true, heat, true, second.data(), true);
    COMPFG(x1.data(), true, heat, true, third.data(), true);
    setUpOpenShell(m, extra);
    COMPFG(x1.data(), true, heat, true, fresh.data(), true);
    double reused = 0.0, again = 0.0;
    for (int k = 0; k < nvar; ++k) {
      reused = std::max(reused, std::abs(second[k] - fresh[k]));
      again = std::max(again, std::abs(third[k] - fresh[k]));
    }
    EXPECT_LT(again, 1e-6) << extra;
    if (std::string(extra).empty())
      EXPECT_GT(reused, 1e-3);
    else
      EXPECT_LT(reused, 1e-6);
  }
}

// Differences of the whole one-electron matrix, integral list and core-core energy between the
// last atom displaced each way: only its own pairs change, and they are the last blocks of the
// list, in partner order, with the moved atom's products outermost.
TEST(DHCORE, EqualsTheDifferencesOfTheCoreHamiltonian) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  const std::vector<std::vector<GeoAtom>> molecules = {
      {{1, 0.1, -0.2, 0.3}, {8, 1.3, 0.1, -0.1}, {1, -0.2, 1.1, 0.4}, {6, 1.0, 1.2, 0.2}},
      {{6, 0.1, -0.2, 0.3}, {8, 1.3, 0.1, -0.1}, {1, -0.2, 1.1, 0.4}, {1, 1.0, 1.2, 0.9}}};
  for (const auto& atoms : molecules)
    for (int method : {1, 2, 4})
      for (int dir = 1; dir <= 3; ++dir) {
        testing::setJob(method, atoms, true, {});
        testing::setElectrons(false);
        const auto& mol = MOLSPEC;
        const int last = mol.NATREAL;
        Array2<double> xyz{"test.xyz"};
        xyz.resize(3, mol.NATREAL);
        for (int a = 1; a <= mol.NATREAL; ++a)
          for (int c = 1; c <= 3; ++c) xyz(c, a) = GEOARR.GEO(c, a);
        const long np = packedIndex(mol.NORBTOT, mol.NORBTOT);
        std::vector<double> hd(np), wd(100 * mol.NATREAL, 0.0);
        double ed = 0.0;
        const double step = 0.001;
        DHCORE(xyz, hd.data(), wd.data(), ed, last, dir, step);

        auto core = [&](double shift, std::vector<double>& h, std::vector<double>& w, double& e) {
          Array2<double> moved = xyz;
          moved(dir, last) += shift;
          HCORE(moved, HCOREM, TWOEL, TWOEL, TWOEL2, e);
          h.assign(HCOREM.raw(), HCOREM.raw() + np);
          w.assign(TWOEL.raw(), TWOEL.raw() + 2000);
        };
        std::vector<double> hp, hm, wp, wm;
        double ep = 0.0, em = 0.0;
        core(step, hp, wp, ep);
        core(-step, hm, wm, em);
        for (long k = 0; k < np; ++k) EXPECT_NEAR(hd[k], hp[k] - hm[k], 1e-12) << method << " element " << k + 1;
        EXPECT_NEAR(ed, ep - em, 1e-12);
        // The moved atom's blocks end the list.
        int total = 0, own = 0;
        for (int i = 2; i <= last; ++i)
          for (int j = 1; j < i; ++j) {
            const int b = dhcoreBlockSize(mol.ATNUM(i), mol.ATNUM(j));
            total += b;
            if (i == last) own += b;
          }
        for (int k = 0; k < own; ++k)
          EXPECT_NEAR(wd[k], wp[total - own + k] - wm[total - own + k], 1e-12) << method << " integral " << k + 1;
      }
}

// The two-centre part of the Fock derivative at a frozen density is the difference of the Fock
// builds from the two displaced integral lists.
TEST(DFOCK2, EqualsTheDifferenceOfTheFockBuilds) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  const std::vector<GeoAtom> atoms = {{1, 0.1, -0.2, 0.3}, {8, 1.3, 0.1, -0.1}, {1, -0.2, 1.1, 0.4}, {6, 1.0, 1.2, 0.2}};
  for (int method : {1, 3, 4}) {
    testing::setJob(method, atoms, true, {});
    testing::setDensity(false);
    const auto& mol = MOLSPEC;
    const int last = mol.NATREAL;
    Array2<double> xyz{"test.xyz"};
    xyz.resize(3, mol.NATREAL);
    for (int a = 1; a <= mol.NATREAL; ++a)
      for (int c = 1; c <= 3; ++c) xyz(c, a) = GEOARR.GEO(c, a);
    const long np = packedIndex(mol.NORBTOT, mol.NORBTOT);
    std::vector<double> hd(np), wd(100 * mol.NATREAL, 0.0), fd(np, 0.0);
    double ed = 0.0;
    DHCORE(xyz, hd.data(), wd.data(), ed, last, 2, 0.001);
    DFOCK2(fd.data(), DENSMAT.PTOT.raw(), DENSMAT.PALPHA.raw(), wd.data(), mol.NATREAL, mol.ORBFST.raw(),
           mol.ORBMID.raw(), mol.ORBLST.raw(), last);
    auto fock = [&](double shift) {
      Array2<double> moved = xyz;
      moved(2, last) += shift;
      double e = 0.0;
      HCORE(moved, HCOREM, TWOEL, TWOEL, TWOEL2, e);
      std::vector<double> f(np, 0.0);
      FOCK2(f.data(), DENSMAT.PTOT.raw(), DENSMAT.PALPHA.raw(), TWOEL.raw(), TWOEL.raw(), TWOEL2.raw(), mol.NATREAL,
            mol.ORBFST.raw(), mol.ORBMID.raw(), mol.ORBLST.raw());
      return f;
    };
    const std::vector<double> fp = fock(0.001), fm = fock(-0.001);
    for (long k = 0; k < np; ++k) EXPECT_NEAR(fd[k], fp[k] - fm[k], 1e-12) << method << " element " << k + 1;
  }
}

// Scaled orbital-energy differences by block, and scale factors that stay finite and positive
// whatever the order of the levels.
TEST(DERI0, ScalesTheOrbitalEnergyDifferencesOfEachBlock) {
  struct Case {
    std::vector<double> e;
    double occ;
    int ncl, nop, nvirt;
    std::vector<double> ab;
  };
  const Case cases[] = {
      // closed-open, closed-virtual, open-virtual
      {{-10, -8, -2, 1, 3}, 1.0, 2, 1, 2, {8 / 1.001, 6 / 1.001, 5.5, 6.5, 4.5, 5.5, 3 / 1.001, 5 / 1.001}},
      // a full open level: the closed-open differences are divided by 0.001
      {{-10, -6, 1}, 2.0, 1, 1, 1, {4 / 0.001, 5.5, 7 / 2.001}},
      // no open shells: closed-virtual only
      {{-10, -8, 1, 3}, 0.0, 2, 0, 2, {5.5, 6.5, 4.5, 5.5}},
      // degenerate and inverted levels across the groups
      {{-5, -5, -6}, 1.0, 1, 1, 1, {0.0, -0.5, -1 / 1.001}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.e.size());
    std::vector<double> b(c.ab.size()), ab(c.ab.size());
    DERI0(c.e.data(), n, b.data(), ab.data(), c.occ, c.ncl, c.nop, c.nvirt);
    for (std::size_t k = 0; k < c.ab.size(); ++k) {
      EXPECT_NEAR(ab[k], c.ab[k], 1e-9 * std::abs(c.ab[k]) + 1e-12) << k;
      EXPECT_TRUE(std::isfinite(b[k]) && b[k] > 0.0) << k;
      if (c.ab[k] > 0.0) {
        EXPECT_NEAR(b[k], std::sqrt(1.0 / std::max(c.ab[k] - 2.36, 0.3 * c.ab[k])), 1e-12) << k;
      }
    }
  }
}

// Orthonormalisation by the metric: one vector is normalised, a vanishingly small one is made
// 1e15 times larger instead, and two vectors give an orthonormal pair spanning them.
TEST(DERI21, OrthonormalisesByTheMetric) {
  std::vector<double> one = {3.0, 0.0, 4.0};
  EXPECT_EQ(DERI21(one.data(), 1, 3, 3), 1);
  EXPECT_NEAR(one[0], 0.6, 1e-14);
  EXPECT_NEAR(one[2], 0.8, 1e-14);

  std::vector<double> tiny = {1e-15, 0.0, -2e-15};
  EXPECT_EQ(DERI21(tiny.data(), 1, 3, 3), 1);
  EXPECT_DOUBLE_EQ(tiny[0], 1.0);
  EXPECT_DOUBLE_EQ(tiny[2], -2.0);

  // Two vectors of equal weight, stored four reals apart: both directions are needed for 85 %.
  std::vector<double> two = {1.0, 1.0, 0.0, 9.0, 1.0, -1.0, 0.0, 9.0};
  ASSERT_EQ(DERI21(two.data(), 2, 4, 3), 2);
  auto dot = [&](int a, int b) {
    double s = 0.0;
    for (int k = 0; k < 3; ++k) s += two[4 * a + k] * two[4 * b + k];
    return s;
  };
  EXPECT_NEAR(dot(0, 0), 1.0, 1e-12);
  EXPECT_NEAR(dot(1, 1), 1.0, 1e-12);
  EXPECT_NEAR(dot(0, 1), 0.0, 1e-12);
  EXPECT_EQ(two[3], 9.0);  // the space between the vectors is not touched
}

// The state of one coordinate of a converged open-shell molecule, ready for the solver.
struct SolverCase {
  std::vector<double> b, ab, fmooff, fmoon, work;
  int npair = 0, lf = 0;
};

SolverCase prepareSolver(const std::string& extra) {
  setUpOpenShell(openShells()[3], extra);
  const int nvar = OPTVAR.NVAR;
  std::vector<double> x(OPTVAR.XPARAM.raw(), OPTVAR.XPARAM.raw() + nvar), g(nvar);
  double heat = 0.0;
  COMPFG(x.data(), true, heat, true, g.data(), false);
  const auto& mol = MOLSPEC;
  auto& ci = CIDIMS;
  ci.NCLGRP = mol.NCLOSED;
  ci.NOPGRP = mol.NOPENHI - mol.NCLOSED;
  ci.NVIRT = mol.NORBTOT - mol.NOPENHI;
  SolverCase s;
  s.npair = mol.NOPENHI * ci.NVIRT + ci.NCLGRP * ci.NOPGRP;
  s.lf = fmoonLength();
  s.b.resize(s.npair);
  s.ab.resize(s.npair);
  s.fmooff.resize(s.npair);
  s.fmoon.resize(s.lf);
  s.work.resize(mol.NORBTOT * mol.NORBTOT);
  DERI0(EIGVEC.EALPHA.raw(), mol.NORBTOT, s.b.data(), s.ab.data(), mol.OCCOPEN, ci.NCLGRP, ci.NOPGRP, ci.NVIRT);
  Array2<double> xyz{"test.xyz"};
  xyz.resize(3, mol.NATREAL);
  GMETRY(GEOARR.GEO, xyz);
  double gk = 0.0;
  DERI1(EIGVEC.CALPHA.raw(), mol.NORBTOT, xyz, 1, s.work.data(), gk, s.fmooff.data(), s.fmoon.data(), s.npair,
        s.b.data());
  return s;
}

// The solver converges below the threshold; a tighter threshold changes the relaxation only by
// about what the looser one allowed.
TEST(DERI2, ConvergesBelowTheThreshold) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  SolverCase s = prepareSolver(" DERI2");
  std::vector<double> store(31 * (2 * s.npair + s.lf));
  double loose = 0.0, tight = 0.0;
  const int n = MOLSPEC.NORBTOT;
  DERI2(EIGVEC.CALPHA.raw(), EIGVEC.EALPHA.raw(), n, s.npair, s.fmooff.data(), s.fmoon.data(), s.lf, s.work.data(),
        store.data(), static_cast<long>(store.size()), loose, 0.08, s.b.data(), s.ab.data(), 1);
  s = prepareSolver(" DERI2");
  DERI2(EIGVEC.CALPHA.raw(), EIGVEC.EALPHA.raw(), n, s.npair, s.fmooff.data(), s.fmoon.data(), s.lf, s.work.data(),
        store.data(), static_cast<long>(store.size()), tight, 1e-7, s.b.data(), s.ab.data(), 1);
  EXPECT_NE(tight, 0.0);
  EXPECT_NEAR(loose, tight, 0.05);
  CLOSE(6);
  const auto lines = ScratchFolder::lines("FOR006");
  EXPECT_EQ(countLines(lines, " RELAXATION ENDED IN DERI2 AFTER"), 2);
  // The residual of the last pass is the one that met the threshold.
  double last = 1.0;
  int passes = 0;
  for (const std::string& l : lines)
    if (l.find("TEST:") != std::string::npos) {
      last = std::stod(l.substr(l.find(':') + 1));
      ++passes;
    }
  EXPECT_GT(passes, 2);
  EXPECT_LE(last, 1e-7);
}

// Past its limits the solver stops the run with its messages: storage for a single trial vector
// leaves no room to improve it; a projected matrix that is singular at order 1 leaves no vector
// at all (without the singularity message, which needs a larger order).
TEST(DERI2, StopsCleanlyPastItsLimits) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  const int n = 6;
  {
    SolverCase s = prepareSolver("");
    std::vector<double> store(2 * s.npair + s.lf);
    double rel = 0.0;
    EXPECT_THROW(DERI2(EIGVEC.CALPHA.raw(), EIGVEC.EALPHA.raw(), n, s.npair, s.fmooff.data(), s.fmoon.data(), s.lf,
                       s.work.data(), store.data(), static_cast<long>(store.size()), rel, 1e-9, s.b.data(),
                       s.ab.data(), 1),
                 StopRun);
  }
  {
    SolverCase s = prepareSolver("");
    // With unit scale factors and no orbital-energy term the product of the first trial vector
    // is its bare response; orbital-energy differences that cancel it make the matrix zero.
    std::vector<double> unit(s.npair, 1.0), none(s.npair, 0.0), v = s.fmooff, p(s.npair), a(s.lf);
    ASSERT_EQ(DERI21(v.data(), 1, s.npair, s.npair), 1);
    DERI22(EIGVEC.CALPHA.raw(), n, s.npair, v.data(), p.data(), a.data(), unit.data(), none.data());
    std::vector<double> ab(s.npair, 0.0);
    for (int k = 0; k < s.npair; ++k)
      if (v[k] != 0.0) ab[k] = -p[k] / v[k];
    std::vector<double> store(31 * (2 * s.npair + s.lf));
    double rel = 0.0;
    EXPECT_THROW(DERI2(EIGVEC.CALPHA.raw(), EIGVEC.EALPHA.raw(), n, s.npair, s.fmooff.data(), s.fmoon.data(), s.lf,
                       s.work.data(), store.data(), static_cast<long>(store.size()), rel, 1e-9, unit.data(),
                       ab.data(), 1),
                 StopRun);
  }
  CLOSE(6);
  const auto lines = ScratchFolder::lines("FOR006");
  EXPECT_EQ(countLines(lines, " ANALYTICAL DERIVATIVES TOO INACCURATE FOR THIS"), 1);
  EXPECT_EQ(countLines(lines, " WORK.  JOB STOPPED HERE.  SEE MANUAL FOR IDEAS"), 1);
  EXPECT_EQ(countLines(lines, " ANALYTIC C.I. DERIVATIVES DO NOT WORK FOR THIS SYSTEM"), 1);
  EXPECT_EQ(countLines(lines, " ADD KEYWORD 'NOANCI' AND RESUBMIT"), 1);
  EXPECT_EQ(countLines(lines, " THE BAB MATRIX OF ORDER"), 0);
}

// A coordinate whose Fock derivative has no element between the groups needs no rotation
// between them: the solver is skipped, not stopped, and without active-space elements either
// the relaxation is zero.
TEST(DERI2, ZeroRightHandSideHasTheZeroSolution) {
  ScratchFolder folder;
  OPEN(6, "FOR006");
  SolverCase s = prepareSolver("");
  std::fill(s.fmooff.begin(), s.fmooff.end(), 0.0);
  std::fill(s.fmoon.begin(), s.fmoon.end(), 0.0);
  std::vector<double> store(31 * (2 * s.npair + s.lf));
  double rel = 1.5;
  DERI2(EIGVEC.CALPHA.raw(), EIGVEC.EALPHA.raw(), MOLSPEC.NORBTOT, s.npair, s.fmooff.data(), s.fmoon.data(), s.lf,
        s.work.data(), store.data(), static_cast<long>(store.size()), rel, 0.08, s.b.data(), s.ab.data(), 1);
  EXPECT_DOUBLE_EQ(rel, 1.5);
}

}  // namespace
}  // namespace quelt
