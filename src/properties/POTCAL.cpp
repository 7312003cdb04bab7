// POTCAL - the ESP charges: has ELESP compute the potential at the sampling points, fits atomic
// point charges to it by constrained least squares (ESPFIT: total charge, optionally the
// dipole), and prints the charges (for MNDO also scaled), the quality of the fit, the dipole of
// the charges and, under SYMAVG, the charges averaged over symmetry-equivalent atoms.
// Reads  KEYLINE, MOLSPEC, ELEMTAB, DENSMAT.PTOT, ESPGEO, ESPWORK    Writes ESPFW, DIPCHG
//
// The net charges and the dipole that the fit takes as defaults (DIPX=, DIPY=, DIPZ=) and that
// SYMAVG compares are computed here from the current density: after a run that ended without a
// results report, the shared copies would still hold another geometry's or another job's.
#include <algorithm>
#include <cmath>
#include <vector>

#include "control/control.h"
#include "electronic/electronic.h"
#include "properties/esp.h"
#include "properties/properties.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

using esp::kBohr;
using esp::kDebyePerAu;

constexpr double kMndoSlope = 1.422;

double valueAfter(const char* key, double fallback) {
  const int at = INDEX(KEYLINE, key);
  return at == 0 ? fallback : READA(KEYLINE, at + static_cast<int>(std::string(key).size()));
}

// Net charges and dipole of the current density into DIPCHG.
void currentChargesAndDipole() {
  const auto& mol = MOLSPEC;
  const int nat = mol.NATREAL;
  std::vector<double> pop(static_cast<std::size_t>(std::max(nat, 1)), 0.0), q(pop.size(), 0.0);
  CHRGE(DENSMAT.PTOT.raw(), pop.data());
  for (int i = 1; i <= nat; ++i)
    q[static_cast<std::size_t>(i - 1)] = ELEMTAB.ELCORE(mol.ATNUM(i)) - pop[static_cast<std::size_t>(i - 1)];
  Array2<double> xyz("POTCAL.xyz", 3, SIZES.atoms);
  for (int i = 1; i <= nat; ++i)
    for (int k = 1; k <= 3; ++k) xyz(k, i) = ESPGEO.ESPXYZ(k, i);
  double dipv[3] = {0.0, 0.0, 0.0};
  DIPOLE(DENSMAT.PTOT.raw(), q.data(), xyz, dipv, 0);
}

// The charges, with the scaled column for MNDO; the averaged block indents its single column
// less than the fitted one does.
void printCharges(const double* q, int n, bool mndo, double slope, bool averaged) {
  if (mndo) {
    WRITEF(6, "(7X,'ATOM NO.    TYPE    CHARGE   SCALED CHARGE')");
    for (int i = 1; i <= n; ++i)
      WRITEF(6, "(9X,I2,9X,A2,1X,F10.4,2X,F10.4)", i, ELEMTAB.ELSYM(ESPGEO.ESPZ(i)), q[i - 1], q[i - 1] * slope);
  } else if (averaged) {
    WRITEF(6, "(7X,'ATOM NO.    TYPE    CHARGE')");
    for (int i = 1; i <= n; ++i) WRITEF(6, "(9X,I2,9X,A2,1X,F10.4)", i, ELEMTAB.ELSYM(ESPGEO.ESPZ(i)), q[i - 1]);
  } else {
    WRITEF(6, "(15X,'ATOM NO.    TYPE    CHARGE')");
    for (int i = 1; i <= n; ++i) WRITEF(6, "(17X,I2,9X,A2,1X,F10.4)", i, ELEMTAB.ELSYM(ESPGEO.ESPZ(i)), q[i - 1]);
  }
}

void printDipole(const double* q, int n) {
  WRITEF(6, "(/,/,5X,'DIPOLE MOMENT EVALUATED FROM ','THE POINT CHARGES',/)");
  double d[3] = {0.0, 0.0, 0.0};
  for (int i = 1; i <= n; ++i)
    for (int k = 0; k < 3; ++k) d[k] += q[i - 1] * ESPGEO.ESPXYZ(k + 1, i) / kBohr;
  const double total = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  WRITEF(6, "(12X,' X        Y        Z       TOTAL')");
  WRITEF(6, "(8X,4F9.4)", d[0] * kDebyePerAu, d[1] * kDebyePerAu, d[2] * kDebyePerAu, total * kDebyePerAu);
}

