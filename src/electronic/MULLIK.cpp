// MULLIK - carries the SCF wavefunction from the orthogonal basis of the Hamiltonians back to the
// Slater basis: the overlap S is rebuilt from the one-electron matrix (whose resonance terms
// are S times the mean resonance parameter of the two orbitals), the vectors become S^-1/2 C,
// and their density times S gives the orbital-pair populations, with the gross orbital
// populations on the diagonal (MULLIK). Under GRAPH the geometry, exponents, vectors and
// S^-1/2 go to the graphics files FOR013 (binary, rewritten on each call) and FOR023 (text,
// connected for the rest of the run so later jobs follow earlier ones).
// Reads  KEYLINE, MOLSPEC, RESINT, ZETAS, GEOARR.GEO (through GMETRY), MULLW, the arguments
// Writes H (left destroyed), SCOPY (S), FOR013 (unit 13), FOR023 (unit 23)
//
// The square work (the eigenvectors of S, S^-1/2, the new vectors and their density) lives in
// two work matrices taken on entry and released on every exit, never in the packed areas the
// caller passes as WORKSQ and WORKP: those hold only a triangle, and the eigenvectors, the Fock
// matrix and the densities are still needed after the report (the ESP charges read the vectors,
// and the next SCF of a path point or of the polarisabilities starts from the densities).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "control/control.h"
#include "electronic/electronic.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

// A column-major n x n matrix, 1-based.
struct Square {
  int n;
  std::vector<double> a;
  explicit Square(int n_) : n(n_), a(static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_), 0.0) {}
  double& operator()(int i, int j) { return a[static_cast<std::size_t>(j - 1) * n + (i - 1)]; }
  double* data() { return a.data(); }
};

// The resonance parameter that goes with orbital k of atom I: s for the atom's first orbital,
// p for every later one (the d orbitals included).
double orbitalBeta(int I, int k) {
  const int e = MOLSPEC.ATNUM(I);
  return k == MOLSPEC.ORBFST(I) ? RESINT.BETAS(e) : RESINT.BETAP(e);
}

// S from the one-electron matrix into H and SCOPY (both packed).
void overlapFromHamiltonian(double* H, double* SCOPY) {
  const auto& mol = MOLSPEC;
  for (int I = 1; I <= mol.NATREAL; ++I)
    for (int i = mol.ORBFST(I); i <= mol.ORBLST(I); ++i) {
      const double bi = orbitalBeta(I, i);
      for (int J = 1; J < I; ++J)
        for (int j = mol.ORBFST(J); j <= mol.ORBLST(J); ++j) {
          const double sum = bi + orbitalBeta(J, j);
          const long k = packedIndex(i, j) - 1;
          // A pair whose resonance parameters cancel has no resonance term to give its overlap
          // back; dividing by the zero sum would end the run on a trap.
          const double s = sum != 0.0 ? 2.0 * H[k] / sum + 1.0e-14 : 1.0e-14;
          H[k] = SCOPY[k] = s;
        }
      for (int j = mol.ORBFST(I); j <= i; ++j) {
        const long k = packedIndex(i, j) - 1;
        H[k] = SCOPY[k] = i == j ? 1.0 : 0.0;
      }
    }
}

// Occupancy flags of the text file: doubly occupied RHF levels 2 (open levels 0), occupied
// UHF levels 1.
int rhfFlag(int i) { return i <= MOLSPEC.NCLOSED ? 2 : 0; }
int alphaFlag(int i) { return i <= MOLSPEC.NELALF ? 1 : 0; }
int betaFlag(int i) { return i <= MOLSPEC.NELBET ? 1 : 0; }

// One "(5d15.8)" write of the n values from v.
void writeFive(const double* v, int n) {
  FItems items;
  items.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) items.emplace_back(v[k]);
  WRITEF(23, "(5d15.8)", items);
}

void writeVectors(const double* C, int n) {
  for (int i = 1; i <= n; ++i) writeFive(C + static_cast<long>(i - 1) * n, n);
}

void writeLevels(const double* E, int n, int (*flag)(int)) {
  for (int i = 1; i <= n; ++i) WRITEF(23, "(f9.4,i2,i4)", E[i - 1], flag(i), i);
}

