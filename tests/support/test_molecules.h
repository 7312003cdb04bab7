// Molecules that several whole-program tests run, as geometry lines of a data file.
#pragma once
#include <string>

namespace quelt::testing {

// Small molecules near their MNDO minima and transition states, in internal coordinates.
inline const char* const kWater = R"( O
 H    0.96  1
 H    0.96  1   104.5  1     0.0  0    1  2
)";
inline const char* const kAmmonia = R"( N
 H    1.01  1
 H    1.01  1   106.0  1      0.0  0    1  2
 H    1.01  1   106.0  1    112.0  1    1  2  3
)";
inline const char* const kFormaldehyde = R"( C
 O    1.22  1
 H    1.10  1   122.0  1      0.0  0    1  2
 H    1.10  1   122.0  1    180.0  1    1  2  3
)";
// Formaldehyde further from its minimum: several cycles of every optimiser.
inline const char* const kDistortedFormaldehyde = R"( C
 O    1.30  1
 H    1.00  1   115.0  1      0.0  0    1  2
 H    1.00  1   115.0  1    175.0  1    1  2  3
)";
// Ammonia near the planar structure of its inversion.
inline const char* const kPlanarAmmonia = R"( N
 H    1.00  1
 H    1.00  1   118.0  1      0.0  0    1  2
 H    1.00  1   118.0  1    178.0  1    1  2  3
)";
// HCN near the bridged structure of its isomerisation to HNC.
inline const char* const kBridgedHcn = R"( C
 N    1.20  1
 H    1.20  1    70.0  1
)";

// Water and formaldehyde in short unaligned lines: the dihedral left out where the third atom
// needs none, or given as a fixed zero.
inline const char* const kShortWater = " O\n H 0.96 1\n H 0.96 1 104.5 1 1 2\n";
inline const char* const kShortWaterWithDihedral = " O\n H 0.96 1\n H 0.96 1 104.5 1 0.0 0 1 2\n";
inline const char* const kShortFormaldehyde =
    " C\n O 1.22 1\n H 1.10 1 122.0 1 1 2\n H 1.10 1 122.0 1 180.0 1 1 2 3\n";

// Ethane with the dihedral H6-C2-C1-H3 given (degrees) and flagged: 1 optimised, 0 fixed, -1
// the path coordinate. The other methyl hydrogens of C2 are placed from H6, so the group turns
// as one.
inline std::string ethane(double dihedral, int flag) {
  return " C\n C    1.54  1\n H    1.10  1   110.0  1     0.0  0    1  2\n"
         " H    1.10  1   110.0  1   120.0  1    1  2  3\n H    1.10  1   110.0  1   240.0  1    1  2  3\n"
         " H    1.10  1   110.0  1  " +
         std::to_string(dihedral) + " " + std::to_string(flag) +
         "    2  1  3\n H    1.10  1   110.0  1   120.0  1    2  1  6\n"
         " H    1.10  1   110.0  1   240.0  1    2  1  6\n";
}

}  // namespace quelt::testing
