// Size sets: the capacities each program fixes before the first job. The shared areas are sized
// from the set once at start-up and never grow or shrink while jobs run.
#pragma once

namespace quelt {

struct SizeSet {
  int heavyAtoms;  // atoms with s and p orbitals
  int lightAtoms;  // atoms with one s orbital
  int atoms;       // N: atoms including dummy atoms and translation vectors
  int orbitals;    // O = 4 x heavy + light
  int variables;   // V = 3 N
  long integrals;  // W: two-electron integrals
  long packed() const { return static_cast<long>(orbitals) * (orbitals + 1) / 2; }  // P
};

// Fixed in every set.
inline constexpr int kElements = 107;      // E: element codes
inline constexpr int kActiveOrbitals = 10;  // C.I. active space
inline constexpr int kPathPoints = 200;     // reaction-path points
inline constexpr int kEspPoints = 50000;    // ESP sampling points

inline constexpr SizeSet kSize220{100, 120, 220, 520, 660, 1244280L};
inline constexpr SizeSet kSize320{150, 170, 320, 770, 960, 2773730L};
inline constexpr SizeSet kSize420{200, 220, 420, 1020, 1260, 4908180L};

static_assert(kSize220.orbitals == 4 * kSize220.heavyAtoms + kSize220.lightAtoms);
static_assert(kSize320.orbitals == 4 * kSize320.heavyAtoms + kSize320.lightAtoms);
static_assert(kSize420.orbitals == 4 * kSize420.heavyAtoms + kSize420.lightAtoms);
static_assert(kSize220.variables == 3 * kSize220.atoms && kSize420.variables == 3 * kSize420.atoms);

// The set of this program, fixed by its main before the first job.
extern SizeSet SIZES;

}  // namespace quelt
