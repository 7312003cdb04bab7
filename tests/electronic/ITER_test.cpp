#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "control/control.h"
#include "electronic/electronic.h"
#include "scf_testing.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

using namespace testing;

constexpr double kGss = 12.848;  // one-centre repulsion of the hydrogen-like atoms, eV
constexpr double kU = -11.396427;  // their one-electron energy, eV

// A chain of hydrogen-like atoms (one s orbital each) with a distance-screened repulsion, an
// electron-core attraction on the diagonal and resonance between neighbours: a small system
// whose SCF behaves like a real one, built from numbers the test chooses.
struct Chain {
  int n = 0;
  Vec H;
  std::vector<double> w;
  Tensor t{1};
};

double gammaOf(double r) { return 14.397 / std::sqrt(r * r + (14.397 / kGss) * (14.397 / kGss)); }

Chain makeChain(const std::vector<double>& bonds, double beta) {
  Chain c;
  c.n = static_cast<int>(bonds.size()) + 1;
  std::vector<double> x(1, 0.0);
  for (double b : bonds) x.push_back(x.back() + b);
  std::vector<TestAtom> atoms(static_cast<std::size_t>(c.n), TestAtom{1, 1});
  setMolecule(atoms);
  setOneCentre(1, {kGss, 0, 0, 0, 0});
  c.H.assign(packedSize(c.n), 0.0);
  c.t = Tensor(c.n);
  double ecore = 0.0;
  for (int i = 1; i <= c.n; ++i) {
    double h = kU;
    for (int j = 1; j <= c.n; ++j)
      if (j != i) h -= gammaOf(std::fabs(x[i - 1] - x[j - 1]));
    c.H[packedIndex(i, i) - 1] = h;
    c.t.set(i - 1, i - 1, i - 1, i - 1, kGss);
    for (int j = 1; j < i; ++j) {
      const double r = std::fabs(x[i - 1] - x[j - 1]);
      c.H[packedIndex(i, j) - 1] = beta * std::exp(-2.0 * (r - 0.74));
      c.w.push_back(gammaOf(r));
      c.t.set(i - 1, i - 1, j - 1, j - 1, gammaOf(r));
      ecore += gammaOf(r);
    }
  }
  CORENRG.ECORE = ecore;
  ATPARM.ATHSUM = 0.0;
  for (int i = 1; i <= c.n; ++i) ORBDIAG.ORBP0(i) = 1.0;
  METHPEP.METHIDX = 1;
  SOLIDS.NTVEC = 0;
  return c;
}

void useKeywords(const std::string& keys) {
  freshJob();
  KEYLINE = padded(keys, 241);
  OPTCTL = OptctlArea{};
  OPTCTL.PASSFLG = 1;
  GRADVEC.GNORM = 0.0;
  PATHCT.PATHAT = 0;
}

void closedShell(int pairs) {
  auto& m = MOLSPEC;
  m.NELTOT = 2 * pairs;
  m.NELALF = m.NELBET = 0;
  m.NCLOSED = m.NOPENHI = pairs;
  m.OCCOPEN = 2.0;
}

void unrestricted(int alpha, int beta) {
  auto& m = MOLSPEC;
  m.NELTOT = alpha + beta;
  m.NELALF = alpha;
  m.NELBET = beta;
  m.NCLOSED = m.NOPENHI = 0;
  m.OCCOPEN = 1.0;
}

// Occupied part of the eigenvectors of a packed matrix: the density sum of the lowest nocc.
Vec densityOf(const Vec& f, int n, int nocc, double occ) {
  Vec a = f, e(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n) * n);
  HQRII(a.data(), n, n, e.data(), v.data());
  Vec p(packedSize(n), 0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j)
      for (int k = 0; k < nocc; ++k)
        p[packedIndex(i, j) - 1] += occ * v[static_cast<std::size_t>(k) * n + i - 1] * v[static_cast<std::size_t>(k) * n + j - 1];
  return p;
}

double halfTrace(const Vec& p, const Vec& h, const Vec& f) { return HELECT(static_cast<int>(std::lround(std::sqrt(2.0 * p.size()))), p.data(), h.data(), f.data()); }

