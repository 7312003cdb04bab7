// DENROT - the bond orders split by symmetry: each atom pair's block of the total density is
// turned into the pair's own frame (z along the bond) and its squared elements are summed by
// component (s sigma; p sigma, p pi; d sigma, d pi, d delta). The table over the components
// of all atoms carries each component's total over the other atoms on its diagonal.
// Reads  DENSMAT.PTOT, MOLSPEC, GEOARR (through GMETRY), ELEMTAB.ELSYM    Writes  SCRAREA (the
//        packed table)
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "control/control.h"
#include "electronic/electronic.h"
#include "shared/array.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/storage.h"

namespace quelt {
namespace {

// Bond-frame orbitals 1..9 (s; p sigma, two p pi; d sigma, two d pi, two d delta): component
// within the atom, label, and their place in the rotation coefficients.
constexpr int kComponent[9] = {1, 2, 3, 3, 4, 5, 5, 6, 6};
constexpr const char* kLabels = "S-SIGMAP-SIGMA  P-PI   P-PI D-SIGMA  D-PI   D-PI  D-DELL D-DELL";
constexpr int kBlock[9] = {1, 2, 2, 2, 3, 3, 3, 3, 3};
constexpr int kRow[9] = {3, 4, 2, 3, 1, 4, 3, 2, 5};  // molecular-frame orbital -> slot
constexpr int kCol[9] = {3, 3, 2, 4, 3, 2, 4, 1, 5};  // bond-frame orbital -> slot
// First bond-frame orbital of each component, for its label.
constexpr int kComponentOrbital[6] = {1, 2, 3, 5, 6, 8};
constexpr int kLinesPerPage = 50;
constexpr int kColumnsPerBlock = 6;

int componentCount(int orbitals) { return orbitals == 1 ? 1 : orbitals == 4 ? 3 : orbitals == 9 ? 6 : 0; }
int shellCount(int orbitals) { return orbitals == 1 ? 1 : orbitals == 4 ? 2 : 3; }

struct Component {
  std::string label, symbol;
  int atom;
};

// The squared density elements of pair (I, J), J < I, in the pair frame, summed into the 9 x 9
// component block (I's component by row, J's by column).
void pairComponents(const double* P, int fi, int ni, int fj, int nj, const double xi[3], const double xj[3],
                    double block[9][9]) {
  double C[75], R;
  COE(xi[0], xi[1], xi[2], xj[0], xj[1], xj[2], shellCount(ni), shellCount(nj), C, R);
  double T[9][9] = {};  // T[r][c]: molecular-frame orbital r, bond-frame orbital c
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c)
      if (kBlock[r] == kBlock[c]) T[r][c] = C[coeIndex(kBlock[r], kRow[r], kCol[c])];
  double PT[9][9] = {};  // P T over I's orbitals
  for (int r = 0; r < ni; ++r)
    for (int e = 0; e < nj; ++e) {
      double s = 0.0;
      for (int q = 0; q < nj; ++q) s += P[packedIndex(fi + r, fj + q) - 1] * T[q][e];
      PT[r][e] = s;
    }
  for (int c = 0; c < ni; ++c)
    for (int e = 0; e < nj; ++e) {
      double s = 0.0;
      for (int r = 0; r < ni; ++r) s += T[r][c] * PT[r][e];
      block[kComponent[c] - 1][kComponent[e] - 1] += s * s;
    }
}

// The packed table over orbitals, then compacted to the packed table over components.
void buildTable(const Array2<double>& xyz, double* table) {
  const auto& mol = MOLSPEC;
  const double* P = DENSMAT.PTOT.raw();
  long kept = 0;
  const long n = static_cast<long>(mol.NORBTOT) * (mol.NORBTOT + 1) / 2;
  for (long k = 0; k < n; ++k) table[k] = -1.0;
  for (int I = 1; I <= mol.NATREAL; ++I) {
    const int fi = mol.ORBFST(I), ni = mol.ORBLST(I) - fi + 1;
    if (ni <= 0) continue;
    const double xi[3] = {xyz(1, I), xyz(2, I), xyz(3, I)};
    for (int J = 1; J <= I; ++J) {
      const int fj = mol.ORBFST(J), nj = mol.ORBLST(J) - fj + 1;
      if (nj <= 0) continue;
      double block[9][9];
      for (auto& row : block)
        for (double& v : row) v = -1.0;
      for (int r = 0; r < componentCount(ni); ++r)
        for (int s = 0; s < componentCount(nj); ++s) block[r][s] = 0.0;
      if (J < I) {
        const double xj[3] = {xyz(1, J), xyz(2, J), xyz(3, J)};
        pairComponents(P, fi, ni, fj, nj, xi, xj, block);
      }
      for (int r = 0; r < ni; ++r)
        for (int s = 0; s < (J == I ? r + 1 : nj); ++s) table[packedIndex(fi + r, fj + s) - 1] = block[r][s];
    }
  }
  // Rows and columns beyond an atom's components hold -1: what is left, in order, is the packed
  // triangle over the components.
  for (long k = 0; k < n; ++k)
    if (table[k] > -0.1) table[kept++] = table[k];
}

// Each diagonal element becomes its component's total over all the other atoms.
void rowSums(double* table, int nc) {
  std::vector<double> sum(static_cast<std::size_t>(nc), 0.0);
  for (int i = 1; i <= nc; ++i)
    for (int j = 1; j <= i; ++j) {
      const double v = table[packedIndex(i, j) - 1];
      sum[static_cast<std::size_t>(i - 1)] += v;
      if (j != i) sum[static_cast<std::size_t>(j - 1)] += v;
    }
  for (int i = 1; i <= nc; ++i) table[packedIndex(i, i) - 1] = sum[static_cast<std::size_t>(i - 1)];
}

std::vector<Component> components() {
  const auto& mol = MOLSPEC;
  std::vector<Component> list;
  const std::string labels = kLabels;
  for (int a = 1; a <= mol.NATREAL; ++a) {
    const int nc = componentCount(mol.ORBLST(a) - mol.ORBFST(a) + 1);
    for (int k = 0; k < nc; ++k)
      list.push_back({labels.substr(static_cast<std::size_t>(7 * (kComponentOrbital[k] - 1)), 7),
                      ELEMTAB.ELSYM(mol.ATNUM(a)), a});
  }
  return list;
}

void printHeader(const std::vector<Component>& comp, int c0, int c1, bool repeated) {
  FItems labels, atoms, dashes;
  for (int c = c0; c <= c1; ++c) {
    const Component& k = comp[static_cast<std::size_t>(c - 1)];
    labels.emplace_back(k.label);
    atoms.emplace_back(k.symbol);
    atoms.emplace_back(k.atom);
  }
  for (int g = 0; g < 2 * (c1 - c0 + 1) + 1; ++g) dashes.emplace_back("------");
  WRITEF(6, repeated ? "(/17X,10(1X,A7,3X))" : "(/16X,10(1X,A7,3X))", labels);
  WRITEF(6, repeated ? "( 17X,10(2X,A2,I3,4X))" : "(15X,10(2X,A2,I3,4X))", atoms);
  WRITEF(6, "(20A6)", dashes);
}

// Column blocks of six components, fifty lines to a page.
void printTable(const double* table, const std::vector<Component>& comp) {
  const int nc = static_cast<int>(comp.size());
  int line = 8;
  for (int c0 = 1; c0 <= nc; c0 += kColumnsPerBlock) {
    const int c1 = std::min(nc, c0 + kColumnsPerBlock - 1);
    if (c0 > 1) {
      line += 4;
      if (line + (nc - c0 + 1) > kLinesPerPage) {
        WRITEF(6, "('1')");
        line = 4;
      }
    }
    printHeader(comp, c0, c1, false);
    for (int r = c0; r <= nc; ++r) {
      if (line + 1 > kLinesPerPage) {
        WRITEF(6, "('1')");
        printHeader(comp, c0, c1, true);
        line = 4;
      }
      ++line;
      const Component& k = comp[static_cast<std::size_t>(r - 1)];
      FItems row{FItem(k.label), FItem(k.symbol), FItem(k.atom)};
      for (int c = c0; c <= std::min(c1, r); ++c) row.emplace_back(table[packedIndex(r, c) - 1]);
      WRITEF(6, "(1X,A7,1X,A2,I3,10F11.6)", row);
    }
  }
}

}  // namespace

void DENROT() {
  const auto& mol = MOLSPEC;
  for (int a = 1; a <= mol.NATREAL; ++a) {
    const int n = mol.ORBLST(a) - mol.ORBFST(a) + 1;
    if (n > 0 && componentCount(n) == 0) {
      // Only s, s-p and s-p-d atoms have a bond frame for their orbitals.
      WRITEF(6, "(/,A,I4,A)", " ATOM", a, " HAS NEITHER 1, 4 NOR 9 ORBITALS: NO SIGMA-PI ANALYSIS");
      return;
    }
  }
  Array2<double> xyz("DENROT.xyz", 3, SIZES.atoms);
  GMETRY(GEOARR.GEO, xyz);
  const long n = static_cast<long>(mol.NORBTOT) * (mol.NORBTOT + 1) / 2;
  if (n == 0) return;
  SCRAREA.RAW.check(1, static_cast<int>(n));
  double* table = SCRAREA.RAW.raw();
  buildTable(xyz, table);
  const std::vector<Component> comp = components();
  rowSums(table, static_cast<int>(comp.size()));
  printTable(table, comp);
}

}  // namespace quelt
