// LOCAL - localised orbitals: Jacobi rotations among the occupied orbitals that maximise the sum
// over orbitals and atoms of the squared atomic populations (plain sums of squared coefficients),
// their energies over the canonical orbitals, their atomic composition and the orbitals
// themselves. The canonical orbitals and energies are put back before it returns.
// Reads  MOLSPEC (NATREAL, ATNUM, ORBFST, ORBLST), ELEMTAB.ELSYM    Writes  SCRAREA (the copy of C);
//        C and EIG only while it runs
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "control/control.h"
#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/storage.h"

namespace quelt {
namespace {

constexpr int kMaxSweeps = 100;
constexpr double kSweepGain = 1.0e-7;    // a sweep that gains no more ends the localisation
constexpr double kLeastGain = 1.0e-14;   // a pair whose best rotation gains less is left alone
constexpr double kNoEnergy = 100.0;      // start of the search for the lowest energy, eV
constexpr double kListedShare = 1.0;     // percentage an atom needs to be listed

// The orbital range of each real atom that has orbitals.
struct AtomRange {
  int first, last;
};

std::vector<AtomRange> atomRanges() {
  std::vector<AtomRange> r;
  for (int a = 1; a <= MOLSPEC.NATREAL; ++a)
    if (MOLSPEC.ORBLST(a) >= MOLSPEC.ORBFST(a)) r.push_back({MOLSPEC.ORBFST(a), MOLSPEC.ORBLST(a)});
  return r;
}

double functional(const double* C, int ld, int nocc, const std::vector<AtomRange>& atoms) {
  double v = 0.0;
  for (int i = 0; i < nocc; ++i) {
    const double* ci = C + static_cast<std::size_t>(i) * ld;
    for (const AtomRange& a : atoms) {
      double q = 0.0;
      for (int k = a.first; k <= a.last; ++k) q += ci[k - 1] * ci[k - 1];
      v += q * q;
    }
  }
  return v;
}

// The best rotation of columns ci and cj; returns the gain of the functional it brings (0 when
// it is too small to be made).
double rotatePair(double* ci, double* cj, int n, const std::vector<AtomRange>& atoms) {
  double A = 0.0, B = 0.0;
  for (const AtomRange& a : atoms) {
    double qi = 0.0, qj = 0.0, qij = 0.0;
    for (int k = a.first - 1; k < a.last; ++k) {
      qi += ci[k] * ci[k];
      qj += cj[k] * cj[k];
      qij += ci[k] * cj[k];
    }
    A += qij * qij - 0.25 * (qi - qj) * (qi - qj);
    B += qij * (qi - qj);
  }
  const double R = std::sqrt(A * A + B * B);
  const double D = R + A;
  if (!(D >= kLeastGain)) return 0.0;
  // Rounding may carry A/R a hair past -1 or 1; the square roots must stay real.
  double c2 = (1.0 + std::sqrt(std::max(0.0, (1.0 - A / R) / 2.0))) / 2.0;
  if ((2.0 * c2 - 1.0) * B < 0.0) c2 = 1.0 - c2;
  const double s = std::sqrt(std::max(0.0, 1.0 - c2)), c = std::sqrt(c2);
  for (int k = 0; k < n; ++k) {
    const double x = ci[k], y = cj[k];
    ci[k] = c * x + s * y;
    cj[k] = c * y - s * x;
  }
  return D;
}

// e(i) = sum over the occupied canonical orbitals j of EIG(j) (L_i . C_j)^2.
std::vector<double> localEnergies(const double* L, const double* C, const double* EIG, int n, int nocc) {
  std::vector<double> e(static_cast<std::size_t>(nocc), 0.0);
  for (int i = 0; i < nocc; ++i)
    for (int j = 0; j < nocc; ++j) {
      double d = 0.0;
      const double *li = L + static_cast<std::size_t>(i) * n, *cj = C + static_cast<std::size_t>(j) * n;
      for (int k = 0; k < n; ++k) d += li[k] * cj[k];
      e[static_cast<std::size_t>(i)] += EIG[j] * d * d;
    }
  return e;
}

// Selection sort, lowest first; among equal energies the last found wins. An orbital whose
// energy and all after it lie above the search start stays in place.
void sortByEnergy(double* C, int n, int nocc, std::vector<double>& e, double* EIG) {
  for (int i = 0; i < nocc; ++i) {
    double best = kNoEnergy;
    int at = -1;
    for (int j = i; j < nocc; ++j)
      if (e[static_cast<std::size_t>(j)] <= best) {
        best = e[static_cast<std::size_t>(j)];
        at = j;
      }
    if (at < 0) {
      EIG[i] = e[static_cast<std::size_t>(i)];
      continue;
    }
    EIG[i] = best;
    std::swap(e[static_cast<std::size_t>(i)], e[static_cast<std::size_t>(at)]);
    std::swap_ranges(C + static_cast<std::size_t>(i) * n, C + static_cast<std::size_t>(i + 1) * n,
                     C + static_cast<std::size_t>(at) * n);
  }
}

// One line per localised orbital: its number of centres and the atoms that hold at least 1 %
// of it, largest share first.
void printComposition(const double* C, int n, int nocc) {
  const auto& mol = MOLSPEC;
  WRITEF(6, "(3X,'NUMBER OF CENTERS',14X,'(COMPOSITION OF ORBITALS)',/,/)");
  std::vector<double> pct(static_cast<std::size_t>(mol.NATREAL));
  for (int i = 0; i < nocc; ++i) {
    const double* ci = C + static_cast<std::size_t>(i) * n;
    double sum = 0.0;
    for (int a = 1; a <= mol.NATREAL; ++a) {
      double q = 0.0;
      for (int k = mol.ORBFST(a); k <= mol.ORBLST(a); ++k) q += ci[k - 1] * ci[k - 1];
      pct[static_cast<std::size_t>(a - 1)] = 100.0 * q;
      sum += q * q;
    }
    FItems items{FItem(1.0 / sum)};
    for (;;) {
      int best = 0;
      for (int a = 1; a <= mol.NATREAL; ++a)
        if (best == 0 || pct[static_cast<std::size_t>(a - 1)] >= pct[static_cast<std::size_t>(best - 1)]) best = a;
      if (best == 0 || pct[static_cast<std::size_t>(best - 1)] < kListedShare) break;
      items.emplace_back(ELEMTAB.ELSYM(mol.ATNUM(best)));
      items.emplace_back(best);
      items.emplace_back(pct[static_cast<std::size_t>(best - 1)]);
      pct[static_cast<std::size_t>(best - 1)] = -1.0;
    }
    WRITEF(6, "(F10.4,4(5(3X,A2,I3,F6.2),/,10X))", items);
  }
}

}  // namespace

LocalisationCourse localiseOrbitals(double* C, int NORBTOT, int NOCCUP, const std::function<void()>& afterRotation) {
  const std::vector<AtomRange> atoms = atomRanges();
  const int n = NORBTOT;
  LocalisationCourse course;
  double gain;
  do {
    ++course.sweeps;
    gain = 0.0;
    for (int i = 0; i < NOCCUP; ++i)
      for (int j = 0; j < NOCCUP; ++j) {
        if (j == i) continue;
        const double d = rotatePair(C + static_cast<std::size_t>(i) * n, C + static_cast<std::size_t>(j) * n, n, atoms);
        gain += d;
        if (d > 0.0 && afterRotation) afterRotation();
      }
    course.value = functional(C, n, NOCCUP, atoms);
  } while (gain > kSweepGain && course.sweeps < kMaxSweeps);
  return course;
}

void LOCAL(double* C, int NORBTOT, int NOCCUP, double* EIG) {
  const int n = NORBTOT;
  const long nn = static_cast<long>(n) * n;
  if (nn == 0 || NOCCUP <= 0) return;
  // The canonical orbitals in the scratch area, the energies beside them.
  SCRAREA.RAW.check(1, static_cast<int>(nn));
  double* saved = SCRAREA.RAW.raw();
  std::copy(C, C + nn, saved);
  const std::vector<double> savedEig(EIG, EIG + n);

  const LocalisationCourse course = localiseOrbitals(C, n, NOCCUP);
  WRITEF(6, "(/,10X,'NUMBER OF ITERATIONS =',I4,/,10X,'LOCALISATION VALUE =',F14.9,/)", course.sweeps, course.value);
  std::vector<double> e = localEnergies(C, saved, savedEig.data(), n, NOCCUP);
  sortByEnergy(C, n, NOCCUP, e, EIG);
  printComposition(C, n, NOCCUP);
  WRITEF(6, "(/,/,20X,' LOCALIZED ORBITALS ',/,/)");
  int rows = n;
  MATOUT(C, EIG, NOCCUP, rows, n);

  std::copy(saved, saved + nn, C);
  std::copy(savedEig.begin(), savedEig.end(), EIG);
}

}  // namespace quelt
