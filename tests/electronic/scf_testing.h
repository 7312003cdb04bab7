// Helpers for the Fock, density and SCF tests: small hand-built molecules in MOLSPEC, pair
// integral lists laid out pair by pair, and an independent dense Fock build from the same
// integrals expanded into a full four-index tensor with all eight permutations.
#pragma once
#include <cstddef>
#include <random>
#include <vector>

#include "linalg_testing.h"
#include "shared/array.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt::testing {

struct TestAtom {
  int element;
  int norb;  // 0, 1, 4 or 9
};

// One-centre integrals of a made-up element, so every term of the one-centre part shows.
struct OneCentre {
  double gss, gsp, gpp, gp2, hsp;
};

// Sizes the areas once and starts a new job, so every routine redoes its per-job set-up.
inline void freshJob() {
  static bool sized = false;
  if (!sized) {
    initialiseStorage(kSize220);
    sized = true;
  }
  ++CALCNO;
}

// Fills MOLSPEC with the atoms in order; returns the orbital count.
inline int setMolecule(const std::vector<TestAtom>& atoms) {
  auto& m = MOLSPEC;
  m.NATREAL = static_cast<int>(atoms.size());
  int next = 1;
  for (int a = 1; a <= m.NATREAL; ++a) {
    const TestAtom& t = atoms[static_cast<std::size_t>(a - 1)];
    m.ATNUM(a) = t.element;
    m.ORBFST(a) = next;
    m.ORBLST(a) = next + t.norb - 1;
    m.ORBMID(a) = t.norb == 9 ? next + 3 : next + t.norb - 1;
    next += t.norb;
  }
  m.NORBTOT = next - 1;
  return m.NORBTOT;
}

inline void setOneCentre(int element, const OneCentre& c) {
  CURTWO.GSS(element) = c.gss;
  CURTWO.GSP(element) = c.gsp;
  CURTWO.GPP(element) = c.gpp;
  CURTWO.GP2(element) = c.gp2;
  CURTWO.HSP(element) = c.hsp;
  CURTWO.GSD(element) = CURTWO.GPD(element) = CURTWO.GDD(element) = 0.0;
}

// Dense (mu nu | la si) over n orbitals, 0-based, all eight permutations.
struct Tensor {
  int n;
  std::vector<double> g;
  explicit Tensor(int n_) : n(n_), g(static_cast<std::size_t>(n_) * n_ * n_ * n_, 0.0) {}
  double& at(int a, int b, int c, int d) {
    return g[((static_cast<std::size_t>(a) * n + b) * n + c) * n + d];
  }
  void set(int a, int b, int c, int d, double v) {
    const int p[8][4] = {{a, b, c, d}, {b, a, c, d}, {a, b, d, c}, {b, a, d, c},
                         {c, d, a, b}, {d, c, a, b}, {c, d, b, a}, {d, c, b, a}};
    for (auto& q : p) at(q[0], q[1], q[2], q[3]) = v;
  }
};

// The s/p orbital pairs of an atom in packed order: (1,1), (2,1), (2,2), (3,1), ...
inline std::vector<std::pair<int, int>> pairsOf(int first, int count) {
  std::vector<std::pair<int, int>> p;
  for (int i = 0; i < count; ++i)
    for (int j = 0; j <= i; ++j) p.emplace_back(first + i, first + j);
  return p;
}

// A random molecular pair list (pairs II > JJ in order, blocks 100/10/10/1, none for an atom
// without orbitals; a nine-orbital atom uses its s/p block) and the same integrals in the tensor.
inline std::vector<double> randomPairList(const std::vector<TestAtom>& atoms, Tensor& t, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> w;
  const auto& m = MOLSPEC;
  for (int ii = 1; ii <= m.NATREAL; ++ii)
    for (int jj = 1; jj < ii; ++jj) {
      const int na = std::min(atoms[static_cast<std::size_t>(ii - 1)].norb, 4);
      const int nb = std::min(atoms[static_cast<std::size_t>(jj - 1)].norb, 4);
      if (na == 0 || nb == 0) continue;
      for (auto [i, j] : pairsOf(m.ORBFST(ii) - 1, na))
        for (auto [k, l] : pairsOf(m.ORBFST(jj) - 1, nb)) {
          const double v = u(gen);
          w.push_back(v);
          t.set(i, j, k, l, v);
        }
    }
  return w;
}

// One-centre integrals of every atom into the tensor (s, then p orbitals; hydrogen-like atoms
// only (ss|ss)).
inline void addOneCentre(Tensor& t) {
  const auto& m = MOLSPEC;
  for (int a = 1; a <= m.NATREAL; ++a) {
    const int n = m.ORBMID(a) - m.ORBFST(a) + 1;
    if (n <= 0) continue;
    const int e = m.ATNUM(a), s = m.ORBFST(a) - 1;
    t.set(s, s, s, s, CURTWO.GSS(e));
    if (e < 3) continue;
    for (int p = s + 1; p < s + n; ++p) {
      t.set(s, s, p, p, CURTWO.GSP(e));
      t.set(s, p, s, p, CURTWO.HSP(e));
      t.set(p, p, p, p, CURTWO.GPP(e));
      for (int q = s + 1; q < p; ++q) {
        t.set(p, p, q, q, CURTWO.GP2(e));
        t.set(p, q, p, q, 0.5 * (CURTWO.GPP(e) - CURTWO.GP2(e)));
      }
    }
  }
}

// F = H + J(PTOT) - K(P) from the tensor, packed.
inline Vec denseFock(Tensor& t, const Vec& H, const Vec& ptot, const Vec& p) {
  const int n = t.n;
  Vec f(H);
  for (int mu = 0; mu < n; ++mu)
    for (int nu = 0; nu <= mu; ++nu) {
      double s = 0.0;
      for (int la = 0; la < n; ++la)
        for (int si = 0; si < n; ++si)
          s += packedAt(ptot, la + 1, si + 1) * t.at(mu, nu, la, si) - packedAt(p, la + 1, si + 1) * t.at(mu, la, nu, si);
      f[static_cast<std::size_t>(mu) * (mu + 1) / 2 + nu] += s;
    }
  return f;
}

inline Vec randomSymmetric(int n, unsigned seed, double lo = -0.5, double hi = 0.5) {
  return randomVec(packedSize(n), seed, lo, hi);
}

}  // namespace quelt::testing
