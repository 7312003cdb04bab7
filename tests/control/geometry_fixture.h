// Helpers for the geometry tests: the shared areas sized once, a Z-matrix or Cartesian
// molecule put into ZMCONN and GEO, and the listing caught in a file.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "listing_capture.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt::testing {

inline constexpr double kDeg = 3.14159265358979323846 / 180.0;

// One input atom of a Z-matrix: element code, bond length, angle and dihedral in degrees,
// reference atoms.
struct ZAtom {
  int code;
  double r, a, d;
  int na, nb, nc;
};

inline void setZmatrix(const std::vector<ZAtom>& atoms) {
  auto& zm = ZMCONN;
  zm.NATALL = static_cast<int>(atoms.size());
  for (int i = 1; i <= zm.NATALL; ++i) {
    const auto& z = atoms[static_cast<std::size_t>(i - 1)];
    zm.ATLAB(i) = z.code;
    zm.NA(i) = z.na;
    zm.NB(i) = z.nb;
    zm.NC(i) = z.nc;
    GEOARR.GEO(1, i) = z.r;
    GEOARR.GEO(2, i) = z.a * kDeg;
    GEOARR.GEO(3, i) = z.d * kDeg;
  }
}

// One input atom of a Cartesian geometry: element code and x, y, z in angstrom.
struct XyzAtom {
  int code;
  double x, y, z;
};

inline void setCartesian(const std::vector<XyzAtom>& atoms) {
  auto& zm = ZMCONN;
  zm.NATALL = static_cast<int>(atoms.size());
  for (int i = 1; i <= zm.NATALL; ++i) {
    const XyzAtom& a = atoms[static_cast<std::size_t>(i - 1)];
    zm.ATLAB(i) = a.code;
    zm.NA(i) = zm.NB(i) = zm.NC(i) = 0;
    GEOARR.GEO(1, i) = a.x;
    GEOARR.GEO(2, i) = a.y;
    GEOARR.GEO(3, i) = a.z;
  }
  zm.NA(1) = 99;  // Cartesian coordinates
}

// A new job: its keywords (given without the leading blank) and a Cartesian geometry.
inline void newCartesianJob(const std::string& keys, const std::vector<XyzAtom>& atoms) {
  KEYLINE = padded(" " + keys, 241);
  ++CALCNO;
  setCartesian(atoms);
}

// The optimisation variables, each an atom and its coordinate (1 length, 2 angle, 3 dihedral).
inline void setVariables(const std::vector<std::pair<int, int>>& list) {
  OPTVAR.NVAR = static_cast<int>(list.size());
  for (int k = 1; k <= OPTVAR.NVAR; ++k) {
    OPTVAR.VARLOC(1, k) = list[static_cast<std::size_t>(k - 1)].first;
    OPTVAR.VARLOC(2, k) = list[static_cast<std::size_t>(k - 1)].second;
  }
}

// The symmetry relations, each a reference atom, a symmetry function and a dependent atom.
inline void setRelations(const std::vector<std::array<int, 3>>& list) {
  SYMDEP.NDEP = static_cast<int>(list.size());
  for (int k = 1; k <= SYMDEP.NDEP; ++k) {
    const auto& r = list[static_cast<std::size_t>(k - 1)];
    SYMDEP.LOCPAR(k) = r[0], SYMDEP.IDEPFN(k) = r[1], SYMDEP.LOCDEP(k) = r[2];
  }
}

// Methane, a tetrahedron of hydrogens 1.09 angstrom from the carbon.
inline const std::vector<XyzAtom> kMethane = {
    {6, 0, 0, 0}, {1, 0.63, 0.63, 0.63}, {1, -0.63, -0.63, 0.63}, {1, -0.63, 0.63, -0.63}, {1, 0.63, -0.63, -0.63}};

// x, y, z of each atom.
using Points = std::vector<std::array<double, 3>>;

inline Array2<double> toArray(const Points& p) {
  Array2<double> a("test.xyz", 3, static_cast<int>(p.size()) + 1);
  for (std::size_t i = 0; i < p.size(); ++i)
    for (int m = 0; m < 3; ++m) a(m + 1, static_cast<int>(i) + 1) = p[i][static_cast<std::size_t>(m)];
  return a;
}

inline double distance(const Array2<double>& a, int i, const Array2<double>& b, int j) {
  double s = 0.0;
  for (int m = 1; m <= 3; ++m) s += (a(m, i) - b(m, j)) * (a(m, i) - b(m, j));
  return std::sqrt(s);
}

// Sizes the areas and clears what the geometry routines read, so every test starts alike.
class GeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initialiseStorage(kSize220);
    ++CALCNO;
    XYZFLG = 0;
    OPTVAR.NVAR = 0;
    SYMDEP.NDEP = 0;
    PATHCT.PATHAT = 0;
    PATHCT.PATHTYP = 0;
    // The symbols the tests print, as the element table holds them.
    ELEMTAB.ELSYM(1) = " H", ELEMTAB.ELSYM(6) = " C", ELEMTAB.ELSYM(8) = " O";
    ELEMTAB.ELSYM(99) = "XX", ELEMTAB.ELSYM(107) = "Tv";
  }
};

inline bool contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

inline int count(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace quelt::testing
