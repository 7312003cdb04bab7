// MATOUT - prints column vectors with a value above each (eigenvectors with their
// eigenvalues, normal modes with their frequencies), six columns to a block and forty rows to
// a page; rows are labelled by orbital when there is one row per orbital, with an empty line
// before each atom's s orbital.
// Reads  MOLSPEC, ELEMTAB
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/control.h"
#include "shared/format.h"
#include "shared/storage.h"

namespace quelt {

void MATOUT(const double* vectors, const double* values, int ncol, int& nrow, int ndim) {
  const auto& mol = MOLSPEC;
  std::vector<MatrixLabel> labels;
  if (mol.NATREAL != 0 && nrow == mol.ORBLST(mol.NATREAL)) {
    labels = orbitalLabels();
  } else {
    nrow = std::abs(nrow);
    labels = plainLabels(nrow);
  }
  if (ncol <= 0 || nrow <= 0) return;

  int ka = 1;
  int kb = std::min(ncol, 6);
  for (;;) {
    FItems numbers;
    for (int k = ka; k <= kb; ++k) numbers.emplace_back(k);
    WRITEF(6, "(/,/,/,/,3X,' ROOT NO.',I5,9I12)", numbers);
    if (values[0] != 0.0) {
      FItems v;
      for (int k = ka; k <= kb; ++k) v.emplace_back(values[k - 1]);
      WRITEF(6, "(/,8X,10F12.5)", v);
    }
    WRITEF(6, "('  ')");
    int la = 1;
    int lb = std::min(nrow, 40);
    for (;;) {
      for (int i = la; i <= lb; ++i) {
        const auto& l = labels[static_cast<std::size_t>(i - 1)];
        if (l.type == " S") WRITEF(6, "('  ')");
        FItems items{l.type, l.symbol, l.number};
        for (int k = ka; k <= kb; ++k)
          items.emplace_back(vectors[static_cast<long>(k - 1) * ndim + (i - 1)]);
        WRITEF(6, "(2(1X,A2),I4,F10.5,10F12.5)", items);
      }
      if (lb >= nrow) break;
      WRITEF(6, "('1')");
      la = lb + 1;
      lb = std::min(nrow, lb + 40);
    }
    if (kb == ncol) return;
    ka = kb + 1;
    kb = std::min(ncol, kb + 6);
    if (nrow > 25) WRITEF(6, "('1')");
  }
}

}  // namespace quelt