// Independent reference: plain Roothaan iterations on dense matrices with simple density mixing,
// run far past the program's tolerance. Returns the electronic energy, eV.
double referenceRHF(Chain& c, int pairs) {
  Vec half(packedSize(c.n), 0.0);
  for (int i = 1; i <= c.n; ++i) half[packedIndex(i, i) - 1] = static_cast<double>(pairs) / c.n;
  double e = 0.0;
  for (int it = 0; it < 2000; ++it) {
    Vec ptot(half.size());
    for (std::size_t k = 0; k < half.size(); ++k) ptot[k] = 2.0 * half[k];
    const Vec f = denseFock(c.t, c.H, ptot, half);
    const Vec next = densityOf(f, c.n, pairs, 1.0);
    double change = 0.0;
    for (std::size_t k = 0; k < half.size(); ++k) {
      change = std::max(change, std::fabs(next[k] - half[k]));
      half[k] = 0.5 * half[k] + 0.5 * next[k];
    }
    e = 2.0 * halfTrace(half, c.H, f);
    if (change < 1e-13) break;
  }
  return e;
}

double referenceUHF(Chain& c, int na, int nb) {
  Vec pa(packedSize(c.n), 0.0), pb(packedSize(c.n), 0.0);
  for (int i = 1; i <= c.n; ++i) {
    pa[packedIndex(i, i) - 1] = static_cast<double>(na) / c.n * (i % 2 ? 1.2 : 0.8);
    pb[packedIndex(i, i) - 1] = static_cast<double>(nb) / c.n * (i % 2 ? 0.8 : 1.2);
  }
  double e = 0.0;
  for (int it = 0; it < 4000; ++it) {
    Vec ptot(pa.size());
    for (std::size_t k = 0; k < pa.size(); ++k) ptot[k] = pa[k] + pb[k];
    const Vec fa = denseFock(c.t, c.H, ptot, pa), fb = denseFock(c.t, c.H, ptot, pb);
    const Vec na2 = densityOf(fa, c.n, na, 1.0), nb2 = nb > 0 ? densityOf(fb, c.n, nb, 1.0) : Vec(pb.size(), 0.0);
    double change = 0.0;
    for (std::size_t k = 0; k < pa.size(); ++k) {
      change = std::max({change, std::fabs(na2[k] - pa[k]), std::fabs(nb2[k] - pb[k])});
      pa[k] = 0.5 * pa[k] + 0.5 * na2[k];
      pb[k] = 0.5 * pb[k] + 0.5 * nb2[k];
    }
    e = halfTrace(pa, c.H, fa) + halfTrace(pb, c.H, fb);
    if (change < 1e-13) break;
  }
  return e;
}

double runIter(Chain& c) {
  Array1<double> h("test.H", static_cast<int>(c.H.size())), w("test.W", static_cast<int>(std::max<std::size_t>(c.w.size(), 1)));
  for (std::size_t k = 0; k < c.H.size(); ++k) h(static_cast<int>(k + 1)) = c.H[k];
  for (std::size_t k = 0; k < c.w.size(); ++k) w(static_cast<int>(k + 1)) = c.w[k];
  double ee = 0.0;
  ITER(h, w, w, w, ee, true, true);
  return ee;
}

Vec packedOf(const Array1<double>& a, int n) { return Vec(a.raw(), a.raw() + packedSize(n)); }

const std::vector<double> kHexatriene{0.74, 1.10, 0.74, 1.10, 0.74};

// The converged closed-shell energy agrees with an independent dense SCF; the final density
// holds the electrons, is idempotent, and the Fock matrix left behind is the one of that density.
TEST(ITER, ClosedShellChainMatchesDenseReference) {
  TrapsOn traps;
  useKeywords(" 1SCF");
  Chain c = makeChain(kHexatriene, -3.0);
  closedShell(3);
  const double ee = runIter(c);
  EXPECT_NEAR(ee, referenceRHF(c, 3), 1e-5);
  EXPECT_EQ(ITCOUNT.NSCF, 1);
  EXPECT_EQ(ITCOUNT.SCFSTAT, 1);
  const Vec p = packedOf(DENSMAT.PTOT, c.n), half = packedOf(DENSMAT.PALPHA, c.n);
  double trace = 0.0;
  for (int i = 1; i <= c.n; ++i) trace += packedAt(p, i, i);
  EXPECT_NEAR(trace, 6.0, 1e-10);
  const Vec full = unpack(half, c.n), sq = naiveProduct(full, full, c.n, c.n, c.n);
  for (std::size_t k = 0; k < sq.size(); ++k) EXPECT_NEAR(sq[k], full[k], 1e-3);
  const Vec f = denseFock(c.t, c.H, p, half);
  for (std::size_t k = 0; k < f.size(); ++k) EXPECT_NEAR(FOCKM.FALPHA(static_cast<int>(k + 1)), f[k], 1e-10);
  EXPECT_NEAR(ee, 2.0 * halfTrace(half, c.H, f), 1e-10);
}

