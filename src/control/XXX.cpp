// XXX - a variable name made of a letter and the atom numbers it involves: r21 for the bond of
// atom 2 to atom 1, a321 for an angle, d4321 for a dihedral. A number of ten or more takes two
// characters, the tens as the character 48 + n/10 and the units; a number below ten takes one.
#include <string>

#include "control/control.h"

namespace quelt {

void XXX(char letter, int i, int j, int k, int l, std::string& name) {
  name.assign(1, letter);
  for (int n : {i, j, k, l}) {
    if (n == 0) continue;
    if (n / 10 != 0) name.push_back(static_cast<char>(48 + n / 10));
    name.push_back(static_cast<char>(48 + n % 10));
  }
  name.resize(12, ' ');
}

}  // namespace quelt
