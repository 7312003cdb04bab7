// QLTSYB - the molecule summary for a modelling package on unit 16: the atoms with their
// coordinates and charges, the orbital energies around the highest occupied one, the heat and the
// ionisation potential, the charge and the dipole. A failed write is said on the listing and the
// rest is given up; the run goes on.
// Reads  MOLSPEC.NORBTOT, the arguments    Writes unit 16
#include "properties/properties.h"
#include "shared/format.h"
#include "shared/storage.h"

namespace quelt {

void QLTSYB(int N, const double* XYZ, const double* Q, int K, const double* EIG, int NOCCUP, double HF, double IP,
            int ICHARGE, double DIP) {
  constexpr int kUnit = 16;
  connectInterfaceUnit();
  auto failed = [] { WRITEF(6, "(A)", "Error writing SYBYL QUELT output"); };
  if (!WRITEFChecked(kUnit, "(2I4)", K, N)) return failed();
  for (int i = 1; i <= N; ++i) {
    const double* x = XYZ + 3 * (i - 1);
    if (!WRITEFChecked(kUnit, "(4F12.6)", x[0], x[1], x[2], Q[i - 1])) return failed();
  }
  // The two orbitals below the highest occupied one and the two above it, each in its place;
  // an orbital the molecule does not have is written as 0, so the record always holds four
  // energies before the count.
  FItems orbitals;
  for (int m = NOCCUP - 1; m <= NOCCUP + 2; ++m)
    orbitals.emplace_back(m >= 1 && m <= MOLSPEC.NORBTOT ? EIG[m - 1] : 0.0);
  orbitals.emplace_back(NOCCUP);
  if (!WRITEFChecked(kUnit, "(4F12.6,2X,I4,2X,'HOMOs,LUMOs,# of occupied MOs')", orbitals)) return failed();
  if (!WRITEFChecked(kUnit, "(2F12.6,4X,'HF and IP')", HF, IP)) return failed();
  if (ICHARGE != 0) DIP = 0.0;
  if (!WRITEFChecked(kUnit, "(I4,F10.3,'  Charge,Dipole Moment')", ICHARGE, DIP)) return failed();
}

}  // namespace quelt
