// ESP - electrostatic-potential charges: makes the sampling points around the molecule (nested
// van der Waals surfaces, or with WILLIAMS a cubic grid in a shell about the atoms), then has
// POTCAL compute the potential there and fit the charges to it.
// Reads  KEYLINE, MOLSPEC, GEOARR.GEO (through GMETRY)    Writes ESPGEO, ESPWORK (points, radii)
//
// Every ESP calculation starts from zero points. The ESP atoms are the real atoms of the job in
// input order, with their Cartesian coordinates in angstrom.
#include <cmath>
#include <string>

#include "control/control.h"
#include "properties/esp.h"
#include "properties/properties.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr int kMaxNeighbours = 200;
constexpr int kMaxTrialPoints = 1000;

// Van der Waals radii (angstrom) of the surfaces, by atomic number 1..100; elements not listed 0.
double surfaceRadius(int z) {
  static constexpr double r[] = {1.20, 1.20, 1.37, 1.45, 1.45, 1.50, 1.50, 1.40, 1.35, 1.30, 1.57, 1.36,
                                 1.24, 1.17, 1.80, 1.75, 1.70};
  if (z >= 1 && z <= 17) return r[z - 1];
  if (z == 35) return 2.30;
  return 0.0;
}

// Van der Waals radii (angstrom) of the Williams grid, by atomic number 1..53; others 0.
double gridRadius(int z) {
  switch (z) {
    case 1: return 2.4;
    case 5: return 3.0;
    case 6: return 2.9;
    case 7: return 2.7;
    case 8: return 2.6;
    case 9: return 2.55;
    case 15: return 3.1;
    case 16: return 3.05;
    case 17: return 3.0;
    case 35: return 3.15;
    case 53: return 3.35;
    default: return 0.0;
  }
}
constexpr double kLargestGridRadius = 3.35;
constexpr double kGridShell = 1.2;    // points lie within radius + 1.2 of some atom
constexpr double kGridSpacing = 0.8;  // angstrom

// The ESP atoms: the real atoms' coordinates and atomic numbers into ESPGEO.
void loadEspAtoms() {
  auto& geo = ESPGEO;
  Array2<double> xyz("ESP.xyz", 3, SIZES.atoms);
  GMETRY(GEOARR.GEO, xyz);
  geo.NESPAT = MOLSPEC.NATREAL;
  for (int i = 1; i <= geo.NESPAT; ++i) {
    for (int k = 1; k <= 3; ++k) geo.ESPXYZ(k, i) = xyz(k, i);
    geo.ESPZ(i) = MOLSPEC.ATNUM(i);
  }
}

// Appends one point; a point beyond the capacity stops the run with the caller's lines.
void appendPoint(const double p[3], const char* routine) {
  auto& geo = ESPGEO;
  if (geo.NESPPT >= esp::kMaxPoints) {
    if (std::string(routine) == "SURFAC") {
      WRITEF(6, "(/,'ERROR - TO MANY POINTS GENERATED IN SURFAC')");
      WRITEF(6, "('    REDUCE NSURF, SCALE, DEN, OR SCINCR')");
    } else {
      WRITEF(6, "(/,' ERROR - MORE THAN',I6,' POINTS GENERATED IN PDGRID')", esp::kMaxPoints);
    }
    STOP("too many ESP points");
  }
  ++geo.NESPPT;
  for (int k = 1; k <= 3; ++k) ESPWORK.PTXYZ(k, geo.NESPPT) = p[k - 1];
}

double keyValue(const char* key, double fallback) {
  const int at = INDEX(KEYLINE, key);
  return at == 0 ? fallback : READA(KEYLINE, at + static_cast<int>(std::string(key).size()));
}

}  // namespace

