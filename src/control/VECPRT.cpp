// VECPRT - prints a symmetric matrix held as a packed lower triangle, six columns to a block,
// fifty lines to a page; rows and columns are labelled by atom when the order is the number
// of atoms, by orbital when it is the number of orbitals, and by number otherwise (always for
// a negative order).
// Reads  MOLSPEC, ELEMTAB
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/control.h"
#include "shared/format.h"
#include "shared/storage.h"

namespace quelt {
namespace {

void blockHeader(const std::vector<MatrixLabel>& labels, int c, int e) {
  FItems items;
  for (int m = c; m < c + e; ++m) {
    const auto& l = labels[static_cast<std::size_t>(m - 1)];
    items.emplace_back(l.type);
    items.emplace_back(l.symbol);
    items.emplace_back(l.number);
  }
  WRITEF(6, "('0',/,13X,10(1X,A2,1X,A2,I3,2X))", items);
  FItems dashes;
  for (int m = 1; m <= 2 * e + 1; ++m) dashes.emplace_back("------");
  WRITEF(6, "(' ',21A6)", dashes);
}

}  // namespace

void VECPRT(const double* matrix, int n) {
  const int order = std::abs(n);
  if (order == 0) return;
  const auto& mol = MOLSPEC;
  std::vector<MatrixLabel> labels;
  if (mol.NATREAL != 0 && n == mol.NATREAL) {
    labels = atomLabels();
  } else if (mol.NATREAL != 0 && n == mol.ORBLST(mol.NATREAL)) {
    labels = orbitalLabels();
  } else {
    labels = plainLabels(order);
  }

  int lines = 8;
  int c = 1;
  for (;;) {
    const int e = std::min(order - c + 1, 6);
    blockHeader(labels, c, e);
    int rows = 0;
    for (int r = c; r <= order; ++r) {
      ++rows;
      if (lines + rows > 50) {
        WRITEF(6, "('1')");
        blockHeader(labels, c, e);
        lines = 4;
        rows = 0;
      }
      const auto& l = labels[static_cast<std::size_t>(r - 1)];
      FItems items{l.type, l.symbol, l.number};
      const long base = packedIndex(r, 1) - 1;
      for (int s = c; s <= std::min(c + e - 1, r); ++s) items.emplace_back(matrix[base + s - 1]);
      WRITEF(6, "(' ',A2,1X,A2,I5,10F11.6)", items);
    }
    if (c + e - 1 >= order) return;
    lines += rows + 4;
    if (order - (c + e - 1) + lines > 50) {
      WRITEF(6, "('1')");
      lines = 4;
    }
    c += e;
  }
}

void VECPRT(const Array1<double>& matrix, int n) {
  const long order = std::abs(n);
  matrix.check(1, static_cast<int>(order * (order + 1) / 2));
  VECPRT(matrix.raw(), n);
}

}  // namespace quelt

namespace quelt {

std::vector<MatrixLabel> atomLabels() {
  const auto& mol = MOLSPEC;
  std::vector<MatrixLabel> labels;
  for (int a = 1; a <= mol.NATREAL; ++a) labels.push_back({"  ", ELEMTAB.ELSYM(mol.ATNUM(a)), a});
  return labels;
}

std::vector<MatrixLabel> orbitalLabels() {
  static const char* const types[9] = {" S", "PX", "PY", "PZ", "X2", "XZ", "Z2", "YZ", "XY"};
  const auto& mol = MOLSPEC;
  std::vector<MatrixLabel> labels;
  for (int a = 1; a <= mol.NATREAL; ++a)
    for (int o = mol.ORBFST(a); o <= mol.ORBLST(a); ++o)
      labels.push_back({types[std::min(o - mol.ORBFST(a), 8)], ELEMTAB.ELSYM(mol.ATNUM(a)), a});
  return labels;
}

std::vector<MatrixLabel> plainLabels(int n) {
  std::vector<MatrixLabel> labels;
  for (int i = 1; i <= n; ++i) labels.push_back({"  ", "  ", i});
  return labels;
}

}  // namespace quelt
