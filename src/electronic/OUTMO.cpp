// OUTMO - writes the molecular-orbital file FOR025 for an outside orbital-plotting program:
// title, counts, element codes, Cartesian coordinates, orbital ranges, Slater exponents, then
// the M.O. coefficients and eigenvalues (under UHF the beta set after them). The file is
// written from its start on every call.
// Reads  JOBTEXT.JOBTITLE, MOLSPEC, ZETAS, GEOARR.GEO (through GMETRY)    Writes  FOR025 (unit 25)
#include <string>

#include "control/control.h"
#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/storage.h"
#include "shared/units.h"

namespace quelt {
namespace {

// n x n values of a matrix with leading dimension n, column by column, seven to a line.
void writeMatrix(const double* c, int n) {
  FItems v;
  v.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (long k = 0; k < static_cast<long>(n) * n; ++k) v.emplace_back(c[k]);
  WRITEF(25, "(7F10.5)", v);
}

void writeValues(const double* e, int n) {
  FItems v;
  for (int i = 0; i < n; ++i) v.emplace_back(e[i]);
  WRITEF(25, "(7F10.5)", v);
}

}  // namespace

void OUTMO(const double* C, const double* CB, int UHF, const double* /*H*/, int n, const double* /*P*/,
           const double* /*W*/, const double* E, const double* EB) {
  const auto& mol = MOLSPEC;
  const auto& zeta = ZETAS;
  const int nat = mol.NATREAL;
  Array2<double> xyz("OUTMO.xyz", 3, SIZES.atoms);
  GMETRY(GEOARR.GEO, xyz);

  OPEN(25, GETNAM("FOR025"), FileStatus::Unknown, FileForm::Formatted);
  REWIND(25);
  WRITEF(25, "(A80)", JOBTEXT.JOBTITLE.substr(0, 80));
  WRITEF(25, "(3I5)", nat, n, mol.NELTOT);
  FItems codes;
  for (int i = 1; i <= nat; ++i) codes.emplace_back(mol.ATNUM(i));
  WRITEF(25, "(10I5)", codes);
  for (int i = 1; i <= nat; ++i) WRITEF(25, "(3F10.5)", xyz(1, i), xyz(2, i), xyz(3, i));
  FItems ranges;
  for (int i = 1; i <= nat; ++i) {
    ranges.emplace_back(mol.ORBFST(i));
    ranges.emplace_back(mol.ORBLST(i));
  }
  WRITEF(25, "(10I5)", ranges);
  // One stream: the s exponents of all atoms, then the p ones, then the d ones.
  FItems exponents;
  for (const auto* table : {&zeta.ZS, &zeta.ZP, &zeta.ZD})
    for (int i = 1; i <= nat; ++i) exponents.emplace_back((*table)(mol.ATNUM(i)));
  WRITEF(25, "(7F10.5)", exponents);
  writeMatrix(C, n);
  writeValues(E, n);
  if (UHF != 0) {
    writeMatrix(CB, n);
    writeValues(EB, n);
  }
  CLOSE(25);
}

}  // namespace quelt