// The convergers change the road, not the destination.
TEST(ITER, SameEnergyWithDefaultPulayAndShift) {
  TrapsOn traps;
  const char* keys[] = {" 1SCF", " 1SCF PULAY", " 1SCF SHIFT=5", " 1SCF SHIFT=15", " 1SCF PULAY SHIFT=5"};
  double reference = 0.0;
  for (const char* k : keys) {
    SCOPED_TRACE(k);
    useKeywords(k);
    Chain c = makeChain(kHexatriene, -3.0);
    closedShell(3);
    if (reference == 0.0) reference = referenceRHF(c, 3);
    EXPECT_NEAR(runIter(c), reference, 1e-5);
    EXPECT_EQ(ITCOUNT.SCFSTAT, 1);
  }
}

// H2: the density is fixed by symmetry, so E = 2 (H11 + H21) + ((ss|ss) + (s1 s1|s2 s2)) / 2;
// with PULAY the Fock and density matrices commute exactly at every step.
TEST(ITER, HydrogenMoleculeClosedForm) {
  TrapsOn traps;
  for (const char* k : {" 1SCF", " 1SCF PULAY", " 1SCF SHIFT=2"}) {
    SCOPED_TRACE(k);
    useKeywords(k);
    Chain c = makeChain({0.74}, -6.0);
    closedShell(1);
    const double exact = 2.0 * (c.H[0] + c.H[1]) + 0.5 * (kGss + c.w[0]);
    EXPECT_NEAR(runIter(c), exact, 1e-9);
  }
}

// A lone hydrogen-like atom in UHF: one alpha electron in its s orbital, E = U.
TEST(ITER, UnrestrictedHydrogenAtom) {
  TrapsOn traps;
  useKeywords(" 1SCF UHF");
  Chain c = makeChain({}, 0.0);
  unrestricted(1, 0);
  EXPECT_NEAR(runIter(c), kU, 1e-12);
  EXPECT_NEAR(DENSMAT.PALPHA(1), 1.0, 1e-12);
  EXPECT_NEAR(DENSMAT.PBETA(1), 0.0, 1e-12);
}

TEST(ITER, UnrestrictedDoubletChainMatchesDenseReference) {
  TrapsOn traps;
  for (const char* k : {" 1SCF UHF", " 1SCF UHF PULAY"}) {
    SCOPED_TRACE(k);
    useKeywords(k);
    Chain c = makeChain({0.74, 1.2, 0.74, 1.2}, -3.0);
    unrestricted(3, 2);
    EXPECT_NEAR(runIter(c), referenceUHF(c, 3, 2), 1e-5);
    double na = 0.0, nb = 0.0;
    for (int i = 1; i <= c.n; ++i) {
      na += DENSMAT.PALPHA(packedIndex(i, i));
      nb += DENSMAT.PBETA(packedIndex(i, i));
    }
    EXPECT_NEAR(na, 3.0, 1e-10);
    EXPECT_NEAR(nb, 2.0, 1e-10);
  }
}

// A later call of the job starts from the density the previous call left, so at the same
// geometry it needs fewer iterations and gives the same energy.
TEST(ITER, LaterCallStartsFromThePreviousDensity) {
  TrapsOn traps;
  useKeywords(" 1SCF ITER");
  Chain c = makeChain(kHexatriene, -3.0);
  closedShell(3);
  OPEN(6, "iter_restart.txt");
  const double e1 = runIter(c);
  const double e2 = runIter(c);
  CLOSE(6);
  EXPECT_NEAR(e1, e2, 1e-5);
  EXPECT_EQ(ITCOUNT.NSCF, 2);
  std::ifstream in("iter_restart.txt");
  std::vector<int> counts;
  for (std::string l; std::getline(in, l);)
    if (l.rfind(" NO. OF ITERATIONS =", 0) == 0) counts.push_back(std::stoi(l.substr(20)));
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_LT(counts[1], counts[0]);
  std::remove("iter_restart.txt");
}

