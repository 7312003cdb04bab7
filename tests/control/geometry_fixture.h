// Helpers for the geometry tests: the shared areas sized once, a Z-matrix or Cartesian
// molecule put into ZMCONN and GEO, and the listing caught in a file.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "shared/stop.h"
#include "shared/storage.h"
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

// Catches everything written to the listing while it lives; lines() closes the file and
// returns what was written.
class Listing {
 public:
  explicit Listing(std::string name) : name_(std::move(name)) {
    std::remove(name_.c_str());
    OPEN(6, name_);
  }
  ~Listing() {
    if (open_) CLOSE(6);
    std::remove(name_.c_str());
  }
  std::vector<std::string> lines() {
    if (open_) CLOSE(6);
    open_ = false;
    std::ifstream in(name_);
    std::vector<std::string> out;
    for (std::string s; std::getline(in, s);) out.push_back(s);
    return out;
  }

 private:
  std::string name_;
  bool open_ = true;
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
