// What the tests of the configuration interaction share: a determinant code that applies
// creation and annihilation operators with their fermionic signs, the Hamiltonian of the active
// space built from the M.O. integrals, and a random active space set up in the C.I. tables.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "scf_testing.h"
#include "shared/storage.h"

namespace quelt::testing {


// ---- microstates and the C.I. matrix

// A determinant over 2n spin orbitals in the order alpha(1), beta(1), alpha(2), ...: bit
// 2(o-1) is alpha of orbital o, bit 2(o-1)+1 its beta.
using Det = unsigned;
inline int spinOrbital(int o, int spin) { return 2 * (o - 1) + spin; }

// a_q then a+_p on det; false when the result vanishes; sign the fermionic sign.
inline bool excite(Det& det, int p, int q, double& sign) {
  if (!(det & (1u << q))) return false;
  det &= ~(1u << q);
  if (__builtin_popcount(det & ((1u << q) - 1)) % 2) sign = -sign;
  if (det & (1u << p)) return false;
  if (__builtin_popcount(det & ((1u << p) - 1)) % 2) sign = -sign;
  det |= 1u << p;
  return true;
}

// The active-space Hamiltonian, applied determinant by determinant: orbital energies ECIMO on
// the diagonal, off-diagonal one-electron terms that remove the reference mean field, and the
// full two-electron operator over the integrals XY.
inline std::map<Det, double> applyH(Det det, int n, const std::vector<double>& ecimo) {
  const auto& xy = CIINTS;
  const auto& occ = CIWRK.OCCREF;
  std::map<Det, double> out;
  for (int s = 0; s < 2; ++s)
    for (int p = 1; p <= n; ++p)
      for (int q = 1; q <= n; ++q) {
        double h = p == q ? ecimo[static_cast<std::size_t>(p - 1)] : 0.0;
        if (p != q)
          for (int j = 1; j <= n; ++j) h -= occ(j) * (2.0 * xy(p, q, j, j) - xy(p, j, q, j));
        Det d = det;
        double sign = 1.0;
        if (excite(d, spinOrbital(p, s), spinOrbital(q, s), sign)) out[d] += sign * h;
      }
  for (int s = 0; s < 2; ++s)
    for (int u = 0; u < 2; ++u)
      for (int p = 1; p <= n; ++p)
        for (int q = 1; q <= n; ++q)
          for (int r = 1; r <= n; ++r)
            for (int t = 1; t <= n; ++t) {
              // 1/2 (pq|rt) a+(p s) a+(r u) a(t u) a(q s)
              Det d = det;
              double sign = 1.0;
              if (!excite(d, spinOrbital(r, u), spinOrbital(t, u), sign)) continue;
              // a(q s) then a+(p s) acting after the inner pair: apply as one more excitation
              if (!excite(d, spinOrbital(p, s), spinOrbital(q, s), sign)) continue;
              out[d] += 0.5 * sign * xy(p, q, r, t);
            }
  return out;
}

// The inner pair a+(r u) a(t u) applied first, then a+(p s) a(q s), is the operator
// a+p aq a+r at = a+p a+r at aq + delta(q r) a+p at; the second term is removed here.
inline std::map<Det, double> applyTwoElectronCorrection(Det det, int n) {
  const auto& xy = CIINTS;
  std::map<Det, double> out;
  for (int s = 0; s < 2; ++s)
    for (int p = 1; p <= n; ++p)
      for (int t = 1; t <= n; ++t) {
        double h = 0.0;
        for (int q = 1; q <= n; ++q) h += xy(p, q, q, t);
        Det d = det;
        double sign = 1.0;
        if (excite(d, spinOrbital(p, s), spinOrbital(t, s), sign)) out[d] -= 0.5 * sign * h;
      }
  return out;
}

inline Det detOf(int k, int n) {
  Det d = 0;
  for (int o = 1; o <= n; ++o) {
    if (ROTMAT.MSALPH(o, k)) d |= 1u << spinOrbital(o, 0);
    if (ROTMAT.MSBETA(o, k)) d |= 1u << spinOrbital(o, 1);
  }
  return d;
}

// Random active-space integrals with the eight-fold symmetry, orbital energies and reference
// occupations; the microstates of nalpha and nbeta electrons in ROTMAT with their alpha counts.
inline int setUpActiveSpace(int n, int nalpha, int nbeta, std::vector<double>& ecimo, unsigned seed) {
  testing::freshJob();
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j)
      for (int k = 1; k <= n; ++k)
        for (int l = 1; l <= k; ++l) {
          if (packedIndex(k, l) > packedIndex(i, j)) continue;
          const double v = (i == j && k == l) ? 5.0 + u(gen) : 0.5 * u(gen);
          CIINTS(i, j, k, l) = CIINTS(j, i, k, l) = CIINTS(i, j, l, k) = CIINTS(j, i, l, k) = v;
          CIINTS(k, l, i, j) = CIINTS(l, k, i, j) = CIINTS(k, l, j, i) = CIINTS(l, k, j, i) = v;
        }
  ecimo.assign(static_cast<std::size_t>(n), 0.0);
  for (int i = 1; i <= n; ++i) {
    ecimo[static_cast<std::size_t>(i - 1)] = -3.0 + i + 0.3 * u(gen);
    CIWRK.OCCREF(i) = i <= n / 2 ? 1.0 : i == n / 2 + 1 ? 0.5 : 0.0;
  }
  static int a[kActiveOrbitals * kPermColumns], b[kActiveOrbitals * kPermColumns];
  int na = 0, nb = 0;
  PERM(a, nalpha, n, kActiveOrbitals, na);
  PERM(b, nbeta, n, kActiveOrbitals, nb);
  int k = 0;
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) {
      ++k;
      for (int o = 1; o <= n; ++o) {
        ROTMAT.MSALPH(o, k) = a[i * kActiveOrbitals + o - 1];
        ROTMAT.MSBETA(o, k) = b[j * kActiveOrbitals + o - 1];
      }
      MECIW.NALMIC(k) = nalpha;
    }
  return k;
}

}  // namespace quelt::testing
