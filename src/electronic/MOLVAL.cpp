// MOLVAL - the bonding contribution of each molecular orbital: FACTOR times the part of
// c^T P c that couples orbitals of different atoms (each atom pair counted in both orders),
// listed for every M.O., occupied or not.
// Reads  MOLSPEC (NATREAL, ORBFST, ORBLST), C and P as passed
#include <cstddef>
#include <vector>

#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/storage.h"

namespace quelt {

void MOLVAL(const double* C, const double* P, int NORBTOT, double FACTOR) {
  const auto& mol = MOLSPEC;
  const int n = NORBTOT;
  if (n <= 0) return;
  // The atom of each orbital, so that same-atom pairs can be left out.
  std::vector<int> atomOf(static_cast<std::size_t>(n) + 1, 0);
  for (int a = 1; a <= mol.NATREAL; ++a)
    for (int k = mol.ORBFST(a); k <= mol.ORBLST(a) && k <= n; ++k) atomOf[static_cast<std::size_t>(k)] = a;

  FItems values;
  values.reserve(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const double* c = C + static_cast<long>(i - 1) * n - 1;  // c[k] = C(k, i)
    double sum = 0.0;
    for (int k = 2; k <= n; ++k)
      for (int l = 1; l < k; ++l)
        if (atomOf[static_cast<std::size_t>(k)] != atomOf[static_cast<std::size_t>(l)])
          sum += c[k] * P[packedIndex(k, l) - 1] * c[l];
    // Each unordered pair stands for both of its orders.
    values.emplace_back(FACTOR * 2.0 * sum);
  }
  WRITEF(6, "(10F8.4)", values);
}

}  // namespace quelt