std::vector<std::string> linesOf(const char* file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// An SCF that cannot converge in its iterations ends the run: the failure lines, termination
// code 9 and SCF status 2. In a SADDLE job only the DELTAE/DELTAP line is printed.
TEST(ITER, FailureEndsTheRunWithCodeNine) {
  TrapsOn traps;
  const struct { const char* keys; bool title; } cases[] = {{" 1SCF ITRY=2", true}, {" 1SCF ITRY=2 SADDLE", false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.keys);
    useKeywords(k.keys);
    Chain c = makeChain(kHexatriene, -3.0);
    closedShell(3);
    ITCOUNT.TERMCODE = 0;
    std::remove("iter_fail.txt");
    OPEN(6, "iter_fail.txt");
    EXPECT_THROW(runIter(c), StopRun);
    CLOSE(6);
    EXPECT_EQ(ITCOUNT.TERMCODE, 9);
    EXPECT_EQ(ITCOUNT.SCFSTAT, 2);
    const auto lines = linesOf("iter_fail.txt");
    auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("DELTAE=") != std::string::npos; });
    ASSERT_NE(at, lines.end());
    const long i = at - lines.begin();
    ASSERT_GE(i, 2);
    EXPECT_EQ(lines[static_cast<std::size_t>(i - 2)], "");
    EXPECT_EQ(lines[static_cast<std::size_t>(i - 1)], "");
    EXPECT_EQ(at->substr(0, 18), "          DELTAE= ");
    EXPECT_EQ(at->substr(30, 13), "     DELTAP= ");
    const std::string title = "          \"\"\"\"\"\"\"\"\"\"\"\"\"UNABLE TO ACHIEVE SELF-CONSISTENCE";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), title), k.title ? 1 : 0);
    std::remove("iter_fail.txt");
  }
}

// The criterion line and the warning for a criterion below 1.D-12; the SCF still converges.
TEST(ITER, TinyCriterionIsPrintedWithItsWarning) {
  TrapsOn traps;
  useKeywords(" 1SCF SCFCRT=1.D-13");
  Chain c = makeChain(kHexatriene, -3.0);
  closedShell(3);
  std::remove("iter_scfcrt.txt");
  OPEN(6, "iter_scfcrt.txt");
  const double ee = runIter(c);
  CLOSE(6);
  EXPECT_NEAR(ee, referenceRHF(c, 3), 1e-8);
  const auto lines = linesOf("iter_scfcrt.txt");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "  SCF CRITERION =    0.1000E-12");
  EXPECT_EQ(lines[3], "   THERE IS A RISK OF INFINITE LOOPING WITH THE SCFCRT LESS THAN 1.D-12");
  std::remove("iter_scfcrt.txt");
}

// A negative criterion has no square root: the run stops with a message instead of trapping.
TEST(ITER, NegativeCriterionStopsCleanly) {
  TrapsOn traps;
  useKeywords(" 1SCF SCFCRT=-1.D-6");
  Chain c = makeChain(kHexatriene, -3.0);
  closedShell(3);
  std::remove("iter_neg.txt");
  OPEN(6, "iter_neg.txt");
  EXPECT_THROW(runIter(c), StopRun);
  CLOSE(6);
  EXPECT_EQ(linesOf("iter_neg.txt"), std::vector<std::string>{" SCFCRT MUST NOT BE NEGATIVE"});
  std::remove("iter_neg.txt");
}

// The density file written for the molecule starts the SCF at the converged density; a missing
// file is a run-time error.
TEST(ITER, OldDensityFileStartsTheSCF) {
  TrapsOn traps;
  useKeywords(" 1SCF");
  Chain c = makeChain(kHexatriene, -3.0);
  closedShell(3);
  const double ee = runIter(c);
  std::remove("FOR010");
  OPEN(10, "FOR010", FileStatus::Unknown, FileForm::Unformatted);
  RecordWriter().put(DENSMAT.PALPHA.raw(), static_cast<long>(packedSize(c.n))).writeTo(10);
  CLOSE(10);
  useKeywords(" 1SCF OLDENS ITER");
  c = makeChain(kHexatriene, -3.0);
  closedShell(3);
  OPEN(6, "iter_oldens.txt");
  EXPECT_NEAR(runIter(c), ee, 1e-5);
  CLOSE(6);
  CLOSE(10);
  int iterations = 0;
  for (const auto& l : linesOf("iter_oldens.txt"))
    if (l.rfind(" NO. OF ITERATIONS =", 0) == 0) iterations = std::stoi(l.substr(20));
  EXPECT_LE(iterations, 6);
  std::remove("iter_oldens.txt");

  std::remove("FOR010");
  useKeywords(" 1SCF OLDENS");
  c = makeChain(kHexatriene, -3.0);
  closedShell(3);
  EXPECT_THROW(runIter(c), RuntimeError);
  CLOSE(10);
  std::remove("FOR010");
}