void ESP() {
  double scale = keyValue("SCALE=", 1.4);
  const double den = keyValue("DEN=", 1.0);
  const double scincr = keyValue("SCINCR=", 0.2);
  // A count beyond any integer would make converting it undefined; more surfaces than the
  // points can hold end at the point capacity anyway.
  const double layers = std::trunc(keyValue("NSURF=", 4.0));
  const int nsurf = layers >= 2147483647.0 ? 2147483647 : layers <= 0.0 ? 0 : static_cast<int>(layers);
  const double start = SECOND();

  ESPGEO.NESPPT = 0;
  if (!hasKey(KEYLINE, "WILLIAMS")) {
    for (long long layer = 1; layer <= nsurf; ++layer) {
      SURFAC(scale, den, static_cast<int>(layer));
      scale += scincr;
    }
  } else {
    PDGRID();
  }
  // With no points the fit has no data: its deviations would be 0/0.
  if (ESPGEO.NESPPT == 0) {
    WRITEF(6, "(/,' NO ESP SAMPLING POINTS: NSURF MUST BE AT LEAST 1')");
    STOP("no ESP points");
  }
  POTCAL();
  WRITEF(6, "(/,9X,A,F8.2,A)", "TIME TO CALCULATE ESP:", SECOND() - start, " SECONDS");
}

void SURFAC(double SCALE, double DEN, int LAYER) {
  (void)LAYER;
  loadEspAtoms();
  const auto& geo = ESPGEO;
  auto& work = ESPWORK;
  const int nat = geo.NESPAT;
  for (int i = 1; i <= nat; ++i) {
    work.ATRAD(i) = SCALE * surfaceRadius(geo.ESPZ(i));
    work.ATSURF(i) = 1;
    if (work.ATRAD(i) < 0.01)
      WRITEF(6, "(T2,'VAN DER WAALS'' RADIUS FOR ATOM ',I3,              ' IS ZERO, SUPPLY A VALUE IN SUBROUTINE SURFAC)'                )", i);
  }

  std::vector<double> centres(3 * kMaxNeighbours), radii(kMaxNeighbours), units(3 * kMaxTrialPoints);
  for (int i = 1; i <= nat; ++i) {
    const double ri = work.ATRAD(i);
    const double ci[3] = {geo.ESPXYZ(1, i), geo.ESPXYZ(2, i), geo.ESPXYZ(3, i)};
    int count = 0;
    for (int j = 1; j <= nat; ++j) {
      if (j == i) continue;
      const double cj[3] = {geo.ESPXYZ(1, j), geo.ESPXYZ(2, j), geo.ESPXYZ(3, j)};
      const double reach = ri + work.ATRAD(j);
      if (DIST2(ci, cj) >= reach * reach) continue;
      ++count;
      if (count > kMaxNeighbours) continue;
      for (int k = 0; k < 3; ++k) centres[static_cast<std::size_t>(3 * (count - 1) + k)] = cj[k];
      radii[static_cast<std::size_t>(count - 1)] = work.ATRAD(j);
    }
    if (count > kMaxNeighbours) {
      WRITEF(6, "('ERROR',2X,'TOO MANY NEIGHBORS:',I5)", count);
      STOP("too many neighbours in SURFAC");
    }
    // A density of zero or below gives no trial points, as a zero radius does; the count is
    // bounded before it becomes an integer.
    const double trial = std::trunc(4.0 * esp::kPi * ri * ri * DEN);
    int npts = trial >= kMaxTrialPoints ? kMaxTrialPoints : static_cast<int>(std::max(trial, 0.0));
    if (npts <= 0) {
      WRITEF(6, "(T2,'VECTOR LENGTH OF ZERO IN SURFAC')");
      STOP("vector length of zero in SURFAC");
    }
    GENUN(units.data(), npts);
    for (int m = 0; m < npts; ++m) {
      const double* u = units.data() + 3 * m;
      const double p[3] = {ci[0] + ri * u[0], ci[1] + ri * u[1], ci[2] + ri * u[2]};
      if (COLLID(p, 0.0, centres.data(), radii.data(), count) == 0) appendPoint(p, "SURFAC");
    }
  }
}