void writeGraphics(const double* C, const double* CBETAV, int UHF, Square& rootInverse, int n, const double* EIGS,
                   const double* EBETAV) {
  const auto& mol = MOLSPEC;
  const auto& zeta = ZETAS;
  const int nat = mol.NATREAL;
  Array2<double> xyz("MULLIK.xyz", 3, SIZES.atoms);
  GMETRY(GEOARR.GEO, xyz);

  OPEN(13, GETNAM("FOR013"), FileStatus::Unknown, FileForm::Unformatted);
  REWIND(13);
  OPEN(23, GETNAM("FOR023"), FileStatus::Unknown, FileForm::Formatted);

  RecordWriter first;
  first.put(static_cast<std::int32_t>(nat)).put(static_cast<std::int32_t>(n)).put(static_cast<std::int32_t>(mol.NELTOT));
  for (int m = 1; m <= 3; ++m)
    for (int i = 1; i <= nat; ++i) first.put(xyz(m, i));
  first.writeTo(13);

  WRITEF(23, "(i5,a,f5.2)", nat, " QUELT-Graphical data Version", kVersion);
  for (int i = 1; i <= nat; ++i)
    WRITEF(23, "(i4,1x,3f12.7,f9.4)", mol.ATNUM(i), xyz(1, i), xyz(2, i), xyz(3, i), MULLW(i));

  RecordWriter ranges;
  for (int i = 1; i <= nat; ++i)
    ranges.put(static_cast<std::int32_t>(mol.ORBLST(i))).put(static_cast<std::int32_t>(mol.ORBFST(i)));
  ranges.writeTo(13);
  RecordWriter exponents;
  for (const auto* table : {&zeta.ZS, &zeta.ZP, &zeta.ZD})
    for (int i = 1; i <= nat; ++i) exponents.put((*table)(mol.ATNUM(i)));
  for (int i = 1; i <= nat; ++i) exponents.put(static_cast<std::int32_t>(mol.ATNUM(i)));
  exponents.writeTo(13);

  for (int i = 1; i <= nat; ++i) {
    const int e = mol.ATNUM(i);
    WRITEF(23, "(3f11.7)", zeta.ZS(e), zeta.ZP(e), zeta.ZD(e));
  }

  const long nn = static_cast<long>(n) * n;
  RecordWriter().put(C, nn).writeTo(13);
  RecordWriter().put(rootInverse.data(), nn).writeTo(13);

  writeVectors(C, n);
  for (int i = 1; i <= n; ++i) {
    std::vector<double> row(static_cast<std::size_t>(i));
    for (int j = 1; j <= i; ++j) row[static_cast<std::size_t>(j - 1)] = rootInverse(i, j);
    writeFive(row.data(), i);
  }
  writeLevels(EIGS, n, UHF != 0 ? alphaFlag : rhfFlag);
  WRITEF(23, "(a)", " Keywords:" + trimRight(KEYLINE));
  if (UHF != 0) {
    writeVectors(CBETAV, n);
    writeLevels(EBETAV, n, betaFlag);
  }
}

}  // namespace

void MULLIK(const double* C, const double* CBETAV, int UHF, double* H, const double* /*WORKSQ*/, int NORBTOT,
            const double* /*WORKP*/, double* SCOPY, const double* EIGS, const double* EBETAV) {
  const auto& mol = MOLSPEC;
  const int n = NORBTOT;
  if (n <= 0) return;
  const bool graph = hasKey(KEYLINE, "GRAPH");

  Square vectors(n);      // eigenvectors of S, then the vectors in the Slater basis
  Square rootInverse(n);  // S^-1/2, then the packed populations
  std::vector<double> e(static_cast<std::size_t>(n) + 1);

  overlapFromHamiltonian(H, SCOPY);
  RSP(H, n, 1, e.data(), vectors.data());
  for (int k = 0; k < n; ++k) e[static_cast<std::size_t>(k)] = 1.0 / std::sqrt(std::fabs(e[static_cast<std::size_t>(k)]));
  for (int k = 1; k <= n; ++k) {
    const double ek = e[static_cast<std::size_t>(k - 1)];
    for (int j = 1; j <= n; ++j) {
      const double vjk = vectors(j, k) * ek;
      for (int i = j; i <= n; ++i) rootInverse(i, j) += vectors(i, k) * vjk;
    }
  }
  for (int j = 1; j <= n; ++j)
    for (int i = j + 1; i <= n; ++i) rootInverse(j, i) = rootInverse(i, j);

  if (graph) writeGraphics(C, CBETAV, UHF, rootInverse, n, EIGS, EBETAV);
  if (!hasKey(KEYLINE, "MULLIK")) return;

  MULT(C, rootInverse.data(), vectors.data(), n);
  // The populations reuse the first work matrix as a packed triangle.
  double* p = rootInverse.data();
  int nsocc = mol.NOPENHI;  // the density builder writes its open-shell count back
  DENSIT(vectors.data(), n, n, mol.NCLOSED, nsocc, mol.OCCOPEN, p, 2);
  const long l = static_cast<long>(n) * (n + 1) / 2;
  for (long k = 0; k < l; ++k) p[k] *= SCOPY[k];
  for (int i = 1; i <= n; ++i) {
    double sum = 0.0;
    for (int j = 1; j <= i; ++j) sum += p[packedIndex(i, j) - 1];
    for (int j = i + 1; j <= n; ++j) sum += p[packedIndex(j, i) - 1];
    p[packedIndex(i, i) - 1] = sum;
  }
  VECPRT(p, n);
}

}  // namespace quelt
