// IJKL, the two-electron integrals over the active M.O.s, against a plain four-index transform
// of the dense integral tensor.
#include <gtest/gtest.h>

#include <vector>

#include "electronic/electronic.h"
#include "scf_testing.h"
#include "shared/storage.h"

namespace quelt {
namespace {

using testing::Tensor;
using testing::TestAtom;
using testing::Vec;

// The active M.O.s are numbers ncore + 1 to ncore + nactmo; with ncore = 2 and nactmo = 3 they are
// 3, 4 and 5.
struct IjklCase {
  const char* name;
  int method;
  std::vector<TestAtom> atoms;
  int ncore, nactmo;
};
void PrintTo(const IjklCase& c, std::ostream* os) {
  *os << c.name << ": method " << c.method << ", " << c.atoms.size() << " atoms, " << c.nactmo << " active M.O.s";
}

class IjklTest : public ::testing::TestWithParam<IjklCase> {};

// The same integrals are laid down twice, in the pair list that goes to TWOEL and in the dense
// tensor t that feeds the reference sum. The two must agree element by element, or the comparison
// means nothing.
TEST_P(IjklTest, MatchesFourIndexTransformOfTheDenseIntegrals) {
  const IjklCase& c = GetParam();
  testing::freshJob();
  METHPEP.METHIDX = c.method;
  SOLIDS.NTVEC = 0;
  const int n = testing::setMolecule(c.atoms);
  for (const TestAtom& a : c.atoms) testing::setOneCentre(a.element, {12.1, 10.3, 11.2, 9.7, 1.3});
  Tensor t(n);
  std::vector<double> list;
  if (c.method == 4) {
    // One Coulomb value per pair, orbital-less atoms included, between diagonal products.
    std::vector<double> g = testing::randomVec(64, 7u, 2.0, 9.0);
    std::size_t next = 0;
    for (int a = 2; a <= MOLSPEC.NATREAL; ++a)
      for (int b = 1; b < a; ++b) {
        // A value is taken and listed even if one atom has no orbitals. The loops below then set
        // nothing in the tensor, but the list keeps its place for that pair, so later pairs are
        // not shifted.
        const double v = g[next++];
        list.push_back(v);
        for (int p = MOLSPEC.ORBFST(a); p <= MOLSPEC.ORBLST(a); ++p)
          for (int q = MOLSPEC.ORBFST(b); q <= MOLSPEC.ORBLST(b); ++q) t.set(p - 1, p - 1, q - 1, q - 1, v);
      }
  } else {
    list = testing::randomPairList(c.atoms, t, 11u);
  }
  testing::addOneCentre(t);
  for (std::size_t k = 0; k < list.size(); ++k) TWOEL(static_cast<int>(k + 1)) = list[k];
  // The coefficients need not be orthonormal: the transform is linear in each of its four M.O.s,
  // so random columns test it just as well.
  const Vec C = testing::randomVec(static_cast<std::size_t>(n) * n, 5u);
  const int npair = c.nactmo * (c.nactmo + 1) / 2;
  std::vector<double> W(static_cast<std::size_t>(n) * c.nactmo * npair);
  // The first argument points at the first active column, ncore columns of n coefficients into C;
  // the second is the whole matrix.
  IJKL(C.data() + static_cast<long>(c.ncore) * n, C.data(), c.ncore, c.nactmo, W.data(), static_cast<long>(W.size()));

  auto mo = [&](int i, int j, int k, int l) {  // (ij|kl) over M.O.s i, j, k, l (1-based, all M.O.s)
    double s = 0.0;
    auto cc = [&](int a, int m) { return C[static_cast<std::size_t>(m - 1) * n + a]; };
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        const double ab = cc(a, i) * cc(b, j);
        if (ab == 0.0) continue;
        for (int d = 0; d < n; ++d)
          for (int e = 0; e < n; ++e) s += ab * t.at(a, b, d, e) * cc(d, k) * cc(e, l);
      }
    return s;
  };
  for (int i = 1, ij = 1; i <= c.nactmo; ++i)
    for (int j = 1; j <= i; ++j, ++ij)
      for (int l = 1; l <= c.nactmo; ++l) {
        for (int k = 1; k <= n; ++k) {
          // In W the index k runs over all n M.O.s, while i, j and l count from the first active
          // one and need ncore added.
          const double want = mo(c.ncore + i, c.ncore + j, k, c.ncore + l);
          // k runs fastest, then l, then the pair ij. With nactmo = 3, the element k = 1, l = 2,
          // ij = 3 lies at offset (2 * 3 + 1) n = 7n.
          EXPECT_NEAR(W[(static_cast<std::size_t>(ij - 1) * c.nactmo + (l - 1)) * n + (k - 1)], want, 1e-10)
              << "W(" << k << "," << l << "," << ij << ")";
        }
        for (int k = 1; k <= c.nactmo; ++k) {
          const double want = mo(c.ncore + i, c.ncore + j, c.ncore + k, c.ncore + l);
          // CIINTS is read with all four indices active. Swapping i with j, k with l, or the two
          // pairs leaves a real integral unchanged, so each of these orders must return the same
          // value.
          for (double got : {CIINTS(i, j, k, l), CIINTS(j, i, k, l), CIINTS(i, j, l, k), CIINTS(k, l, i, j),
                             CIINTS(l, k, j, i)})
            EXPECT_NEAR(got, want, 1e-10) << i << j << k << l;
        }
      }
}

INSTANTIATE_TEST_SUITE_P(
    Molecules, IjklTest,
    ::testing::Values(IjklCase{"sp_s_d_and_point_charge", 1, {{6, 4}, {1, 1}, {24, 9}, {104, 0}, {7, 4}}, 2, 3},
                      IjklCase{"one_active_orbital", 3, {{6, 4}, {1, 1}, {1, 1}}, 2, 1},
                      IjklCase{"mindo3_one_value_per_pair", 4, {{6, 4}, {104, 0}, {1, 1}, {7, 4}}, 3, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelt
