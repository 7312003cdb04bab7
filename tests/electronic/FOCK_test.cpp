#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "electronic/electronic.h"
#include "scf_testing.h"
#include "shared/storage.h"

namespace quelt {
namespace {

using namespace testing;

const OneCentre kOxygenLike{15.42, 14.48, 14.52, 12.98, 3.94};
const OneCentre kHydrogenLike{12.848, 0.0, 0.0, 0.0, 0.0};

void setElements() {
  setOneCentre(8, kOxygenLike);
  setOneCentre(6, {12.23, 11.47, 11.08, 9.84, 2.43});
  setOneCentre(1, kHydrogenLike);
  setOneCentre(24, {6.0, 4.15, 5.0, 3.5, 1.1});
  setOneCentre(104, {0, 0, 0, 0, 0});
}

Vec fockOf(const Vec& H, const Vec& ptot, const Vec& p, const Vec& pb, const std::vector<double>& w,
           const std::vector<double>& wj, const std::vector<double>& wk) {
  Vec f(H);
  const auto& m = MOLSPEC;
  FOCK2(f.data(), ptot.data(), p.data(), w.data(), wj.data(), wk.data(), m.NATREAL, m.ORBFST.raw(), m.ORBMID.raw(),
        m.ORBLST.raw());
  FOCK1(f.data(), ptot.data(), p.data(), pb.data());
  return f;
}

double worstDifference(const Vec& a, const Vec& b) {
  double worst = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  return worst;
}

struct MoleculeCase {
  const char* name;
  std::vector<TestAtom> atoms;
};

const MoleculeCase kMolecules[] = {
    {"H2", {{1, 1}, {1, 1}}},
    {"water, oxygen first", {{8, 4}, {1, 1}, {1, 1}}},
    {"water, hydrogens first", {{1, 1}, {1, 1}, {8, 4}}},
    {"CO with a point charge between", {{6, 4}, {104, 0}, {8, 4}}},
    {"HCOOH-like chain", {{1, 1}, {6, 4}, {8, 4}, {8, 4}, {1, 1}}},
};

// The packed build from the pair list must equal the plain four-index build from the same
// integrals, for both spins of a UHF density and for the RHF density.
TEST(FOCK, MatchesDenseFourIndexBuildForMolecules) {
  TrapsOn traps;
  unsigned seed = 11;
  for (const auto& c : kMolecules) {
    SCOPED_TRACE(c.name);
    freshJob();
    setElements();
    METHPEP.METHIDX = 1;
    SOLIDS.NTVEC = 0;
    const int n = setMolecule(c.atoms);
    Tensor t(n);
    const auto w = randomPairList(c.atoms, t, seed++);
    addOneCentre(t);
    const Vec H = randomSymmetric(n, seed++);
    const Vec pa = randomSymmetric(n, seed++), pb = randomSymmetric(n, seed++);
    Vec ptot(pa.size());
    for (std::size_t k = 0; k < pa.size(); ++k) ptot[k] = pa[k] + pb[k];
    EXPECT_LE(worstDifference(fockOf(H, ptot, pa, pb, w, w, w), denseFock(t, H, ptot, pa)), 1e-12) << "alpha";
    EXPECT_LE(worstDifference(fockOf(H, ptot, pb, pa, w, w, w), denseFock(t, H, ptot, pb)), 1e-12) << "beta";
    Vec half(ptot.size());
    for (std::size_t k = 0; k < ptot.size(); ++k) half[k] = 0.5 * ptot[k];
    EXPECT_LE(worstDifference(fockOf(H, ptot, half, half, w, w, w), denseFock(t, H, ptot, half)), 1e-12) << "RHF";
  }
}

// MINDO/3: one value per pair serves every orbital product (mu mu | nu nu) of the two atoms.
TEST(FOCK, MindoPairsUseOneValueEach) {
  TrapsOn traps;
  freshJob();
  setElements();
  METHPEP.METHIDX = 4;
  SOLIDS.NTVEC = 0;
  const std::vector<TestAtom> atoms{{6, 4}, {1, 1}, {8, 4}};
  const int n = setMolecule(atoms);
  Tensor t(n);
  std::vector<double> w;
  const auto& m = MOLSPEC;
  for (int ii = 1; ii <= m.NATREAL; ++ii)
    for (int jj = 1; jj < ii; ++jj) {
      const double g = 3.0 + 0.5 * ii + 0.25 * jj;
      w.push_back(g);
      for (int i = m.ORBFST(ii); i <= m.ORBLST(ii); ++i)
        for (int j = m.ORBFST(jj); j <= m.ORBLST(jj); ++j) t.set(i - 1, i - 1, j - 1, j - 1, g);
    }
  addOneCentre(t);
  const Vec H = randomSymmetric(n, 3), pa = randomSymmetric(n, 4), pb = randomSymmetric(n, 5);
  Vec ptot(pa.size());
  for (std::size_t k = 0; k < pa.size(); ++k) ptot[k] = pa[k] + pb[k];
  EXPECT_LE(worstDifference(fockOf(H, ptot, pa, pb, w, w, w), denseFock(t, H, ptot, pa)), 1e-12);
  METHPEP.METHIDX = 1;
}

// With translation vectors the list holds a block for every pair JJ <= II, self pairs included.
// With zero self-pair blocks and the molecular integrals for the others, the periodic build must
// give the molecular Fock matrix; a nine-orbital atom's block holds only its s/p integrals, so
// the pairs after it still read their own integrals.
TEST(FOCK, PeriodicListWithEmptySelfPairsGivesTheMolecularMatrix) {
  TrapsOn traps;
  const MoleculeCase cases[] = {
      {"water", {{8, 4}, {1, 1}, {1, 1}}},
      {"two atoms", {{6, 4}, {8, 4}}},
      {"nine-orbital atom first", {{24, 9}, {1, 1}, {8, 4}}},
  };
  unsigned seed = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshJob();
    setElements();
    METHPEP.METHIDX = 1;
    SOLIDS.NTVEC = 0;
    const int n = setMolecule(c.atoms);
    Tensor t(n);
    const auto w = randomPairList(c.atoms, t, seed++);
    const Vec H = randomSymmetric(n, seed++), pa = randomSymmetric(n, seed++), pb = randomSymmetric(n, seed++);
    Vec ptot(pa.size());
    for (std::size_t k = 0; k < pa.size(); ++k) ptot[k] = pa[k] + pb[k];
    const Vec molecular = fockOf(H, ptot, pa, pb, w, w, w);

    // The same integrals in the periodic layout: for each pair JJ <= II every (I >= J) of II's
    // s/p orbitals and (K >= L) of JJ's, the pair's molecular value (zero for a self pair).
    std::vector<double> wj;
    const auto& m = MOLSPEC;
    std::size_t next = 0;
    for (int ii = 1; ii <= m.NATREAL; ++ii)
      for (int jj = 1; jj <= ii; ++jj) {
        const int na = m.ORBMID(ii) - m.ORBFST(ii) + 1, nb = m.ORBMID(jj) - m.ORBFST(jj) + 1;
        const std::size_t size = static_cast<std::size_t>(na * (na + 1) / 2) * (nb * (nb + 1) / 2);
        for (std::size_t k = 0; k < size; ++k) wj.push_back(jj == ii ? 0.0 : w[next + k]);
        if (jj != ii) next += size;
      }
    ++CALCNO;
    SOLIDS.NTVEC = 1;
    EXPECT_LE(worstDifference(fockOf(H, ptot, pa, pb, {}, wj, wj), molecular), 1e-12);
    SOLIDS.NTVEC = 0;
  }
}

// A self pair of a one-orbital atom adds the Coulomb term once (two halves) and no exchange.
TEST(FOCK, PeriodicSelfPairOfOneOrbitalAtomAddsCoulombOnly) {
  TrapsOn traps;
  freshJob();
  setElements();
  setOneCentre(1, {0, 0, 0, 0, 0});
  METHPEP.METHIDX = 1;
  SOLIDS.NTVEC = 1;
  setMolecule({{1, 1}});
  const Vec H{0.0}, p{0.8}, ptot{1.6};
  const std::vector<double> wj{2.5}, wk{7.0};
  Vec f(H);
  const auto& m = MOLSPEC;
  FOCK2(f.data(), ptot.data(), p.data(), nullptr, wj.data(), wk.data(), 1, m.ORBFST.raw(), m.ORBMID.raw(),
        m.ORBLST.raw());
  EXPECT_DOUBLE_EQ(f[0], 1.6 * 2.5);
  SOLIDS.NTVEC = 0;
}

}  // namespace
}  // namespace quelt
