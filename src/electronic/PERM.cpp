// PERM - every way of placing NSPINEL electrons of one spin in NACTMO active orbitals, as
// columns of occupation numbers (1 occupied, 0 empty), in lexicographic order of the occupied
// orbitals with the highest orbital varying fastest: for 2 of 4, 1100 1010 1001 0110 0101 0011.
// Writes ARRTAB (NDIM, 60), NARR
#include <vector>

#include "electronic/electronic.h"
#include "shared/format.h"

namespace quelt {

void PERM(int* ARRTAB, int NSPINEL, int NACTMO, int NDIM, int& NARR) {
  NARR = 0;
  if (NACTMO < NSPINEL) {
    WRITEF(6, "(' NUMBER OF PARTICLES,',I3,' GREATER THAN NO. ', 'OF STATES,',I3)", NSPINEL, NACTMO);
    return;
  }
  if (NSPINEL < 0) return;
  // pos[0..NSPINEL-1]: the occupied orbitals of the current arrangement, increasing.
  std::vector<int> pos(static_cast<std::size_t>(NSPINEL));
  for (int k = 0; k < NSPINEL; ++k) pos[static_cast<std::size_t>(k)] = k + 1;
  int made = 0;
  for (;;) {
    ++made;
    if (made > kPermColumns) {
      // Only the first columns fit; each one beyond them is reported.
      WRITEF(6, "(' NUMBER OF PERMUTATIONS TOO GREAT, LIMIT 60')");
    } else {
      int* col = ARRTAB + static_cast<long>(made - 1) * NDIM;
      for (int i = 0; i < NACTMO; ++i) col[i] = 0;
      for (int p : pos) col[p - 1] = 1;
      NARR = made;
    }
    // Next arrangement: the last position that can still move right moves by one, and those
    // after it follow it closely.
    int k = NSPINEL - 1;
    while (k >= 0 && pos[static_cast<std::size_t>(k)] == NACTMO - NSPINEL + k + 1) --k;
    if (k < 0) break;
    ++pos[static_cast<std::size_t>(k)];
    for (int j = k + 1; j < NSPINEL; ++j) pos[static_cast<std::size_t>(j)] = pos[static_cast<std::size_t>(j - 1)] + 1;
  }
}

}  // namespace quelt