// Without the full-SCF flag the routine builds the Fock matrix once from the current density
// and returns its energy.
TEST(ITER, WithoutFullSCFOnlyEvaluatesTheCurrentDensity) {
  TrapsOn traps;
  useKeywords(" 1SCF");
  Chain c = makeChain(kHexatriene, -3.0);
  closedShell(3);
  runIter(c);
  const Vec p = packedOf(DENSMAT.PTOT, c.n), half = packedOf(DENSMAT.PALPHA, c.n);
  Array1<double> h("test.H", static_cast<int>(c.H.size())), w("test.W", static_cast<int>(c.w.size()));
  for (std::size_t k = 0; k < c.H.size(); ++k) h(static_cast<int>(k + 1)) = c.H[k] + 0.01;
  for (std::size_t k = 0; k < c.w.size(); ++k) w(static_cast<int>(k + 1)) = c.w[k];
  Vec shiftedH(c.H);
  for (double& x : shiftedH) x += 0.01;
  double ee = 0.0;
  ITER(h, w, w, w, ee, false, true);
  EXPECT_NEAR(ee, 2.0 * halfTrace(half, shiftedH, denseFock(c.t, shiftedH, p, half)), 1e-10);
  EXPECT_EQ(packedOf(DENSMAT.PTOT, c.n), p);
}

// A level shift acts from the first iteration of the job that asks for it, also when an
// earlier job without a shift left a converged density behind: the iterations then take
// another road than the same job without the shift.
TEST(ITER, ShiftActsAfterAConvergedJobWithoutIt) {
  TrapsOn traps;
  std::vector<std::vector<std::string>> roads;
  for (const char* k : {" 1SCF PL", " 1SCF PL SHIFT=5"}) {
    useKeywords(k);
    Chain c = makeChain(kHexatriene, -3.0);
    closedShell(3);
    std::remove("iter_shift.txt");
    OPEN(6, "iter_shift.txt");
    runIter(c);
    CLOSE(6);
    std::vector<std::string> road;
    for (const auto& l : linesOf("iter_shift.txt"))
      if (l.rfind(" ITERATION", 0) == 0) road.push_back(l.substr(47, 14));  // the energy
    roads.push_back(road);
    std::remove("iter_shift.txt");
  }
  ASSERT_FALSE(roads[0].empty());
  ASSERT_FALSE(roads[1].empty());
  EXPECT_NE(roads[0][0], roads[1][0]);
}

}  // namespace
}  // namespace quelt


namespace quelt {
namespace {

// Heats of formation through the whole chain: molecule set-up, core Hamiltonian and integrals,
// SCF, core-core energy and the atoms' heats. H2 at 0.74 angstrom; a lone hydrogen atom in UHF
// has E = Uss, so its heat is the heat of formation of the atom, 52.102 kcal/mol.
TEST(ITER, HydrogenHeatsOfFormation) {
  TrapsOn traps;
  const struct { const char* keys; int atoms; double heat; } cases[] = {
      {" 1SCF GEO-OK", 2, 2.82814},   {" AM1 1SCF GEO-OK", 2, -3.68646}, {" PM3 1SCF GEO-OK", 2, -12.70923},
      {" 1SCF UHF", 1, 52.102},       {" AM1 1SCF UHF", 1, 52.102}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    freshJob();
    loadInitialData();
    KEYLINE = padded(c.keys, 241);
    auto& zm = ZMCONN;
    zm.NATALL = c.atoms;
    for (int i = 1; i <= c.atoms; ++i) {
      zm.ATLAB(i) = 1;
      zm.NA(i) = zm.NB(i) = zm.NC(i) = 0;
      GEOARR.GEO(1, i) = GEOARR.GEO(2, i) = GEOARR.GEO(3, i) = 0.0;
    }
    zm.NA(1) = 99;
    if (c.atoms == 2) GEOARR.GEO(3, 2) = 0.74;
    Array2<double> xyz("test.xyz", 3, SIZES.atoms);
    std::remove("iter_h2.txt");
    OPEN(6, "iter_h2.txt");
    GMETRY(GEOARR.GEO, xyz);
    MOLDAT(0);
    OPTCTL.PASSFLG = 1;
    GRADVEC.GNORM = 0.0;
    HCORE(xyz, HCOREM, TWOEL, TWOEL, TWOEL2, CORENRG.ECORE);
    ITER(HCOREM, TWOEL, TWOEL, TWOEL2, ELENRG.EELEC, true, true);
    CLOSE(6);
    std::remove("iter_h2.txt");
    const double heat = (CORENRG.ECORE + ELENRG.EELEC) * 23.061 + ATPARM.ATHSUM;
    // the electronic energy in closed form from the matrices the set-up and HCORE left
    const double closed = c.atoms == 1 ? HCOREM(1) : 2.0 * (HCOREM(1) + HCOREM(2)) + 0.5 * (CURTWO.GSS(1) + TWOEL(1));
    EXPECT_NEAR(ELENRG.EELEC, closed, 1e-9);
    EXPECT_NEAR(heat, c.heat, 5e-5);
  }
}

}  // namespace
}  // namespace quelt