// Charges averaged over the atoms whose net charges agree in magnitude; every average is formed
// from the unchanged net charges before any is stored, so the order of the atoms does not
// change which atoms count as equivalent.
void averageOverEquivalentAtoms(const double* q, int n, bool mndo, double slope) {
  std::vector<double> avg(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    double sum = 0.0;
    int count = 0;
    for (int j = 1; j <= n; ++j)
      if (std::fabs(std::fabs(DIPCHG.CHARGE(i)) - std::fabs(DIPCHG.CHARGE(j))) < 1.0e-5) {
        sum += std::fabs(q[j - 1]);
        ++count;
      }
    avg[static_cast<std::size_t>(i - 1)] = std::copysign(sum / count, q[i - 1] < 0.0 ? -1.0 : 1.0);
  }
  for (int i = 1; i <= n; ++i) DIPCHG.CHARGE(i) = avg[static_cast<std::size_t>(i - 1)];
  for (const char* line : {" ", "   ELECTROSTATIC POTENTIAL CHARGES AVERAGED FOR", "   SYMMETRY EQUIVALENT ATOMS", " "})
    WRITELIST(6, {line});
  printCharges(avg.data(), n, mndo, slope, true);
}

}  // namespace

void POTCAL() {
  auto& fit = ESPFW;
  const int n = ESPGEO.NESPAT, npts = ESPGEO.NESPPT;
  // The fit's sums start from zero before the potential adds its right-hand side.
  for (int i = 1; i <= n + 4; ++i) {
    fit.FITB(i) = fit.FITQ(i) = 0.0;
    for (int j = 1; j <= n + 4; ++j) fit.FITA(i, j) = 0.0;
  }
  currentChargesAndDipole();
  ELESP();
  WRITEF(6, "(//12X,'ELECTROSTATIC POTENTIAL CHARGES',/)");

  const int charge = static_cast<int>(std::trunc(valueAfter("CHARGE=", 0.0)));
  int dipole = 0;
  if (hasKey(KEYLINE, "DIPOLE")) {
    if (charge != 0) {
      WRITEF(6, "(/12X,'  DIPOLE CONSTRAINTS NOT USED')");
      WRITEF(6, "(12X,'        CHARGED MOLECULE',/)");
    } else {
      WRITEF(6, "(/12X,'DIPOLE CONSTRAINTS WILL BE USED',/)");
      dipole = 1;
    }
  }
  const double dipx = valueAfter("DIPX=", DIPCHG.DIPVEC(1));
  const double dipy = valueAfter("DIPY=", DIPCHG.DIPVEC(2));
  const double dipz = valueAfter("DIPZ=", DIPCHG.DIPVEC(3));
  double rms = 0.0, rrms = 0.0;
  if (!ESPFIT(dipole, n, npts, charge, ESPWORK.PTPOT.raw(), ESPWORK.PTXYZ.raw(), ESPGEO.ESPXYZ.raw(), dipx, dipy,
              dipz, rms, rrms)) {
    WRITEF(6, "(12X,'THE FIT MATRIX IS SINGULAR: NO CHARGES CAN BE FITTED')");
    WRITEF(6, "(12X,'(ATOMS AT ONE PLACE, OR CONSTRAINTS THAT CANNOT BE MET)')");
    return;
  }

  const bool mndo = !hasKey(KEYLINE, "AM1") && !hasKey(KEYLINE, "MINDO") && !hasKey(KEYLINE, "PM3");
  const double slope = valueAfter("SLOPE=", kMndoSlope);
  const double* q = fit.FITQ.raw();
  printCharges(q, n, mndo, slope, false);
  WRITEF(6, "(/12X,A,4X,I6)", "THE NUMBER OF POINTS IS:", npts);
  WRITEF(6, "(12X,A,4X,F9.4)", "THE RMS DEVIATION IS:", rms);
  WRITEF(6, "(12X,A,3X,F9.4)", "THE RRMS DEVIATION IS:", rrms);
  if (charge == 0) printDipole(q, n);
  if (hasKey(KEYLINE, "SYMAVG")) averageOverEquivalentAtoms(q, n, mndo, slope);
}

bool ESPFIT(int IDIP, int N, int NPTS, int CHARGE, const double* V, const double* POINTS, const double* ATOMS,
            double DIPX, double DIPY, double DIPZ, double& RMS, double& RRMS) {
  auto& fit = ESPFW;
  const int m = IDIP != 0 ? N + 4 : N + 1;
  std::vector<double> inv(static_cast<std::size_t>(N));
  // 1 / r(i, k), r in bohr, of every atom to point k
  auto inverseDistances = [&](int k) {
    for (int i = 0; i < N; ++i) {
      double d2 = 0.0;
      for (int c = 0; c < 3; ++c) {
        const double d = (ATOMS[3 * i + c] - POINTS[3 * k + c]) * esp::kPerAngstrom;
        d2 += d * d;
      }
      inv[static_cast<std::size_t>(i)] = 1.0 / std::sqrt(d2);
    }
  };
  // The lower triangle, point by point, then mirrored.
  for (int k = 0; k < NPTS; ++k) {
    inverseDistances(k);
    for (int j = 1; j <= N; ++j) {
      const double wj = inv[static_cast<std::size_t>(j - 1)];
      double* column = &fit.FITA(1, j);  // rows 1..N of column j, checked once
      (void)fit.FITA(N, j);
      for (int i = j; i <= N; ++i) column[i - 1] += inv[static_cast<std::size_t>(i - 1)] * wj;
    }
  }
  for (int j = 1; j <= N; ++j)
    for (int i = j + 1; i <= N; ++i) fit.FITA(j, i) = fit.FITA(i, j);
  for (int i = 1; i <= N; ++i) fit.FITA(i, N + 1) = fit.FITA(N + 1, i) = 1.0;
  fit.FITA(N + 1, N + 1) = 0.0;
  fit.FITB(N + 1) = CHARGE;
  if (IDIP != 0)
    for (int c = 1; c <= 3; ++c) {
      for (int i = 1; i <= N; ++i) fit.FITA(i, N + 1 + c) = fit.FITA(N + 1 + c, i) = ATOMS[3 * (i - 1) + c - 1] * esp::kPerAngstrom;
      for (int j = N + 2; j <= N + 4; ++j) fit.FITA(N + 1 + c, j) = fit.FITA(j, N + 1 + c) = 0.0;
    }
  fit.FITB(N + 2) = DIPX / kDebyePerAu;
  fit.FITB(N + 3) = DIPY / kDebyePerAu;
  fit.FITB(N + 4) = DIPZ / kDebyePerAu;

  // The used block, contiguous, inverted in place; a vanishing pivot leaves it unusable.
  double* a = fit.FITACP.raw();
  for (int j = 1; j <= m; ++j)
    for (int i = 1; i <= m; ++i) a[(j - 1) * m + (i - 1)] = fit.FITA(i, j);
  double det = 0.0;
  OSINV(a, m, det);
  if (det == 0.0) return false;
  for (int i = 1; i <= m; ++i) {
    double s = 0.0;
    for (int j = 1; j <= m; ++j) s += a[(j - 1) * m + (i - 1)] * fit.FITB(j);
    fit.FITQ(i) = s;
  }

  double dev = 0.0, sq = 0.0;
  for (int k = 0; k < NPTS; ++k) {
    inverseDistances(k);
    double vfit = 0.0;
    for (int i = 1; i <= N; ++i) vfit += fit.FITQ(i) * inv[static_cast<std::size_t>(i - 1)];
    dev += (vfit - V[k]) * (vfit - V[k]);
    sq += V[k] * V[k];
  }
  RMS = std::sqrt(dev / NPTS);
  RRMS = RMS / std::sqrt(sq / NPTS);
  RMS *= esp::kKcalPerHartree;
  return true;
}

}  // namespace quelt