void GENUN(double* U, int& N) {
  const int wanted = N;
  N = 0;
  if (wanted <= 0) return;
  const int neqpt = static_cast<int>(std::sqrt(wanted * esp::kPi));
  const int nlatr = neqpt / 2;
  // One ring has no latitude step: a single point at the pole.
  if (nlatr == 0) {
    U[0] = 0.0, U[1] = 0.0, U[2] = 1.0;
    N = 1;
    return;
  }
  for (int i = 1; i <= nlatr + 1; ++i) {
    const double theta = (i - 1) * esp::kPi / nlatr;
    const double z = std::cos(theta), r = std::sin(theta);
    const int ring = std::max(1, static_cast<int>(neqpt * r));
    for (int j = 1; j <= ring; ++j) {
      const double phi = 2.0 * esp::kPi * (j - 1) / ring;
      double* u = U + 3 * N;
      u[0] = r * std::cos(phi), u[1] = r * std::sin(phi), u[2] = z;
      if (++N == wanted) return;
    }
  }
}

int COLLID(const double* P, double RP, const double* NBRCEN, const double* NBRRAD, int NBRCNT) {
  for (int n = 0; n < NBRCNT; ++n) {
    const double s = RP + NBRRAD[n];
    const double dx = P[0] - NBRCEN[3 * n], dy = P[1] - NBRCEN[3 * n + 1], dz = P[2] - NBRCEN[3 * n + 2];
    if (std::fabs(dx) >= s || std::fabs(dy) >= s || std::fabs(dz) >= s) continue;
    if (dx * dx + dy * dy + dz * dz < s * s) return 1;
  }
  return 0;
}

double DIST2(const double* A, const double* B) {
  const double dx = A[0] - B[0], dy = A[1] - B[1], dz = A[2] - B[2];
  return dx * dx + dy * dy + dz * dz;
}

void PDGRID() {
  loadEspAtoms();
  const auto& geo = ESPGEO;
  const int nat = geo.NESPAT;
  std::vector<double> radius(static_cast<std::size_t>(nat) + 1);
  for (int i = 1; i <= nat; ++i) {
    radius[static_cast<std::size_t>(i)] = gridRadius(geo.ESPZ(i));
    if (radius[static_cast<std::size_t>(i)] == 0.0) {
      WRITELIST(6, {"VAN DER WAALS' RADIUS NOT DEFINED FOR ATOM", i});
      WRITELIST(6, {"IN WILLIAMS SURFACE ROUTINE PDGRID!"});
      STOP("no Williams radius");
    }
  }
  double lo[3] = {100000.0, 100000.0, 100000.0}, hi[3] = {-100000.0, -100000.0, -100000.0};
  for (int i = 1; i <= nat; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], geo.ESPXYZ(k + 1, i));
      hi[k] = std::max(hi[k], geo.ESPXYZ(k + 1, i));
    }
  // The grid is anchored at the origin: on each axis the first value is the first of -0.8,
  // -1.6, ... not above the widened minimum. Values are formed as first + 0.8 i, never by
  // repeated addition, so the grid does not drift.
  int first[3], count[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] -= kLargestGridRadius + kGridShell;
    hi[k] += kLargestGridRadius + kGridShell;
    int m = 1;
    while (-kGridSpacing * m > lo[k]) ++m;
    first[k] = -m;
    int n = 0;
    while ((first[k] + n) * kGridSpacing <= hi[k]) ++n;
    count[k] = n;
  }
  for (int iz = 0; iz < count[2]; ++iz)
    for (int iy = 0; iy < count[1]; ++iy)
      for (int ix = 0; ix < count[0]; ++ix) {
        const double p[3] = {(first[0] + ix) * kGridSpacing, (first[1] + iy) * kGridSpacing,
                             (first[2] + iz) * kGridSpacing};
        bool inside = false, near = false;
        for (int i = 1; i <= nat && !inside; ++i) {
          const double c[3] = {geo.ESPXYZ(1, i), geo.ESPXYZ(2, i), geo.ESPXYZ(3, i)};
          const double r = radius[static_cast<std::size_t>(i)];
          const double d2 = DIST2(p, c);
          if (d2 < r * r) inside = true;
          else if (!near && d2 <= (r + kGridShell) * (r + kGridShell)) near = true;
        }
        if (!inside && near) appendPoint(p, "PDGRID");
      }
}

}  // namespace quelt
