// Helpers for the trajectory tests: a carbon monoxide molecule set up without an SCF (no
// orbitals, so its atoms carry their core charges), a harmonic bond in place of the energy
// evaluator, and the numbers of the report lines read back from the listing.
#pragma once
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "driver_testing.h"
#include "shared/state.h"

namespace quelt::testing {

// A new trajectory job: C at the origin, O on the x axis at r angstrom, internal coordinates;
// the job's variables are the x of atom 1 (the request for energy turning points) and the bond.
inline void newDiatomicJob(const std::string& keys, double r = 1.2) {
  newDriverJob(keys, 0);
  resetJobState();
  auto& zm = ZMCONN;
  zm.NATALL = 2;
  zm.ATLAB(1) = 6;
  zm.ATLAB(2) = 8;
  for (int i = 1; i <= 2; ++i) {
    zm.NA(i) = zm.NB(i) = zm.NC(i) = 0;
    for (int m = 1; m <= 3; ++m) GEOARR.GEO(m, i) = 0.0;
  }
  zm.NA(2) = 1;
  GEOARR.GEO(1, 2) = r;
  auto& mol = MOLSPEC;
  mol.NATREAL = 2;
  mol.ATNUM(1) = 6;
  mol.ATNUM(2) = 8;
  for (int a = 1; a <= 2; ++a) {
    mol.ORBFST(a) = 1;
    mol.ORBLST(a) = 0;
  }
  mol.NORBTOT = 0;
  mol.NELALF = 0;
  ELEMTAB.ELSYM(6) = " C";
  ELEMTAB.ELSYM(8) = " O";
  ELEMTAB.ELCORE(6) = 4.0;
  ELEMTAB.ELCORE(8) = 6.0;
  ISOMASS(1) = 12.0;
  ISOMASS(2) = 16.0;
  OPTVAR.NVAR = 2;
  OPTVAR.VARLOC(1, 1) = 1;
  OPTVAR.VARLOC(2, 1) = 1;
  OPTVAR.VARLOC(1, 2) = 2;
  OPTVAR.VARLOC(2, 2) = 1;
  DRCKEEP.DKFLAG = 0;  // the reporter watches nothing unless a test says so
  DRCKEEP.DKCOUNT = 0;
}

// E = base + k (r - r0)^2 over the Cartesian coordinates of two atoms (kcal/mol, angstrom).
struct HarmonicBond {
  double k = 500.0, r0 = 1.13, base = -20.0;
  int calls = 0;
  int stopAt = 0;  // at this call the time budget is emptied, so the trajectory stops there
  void install() {
    driverEnergyForTests = [this](const double* X, bool, double& heat, bool, double* G, bool wantGrad) {
      ++calls;
      if (calls == stopAt) TIMELIM.TLEFT = -1.0;
      double d[3], r2 = 0.0;
      for (int m = 0; m < 3; ++m) {
        d[m] = X[3 + m] - X[m];
        r2 += d[m] * d[m];
      }
      const double r = std::sqrt(r2);
      heat = base + k * (r - r0) * (r - r0);
      if (!wantGrad) return;
      for (int m = 0; m < 3; ++m) {
        const double g = 2.0 * k * (r - r0) * d[m] / r;
        G[m] = -g;
        G[3 + m] = g;
      }
    };
  }
};

// The numbers of a report line (the '%' replaced by a blank): time (in the time style), point,
// potential, kinetic or lost energy, total, error, line counter, movement.
inline std::vector<double> reportNumbers(const std::string& line) {
  std::string s = line;
  for (char& c : s)
    if (c == '%') c = ' ';
  std::istringstream in(s);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// The report lines of a listing: those with the '%' before the movement or marker.
inline std::vector<std::string> reportLines(const std::vector<std::string>& lines) {
  std::vector<std::string> r;
  for (const auto& l : lines)
    if (l.size() > 60 && l.find('%') != std::string::npos && l.find("REF%") == std::string::npos) r.push_back(l);
  return r;
}

}  // namespace quelt::testing
