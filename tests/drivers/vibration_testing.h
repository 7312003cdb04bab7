// Helpers for the vibration tests: a molecule placed in the shared areas with its masses, and
// Cartesian force-constant matrices of simple valence force fields built in closed form, stored
// at half scale in packed form as the finite-difference Hessian stores them.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "../control/listing_capture.h"
#include "drivers/drivers.h"
#include "shared/elements.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt::testing {

struct PointMass {
  int code;
  double mass;
  double x, y, z;
};

// A new job whose real atoms are these, in XYZREF with their masses in ISOMASS.
inline void placeMolecule(const std::vector<PointMass>& atoms, const std::string& keys = "FORCE") {
  static bool sized = false;
  if (!sized) {
    initialiseStorage(kSize220);
    for (int e = 1; e <= 107; ++e) ELEMTAB.ELSYM(e) = std::string(elementSymbol(e));
    sized = true;
  }
  ++CALCNO;
  KEYLINE = padded(keys, 241);
  SOLIDS.NTVEC = 0;
  MOLSPEC.NATREAL = static_cast<int>(atoms.size());
  for (int a = 1; a <= MOLSPEC.NATREAL; ++a) {
    const PointMass& at = atoms[a - 1];
    MOLSPEC.ATNUM(a) = at.code;
    ISOMASS(a) = at.mass;
    XYZREF(1, a) = at.x;
    XYZREF(2, a) = at.y;
    XYZREF(3, a) = at.z;
  }
}

// A full symmetric Cartesian Hessian (millidyne per angstrom) of order 3N.
struct Hessian {
  int n;
  std::vector<double> h;
  explicit Hessian(int atoms) : n(3 * atoms), h(static_cast<std::size_t>(n) * n, 0.0) {}
  double& at(int i, int j) { return h[static_cast<std::size_t>(j - 1) * n + (i - 1)]; }
  // A harmonic bond of k mdyn/A between atoms a and b at their positions in XYZREF.
  void bond(int a, int b, double k) {
    double u[3], r = 0.0;
    for (int m = 0; m < 3; ++m) {
      u[m] = XYZREF(m + 1, b) - XYZREF(m + 1, a);
      r += u[m] * u[m];
    }
    r = std::sqrt(r);
    for (double& c : u) c /= r;
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) {
        const double v = k * u[p] * u[q];
        at(3 * a - 2 + p, 3 * a - 2 + q) += v;
        at(3 * b - 2 + p, 3 * b - 2 + q) += v;
        at(3 * a - 2 + p, 3 * b - 2 + q) -= v;
        at(3 * b - 2 + p, 3 * a - 2 + q) -= v;
      }
  }
  // A harmonic angle term k (theta - theta0)^2 / 2 at the equilibrium angle a-centre-b: k times
  // the outer product of the angle's Cartesian gradient.
  void bend(int a, int centre, int b, double k) {
    double e1[3], e2[3], r1 = 0.0, r2 = 0.0;
    for (int m = 0; m < 3; ++m) {
      e1[m] = XYZREF(m + 1, a) - XYZREF(m + 1, centre);
      e2[m] = XYZREF(m + 1, b) - XYZREF(m + 1, centre);
      r1 += e1[m] * e1[m];
      r2 += e2[m] * e2[m];
    }
    r1 = std::sqrt(r1);
    r2 = std::sqrt(r2);
    double cosT = 0.0;
    for (int m = 0; m < 3; ++m) {
      e1[m] /= r1;
      e2[m] /= r2;
      cosT += e1[m] * e2[m];
    }
    const double sinT = std::sqrt(1.0 - cosT * cosT);
    std::vector<double> g(static_cast<std::size_t>(n), 0.0);
    for (int m = 0; m < 3; ++m) {
      const double sa = (cosT * e1[m] - e2[m]) / (r1 * sinT);
      const double sb = (cosT * e2[m] - e1[m]) / (r2 * sinT);
      g[3 * a - 3 + m] = sa;
      g[3 * b - 3 + m] = sb;
      g[3 * centre - 3 + m] = -(sa + sb);
    }
    for (int p = 1; p <= n; ++p)
      for (int q = 1; q <= n; ++q) at(p, q) += k * g[p - 1] * g[q - 1];
  }
  // Packed lower triangle by rows at half scale.
  std::vector<double> halfPacked() const {
    std::vector<double> p;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) p.push_back(0.5 * h[static_cast<std::size_t>(j - 1) * n + (i - 1)]);
    return p;
  }
};

// The frequency in cm-1 of a mass-weighted force constant lambda (mdyn/A/amu), with the
// program's values of Avogadro's number and 1/(2 pi c).
inline double wavenumber(double lambda) { return std::sqrt(lambda * 1.0E5 * 6.023E23) * 5.308703905653088E-12; }

struct Modes {
  std::vector<double> freq, vec, rmass, travel, fc;
};

inline Modes runFREQCY(std::vector<double> fc, bool cartesian) {
  const int n = 3 * MOLSPEC.NATREAL;
  Modes m;
  m.freq.assign(n, 0.0);
  m.vec.assign(static_cast<std::size_t>(n) * n, 0.0);
  m.rmass.assign(n, 0.0);
  m.travel.assign(n, 0.0);
  FREQCY(fc.data(), m.freq.data(), m.vec.data(), m.rmass.data(), m.travel.data(), cartesian);
  m.fc = fc;
  return m;
}

}  // namespace quelt::testing
